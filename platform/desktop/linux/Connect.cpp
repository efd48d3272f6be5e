/*
 * Finds or makes the socket over which the calling thread reaches a window. ConnectionTo looks in
 * the thread's Outgoing first; on a miss it connects, checks the peer's user, has the thread's
 * epoll watch the socket and only then adds it to Outgoing, so a socket that fails a step is
 * closed without being listed. OwnerOf shares the connect and the check, but closes its socket
 * again. Failure travels inside as -1, which becomes null or 0 for the caller.
 */
#include "linux/Connect.h"

#include "linux/Descriptors.h"
#include "linux/DesktopFiles.h"
#include "linux/Failure.h"
#include "linux/HandleText.h"
#include "linux/Socket.h"
#include "linux/WindowFiles.h"
#include "linux/WindowTable.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vesk::desktop {

namespace {

// The zero time-out makes this a look, not a wait. poll reports POLLHUP, POLLERR and POLLNVAL
// unasked, and POLLIN alone does not count: a peer with unread replies is still there.
bool PeerLeft(int Fd) {
    pollfd Probe{Fd, POLLIN, 0};
    return poll(&Probe, 1, 0) > 0 && (Probe.revents & (POLLHUP | POLLERR | POLLNVAL));
}

// Out of descriptors, an idle kept connection gives up its own.
int NewSocket(ThreadState& Thread) {
    int Fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // Tried again once, and only if a connection was really closed; with none idle, Fd stays
    // negative and Connect reports the failure.
    if (Fd < 0 && OutOfDescriptors(errno) && ForgetLeastRecentlyUsed(Thread))
        Fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    return Fd;
}

// What Connect returns for a window that exists but whose queue of connections is full.
constexpr int kBusy = -2;

int Connect(ThreadState& Thread, HWND Window) {
    sockaddr_un Address;
    if (DesktopPath().empty() || !DesktopAddress(WindowFileName(Window), Address)) return -1;
    int Fd = NewSocket(Thread);
    if (Fd < 0) return FailErrno("cannot create a socket"), -1;
    int Rc;
    while ((Rc = connect(Fd, reinterpret_cast<sockaddr*>(&Address), sizeof Address)) != 0 &&
           errno == EINTR) {}
    if (Rc == 0) return Fd;
    // Kept before close, which may overwrite errno; FailErrno below gets it back.
    int Error = errno;
    close(Fd);
    if (Error == ENOENT) return Fail("window " + HandleText(Window) + " does not exist"), -1;
    if (Error == ECONNREFUSED) {
        RemoveStaleWindow(Window);
        return Fail("window " + HandleText(Window) + " is gone: its process has ended"), -1;
    }
    // A non-blocking connect to a Unix socket gives EAGAIN when the listener's queue is full, so
    // the window is alive. OwnerOf tells kBusy from -1; to ConnectionTo both are just negative.
    if (Error == EAGAIN)
        return Fail("window " + HandleText(Window) + " takes no more connections"), kBusy;
    errno = Error;
    return FailErrno("cannot connect to window " + HandleText(Window)), -1;
}

// The peer of a connected socket must be of our user; its process then owns window.
bool CheckPeer(int Fd, HWND Window, pid_t& Owner) {
    PeerCredentials Peer;
    if (!PeerOf(Fd, Peer) || Peer.Uid != geteuid())
        return Fail("window " + HandleText(Window) + " belongs to another user");
    Owner = Peer.Pid;
    return true;
}

} // namespace

size_t KeptConnectionsBound() {
    rlimit Limit;
    if (getrlimit(RLIMIT_NOFILE, &Limit) != 0 || Limit.rlim_cur == RLIM_INFINITY) return 1024;
    // With a soft limit of 1024 the bound is 512; a limit of 20 gives 10, raised to 16; 4096 gives
    // 2048, cut to 1024.
    return std::clamp<size_t>(Limit.rlim_cur / 2, 16, 1024);
}

std::shared_ptr<Connection> ConnectionTo(HWND Window, Purpose Purpose) {
    ThreadState& Thread = ThisThread();
    if (auto Kept = Thread.Outgoing.Find(Window)) {
        // A broadcast skips this, so it neither keeps a temporary connection nor refreshes its
        // place in the order of use.
        if (Purpose == Purpose::Send) Thread.Outgoing.Use(*Kept);
        return Kept;
    }
    if (Window == 0 || Window == HWND_BROADCAST)
        return Fail(HandleText(Window) + " is not a window"), nullptr;
    if (Purpose == Purpose::Send && Thread.Outgoing.Kept() >= KeptConnectionsBound())
        ForgetLeastRecentlyUsed(Thread);
    int Fd = Connect(Thread, Window);
    pid_t Owner = 0;
    if (Fd >= 0 && (!CheckPeer(Fd, Window, Owner) || !Thread.Epoll.Watch(Watched::Outgoing, Fd))) {
        close(Fd);
        Fd = -1;
    }
    if (Fd < 0) return nullptr;
    auto Made = Thread.Outgoing.Add(Window, Fd, Owner, Purpose == Purpose::Broadcast);
    Made->Pulse.Map(Window); // without it, its waits only sleep
    return Made;
}

pid_t OwnerOf(HWND Window) {
    ThreadState& Thread = ThisThread();
    if (auto Kept = Thread.Outgoing.Find(Window)) {
        if (!PeerLeft(Kept->Fd)) return Kept->Owner;
        Thread.DropConnection(*Kept, "window " + HandleText(Window) + " is gone");
    }
    if (Window == 0 || Window == HWND_BROADCAST)
        return Fail(HandleText(Window) + " is not a window"), 0;
    int Fd = Connect(Thread, Window);
    // A window too busy to take one more connection is there all the same.
    if (Fd == kBusy) return RecordedWindowOwner(Window);
    if (Fd < 0) return 0;
    pid_t Owner = 0;
    bool Ours = CheckPeer(Fd, Window, Owner);
    close(Fd);
    return Ours ? Owner : 0;
}

bool ForgetLeastRecentlyUsed(ThreadState& Thread) {
    Connection* Oldest = Thread.Outgoing.LeastRecentlyUsedIdle();
    if (Oldest) Thread.Outgoing.Close(*Oldest);
    return Oldest != nullptr;
}

} // namespace vesk::desktop
