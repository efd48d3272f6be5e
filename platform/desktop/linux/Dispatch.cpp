#include "linux/Dispatch.h"

#include "linux/Broadcast.h"
#include "linux/Clock.h"
#include "linux/DataFile.h"
#include "linux/Descriptors.h"
#include "linux/Failure.h"
#include "linux/HandleText.h"
#include "linux/Socket.h"
#include "linux/Wait.h"
#include "shared/ExceptionHook.h"

#include <cerrno>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace vesk::desktop {

namespace {

class FileGuard {
public:
    explicit FileGuard(int Fd) : fd_(Fd) {}
    ~FileGuard() {
        if (fd_ >= 0) close(fd_);
    }
    FileGuard(const FileGuard&) = delete;
    FileGuard& operator=(const FileGuard&) = delete;

private:
    int fd_;
};

Served Accept(ThreadState& Thread, const std::shared_ptr<WindowRecord>& Window) {
    int Fd = AcceptMakingRoom(Thread, Window->ListenFd);
    if (Fd < 0 && OutOfDescriptors(errno))
        return PauseListeners(Thread, Window->Handle), Served::Dropped;
    if (Fd < 0) return Served::Nothing;
    PeerCredentials Peer;
    if (!PeerOf(Fd, Peer) || Peer.Uid != geteuid() || !Thread.Epoll.Watch(Watched::Incoming, Fd)) {
        close(Fd);
        return Served::Dropped;
    }
    Thread.Windows.AddIncoming(Fd, Window, Peer.Pid);
    return Served::Accepted;
}

// A reply the sender no longer reads (its buffer full of replies it gave up on) is dropped: a
// sender that waits reads its connection empty, so it cannot be the one waiting for it.
void Answer(ThreadState& Thread, Incoming& Incoming, uint64_t Seq, LRESULT Result,
            uint32_t Flags = 0) {
    if (Incoming.Fd < 0) return;
    if (Incoming.Closing) Flags |= frame::kClosing;
    frame::Reply Reply{frame::kReplyMagic, Flags, Seq, Result};
    // A closing connection's last reply goes through the socket, ahead of its hang-up.
    if (Incoming.Box && !Incoming.Closing && Incoming.Box->PostReply(Reply))
        return Thread.ThreadPulse.Answered();
    iovec Piece{&Reply, sizeof Reply};
    int Error = SendRecord(Incoming.Fd, &Piece, 1);
    if (Error == 0) Thread.ThreadPulse.Answered();
    if (Error != 0 && Error != EAGAIN) Thread.Windows.CloseIncoming(Incoming);
}

// The sender learns at once that its message was not handled; the connection stays as it was.
void Refuse(ThreadState& Thread, Incoming& Incoming, const frame::RequestHeader& Head) {
    Fail("window " + HandleText(Incoming.Window->Handle) + " could not take a message of " +
         std::to_string(Head.CbData) + " bytes: no descriptor was free for its data");
    Answer(Thread, Incoming, Head.Seq, 0, frame::kRefused);
}

struct Busy {
    Busy(ThreadState& Thread, Incoming& Incoming) : thread_(Thread), incoming_(Incoming) {
        thread_.Depth++;
        incoming_.Busy++;
    }
    ~Busy() {
        thread_.Depth--;
        incoming_.Busy--;
    }
    ThreadState& thread_;
    Incoming& incoming_;
};

Served Handle(ThreadState& Thread, Incoming& Incoming, const frame::Request& Request, int File) {
    const frame::RequestHeader& Head = Request.Header;
    TMessage Message{Head.Msg, Head.WParam, Head.LParam, 0};
    COPYDATASTRUCT Envelope{Head.DwData, Head.CbData, const_cast<std::byte*>(Request.Data.data())};
    FileData Large;
    if (Head.Flags & frame::kDataInFile) {
        if (!Large.Take(File, Head.CbData))
            return Thread.Windows.CloseIncoming(Incoming), Served::Dropped;
        Envelope.lpData = Large.Bytes();
    }
    if (Head.Flags & frame::kNullData) Envelope.lpData = nullptr;
    if ((Head.Flags & frame::kCopyData) && !(Head.Flags & frame::kNoEnvelope))
        Message.LParam = reinterpret_cast<LPARAM>(&Envelope);
    {
        Busy Busy(Thread, Incoming);
        Deliver(Thread, *Incoming.Window, Message, Incoming.Sender);
    }
    Answer(Thread, Incoming, Head.Seq, Message.Result);
    Thread.NoteServed(Incoming.Fd);
    if (Incoming.Closing) Thread.Windows.CloseIncoming(Incoming);
    return Served::Handled;
}

// The request in incoming's mailbox, copied out of the peer's reach before it is looked at.
Served TakeFromMailbox(ThreadState& Thread, Incoming& Incoming) {
    std::byte* Buffer = Thread.Buffers.MailboxAt(Thread.Depth);
    ssize_t Size = Incoming.Box->TakeRequest(Buffer);
    auto Request = Size > 0 ? frame::DecodeRequest({Buffer, size_t(Size)}, false) : std::nullopt;
    if (!Request || Request->Header.Flags == frame::kDoorbell)
        return Thread.Windows.CloseIncoming(Incoming), Served::Dropped;
    if (MonotonicClock::now() > frame::DeadlineOf(Request->Header)) return Served::Dropped;
    return Handle(Thread, Incoming, *Request, -1);
}

bool MailboxHolds(const Incoming& Incoming) {
    return Incoming.Box && Incoming.Box->HasRequest();
}

// A request read from the socket after one that waits in the mailbox was written after it: a send
// nested in the wait of the mailbox's (Wait.cpp). That one is handled first; meanwhile no nested
// wait takes anything more from the connection, for all of it came after the one set aside.
Served HandleInTurn(ThreadState& Thread, Incoming& Incoming, const frame::Request& Request,
                    int File) {
    if (!MailboxHolds(Incoming)) return Handle(Thread, Incoming, Request, File);
    Thread.Epoll.Change(Watched::Incoming, Incoming.Fd, 0);
    Incoming.Held = true;
    Served First = TakeFromMailbox(Thread, Incoming);
    Incoming.Held = false;
    if (Incoming.Fd >= 0 && !Incoming.Closing)
        Thread.Epoll.Change(Watched::Incoming, Incoming.Fd, EPOLLIN);
    if (Incoming.Fd < 0 || Incoming.Closing ||
        MonotonicClock::now() > frame::DeadlineOf(Request.Header))
        return First;
    Served Second = Handle(Thread, Incoming, Request, File);
    if (First == Served::Handled && Second == Served::Handled) return Served::HandledTwo;
    return First == Served::Handled ? First : Second;
}

// The mailbox a request came with is kept, the first time; the frame's file was only that.
int TakeMailbox(Incoming& Incoming, const frame::RequestHeader& Head, const Received& Got) {
    if (!(Head.Flags & frame::kOffersMailbox)) return Got.File;
    if (!Incoming.Box && Got.File >= 0) Incoming.Box = Mailbox::Open(Got.File);
    return -1;
}

// The first message on the connection whose sender still waits for it; the cancelled ones in
// front of it (their deadline passed before we got to them) are dropped unhandled. A request in
// the mailbox goes before all that the socket holds: nothing was written there after it.
Served TakeMessage(ThreadState& Thread, const std::shared_ptr<Incoming>& Incoming) {
    if (Incoming->Held) return Served::Nothing;
    if (MailboxHolds(*Incoming)) return TakeFromMailbox(Thread, *Incoming);
    std::byte* Buffer = Thread.Buffers.At(Thread.Depth);
    for (Served Outcome = Served::Nothing;; Outcome = Served::Dropped) {
        Received Got = ReceiveRecord(Incoming->Fd, Buffer, ReceiveBuffers::kSize);
        if (Got.Size < 0 && Got.Error == EAGAIN) return Outcome;
        Thread.Taken += Got.Size > 0;
        FileGuard File(Got.File);
        bool CarriesFile = Got.File >= 0 || Got.FileLost;
        auto Request = Got.Size > 0 && !Got.Damaged
                           ? frame::DecodeRequest({Buffer, size_t(Got.Size)}, CarriesFile)
                           : std::nullopt;
        if (!Request) return Thread.Windows.CloseIncoming(*Incoming), Served::Dropped;
        const frame::RequestHeader& Head = Request->Header;
        if (Head.Flags == frame::kDoorbell) {
            if (MailboxHolds(*Incoming)) return TakeFromMailbox(Thread, *Incoming);
            continue;
        }
        int Data = TakeMailbox(*Incoming, Head, Got);
        if (MonotonicClock::now() > frame::DeadlineOf(Head)) continue;
        if (Got.FileLost && !(Head.Flags & frame::kOffersMailbox))
            return Refuse(Thread, *Incoming, Head), Served::Dropped;
        return HandleInTurn(Thread, *Incoming, *Request, Data);
    }
}

} // namespace

// The registries, not the event, say what a socket is now: an event may be older than a
// procedure that closed its socket, whose number another socket may have taken since.
Served ServeReady(ThreadState& Thread, const epoll_event& Event) {
    int Fd = EpollSet::FdOf(Event);
    switch (EpollSet::KindOf(Event)) {
    case Watched::Listener:
        if (auto Window = Thread.Windows.FindListener(Fd)) return Accept(Thread, Window);
        break;
    case Watched::Incoming:
        if (auto Incoming = Thread.Windows.FindIncoming(Fd)) return TakeMessage(Thread, Incoming);
        break;
    case Watched::Outgoing:
        if (auto Connection = Thread.Outgoing.FindBySocket(Fd))
            return ReadReply(Thread, *Connection) == ReplyRead::Nothing ? Served::Nothing
                                                                        : Served::Replied;
        break;
    case Watched::Tick:
        if (Fd != Thread.ThreadPulse.TickFd()) break;
        Thread.ThreadPulse.DrainTick();
        ResumeListeners(Thread);
        ReleaseBroadcastConnections(Thread);
        return Served::Dropped;
    }
    return Served::Nothing;
}

void Deliver(ThreadState& Thread, WindowRecord& Window, TMessage& Message, pid_t Sender) {
    if (!Window.Alive || !Window.Method) return;
    pid_t Outer = std::exchange(Thread.CurrentSender, Sender);
    try {
        Window.Method(Message);
    } catch (...) {
        ReportUnhandledException(std::current_exception());
    }
    Thread.CurrentSender = Outer;
}

} // namespace vesk::desktop
