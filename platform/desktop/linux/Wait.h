#pragma once
// Writing requests and waiting for their replies (the wait of Send.h).
#include "linux/Clock.h"
#include "linux/Dispatch.h"
#include "linux/ThreadState.h"

#include <span>

namespace vesk::desktop {

// Numbers the sends and makes them known as awaited for as long as it lives, so that a reply read
// by any wait of this thread, nested ones included, reaches its send, and a dropped connection
// fails them. Lives on the stack: the innermost wait ends first.
class AwaitedSends {
public:
    AwaitedSends(ThreadState& thread, std::span<PendingSend* const> sends);
    ~AwaitedSends();
    AwaitedSends(const AwaitedSends&) = delete;
    AwaitedSends& operator=(const AwaitedSends&) = delete;

private:
    ThreadState& thread_;
};

// For SMTO_ABORTIFHUNG: whether the thread of the connection's window counts as hung now
// (Pulse.h), and LastError says so. A message for it is not sent at all.
bool ReceiverHung(Outgoing& connection);

// Writes the send's request. It is then Sent, or Failed, or still Unsent when the peer's buffer is
// full: the wait retries, from a copy of the bytes, since the caller's memory is free for nested
// procedures to use meanwhile.
void StartSend(ThreadState& thread, PendingSend& send);

// Reads one reply from connection and hands it to the send that awaits it; a reply that no send
// awaits any more is a late one and is thrown away.
Served ReadReply(ThreadState& thread, Outgoing& connection);

// Until every send has its reply or has failed, or the deadline passes (the rest then TimedOut).
// With handleMessages, messages for this thread's windows are handled meanwhile.
void AwaitReplies(ThreadState& thread, std::span<PendingSend* const> sends, Nanoseconds deadline,
                  bool handleMessages);

} // namespace vesk::desktop
