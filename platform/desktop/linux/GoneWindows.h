#pragma once
// Telling a thread's windows of the end of windows it was connected to (SetWindowGoneHandler in
// Window.h): what ends a connection notes its window (ThreadState::NoteWindowGone), and the
// message loop reports the notes.
#include "linux/ThreadState.h"

namespace vesk::desktop {

// Calls the handlers of this thread's windows for each noted window that is no longer a window.
// Only where the thread may handle messages: a handler runs like a window procedure.
void ReportGoneWindows(ThreadState& Thread);

} // namespace vesk::desktop
