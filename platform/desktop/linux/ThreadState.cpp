#include "linux/ThreadState.h"

#include "linux/Failure.h"

namespace vesk::desktop {

void ThreadState::RemoveWindow(HWND Window) {
    Windows.Remove(Window);
    if (Windows.Empty()) ThreadPulse.Stop();
}

void ThreadState::DropConnection(Connection& Connection, const std::string& Reason) {
    HWND Window = Connection.Window;
    Outgoing.Close(Connection);
    NoteWindowGone(Window);
    Fail(Reason);
}

ThreadState& ThisThread() {
    thread_local ThreadState State;
    return State;
}

} // namespace vesk::desktop
