#pragma once
// Writing requests and waiting for their replies (the wait of Send.h).
#include "linux/Clock.h"
#include "linux/Connections.h"
#include "linux/ThreadState.h"

#include <span>

namespace vesk::desktop {

// Lets the sends wait on their connections for as long as it lives (Connections::Await), so that
// a reply read by any wait of this thread, nested ones included, reaches its send, and a dropped
// connection fails them. Lives on the stack: the innermost wait ends first.
class Awaiting {
public:
    Awaiting(ThreadState& Thread, std::span<PendingSend* const> Sends) : thread_(Thread) {
        thread_.Outgoing.Await(Sends);
    }
    ~Awaiting() { thread_.Outgoing.Release(); }
    Awaiting(const Awaiting&) = delete;
    Awaiting& operator=(const Awaiting&) = delete;

private:
    ThreadState& thread_;
};

// For SMTO_ABORTIFHUNG: whether the thread of the connection's window counts as hung now
// (Pulse.h), and LastError says so. A message for it is not sent at all.
bool ReceiverHung(Connection& Connection);

// Writes the send's request. It is then Sent, or Failed, or still Unsent when the peer's buffer is
// full: the wait retries, from a copy of the bytes, since the caller's memory is free for nested
// procedures to use meanwhile.
void StartSend(ThreadState& Thread, PendingSend& Send);

// Whether all that StartSend would do for the send is write its request on the socket: no mailbox
// to post into or to offer, no data file. Such a request may be written from another thread.
bool OnlyWrites(const PendingSend& Send);

// Writes such a request, touching nothing but the send and its connection; false when it could
// not, leaving the send Unsent for StartSend to try and to report.
bool WritePlainRequest(PendingSend& Send);

// What reading a connection found.
enum class ReplyRead {
    Nothing,  // nothing was there after all
    Answered, // the reply of a send that waits for it
    Late,     // a reply that no send waits for any more, thrown away
    Ended,    // the connection ended or sent garbage, and is closed
};

// Reads one reply from connection and hands it to the send that awaits it.
ReplyRead ReadReply(ThreadState& Thread, Connection& Connection);

// Before the wait of a single sent request sleeps, and again after each wait that woke without
// its reply (having handled a nested message, say): spins while its reply is likely to come soon
// (Spin.h), reading it as soon as the peer's count of replies passes answers, its count before the
// request was written or the wait looked. With HandleMessages it does not start while messages
// for this thread wait, and stops the moment one arrives, so that nested handling never waits for
// a spin.
void SpinForReply(ThreadState& Thread, PendingSend& Send, Pulse::Word Answers, TimePoint Deadline,
                  bool HandleMessages);

// Until every send has its reply or has failed, or the deadline passes (the rest then TimedOut).
// With HandleMessages, messages for this thread's windows are handled meanwhile.
void AwaitReplies(ThreadState& Thread, std::span<PendingSend* const> Sends, TimePoint Deadline,
                  bool HandleMessages);

} // namespace vesk::desktop
