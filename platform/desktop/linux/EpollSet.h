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
    bool Watch(Watched Kind, int Fd);
    // Watches a socket of the set for events (0: for none, until watched again).
    void Change(Watched Kind, int Fd, uint32_t Events);

    // The event the set reports for a socket of kind ready for events.
    static epoll_event EventFor(Watched Kind, int Fd, uint32_t Events);
    static Watched KindOf(const epoll_event& Event) { return Watched(Event.data.u64 >> 32); }
    static int FdOf(const epoll_event& Event) { return int(uint32_t(Event.data.u64)); }

private:
    int fd_;
};

} // namespace vesk::desktop
