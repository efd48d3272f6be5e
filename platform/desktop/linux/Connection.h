#pragma once
// This thread's connections to other threads' windows: opened on first use, checked for the
// peer's user, kept until the peer goes away.
#include "desktop/Types.h"

#include "desktop/linux/ThreadState.h"

#include <memory>
#include <string>

namespace vesk::desktop {

// The connection to window, opened if need be; null when window is not a window of the desktop
// (LastError says why). With checkAlive a kept connection is first checked for a peer that left.
std::shared_ptr<Outgoing> ConnectionTo(HWND window, bool checkAlive = false);

// Forgets a connection whose peer is gone or misbehaved; the sends waiting on it fail.
void DropConnection(ThreadState& thread, Outgoing& connection, const std::string& reason);

// Closes a peer's connection to one of this thread's windows, or marks it to be closed once the
// messages of it now being handled are answered.
void CloseIncoming(ThreadState& thread, Incoming& incoming);

} // namespace vesk::desktop
