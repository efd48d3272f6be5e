#pragma once
// Telling a thread's windows of the end of windows it was connected to (SetWindowGoneHandler in
// Window.h): what drops a connection notes its window, and the message loop reports the notes.
#include "vesk/desktop/Types.h"

#include "linux/ThreadState.h"

namespace vesk::desktop {

// The connection to window has ended; window may have gone.
inline void NoteWindowGone(ThreadState& thread, HWND window) {
    thread.GoneWindows.push_back(window);
}

// Calls the handlers of this thread's windows for each noted window that is no longer a window.
// Only where the thread may handle messages: a handler runs like a window procedure.
void ReportGoneWindows(ThreadState& thread);

} // namespace vesk::desktop
