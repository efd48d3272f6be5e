/*
 * Keeps one epoll descriptor and packs a socket's kind and number into its event, so that a
 * wake-up tells both without a lookup.
 */
#include "linux/EpollSet.h"

#include "linux/Failure.h"

#include <unistd.h>

namespace vesk::desktop {

epoll_event EpollSet::EventFor(Watched Kind, int Fd, uint32_t Events) {
    epoll_event Event{};
    Event.events = Events;
    // Kind 2 with Fd 7 gives 0x0000000200000007; the uint32_t cast keeps a negative Fd's sign bits
    // out of the kind.
    Event.data.u64 = uint64_t(Kind) << 32 | uint32_t(Fd);
    return Event;
}

EpollSet::EpollSet() : fd_(epoll_create1(EPOLL_CLOEXEC)) {}

EpollSet::~EpollSet() {
    if (fd_ >= 0) close(fd_);
}

bool EpollSet::Watch(Watched Kind, int Fd) {
    epoll_event Event = EventFor(Kind, Fd, EPOLLIN);
    return epoll_ctl(fd_, EPOLL_CTL_ADD, Fd, &Event) == 0 || FailErrno("cannot watch a socket");
}

void EpollSet::Change(Watched Kind, int Fd, uint32_t Events) {
    epoll_event Event = EventFor(Kind, Fd, Events);
    epoll_ctl(fd_, EPOLL_CTL_MOD, Fd, &Event);
}

} // namespace vesk::desktop
