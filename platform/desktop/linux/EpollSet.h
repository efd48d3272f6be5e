#pragma once
// The epoll set of a thread: every socket of it, its windows' listening sockets, the connections
// peers opened to them and its own connections to other windows, and its tick. Each event says
// what kind of socket it is about, and which.
#include <cstdint>
#include <sys/epoll.h>

namespace vesk::desktop {

enum class Watched : uint32_t { Listener = 1, Incoming = 2, Outgoing = 3, Tick = 4 };

class EpollSet {
public:
    EpollSet();
    ~EpollSet();
    EpollSet(const EpollSet&) = delete;
    EpollSet& operator=(const EpollSet&) = delete;

    // -1 when the set could not be made.
    int Fd() const { return fd_; }
    // Adds a socket, readable events only; false on failure (LastError).
    bool Watch(Watched kind, int fd);
    // Watches a socket of the set for events (0: for none, until watched again).
    void Change(Watched kind, int fd, uint32_t events);

    static Watched KindOf(const epoll_event& event) { return Watched(event.data.u64 >> 32); }
    static int FdOf(const epoll_event& event) { return int(uint32_t(event.data.u64)); }

private:
    int fd_;
};

} // namespace vesk::desktop
