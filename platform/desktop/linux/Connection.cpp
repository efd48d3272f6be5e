/*
 * Manages a thread's connections in both directions. ConnectionTo files a new outgoing one under
 * its window in Outgoings and under its descriptor in OutgoingBySocket, and later calls for the
 * window find it in the first. ForgetConnection gives one up to save descriptors, while
 * DropConnection is for a peer that has gone and therefore also fails the sends still waiting on
 * it. CloseIncoming ends the other direction, in two steps when the connection is busy. The state
 * they share lives in the thread's ThreadState.
 */
#include "linux/Connection.h"

#include "linux/Descriptors.h"
#include "linux/DesktopFiles.h"
#include "linux/Failure.h"
#include "linux/GoneWindows.h"
#include "linux/Socket.h"
#include "linux/WindowFiles.h"
#include "linux/WindowTable.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vesk::desktop {

namespace {

bool PeerLeft(int fd) {
    pollfd probe{fd, POLLIN, 0};
    // Only a hang-up or an error counts as leaving. Readable data alone does not, since replies
    // may be waiting from a live peer.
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
    // A signal can interrupt connect before it has done anything, so EINTR repeats the call and is
    // not taken for an answer about the window.
    while ((rc = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address)) != 0 &&
           errno == EINTR) {}
    if (rc == 0) return fd;
    int error = errno;
    close(fd);
    if (error == ENOENT) return Fail("window " + HandleText(window) + " does not exist"), -1;
    // The socket file exists but nobody listens on it, which is what a dead process leaves behind.
    // Removing it here spares later callers the same refusal.
    if (error == ECONNREFUSED) {
        RemoveStaleWindow(window);
        return Fail("window " + HandleText(window) + " is gone: its process has ended"), -1;
    }
    // A full queue proves that someone still listens, so this case has its own result: OwnerOf
    // then asks the window's record instead of answering 0.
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

// The least recently used kept connection that no send waits on, or null; and how many are kept.
Outgoing* LeastRecentlyUsed(ThreadState& thread, size_t& kept) {
    kept = 0;
    Outgoing* oldest = nullptr;
    for (const auto& [window, connection] : thread.Outgoings) {
        if (connection->Temporary) continue;
        kept++;
        // A count of one means that the map holds the only owning reference. Any further owner,
        // such as a PendingSend, keeps the connection from being chosen.
        bool idle = connection.use_count() == 1;
        if (idle && (!oldest || connection->LastUse < oldest->LastUse)) oldest = connection.get();
    }
    return oldest;
}

} // namespace

size_t KeptConnectionsBound() {
    rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 1024;
    // Half the limit leaves descriptors for the rest of the process: a limit of 600 gives 300, one
    // of 10 gives 16 and one of 5000 gives 1024.
    return std::clamp<size_t>(limit.rlim_cur / 2, 16, 1024);
}

std::shared_ptr<Outgoing> ConnectionTo(HWND window, Purpose purpose) {
    ThreadState& thread = Thread();
    if (auto kept = thread.Outgoings.find(window); kept != thread.Outgoings.end()) {
        if (purpose == Purpose::Send) {
            // A send turns a broadcast's connection into a kept one. UseClock is a plain counter,
            // so a higher LastUse means a more recent use, without reading the time.
            kept->second->Temporary = false;
            kept->second->LastUse = ++thread.UseClock;
        }
        return kept->second;
    }
    if (window == 0 || window == HWND_BROADCAST)
        return Fail(HandleText(window) + " is not a window"), nullptr;
    // The map's size includes temporary connections, so it serves only as a cheap first test
    // before the walk that counts the kept ones. With a bound of 512, 500 kept and 40 temporary
    // pass this test, but nothing is closed, as 500 is below 512.
    if (purpose == Purpose::Send && thread.Outgoings.size() >= KeptConnectionsBound()) {
        size_t kept;
        Outgoing* oldest = LeastRecentlyUsed(thread, kept);
        if (oldest && kept >= KeptConnectionsBound()) ForgetConnection(thread, *oldest);
    }
    int fd = Connect(thread, window);
    pid_t owner = 0;
    // The order matters: the peer's user is checked first, and the || stops there on failure, so a
    // socket of another user never enters the epoll set.
    if (fd >= 0 && (!CheckPeer(fd, window, owner) || !thread.Watch(Watched::Outgoing, fd))) {
        close(fd);
        fd = -1;
    }
    if (fd < 0) return nullptr;
    auto connection = std::make_shared<Outgoing>(window, fd, owner);
    connection->Temporary = purpose == Purpose::Broadcast;
    connection->LastUse = ++thread.UseClock;
    thread.Outgoings.emplace(window, connection);
    // Assigned, not emplaced: the kernel hands out descriptor numbers again, and an entry left
    // under this number by an earlier connection must give way to the new one.
    thread.OutgoingBySocket[fd] = connection;
    return connection;
}

pid_t OwnerOf(HWND window) {
    ThreadState& thread = Thread();
    if (auto kept = thread.Outgoings.find(window); kept != thread.Outgoings.end()) {
        if (!PeerLeft(kept->second->Fd)) return kept->second->Owner;
        DropConnection(thread, *kept->second, "window " + HandleText(window) + " is gone");
    }
    if (window == 0 || window == HWND_BROADCAST)
        return Fail(HandleText(window) + " is not a window"), 0;
    int fd = Connect(thread, window);
    // A window too busy to take one more connection is there all the same.
    if (fd == kBusy) return RecordedWindowOwner(window);
    if (fd < 0) return 0;
    pid_t owner = 0;
    bool ours = CheckPeer(fd, window, owner);
    // This socket served only the question. It was never watched or put in the maps, so closing it
    // is all the cleanup needed, whichever way the check went.
    close(fd);
    return ours ? owner : 0;
}

bool ForgetLeastRecentlyUsed(ThreadState& thread) {
    size_t kept;
    Outgoing* oldest = LeastRecentlyUsed(thread, kept);
    if (oldest) ForgetConnection(thread, *oldest);
    return oldest != nullptr;
}

void ForgetConnection(ThreadState& thread, Outgoing& connection) {
    if (auto kept = thread.Outgoings.find(connection.Window);
        kept != thread.Outgoings.end() && kept->second.get() == &connection)
        thread.Outgoings.erase(kept);
    if (connection.Fd >= 0) close(connection.Fd);
    connection.Fd = -1;
}

void DropConnection(ThreadState& thread, Outgoing& connection, const std::string& reason) {
    if (auto kept = thread.Outgoings.find(connection.Window);
        kept != thread.Outgoings.end() && kept->second.get() == &connection)
        thread.Outgoings.erase(kept);
    if (connection.Fd >= 0) close(connection.Fd); // which takes it out of the epoll set
    connection.Fd = -1;
    NoteWindowGone(thread, connection.Window);
    // Awaited holds a range for each wait in progress, nested ones included, so outer sends on
    // this connection fail too. Sends that already have another outcome, such as Replied or
    // TimedOut, keep it.
    for (const AwaitedRange& range : thread.Awaited)
        for (PendingSend* send : range.Sends)
            if (send->Connection.get() == &connection &&
                (send->State == SendState::Unsent || send->State == SendState::Sent))
                send->State = SendState::Failed;
    Fail(reason);
}

void CloseIncoming(ThreadState& thread, Incoming& incoming) {
    if (incoming.Fd < 0) return;
    // Closing makes sure that the socket leaves the epoll set once only, however often this is
    // called; from then on it wakes the thread no more.
    if (!incoming.Closing) epoll_ctl(thread.Epoll, EPOLL_CTL_DEL, incoming.Fd, nullptr);
    incoming.Closing = true;
    // While Busy is above zero the descriptor stays open and the entry stays in Incomings, so the
    // kernel cannot give its number, the map's key, to another socket. A later call with Busy at
    // zero finishes the job.
    if (incoming.Busy > 0) return;
    int fd = incoming.Fd;
    // The number is copied out and Fd cleared before the erase, because incoming may not exist
    // after it.
    incoming.Fd = -1;
    close(fd);
    thread.Incomings.erase(fd); // may be the last owner of incoming
}

} // namespace vesk::desktop
