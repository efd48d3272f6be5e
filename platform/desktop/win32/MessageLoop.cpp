// The thread's own message queue: user32 handles the messages sent to this thread's windows
// inside PeekMessageA, and dispatches what was posted.
#include "vesk/desktop/MessageLoop.h"
#include "vesk/desktop/Window.h"
#include "win32/Native.h"
#include "win32/ThreadState.h"

#include <algorithm>

namespace vesk::desktop {

int ProcessMessages() {
    ThreadState& Thread = ThisThread();
    if (Thread.Depth >= kMaxNestingDepth) return 0;
    long Before = Thread.Handled;
    MSG Message;
    while (PeekMessageA(&Message, nullptr, 0, 0, PM_REMOVE)) {
        // Not ours to take: the loop that asked for it ends the thread's main loop.
        if (Message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(Message.wParam));
            break;
        }
        DispatchMessageA(&Message);
    }
    return static_cast<int>(Thread.Handled - Before);
}

bool WaitMessage(std::chrono::milliseconds Timeout) {
    auto Ms = Timeout == kWaitForever
                  ? INFINITE
                  : std::clamp<std::chrono::milliseconds::rep>(Timeout.count(), 0, INFINITE - 1);
    return MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(Ms), QS_ALLINPUT,
                                       MWMO_INPUTAVAILABLE) == WAIT_OBJECT_0;
}

bool KnowsMessageSender() {
    return false;
}

ProcessId MessageSenderProcess() {
    if (ThisThread().Depth == 0 || InSendMessage()) return 0;
    return GetCurrentProcessId();
}

bool MessageSentByOwnerOf(HWND Window) {
    return ThisThread().Depth > 0 && Window != 0;
}

} // namespace vesk::desktop
