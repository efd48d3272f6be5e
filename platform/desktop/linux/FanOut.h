#pragma once
// Writing a broadcast's requests from more than one CPU. Most of what a request costs its writer
// is the kernel waking the receiver; with CPUs to spare, helper threads take requests from the
// broadcasting thread's list as it does, so that the wake-ups overlap. A helper writes only
// requests that need nothing but their socket (Wait.h: OnlyWrites); what it could not write, the
// broadcasting thread writes again, and reports, as StartSend does.
#include "linux/Connections.h"
#include "linux/ThreadState.h"

#include <span>

namespace vesk::desktop {

// Starts every send, as StartSend, sharing the plain requests out when there are enough of them
// and a spare CPU (Spin.h: MaySpin).
void StartSends(ThreadState& Thread, std::span<PendingSend* const> Sends);

} // namespace vesk::desktop
