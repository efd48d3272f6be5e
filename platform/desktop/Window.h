#pragma once
// Hidden windows: an address on the desktop that other threads and processes send messages to.
// A window belongs to the thread that creates it; its procedure runs only on that thread, from
// the message loop or nested inside a send of that thread.
#include "desktop/Types.h"

#include <sys/types.h>
#include <vector>

namespace vesk::desktop {

// A new window whose every message goes to method. The handle is unique for the desktop's life,
// never 0 or 0xFFFF, below 2^31. Returns 0 when no window can be made (LastError says why).
HWND AllocateHWnd(TWndMethod method);

// Destroys a window of the calling thread; safe from inside its own procedure (the running call
// finishes; no further message reaches it). Unknown handles are ignored.
void DeallocateHWnd(HWND window);

// Whether window is a live window of the desktop. Removes a socket left behind by a dead process.
bool IsWindow(HWND window);

// The process that owns window; 0 when it is not a window.
pid_t WindowProcess(HWND window);

// Every live window of the desktop, this process's included.
std::vector<HWND> EnumWindows();

} // namespace vesk::desktop
