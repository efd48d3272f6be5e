#pragma once
// Taking up what peers send to this thread's windows, and running window procedures.
#include "vesk/desktop/Types.h"

#include "linux/ThreadState.h"

#include <sys/types.h>

namespace vesk::desktop {

enum class Served {
    Nothing,    // nothing was ready after all
    Accepted,   // a new connection (its first message is for the next pass)
    Dropped,    // a cancelled or malformed message, a connection closed, or a tick
    Replied,    // a reply read, whether a send still waited for it or not
    Handled,    // one message handled
    HandledTwo, // two: one from the connection's mailbox, then one written after it
};

// Serves one ready socket of the thread's epoll set: accepts a connection, takes up one message
// (skipping the cancelled ones before it), reads one reply, or settles the tick.
Served ServeReady(ThreadState& Thread, const epoll_event& Event);

// Runs window's procedure on message as sent by the process sender. Nothing thrown gets past it.
void Deliver(ThreadState& Thread, WindowRecord& Window, TMessage& Message, pid_t Sender);

} // namespace vesk::desktop
