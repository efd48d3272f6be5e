// The console's loop on Windows, where a pipe cannot be waited on with the message queue: a thread
// reads standard input, and one wait takes its lines, the thread's messages and Ctrl-C.
#include "Console.h"

#include "vesk/components/Application.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <mutex>
#include <thread>

namespace chat {

namespace {

HANDLE quit = CreateEventA(nullptr, TRUE, FALSE, nullptr);

// Lines end in LF alone, as on every other platform, from the first one printed.
[[maybe_unused]] const int binaryOutput = _setmode(_fileno(stdout), _O_BINARY);

BOOL WINAPI OnControl(DWORD) {
    SetEvent(quit);
    return TRUE;
}

// Standard input as a thread reads it; Ready is set while something waits.
struct Input {
    std::mutex Lock;
    std::string Data;
    bool Ended = false;
    HANDLE Ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);

    Input() {
        std::thread([this] {
            char Chunk[4096];
            DWORD Got = 0;
            HANDLE In = GetStdHandle(STD_INPUT_HANDLE);
            bool Read;
            do {
                Read = ReadFile(In, Chunk, sizeof Chunk, &Got, nullptr) && Got > 0;
                std::lock_guard Hold(Lock);
                if (Read)
                    Data.append(Chunk, Got);
                else
                    Ended = true;
                SetEvent(Ready);
            } while (Read);
        }).detach();
    }

    // What has arrived; false once the input has ended and all of it was taken.
    bool Take(std::string& Into) {
        std::lock_guard Hold(Lock);
        Into += Data;
        Data.clear();
        if (!Ended) ResetEvent(Ready);
        return !(Ended && Into.empty());
    }
};

} // namespace

void QuitOnSignals() {
    SetConsoleCtrlHandler(OnControl, TRUE);
}

void RunConsole(const std::function<bool(const std::string& Line)>& Command, TEndOfInput AtEnd) {
    static Input& Lines = *new Input; // its thread may read until the process ends
    std::string Pending;
    bool Reading = true;
    for (;;) {
        HANDLE Waits[2] = {quit, Lines.Ready};
        DWORD Woken =
            MsgWaitForMultipleObjects(Reading ? 2 : 1, Waits, FALSE, INFINITE, QS_ALLINPUT);
        vesk::Application.ProcessMessages();
        if (Woken == WAIT_OBJECT_0) {
            RunLine(Command, "/quit");
            return;
        }
        if (!Reading || Woken != WAIT_OBJECT_0 + 1) continue;
        if (!Lines.Take(Pending)) {
            if (AtEnd == TEndOfInput::Quit) return;
            Say("input ended; serving until Ctrl-C");
            Reading = false;
        }
        for (size_t End; (End = Pending.find('\n')) != std::string::npos;) {
            std::string Line = Pending.substr(0, End);
            Pending.erase(0, End + 1);
            if (!Line.empty() && Line.back() == '\r') Line.pop_back();
            if (!RunLine(Command, Line)) return;
        }
    }
}

} // namespace chat
