#pragma once
// Windows as files of the desktop: making a window's socket, taking it away again, and listing
// the sockets of every window.
#include "vesk/desktop/Types.h"

#include "linux/ThreadState.h"

#include <vector>

namespace vesk::desktop {

// Destroys a window of this thread: its socket, its pulse link, its connections.
void RemoveWindow(ThreadState& thread, HWND window);

// Removes what a dead process left of a window.
void RemoveStaleWindow(HWND window);

// The handles of every window socket in the desktop, live or stale, in order; false on failure.
bool ListWindowFiles(std::vector<HWND>& windows);

} // namespace vesk::desktop
