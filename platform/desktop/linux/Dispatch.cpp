#include "linux/Dispatch.h"

#include "linux/Clock.h"
#include "linux/DataFile.h"
#include "linux/Descriptors.h"
#include "linux/ExceptionHook.h"
#include "linux/Failure.h"
#include "linux/HandleText.h"
#include "linux/Socket.h"
#include "linux/Wait.h"

#include <cerrno>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace vesk::desktop {

namespace {

class FileGuard {
public:
    explicit FileGuard(int fd) : fd_(fd) {}
    ~FileGuard() {
        if (fd_ >= 0) close(fd_);
    }
    FileGuard(const FileGuard&) = delete;
    FileGuard& operator=(const FileGuard&) = delete;

private:
    int fd_;
};

Served Accept(ThreadState& thread, const std::shared_ptr<WindowRecord>& window) {
    int fd = AcceptMakingRoom(thread, window->ListenFd);
    if (fd < 0 && OutOfDescriptors(errno))
        return PauseListeners(thread, window->Handle), Served::Dropped;
    if (fd < 0) return Served::Nothing;
    PeerCredentials peer;
    if (!PeerOf(fd, peer) || peer.Uid != geteuid() || !thread.Epoll.Watch(Watched::Incoming, fd)) {
        close(fd);
        return Served::Dropped;
    }
    thread.Windows.AddIncoming(fd, window, peer.Pid);
    return Served::Accepted;
}

// A reply the sender no longer reads (its buffer full of replies it gave up on) is dropped: a
// sender that waits reads its connection empty, so it cannot be the one waiting for it.
void Answer(ThreadState& thread, Incoming& incoming, uint64_t seq, LRESULT result,
            uint32_t flags = 0) {
    if (incoming.Fd < 0) return;
    if (incoming.Closing) flags |= frame::kClosing;
    frame::Reply reply{frame::kReplyMagic, flags, seq, result};
    iovec piece{&reply, sizeof reply};
    int error = SendRecord(incoming.Fd, &piece, 1);
    if (error != 0 && error != EAGAIN) thread.Windows.CloseIncoming(incoming);
}

// The sender learns at once that its message was not handled; the connection stays as it was.
void Refuse(ThreadState& thread, Incoming& incoming, const frame::RequestHeader& head) {
    Fail("window " + HandleText(incoming.Window->Handle) + " could not take a message of " +
         std::to_string(head.CbData) + " bytes: no descriptor was free for its data");
    Answer(thread, incoming, head.Seq, 0, frame::kRefused);
}

struct Busy {
    Busy(ThreadState& thread, Incoming& incoming) : thread_(thread), incoming_(incoming) {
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

Served Handle(ThreadState& thread, Incoming& incoming, const frame::Request& request, int file) {
    const frame::RequestHeader& head = request.Header;
    TMessage message{head.Msg, head.WParam, head.LParam, 0};
    COPYDATASTRUCT envelope{head.DwData, head.CbData, const_cast<std::byte*>(request.Data.data())};
    FileData large;
    if (head.Flags & frame::kDataInFile) {
        if (!large.Take(file, head.CbData))
            return thread.Windows.CloseIncoming(incoming), Served::Dropped;
        envelope.lpData = large.Bytes();
    }
    if (head.Flags & frame::kNullData) envelope.lpData = nullptr;
    if ((head.Flags & frame::kCopyData) && !(head.Flags & frame::kNoEnvelope))
        message.LParam = reinterpret_cast<LPARAM>(&envelope);
    {
        Busy busy(thread, incoming);
        Deliver(thread, *incoming.Window, message, incoming.Sender);
    }
    Answer(thread, incoming, head.Seq, message.Result);
    if (incoming.Closing) thread.Windows.CloseIncoming(incoming);
    return Served::Handled;
}

// The first message on the connection whose sender still waits for it; the cancelled ones in
// front of it (their deadline passed before we got to them) are dropped unhandled.
Served TakeMessage(ThreadState& thread, const std::shared_ptr<Incoming>& incoming) {
    std::byte* buffer = thread.Buffers.At(thread.Depth);
    for (Served outcome = Served::Nothing;; outcome = Served::Dropped) {
        Received got = ReceiveRecord(incoming->Fd, buffer, ReceiveBuffers::kSize);
        if (got.Size < 0 && got.Error == EAGAIN) return outcome;
        FileGuard file(got.File);
        bool carriesFile = got.File >= 0 || got.FileLost;
        auto request = got.Size > 0 && !got.Damaged
                           ? frame::DecodeRequest({buffer, size_t(got.Size)}, carriesFile)
                           : std::nullopt;
        if (!request) return thread.Windows.CloseIncoming(*incoming), Served::Dropped;
        if (MonotonicClock::now() > frame::DeadlineOf(request->Header)) continue;
        if (got.FileLost) return Refuse(thread, *incoming, request->Header), Served::Dropped;
        return Handle(thread, *incoming, *request, got.File);
    }
}

} // namespace

// The registries, not the event, say what a socket is now: an event may be older than a
// procedure that closed its socket, whose number another socket may have taken since.
Served ServeReady(ThreadState& thread, const epoll_event& event) {
    int fd = EpollSet::FdOf(event);
    switch (EpollSet::KindOf(event)) {
    case Watched::Listener:
        if (auto window = thread.Windows.FindListener(fd)) return Accept(thread, window);
        break;
    case Watched::Incoming:
        if (auto incoming = thread.Windows.FindIncoming(fd)) return TakeMessage(thread, incoming);
        break;
    case Watched::Outgoing:
        if (auto connection = thread.Outgoing.FindBySocket(fd))
            return ReadReply(thread, *connection) == ReplyRead::Nothing ? Served::Nothing
                                                                        : Served::Replied;
        break;
    case Watched::Tick:
        if (fd != thread.ThreadPulse.TickFd()) break;
        thread.ThreadPulse.DrainTick();
        ResumeListeners(thread);
        return Served::Dropped;
    }
    return Served::Nothing;
}

void Deliver(ThreadState& thread, WindowRecord& window, TMessage& message, pid_t sender) {
    if (!window.Alive || !window.Method) return;
    pid_t outer = std::exchange(thread.CurrentSender, sender);
    try {
        window.Method(message);
    } catch (...) {
        ReportUnhandledException(std::current_exception());
    }
    thread.CurrentSender = outer;
}

} // namespace vesk::desktop
