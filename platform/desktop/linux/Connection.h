#pragma once
// This thread's connections to other threads' windows: opened on first use and checked for the
// peer's user. One used for a send is kept for the next, until its peer goes away or, past
// KeptConnectionsBound, it is the least recently used; one opened for a broadcast alone is closed
// after it (Broadcast.cpp).
#include "vesk/desktop/Types.h"

#include "linux/ThreadState.h"

#include <memory>
#include <string>

namespace vesk::desktop {

// How many connections a thread keeps for sends to come: 1024, or half the process's descriptor
// limit if that is less (but at least 16).
size_t KeptConnectionsBound();

enum class Purpose {
    Send,      // kept for the next send to the same window
    Broadcast, // for one broadcast: Temporary, unless a send to the window meanwhile keeps it
};

// The connection to window, opened if need be; null when window is not a window of the desktop
// (LastError says why).
std::shared_ptr<Outgoing> ConnectionTo(HWND window, Purpose purpose = Purpose::Send);

// The process that owns window, asked over the kept connection or else over one opened for the
// question and closed again; 0 when window is not a window of the desktop (LastError says why).
pid_t OwnerOf(HWND window);

// Closes a connection this thread no longer wants; its window lives on.
void ForgetConnection(ThreadState& thread, Outgoing& connection);

// Closes the least recently used kept connection that no send waits on; false when there is none.
bool ForgetLeastRecentlyUsed(ThreadState& thread);

// Forgets a connection whose peer is gone or misbehaved; the sends waiting on it fail.
void DropConnection(ThreadState& thread, Outgoing& connection, const std::string& reason);

// Closes a peer's connection to one of this thread's windows, or marks it to be closed once the
// messages of it now being handled are answered.
void CloseIncoming(ThreadState& thread, Incoming& incoming);

} // namespace vesk::desktop
