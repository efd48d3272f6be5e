/*
 * Winds down a thread's pulse and kept connections with its last window, drops ended connections,
 * and picks the tick's interval.
 */
#include "linux/ThreadState.h"

#include "linux/Broadcast.h"
#include "linux/Descriptors.h"
#include "linux/Failure.h"

namespace vesk::desktop {

void ThreadState::RemoveWindow(HWND Window) {
    Windows.Remove(Window);
    if (!Windows.Empty()) return;
    ThreadPulse.Stop();
    Outgoing.CloseIdleTemporaries(); // with no tick left to close them by
    LastBroadcast = {};
}

void ThreadState::DropConnection(Connection& Connection, const std::string& Reason) {
    // Copied first, so that Connection is not touched again after Close.
    HWND Window = Connection.Window;
    Outgoing.Close(Connection);
    NoteWindowGone(Window);
    Fail(Reason);
}

void ThreadState::RetuneTick() {
    // Paused listeners set the interval even when broadcast connections are kept too.
    if (ListenersPaused)
        ThreadPulse.TickEvery(kListenRetry);
    else if (LastBroadcast != TimePoint{})
        ThreadPulse.TickEvery(kBroadcastLinger);
    else
        ThreadPulse.TickEvery(std::chrono::nanoseconds::zero());
}

ThreadState& ThisThread() {
    // Built on a thread's first call, destroyed when that thread ends.
    thread_local ThreadState State;
    return State;
}

} // namespace vesk::desktop
