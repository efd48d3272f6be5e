#pragma once
// Turning a message into the request a send writes.
#include "vesk/desktop/Types.h"

#include "linux/Clock.h"
#include "linux/ThreadState.h"

namespace vesk::desktop {

// Fills message from its parts. A WM_COPYDATA takes its envelope from lParam: small data is sent
// straight from lpData, large data is first copied into a memory file. False when the envelope
// is unsound or the file cannot be made (LastError says which).
bool PrepareMessage(OutgoingMessage& message, UINT msg, WPARAM wParam, LPARAM lParam,
                    Nanoseconds deadline);

} // namespace vesk::desktop
