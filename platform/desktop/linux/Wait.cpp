#include "desktop/linux/Wait.h"

#include "desktop/MessageLoop.h"

#include "desktop/linux/Connection.h"
#include "desktop/linux/Failure.h"
#include "desktop/linux/Socket.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace vesk::desktop {

AwaitedSends::AwaitedSends(ThreadState& thread, std::span<PendingSend* const> sends)
    : thread_(thread), sends_(sends) {
    for (PendingSend* send : sends_) thread_.Pending.emplace(send->Seq, send);
}

AwaitedSends::~AwaitedSends() {
    for (PendingSend* send : sends_) thread_.Pending.erase(send->Seq);
}

void WatchForHang(PendingSend& send, Nanoseconds deadline) {
    Nanoseconds pulse;
    if (!send.Connection->Pulse.Read(send.Connection->Window, pulse) || !PulseReader::Stale(pulse))
        return;
    Nanoseconds grace = MonotonicNow() + kProbeGrace;
    send.ProbeUntil = deadline == kNoDeadline ? grace : std::min(deadline, grace);
    send.PulseSeen = pulse;
}

void StartSend(ThreadState& thread, PendingSend& send) {
    const OutgoingMessage& message = *send.Message;
    frame::RequestHeader head = message.Head;
    head.Seq = send.Seq;
    if (send.ProbeUntil != kNoDeadline) head.Deadline = send.ProbeUntil;
    iovec pieces[2] = {{&head, sizeof head}, {const_cast<void*>(message.Data), message.DataSize}};
    int error = SendRecord(send.Connection->Fd, pieces, message.DataSize ? 2 : 1, message.File);
    if (error == 0) {
        send.State = SendState::Sent;
    } else if (error != EAGAIN) {
        DropConnection(thread, *send.Connection,
                       "window " + HandleText(send.Connection->Window) + " is gone");
        send.State = SendState::Failed;
    }
}

namespace {

bool Open(const PendingSend& send) {
    return send.State == SendState::Unsent || send.State == SendState::Sent;
}

// One reply frame; it goes to whichever send of this thread awaits it, nested or not. A reply
// that no send awaits any more is a late one and is thrown away.
void ReadReply(ThreadState& thread, Outgoing& connection) {
    alignas(frame::Reply) std::byte buffer[sizeof(frame::Reply) + 8];
    Received got = ReceiveRecord(connection.Fd, buffer, sizeof buffer);
    if (got.Size < 0 && got.Error == EAGAIN) return;
    if (got.File >= 0) close(got.File);
    auto reply = got.Size > 0 && !got.Damaged
                     ? frame::DecodeReply({buffer, size_t(got.Size)}, got.File >= 0)
                     : std::nullopt;
    if (!reply) {
        std::string window = "window " + HandleText(connection.Window);
        DropConnection(thread, connection,
                       got.Size <= 0 ? window + " is gone" : window + " sent a malformed reply");
        return;
    }
    // Sends still waiting on this connection keep it open; new ones must not find it.
    if (reply->Flags & frame::kClosing) {
        auto kept = thread.Outgoings.find(connection.Window);
        if (kept != thread.Outgoings.end() && kept->second.get() == &connection)
            thread.Outgoings.erase(kept);
    }
    auto awaiting = thread.Pending.find(reply->Seq);
    if (awaiting == thread.Pending.end()) return;
    PendingSend& send = *awaiting->second;
    if (send.Connection.get() != &connection || send.State != SendState::Sent) return;
    send.Result = reply->Result;
    send.State = SendState::Replied;
}

// A receiver watched for a hang whose pulse has not moved once its grace is over is hung; its
// message, not taken up in time, will be dropped unhandled.
void SettleHangWatch(PendingSend& send) {
    if (send.ProbeUntil == kNoDeadline || MonotonicNow() < send.ProbeUntil) return;
    send.ProbeUntil = kNoDeadline;
    Nanoseconds pulse;
    if (send.State == SendState::Replied ||
        !send.Connection->Pulse.Read(send.Connection->Window, pulse) || pulse != send.PulseSeen)
        return;
    send.State = SendState::Failed;
    Fail("window " + HandleText(send.Connection->Window) + " is not responding");
}

int Poll(std::vector<pollfd>& fds, Nanoseconds deadline) {
    timespec left, *timeout = nullptr;
    if (deadline != kNoDeadline) {
        Nanoseconds rest = std::max<Nanoseconds>(0, deadline - MonotonicNow());
        left = {time_t(rest / 1'000'000'000), long(rest % 1'000'000'000)};
        timeout = &left;
    }
    int ready = ppoll(fds.data(), fds.size(), timeout, nullptr);
    return ready < 0 && errno == EINTR ? 0 : ready;
}

} // namespace

void AwaitReplies(ThreadState& thread, std::span<PendingSend* const> sends, Nanoseconds deadline,
                  bool handleMessages) {
    std::vector<pollfd> fds;
    std::vector<PendingSend*> open;
    for (;;) {
        fds.clear();
        open.clear();
        for (PendingSend* send : sends) {
            if (!Open(*send)) continue;
            short events = POLLIN | (send->State == SendState::Unsent ? POLLOUT : 0);
            fds.push_back({send->Connection->Fd, events, 0});
            open.push_back(send);
        }
        if (open.empty()) return;
        if (deadline != kNoDeadline && MonotonicNow() >= deadline) {
            for (PendingSend* send : open) send->State = SendState::TimedOut;
            return;
        }
        if (handleMessages) fds.push_back({thread.Epoll, POLLIN, 0});
        Nanoseconds wake = deadline;
        for (PendingSend* send : open)
            if (send->ProbeUntil != kNoDeadline && (wake == kNoDeadline || send->ProbeUntil < wake))
                wake = send->ProbeUntil;

        if (handleMessages) thread.ThreadPulse.Waiting();
        int ready = Poll(fds, wake);
        if (handleMessages) thread.ThreadPulse.Beat();
        if (ready < 0) {
            for (PendingSend* send : open) send->State = SendState::Failed;
            FailErrno("cannot wait for a reply");
            return;
        }
        for (size_t i = 0; i < open.size(); i++) {
            PendingSend& send = *open[i];
            short got = fds[i].revents;
            if ((got & POLLOUT) && send.State == SendState::Unsent) StartSend(thread, send);
            if (got & POLLIN)
                ReadReply(thread, *send.Connection);
            else if (got & (POLLHUP | POLLERR | POLLNVAL))
                DropConnection(thread, *send.Connection,
                               "window " + HandleText(send.Connection->Window) + " is gone");
        }
        for (PendingSend* send : open) SettleHangWatch(*send);
        if (handleMessages && (fds.back().revents & POLLIN)) ProcessMessages();
    }
}

} // namespace vesk::desktop
