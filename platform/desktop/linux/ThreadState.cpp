#include "linux/ThreadState.h"

#include "linux/Failure.h"

namespace vesk::desktop {

void ThreadState::RemoveWindow(HWND window) {
    Windows.Remove(window);
    if (Windows.Empty()) ThreadPulse.Stop();
}

void ThreadState::DropConnection(Connection& connection, const std::string& reason) {
    HWND window = connection.Window;
    Outgoing.Close(connection);
    NoteWindowGone(window);
    Fail(reason);
}

ThreadState& Thread() {
    thread_local ThreadState state;
    return state;
}

} // namespace vesk::desktop
