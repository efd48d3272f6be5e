#pragma once
// The desktop's table of window owners: for every handle ever drawn, the process that owns the
// window while it lives, 0 before and after. A file of one 32-bit slot per handle, in the order
// handles are drawn; each process maps the parts it reads, so that the question "did the process
// that sent this message make that window?", asked of every message, costs no connection and,
// once a handle's part is mapped, no system call.
#include "vesk/desktop/Types.h"

#include <sys/types.h>

namespace vesk::desktop {

// Makes room in the table for window's slot. Only the handle counter calls it, under its lock,
// so the file only ever grows. False on failure (LastError).
bool GrowWindowTable(HWND Window);

// Writes owner (0 once the window is gone) into window's slot. False on failure (LastError).
bool RecordWindowOwner(HWND Window, pid_t Owner);

// The process recorded as window's owner; 0 for none, for a handle never drawn and for a window
// that is gone. A process that died without removing its windows stays recorded until a sender
// finds the remains (see RemoveStaleWindow).
pid_t RecordedWindowOwner(HWND Window);

} // namespace vesk::desktop
