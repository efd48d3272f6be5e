#pragma once
// Windows as files of the desktop: taking away what a dead process left of a window, and listing
// the sockets of every window.
#include "vesk/desktop/Types.h"

#include <vector>

namespace vesk::desktop {

// Removes what a dead process left of a window.
void RemoveStaleWindow(HWND Window);

// The handles of every window socket in the desktop, live or stale, in order; false on failure.
bool ListWindowFiles(std::vector<HWND>& Windows);

} // namespace vesk::desktop
