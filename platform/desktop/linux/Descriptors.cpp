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
    int fd = reserve.exchange(-1);
    if (fd < 0) return false;
    close(fd);
    return true;
}

void WatchListeners(ThreadState& thread, uint32_t events) {
    for (const auto& window : thread.Windows.All())
        thread.Epoll.Change(Watched::Listener, window->ListenFd, events);
}

} // namespace

bool OutOfDescriptors(int error) {
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

bool TakeReserve() {
    if (reserve.load() >= 0) return true;
    int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int none = -1;
    if (!reserve.compare_exchange_strong(none, fd)) close(fd); // another thread was first
    return true;
}

int AcceptMakingRoom(ThreadState& thread, int listener) {
    int fd;
    while ((fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) < 0 &&
           errno == EINTR) {}
    if (fd >= 0 || !OutOfDescriptors(errno)) return fd;
    if (!ForgetLeastRecentlyUsed(thread) && !SpendReserve()) return errno = EMFILE, -1;
    return accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
}

void PauseListeners(ThreadState& thread, HWND window) {
    FailErrno("window " + HandleText(window) + " cannot take a connection now; it will once a " +
              "descriptor frees");
    if (thread.ListenersPaused) return;
    thread.ListenersPaused = true;
    WatchListeners(thread, 0);
    thread.ThreadPulse.TickEvery(kListenRetry);
}

void ResumeListeners(ThreadState& thread) {
    if (!thread.ListenersPaused || !TakeReserve()) return;
    thread.ListenersPaused = false;
    WatchListeners(thread, EPOLLIN);
    thread.ThreadPulse.TickEvery(std::chrono::nanoseconds::zero());
}

} // namespace vesk::desktop
