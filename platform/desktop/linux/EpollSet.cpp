#include "linux/EpollSet.h"

#include "linux/Failure.h"

#include <unistd.h>

namespace vesk::desktop {

namespace {

epoll_event Event(Watched kind, int fd, uint32_t events) {
    epoll_event event{};
    event.events = events;
    event.data.u64 = uint64_t(kind) << 32 | uint32_t(fd);
    return event;
}

} // namespace

EpollSet::EpollSet() : fd_(epoll_create1(EPOLL_CLOEXEC)) {}

EpollSet::~EpollSet() {
    if (fd_ >= 0) close(fd_);
}

bool EpollSet::Watch(Watched kind, int fd) {
    epoll_event event = Event(kind, fd, EPOLLIN);
    return epoll_ctl(fd_, EPOLL_CTL_ADD, fd, &event) == 0 || FailErrno("cannot watch a socket");
}

void EpollSet::Change(Watched kind, int fd, uint32_t events) {
    epoll_event event = Event(kind, fd, events);
    epoll_ctl(fd_, EPOLL_CTL_MOD, fd, &event);
}

} // namespace vesk::desktop
