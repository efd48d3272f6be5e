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

bool PeerLeft(int fd) {
    pollfd probe{fd, POLLIN, 0};
    return poll(&probe, 1, 0) > 0 && (probe.revents & (POLLHUP | POLLERR | POLLNVAL));
}

// Out of descriptors, an idle kept connection gives up its own.
int NewSocket(ThreadState& thread) {
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0 && OutOfDescriptors(errno) && ForgetLeastRecentlyUsed(thread))
        fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    return fd;
}

// What Connect returns for a window that exists but whose queue of connections is full.
constexpr int kBusy = -2;

int Connect(ThreadState& thread, HWND window) {
    sockaddr_un address;
    if (DesktopPath().empty() || !DesktopAddress(WindowFileName(window), address)) return -1;
    int fd = NewSocket(thread);
    if (fd < 0) return FailErrno("cannot create a socket"), -1;
    int rc;
    while ((rc = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address)) != 0 &&
           errno == EINTR) {}
    if (rc == 0) return fd;
    int error = errno;
    close(fd);
    if (error == ENOENT) return Fail("window " + HandleText(window) + " does not exist"), -1;
    if (error == ECONNREFUSED) {
        RemoveStaleWindow(window);
        return Fail("window " + HandleText(window) + " is gone: its process has ended"), -1;
    }
    if (error == EAGAIN)
        return Fail("window " + HandleText(window) + " takes no more connections"), kBusy;
    errno = error;
    return FailErrno("cannot connect to window " + HandleText(window)), -1;
}

// The peer of a connected socket must be of our user; its process then owns window.
bool CheckPeer(int fd, HWND window, pid_t& owner) {
    PeerCredentials peer;
    if (!PeerOf(fd, peer) || peer.Uid != geteuid())
        return Fail("window " + HandleText(window) + " belongs to another user");
    owner = peer.Pid;
    return true;
}

} // namespace

size_t KeptConnectionsBound() {
    rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 1024;
    return std::clamp<size_t>(limit.rlim_cur / 2, 16, 1024);
}

std::shared_ptr<Connection> ConnectionTo(HWND window, Purpose purpose) {
    ThreadState& thread = Thread();
    if (auto kept = thread.Outgoing.Find(window)) {
        if (purpose == Purpose::Send) thread.Outgoing.Use(*kept);
        return kept;
    }
    if (window == 0 || window == HWND_BROADCAST)
        return Fail(HandleText(window) + " is not a window"), nullptr;
    if (purpose == Purpose::Send && thread.Outgoing.Kept() >= KeptConnectionsBound())
        ForgetLeastRecentlyUsed(thread);
    int fd = Connect(thread, window);
    pid_t owner = 0;
    if (fd >= 0 && (!CheckPeer(fd, window, owner) || !thread.Epoll.Watch(Watched::Outgoing, fd))) {
        close(fd);
        fd = -1;
    }
    if (fd < 0) return nullptr;
    return thread.Outgoing.Add(window, fd, owner, purpose == Purpose::Broadcast);
}

pid_t OwnerOf(HWND window) {
    ThreadState& thread = Thread();
    if (auto kept = thread.Outgoing.Find(window)) {
        if (!PeerLeft(kept->Fd)) return kept->Owner;
        thread.DropConnection(*kept, "window " + HandleText(window) + " is gone");
    }
    if (window == 0 || window == HWND_BROADCAST)
        return Fail(HandleText(window) + " is not a window"), 0;
    int fd = Connect(thread, window);
    // A window too busy to take one more connection is there all the same.
    if (fd == kBusy) return RecordedWindowOwner(window);
    if (fd < 0) return 0;
    pid_t owner = 0;
    bool ours = CheckPeer(fd, window, owner);
    close(fd);
    return ours ? owner : 0;
}

bool ForgetLeastRecentlyUsed(ThreadState& thread) {
    Connection* oldest = thread.Outgoing.LeastRecentlyUsedIdle();
    if (oldest) thread.Outgoing.Close(*oldest);
    return oldest != nullptr;
}

} // namespace vesk::desktop
