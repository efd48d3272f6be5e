#pragma once
// One message to every window of the desktop at once.
#include "vesk/desktop/Send.h"

#include "linux/Clock.h"

#include <vector>

namespace vesk::desktop {

// Writes the message to every other thread's window first, then calls this thread's own windows
// directly, then collects the replies, so every window has the whole time until the deadline.
// Reports each window's answer; false when the desktop cannot be listed (LastError).
bool SendToAll(UINT Msg, WPARAM WParam, LPARAM LParam, UINT Flags, TimePoint Deadline,
               std::vector<EndSessionAnswer>& Answers);

// SendToAll, answers not wanted.
bool Broadcast(UINT Msg, WPARAM WParam, LPARAM LParam, UINT Flags, TimePoint Deadline);

} // namespace vesk::desktop
