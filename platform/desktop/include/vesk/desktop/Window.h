#pragma once
// Hidden windows: an address on the desktop that other threads and processes send messages to.
// A window belongs to the thread that creates it; its procedure runs only on that thread, from
// the message loop or nested inside a send of that thread.
#include "vesk/Export.h"
#include "vesk/desktop/Types.h"

#include <functional>
#include <vector>

namespace vesk::desktop {

// A new window whose every message goes to method. The handle is unique for the desktop's life,
// never 0 or 0xFFFF, below 2^31. Returns 0 when no window can be made (LastError says why; as for
// the name table, a handle counter that another process keeps locked is waited for 2 s).
VESK_API HWND AllocateHWnd(TWndMethod Method);

// Destroys a window of the calling thread; safe from inside its own procedure (the running call
// finishes; no further message reaches it). Unknown handles are ignored.
VESK_API void DeallocateHWnd(HWND Window);

// Whether window is a live window of the desktop. Removes a socket left behind by a dead process.
VESK_API bool IsWindow(HWND Window);

// The process that owns window; 0 when it is not a window.
VESK_API ProcessId WindowProcess(HWND Window);

// Every live window of the desktop, this process's included.
VESK_API std::vector<HWND> EnumWindows();

// Called with the handle of a window that has gone.
using TWindowGoneMethod = std::function<void(HWND Gone)>;

// Lets window, one of the calling thread's, hear of the end of the windows that this thread has
// a connection to (those it has sent to), without sending to them again: when one is destroyed or
// its process ends, the desktop calls method on this thread with its handle, from the thread's
// message loop (ProcessMessages, or the wait of a send that handles messages), no later than the
// pump that follows the moment it noticed. Every window of the thread that has a method hears of
// every such window, once; only a window that IsWindow no longer knows is reported. An empty
// method removes it. A backend that cannot notice a window's end never calls it; a send to a
// window that has gone fails either way.
VESK_API void SetWindowGoneHandler(HWND Window, TWindowGoneMethod Method);

} // namespace vesk::desktop
