#pragma once
// Opening this thread's connection to another thread's window, checked for the peer's user. One
// opened for a send is kept for the next (Connections.h), until its peer goes away or, past
// KeptConnectionsBound, it is the least recently used; one opened for a broadcast alone is closed
// soon after the last broadcast (Broadcast.h).
#include "vesk/desktop/Types.h"

#include "linux/ThreadState.h"

#include <cstddef>
#include <memory>
#include <sys/types.h>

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
std::shared_ptr<Connection> ConnectionTo(HWND Window, Purpose Purpose = Purpose::Send);

// The process that owns window, asked over the kept connection or else over one opened for the
// question and closed again; 0 when window is not a window of the desktop (LastError says why).
pid_t OwnerOf(HWND Window);

// Closes the least recently used kept connection that no send waits on; false when there is none.
bool ForgetLeastRecentlyUsed(ThreadState& Thread);

} // namespace vesk::desktop
