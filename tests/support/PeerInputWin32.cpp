// A pipe cannot be waited on with the message queue: a thread of its own reads standard input,
// and an event says that it has read something.
#include "PeerInput.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <mutex>
#include <thread>

namespace vesk::test {

namespace {

struct Input {
    std::mutex Lock;
    std::string Data;
    bool Ended = false;
    HANDLE Ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);

    Input() {
        std::thread([this] {
            char Chunk[65536];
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
};

// Lives as long as the process: its thread may block in ReadFile until the very end.
Input& StandardInput() {
    static Input& Reader = *new Input;
    return Reader;
}

} // namespace

InputState ReadInput(std::string& Into, bool Block) {
    Input& In = StandardInput();
    if (Block) WaitForSingleObject(In.Ready, INFINITE);
    std::lock_guard Hold(In.Lock);
    if (In.Data.empty()) return In.Ended ? InputState::Ended : InputState::None;
    Into += In.Data;
    In.Data.clear();
    if (!In.Ended) ResetEvent(In.Ready);
    return InputState::Some;
}

// A peer that holds its messages waits on its input alone: Wine handles the messages sent to a
// thread inside MsgWaitForMultipleObjectsEx.
bool WaitForInputOrMessages(bool Messages) {
    HANDLE Ready = StandardInput().Ready;
    if (!Messages) return WaitForSingleObject(Ready, INFINITE), false;
    return MsgWaitForMultipleObjectsEx(1, &Ready, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE) ==
           WAIT_OBJECT_0 + 1;
}

} // namespace vesk::test
