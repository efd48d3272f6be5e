#include "vesk/desktop/ConsoleWait.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <mutex>
#include <thread>

namespace vesk::desktop {

namespace {

// Standard input as its thread reads it; Ready is set while data or the end waits to be taken.
struct Input {
    std::mutex Lock;
    std::string Data;
    bool Ended = false;
    HANDLE Ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);

    Input() {
        std::thread([this] {
            static char Chunk[65536];
            HANDLE In = GetStdHandle(STD_INPUT_HANDLE);
            for (bool Read = true; Read;) {
                DWORD Got = 0;
                Read = ReadFile(In, Chunk, sizeof Chunk, &Got, nullptr) && Got > 0;
                std::lock_guard Hold(Lock);
                if (Read)
                    Data.append(Chunk, Got);
                else
                    Ended = true;
                SetEvent(Ready);
            }
        }).detach();
    }
};

// Lives as long as the process: its thread may block in ReadFile until the very end.
Input& StandardInput() {
    static Input& Reader = *new Input;
    return Reader;
}

HANDLE QuitRequested = nullptr;

BOOL WINAPI OnControl(DWORD) {
    SetEvent(QuitRequested);
    return TRUE;
}

} // namespace

InputState TakeInput(std::string& Into) {
    Input& In = StandardInput();
    std::lock_guard Hold(In.Lock);
    if (In.Data.empty()) return In.Ended ? InputState::Ended : InputState::None;
    Into += In.Data;
    In.Data.clear();
    if (!In.Ended) ResetEvent(In.Ready);
    return InputState::Some;
}

void TakeQuitRequests() {
    if (QuitRequested != nullptr) return;
    QuitRequested = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(OnControl, TRUE);
}

// Without Messages the queue is not waited on: user32 judges no thread that waits on it hung, and a
// message left waiting would wake that wait again and again.
ConsoleEvent WaitConsole(bool Input, bool Messages) {
    HANDLE Waits[2];
    DWORD Count = 0;
    if (QuitRequested != nullptr) Waits[Count++] = QuitRequested;
    if (Input) Waits[Count++] = StandardInput().Ready;
    DWORD Woken = Messages ? MsgWaitForMultipleObjectsEx(Count, Waits, INFINITE, QS_ALLINPUT,
                                                         MWMO_INPUTAVAILABLE)
                           : WaitForMultipleObjects(Count, Waits, FALSE, INFINITE);
    if (Woken == WAIT_OBJECT_0 + Count) return ConsoleEvent::Messages;
    if (Woken < WAIT_OBJECT_0 + Count && Waits[Woken - WAIT_OBJECT_0] == QuitRequested)
        return ConsoleEvent::Quit;
    return ConsoleEvent::Input;
}

} // namespace vesk::desktop
