#include "linux/Wait.h"

#include "vesk/desktop/MessageLoop.h"

#include "linux/Dispatch.h"
#include "linux/Failure.h"
#include "linux/GoneWindows.h"
#include "linux/HandleText.h"
#include "linux/Socket.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace vesk::desktop {

bool ReceiverHung(Connection& connection) {
    if (!connection.Pulse.Hung(connection.Window)) return false;
    return !Fail("window " + HandleText(connection.Window) + " is not responding");
}

void StartSend(ThreadState& thread, PendingSend& send) {
    OutgoingMessage& message = *send.Message;
    frame::RequestHeader head = message.Head();
    head.Seq = send.Seq;
    iovec pieces[2] = {{&head, sizeof head},
                       {const_cast<void*>(message.Data()), message.DataSize()}};
    int error = SendRecord(send.To->Fd, pieces, message.DataSize() ? 2 : 1, message.File());
    if (error == 0) {
        send.State = SendState::Sent;
    } else if (error == EAGAIN) {
        if (!message.KeepOwnCopy()) send.State = SendState::Failed;
    } else {
        thread.DropConnection(*send.To, "window " + HandleText(send.To->Window) + " is gone");
        send.State = SendState::Failed;
    }
}

ReplyRead ReadReply(ThreadState& thread, Connection& connection) {
    alignas(frame::Reply) std::byte buffer[sizeof(frame::Reply) + 8];
    Received got = ReceivePlainRecord(connection.Fd, buffer, sizeof buffer);
    if (got.Size < 0 && got.Error == EAGAIN) return ReplyRead::Nothing;
    auto reply = got.Size > 0 && !got.Damaged
                     ? frame::DecodeReply({buffer, size_t(got.Size)}, false)
                     : std::nullopt;
    if (!reply) {
        std::string window = "window " + HandleText(connection.Window);
        thread.DropConnection(connection, got.Size <= 0 ? window + " is gone"
                                                        : window + " sent a malformed reply");
        return ReplyRead::Ended;
    }
    PendingSend* send = thread.Outgoing.FindAwaited(reply->Seq);
    bool answered = send && send->To.get() == &connection && send->State == SendState::Sent;
    if (answered) {
        send->Result = reply->Result;
        send->State = SendState::Replied;
        if (reply->Flags & frame::kRefused) {
            send->State = SendState::Failed;
            Fail("window " + HandleText(connection.Window) +
                 " had no descriptor free to take the message's data");
        }
    }
    // Sends still waiting on this connection keep it open; new ones must not find it.
    if (reply->Flags & frame::kClosing) {
        thread.NoteWindowGone(connection.Window);
        thread.Outgoing.Retire(connection);
    }
    return answered ? ReplyRead::Answered : ReplyRead::Late;
}

namespace {

timespec* PollTime(TimePoint wake, timespec& left) {
    if (wake == kNoDeadline) return nullptr;
    std::chrono::nanoseconds rest = TimeLeft(wake);
    auto seconds = std::chrono::floor<std::chrono::seconds>(rest);
    left = {time_t(seconds.count()), long((rest - seconds).count())};
    return &left;
}

// The usual wait: the thread's whole epoll set at once, replies and messages alike, each served
// as it comes. The replies' sockets are in the set for good, so waiting costs no set-up.
void WaitOnEverything(ThreadState& thread, TimePoint wake) {
    epoll_event ready[32];
    thread.ThreadPulse.Waiting();
    int count = epoll_wait(thread.Epoll.Fd(), ready, 32, PollTimeout(wake));
    thread.ThreadPulse.Beat();
    for (int i = 0; i < count; i++) ServeReady(thread, ready[i]);
}

// Under SMTO_BLOCK, or while a request still waits for room in its peer's buffer: the sends'
// own sockets, and the thread's messages only when they are to be handled.
void WaitOnConnections(ThreadState& thread, std::span<PendingSend* const> sends, TimePoint wake,
                       bool handleMessages) {
    std::vector<pollfd> fds;
    std::vector<PendingSend*> open;
    for (PendingSend* send : sends) {
        if (!send->Open()) continue;
        short events = POLLIN | (send->State == SendState::Unsent ? POLLOUT : 0);
        fds.push_back({send->To->Fd, events, 0});
        open.push_back(send);
    }
    if (handleMessages) fds.push_back({thread.Epoll.Fd(), POLLIN, 0});
    timespec left;
    if (handleMessages) thread.ThreadPulse.Waiting();
    int ready = ppoll(fds.data(), fds.size(), PollTime(wake, left), nullptr);
    if (handleMessages) thread.ThreadPulse.Beat();
    if (ready <= 0) return;
    for (size_t i = 0; i < open.size(); i++) {
        PendingSend& send = *open[i];
        short got = fds[i].revents;
        if ((got & POLLOUT) && send.State == SendState::Unsent) StartSend(thread, send);
        if (got & (POLLIN | POLLHUP | POLLERR) && send.To->Fd >= 0) ReadReply(thread, *send.To);
    }
    if (handleMessages && (fds.back().revents & POLLIN)) ProcessMessages();
}

} // namespace

void AwaitReplies(ThreadState& thread, std::span<PendingSend* const> sends, TimePoint deadline,
                  bool handleMessages) {
    for (;;) {
        // Also what the sends found before the first wait: a connection that failed at once.
        if (handleMessages) ReportGoneWindows(thread);
        bool open = false, unsent = false;
        for (PendingSend* send : sends) {
            if (!send->Open()) continue;
            open = true;
            unsent |= send->State == SendState::Unsent;
        }
        if (!open) return;
        if (deadline != kNoDeadline && MonotonicClock::now() >= deadline) {
            for (PendingSend* send : sends)
                if (send->Open()) send->State = SendState::TimedOut;
            return;
        }
        if (handleMessages && !unsent)
            WaitOnEverything(thread, deadline);
        else
            WaitOnConnections(thread, sends, deadline, handleMessages);
    }
}

} // namespace vesk::desktop
