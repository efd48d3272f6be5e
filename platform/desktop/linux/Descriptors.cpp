/*
 * Keeps a spare descriptor on /dev/null for the whole process, to be closed when an accept needs
 * its place. When making room fails too, the caller pauses the thread's listeners, and later ticks
 * call ResumeListeners until the spare can be opened again.
 */
#include "linux/Descriptors.h"

#include "linux/Connect.h"
#include "linux/Failure.h"
#include "linux/HandleText.h"
#include "linux/Pulse.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vesk::desktop {

namespace {

std::atomic<int> reserve = -1;

bool SpendReserve() {
    // The exchange gives the descriptor to one thread alone, so it is closed once.
    int Fd = reserve.exchange(-1);
    if (Fd < 0) return false;
    close(Fd);
    return true;
}

void WatchListeners(ThreadState& Thread, uint32_t Events) {
    // With Events 0 a listener stays in the epoll set but no longer reports waiting connections.
    for (const auto& Window : Thread.Windows.All())
        Thread.Epoll.Change(Watched::Listener, Window->ListenFd, Events);
}

} // namespace

bool OutOfDescriptors(int Error) {
    return Error == EMFILE || Error == ENFILE || Error == ENOBUFS || Error == ENOMEM;
}

bool TakeReserve() {
    if (reserve.load() >= 0) return true;
    int Fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (Fd < 0) return false;
    int None = -1;
    if (!reserve.compare_exchange_strong(None, Fd)) close(Fd); // another thread was first
    return true;
}

int AcceptMakingRoom(ThreadState& Thread, int Listener) {
    int Fd;
    while ((Fd = accept4(Listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) < 0 &&
           errno == EINTR) {}
    if (Fd >= 0 || !OutOfDescriptors(errno)) return Fd;
    // errno is set anew because the attempts to make room may have changed it, and the caller
    // decides by it whether to pause.
    if (!ForgetLeastRecentlyUsed(Thread) && !SpendReserve()) return errno = EMFILE, -1;
    // Another thread may have taken the freed place; the error then goes to the caller.
    return accept4(Listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
}

void PauseListeners(ThreadState& Thread, HWND Window) {
    // Reported first, while errno still tells why the accept failed, and also when already paused.
    FailErrno("window " + HandleText(Window) + " cannot take a connection now; it will once a " +
              "descriptor frees");
    if (Thread.ListenersPaused) return;
    Thread.ListenersPaused = true;
    WatchListeners(Thread, 0);
    Thread.RetuneTick();
}

void ResumeListeners(ThreadState& Thread) {
    // Without the reserve the thread stays paused, and the next tick tries again.
    if (!Thread.ListenersPaused || !TakeReserve()) return;
    Thread.ListenersPaused = false;
    WatchListeners(Thread, EPOLLIN);
    Thread.RetuneTick();
}

} // namespace vesk::desktop
