#pragma once
// One message to every window of the desktop at once.
//
// The connections a broadcast opens are kept while broadcasts follow one another, so that a
// thread that broadcasts often does not connect to every window each time, and closed once none
// has come for kBroadcastLinger: by the thread's tick, which runs while it has windows. A thread
// without windows has no tick, and closes them when each broadcast returns.
#include "vesk/desktop/Send.h"

#include "linux/Clock.h"
#include "linux/ThreadState.h"

#include <vector>

namespace vesk::desktop {

inline constexpr std::chrono::milliseconds kBroadcastLinger{100};

// Writes the message to every other thread's window first, then calls this thread's own windows
// directly, then collects the replies, so every window has the whole time until the deadline.
// Reports each window's answer; false when the desktop cannot be listed (LastError).
bool SendToAll(UINT Msg, WPARAM WParam, LPARAM LParam, UINT Flags, TimePoint Deadline,
               std::vector<EndSessionAnswer>& Answers);

// At the tick: closes the broadcast connections once kBroadcastLinger has passed since the last
// broadcast, but those a broadcast now waits on.
void ReleaseBroadcastConnections(ThreadState& Thread);

// SendToAll, answers not wanted.
bool Broadcast(UINT Msg, WPARAM WParam, LPARAM LParam, UINT Flags, TimePoint Deadline);

} // namespace vesk::desktop
