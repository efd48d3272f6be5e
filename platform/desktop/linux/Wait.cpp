#include "linux/Wait.h"

#include "vesk/desktop/MessageLoop.h"

#include "linux/Dispatch.h"
#include "linux/Failure.h"
#include "linux/GoneWindows.h"
#include "linux/HandleText.h"
#include "linux/Mailbox.h"
#include "linux/Socket.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <poll.h>
#include <sched.h>
#include <unistd.h>
#include <vector>

namespace vesk::desktop {

bool ReceiverHung(Connection& Connection) {
    if (!Connection.Pulse.Hung(Connection.Window)) return false;
    return !Fail("window " + HandleText(Connection.Window) + " is not responding");
}

namespace {

void DropGone(ThreadState& Thread, Connection& Connection) {
    Thread.DropConnection(Connection, "window " + HandleText(Connection.Window) + " is gone");
}

// Into the connection's mailbox, while its window's thread watches it, for a send that no other
// waits beside on the connection: every request written before it has then been read, or was
// given up and will be dropped, so the box cannot overtake one. Rung for, should the thread have
// stopped watching meanwhile.
bool PostToMailbox(ThreadState& Thread, PendingSend& Send, const frame::RequestHeader& Head) {
    Connection& To = *Send.To;
    OutgoingMessage& Message = *Send.Message;
    if (!To.Box || To.Waiting != 1 || Message.File() >= 0 || !To.Box->TakesRequests()) return false;
    Send.State = SendState::Sent;
    To.Pulse.Sending();
    if (To.Box->PostRequest(Head, Message.Data(), Message.DataSize())) return true;
    frame::RequestHeader Bell{frame::kRequestMagic, 0, Head.Seq, 0, 0, 0, 0, 0, frame::kDoorbell};
    iovec Piece{&Bell, sizeof Bell};
    // A full socket is read before long, and the box before anything in it.
    int Error = SendRecord(To.Fd, &Piece, 1);
    if (Error == 0)
        To.Pulse.Arrive();
    else if (Error != EAGAIN)
        DropGone(Thread, To), Send.State = SendState::Failed;
    return true;
}

// A kept connection's first request without a data file once its replies come quickly carries a
// new mailbox: only then will its sends spin, and a box serves only spinning ends. The box is the
// connection's once the request is written. File is -1 without one.
bool MayOfferMailbox(const Connection& To, int File) {
    return !To.BoxOffered && !To.Temporary && File < 0 && To.ReplyTime.Quick();
}

std::unique_ptr<Mailbox> OfferMailbox(Connection& To, frame::RequestHeader& Head, int& File) {
    if (!MayOfferMailbox(To, File)) return nullptr;
    std::unique_ptr<Mailbox> Box = Mailbox::Make(File);
    if (Box)
        Head.Flags |= frame::kOffersMailbox;
    else
        To.BoxOffered = true; // none can be made: none is tried again
    return Box;
}

frame::RequestHeader HeadOf(const PendingSend& Send) {
    frame::RequestHeader Head = Send.Message->Head();
    Head.Seq = Send.Seq;
    return Head;
}

int WriteRequest(PendingSend& Send, const frame::RequestHeader& Head, int File) {
    OutgoingMessage& Message = *Send.Message;
    iovec Pieces[2] = {{const_cast<frame::RequestHeader*>(&Head), sizeof Head},
                       {const_cast<void*>(Message.Data()), Message.DataSize()}};
    int Error = SendRecord(Send.To->Fd, Pieces, Message.DataSize() ? 2 : 1, File);
    if (Error == 0) {
        Send.State = SendState::Sent;
        Send.To->Pulse.Arrive();
    }
    return Error;
}

} // namespace

void StartSend(ThreadState& Thread, PendingSend& Send) {
    frame::RequestHeader Head = HeadOf(Send);
    if (PostToMailbox(Thread, Send, Head)) return;
    int File = Send.Message->File();
    std::unique_ptr<Mailbox> Offered = OfferMailbox(*Send.To, Head, File);
    int Error = WriteRequest(Send, Head, File);
    if (Offered) close(File);
    if (Error == 0) {
        if (Offered) Send.To->Box = std::move(Offered), Send.To->BoxOffered = true;
    } else if (Error == EAGAIN) {
        if (!Send.Message->KeepOwnCopy()) Send.State = SendState::Failed;
    } else {
        DropGone(Thread, *Send.To);
        Send.State = SendState::Failed;
    }
}

bool OnlyWrites(const PendingSend& Send) {
    int File = Send.Message->File();
    return !Send.To->Box && File < 0 && !MayOfferMailbox(*Send.To, File);
}

bool WritePlainRequest(PendingSend& Send) {
    return WriteRequest(Send, HeadOf(Send), -1) == 0;
}

namespace {

// Hands a reply, from the socket or the mailbox, to the send that awaits it.
ReplyRead TakeUp(ThreadState& Thread, Connection& Connection, const frame::Reply& Reply) {
    PendingSend* Send = Thread.Outgoing.FindAwaited(Reply.Seq);
    bool Answered = Send && Send->To.get() == &Connection && Send->State == SendState::Sent;
    if (Answered) {
        Send->Result = Reply.Result;
        Send->State = SendState::Replied;
        if (Reply.Flags & frame::kRefused) {
            Send->State = SendState::Failed;
            Fail("window " + HandleText(Connection.Window) +
                 " had no descriptor free to take the message's data");
        }
    }
    // Sends still waiting on this connection keep it open; new ones must not find it.
    if (Reply.Flags & frame::kClosing) {
        Thread.NoteWindowGone(Connection.Window);
        Thread.Outgoing.Retire(Connection);
    }
    return Answered ? ReplyRead::Answered : ReplyRead::Late;
}

ReplyRead Malformed(ThreadState& Thread, Connection& Connection) {
    Thread.DropConnection(Connection,
                          "window " + HandleText(Connection.Window) + " sent a malformed reply");
    return ReplyRead::Ended;
}

// The reply in the connection's mailbox, if one is there.
ReplyRead ReadMailboxReply(ThreadState& Thread, Connection& Connection) {
    if (!Connection.Box || Connection.Fd < 0) return ReplyRead::Nothing;
    bool Garbage;
    std::optional<frame::Reply> Reply = Connection.Box->TakeReply(Garbage);
    if (Garbage) return Malformed(Thread, Connection);
    return Reply ? TakeUp(Thread, Connection, *Reply) : ReplyRead::Nothing;
}

} // namespace

ReplyRead ReadReply(ThreadState& Thread, Connection& Connection) {
    alignas(frame::Reply) std::byte Buffer[sizeof(frame::Reply) + 8];
    Received Got = ReceivePlainRecord(Connection.Fd, Buffer, sizeof Buffer);
    if (Got.Size < 0 && Got.Error == EAGAIN) return ReplyRead::Nothing;
    auto Reply = Got.Size > 0 && !Got.Damaged
                     ? frame::DecodeReply({Buffer, size_t(Got.Size)}, false)
                     : std::nullopt;
    if (Reply) return TakeUp(Thread, Connection, *Reply);
    if (Got.Size <= 0) return DropGone(Thread, Connection), ReplyRead::Ended;
    return Malformed(Thread, Connection);
}

namespace {

timespec* PollTime(TimePoint Wake, timespec& Left) {
    if (Wake == kNoDeadline) return nullptr;
    std::chrono::nanoseconds Rest = TimeLeft(Wake);
    auto Seconds = std::chrono::floor<std::chrono::seconds>(Rest);
    Left = {time_t(Seconds.count()), long((Rest - Seconds).count())};
    return &Left;
}

// The usual wait: the thread's whole epoll set at once, replies and messages alike, each served
// as it comes. The replies' sockets are in the set for good, so waiting costs no set-up.
void WaitOnEverything(ThreadState& Thread, TimePoint Wake) {
    epoll_event Ready[32];
    Thread.ThreadPulse.Waiting();
    Pulse::Word Arrived = Thread.ThreadPulse.Arrived();
    int Count = epoll_wait(Thread.Epoll.Fd(), Ready, 32, PollTimeout(Wake));
    Thread.ThreadPulse.Beat();
    if (Count == 0) Thread.Settle(Arrived);
    for (int I = 0; I < Count; I++) ServeReady(Thread, Ready[I]);
}

// Under SMTO_BLOCK, or while a request still waits for room in its peer's buffer: the sends'
// own sockets, and the thread's messages only when they are to be handled.
void WaitOnConnections(ThreadState& Thread, std::span<PendingSend* const> Sends, TimePoint Wake,
                       bool HandleMessages) {
    std::vector<pollfd> Fds;
    std::vector<PendingSend*> Open;
    for (PendingSend* Send : Sends) {
        if (!Send->Open()) continue;
        short Events = POLLIN | (Send->State == SendState::Unsent ? POLLOUT : 0);
        Fds.push_back({Send->To->Fd, Events, 0});
        Open.push_back(Send);
    }
    if (HandleMessages) Fds.push_back({Thread.Epoll.Fd(), POLLIN, 0});
    timespec Left;
    if (HandleMessages) Thread.ThreadPulse.Waiting();
    int Ready = ppoll(Fds.data(), Fds.size(), PollTime(Wake, Left), nullptr);
    if (HandleMessages) Thread.ThreadPulse.Beat();
    if (Ready <= 0) return;
    for (size_t I = 0; I < Open.size(); I++) {
        PendingSend& Send = *Open[I];
        short Got = Fds[I].revents;
        if ((Got & POLLOUT) && Send.State == SendState::Unsent) StartSend(Thread, Send);
        if (Got & (POLLIN | POLLHUP | POLLERR) && Send.To->Fd >= 0) ReadReply(Thread, *Send.To);
    }
    if (HandleMessages && (Fds.back().revents & POLLIN)) ProcessMessages();
}

} // namespace

void SpinForReply(ThreadState& Thread, PendingSend& Send, Pulse::Word Answers, TimePoint Deadline,
                  bool HandleMessages) {
    if (Send.State != SendState::Sent || !MaySpin()) return;
    // Read once, before anything else: whatever arrives after it ends the spin.
    Pulse::Word Mine = Thread.ThreadPulse.Arrived();
    if (HandleMessages && Thread.MessagesPending(Mine)) return;
    Connection& To = *Send.To;
    std::chrono::nanoseconds Budget = To.ReplyTime.Budget();
    if (Budget <= Budget.zero()) return;
    // On this CPU the peer could answer only once we stop; unless we move (Spin.h). Not from
    // inside a handler: where the pair runs is for the outermost exchange to settle.
    if (To.Pulse.Cpu() == sched_getcpu() &&
        !(To.ReplyTime.Quick() && Thread.Depth == 0 && MoveOffThisCpu()))
        return;
    // Where the next request comes from, for the peer's spin: not where this one was written,
    // should we have moved.
    To.Pulse.Sending();
    TimePoint Began = MonotonicClock::now(), End = std::min(Began + Budget, Deadline);
    Thread.ThreadPulse.Waiting();
    Mailbox* Box = To.Box.get();
    if (Box) Box->WatchReplies(true);
    SpinTurns Turns(End);
    while (Send.State == SendState::Sent) {
        if (HandleMessages && Thread.ThreadPulse.Arrived() != Mine) break;
        // A reply left in the box by a spin that ended just before it came goes first.
        if (ReadMailboxReply(Thread, To) != ReplyRead::Nothing) continue;
        if (Pulse::Word Now = To.Pulse.Answers(); Now != Answers && To.Fd >= 0) {
            Answers = Now; // perhaps a reply to another thread: then there is nothing to read
            ReadReply(Thread, To);
            continue;
        }
        if (!Turns.Next()) {
            To.ReplyTime.Missed();
            break;
        }
    }
    if (Box) Box->WatchReplies(false), ReadMailboxReply(Thread, To);
    if (Send.State == SendState::Replied) To.ReplyTime.Hit(MonotonicClock::now() - Began);
    Thread.ThreadPulse.Beat();
}

void AwaitReplies(ThreadState& Thread, std::span<PendingSend* const> Sends, TimePoint Deadline,
                  bool HandleMessages) {
    for (;;) {
        // Also what the sends found before the first wait: a connection that failed at once.
        if (HandleMessages) ReportGoneWindows(Thread);
        bool Open = false, Unsent = false;
        for (PendingSend* Send : Sends) {
            if (!Send->Open()) continue;
            Open = true;
            Unsent |= Send->State == SendState::Unsent;
        }
        if (!Open) return;
        if (Deadline != kNoDeadline && MonotonicClock::now() >= Deadline) {
            for (PendingSend* Send : Sends)
                if (Send->Open()) Send->State = SendState::TimedOut;
            return;
        }
        if (HandleMessages && !Unsent) {
            // A reply written after the wait looked is seen by the spin that follows it.
            Pulse::Word Answers = Sends.size() == 1 ? Sends[0]->To->Pulse.Answers() : 0;
            WaitOnEverything(Thread, Deadline);
            if (Sends.size() == 1) SpinForReply(Thread, *Sends[0], Answers, Deadline, true);
        } else
            WaitOnConnections(Thread, Sends, Deadline, HandleMessages);
    }
}

} // namespace vesk::desktop
