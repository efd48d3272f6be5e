#pragma once
// What the desktop keeps per thread: the thread's windows and the connections peers opened to
// them, its own connections to other threads' windows, the sends it is waiting on, and its pulse
// and tick.
// Nothing here is shared between threads, so nothing here is locked.
#include "vesk/desktop/MessageLoop.h"
#include "vesk/desktop/Types.h"
#include "vesk/desktop/Window.h"

#include "linux/Frame.h"
#include "linux/Pulse.h"

#include <cstddef>
#include <memory>
#include <span>
#include <sys/epoll.h>
#include <sys/types.h>
#include <unordered_map>
#include <vector>

namespace vesk::desktop {

struct WindowRecord {
    HWND Handle;
    TWndMethod Method;
    int ListenFd = -1;
    bool Alive = true;
    TWindowGoneMethod OnWindowGone;
};

// A connection a peer opened to one of this thread's windows.
struct Incoming {
    int Fd;
    std::shared_ptr<WindowRecord> Window;
    pid_t Sender;
    int Busy = 0;         // its messages now being handled, nested
    bool Closing = false; // close it once the last of them is answered
};

// This thread's connection to another thread's window, kept for the next send.
struct Outgoing {
    explicit Outgoing(HWND window, int fd, pid_t owner) : Window(window), Fd(fd), Owner(owner) {}
    ~Outgoing();
    Outgoing(const Outgoing&) = delete;
    Outgoing& operator=(const Outgoing&) = delete;

    HWND Window;
    int Fd;
    pid_t Owner;
    PulseReader Pulse;
    bool Temporary = false; // opened for a broadcast, closed after it
    uint64_t LastUse = 0;   // when a send last chose it, on the thread's UseClock
};

enum class SendState { Unsent, Sent, Replied, Failed, TimedOut };

// One message as this thread sends it, to one window or to many.
struct OutgoingMessage {
    OutgoingMessage() = default;
    ~OutgoingMessage();
    OutgoingMessage(const OutgoingMessage&) = delete;
    OutgoingMessage& operator=(const OutgoingMessage&) = delete;

    // Copies the inline bytes out of the caller's memory, which may change before they are
    // written (a nested procedure composing its next message there); false when out of memory.
    bool KeepOwnCopy();

    frame::RequestHeader Head{}; // Seq is each window's own
    const void* Data = nullptr;  // inline bytes: the caller's, or once it must wait, Copy
    size_t DataSize = 0;
    int File = -1; // the memory file holding large bytes, owned
    std::unique_ptr<std::byte[]> Copy;
};

// One request to one window, and the reply this thread waits for.
struct PendingSend {
    std::shared_ptr<Outgoing> Connection;
    OutgoingMessage* Message = nullptr;
    uint64_t Seq = 0;
    SendState State = SendState::Unsent;
    LRESULT Result = 0;
};

// What an event of the thread's epoll set is about: data.u64 holds the kind and the socket.
enum class Watched : uint32_t { Listener = 1, Incoming = 2, Outgoing = 3, Tick = 4 };

inline uint64_t WatchKey(Watched kind, int fd) {
    return uint64_t(kind) << 32 | uint32_t(fd);
}
inline Watched KindOf(const epoll_event& event) {
    return Watched(event.data.u64 >> 32);
}
inline int FdOf(const epoll_event& event) {
    return int(uint32_t(event.data.u64));
}

// The sends of one waiting call; their sequence numbers run from First in order.
struct AwaitedRange {
    uint64_t First;
    std::span<PendingSend* const> Sends;
};

class ThreadState {
public:
    ThreadState();
    ~ThreadState();
    ThreadState(const ThreadState&) = delete;
    ThreadState& operator=(const ThreadState&) = delete;

    // Adds a socket to the epoll set; false on failure (LastError).
    bool Watch(Watched kind, int fd);

    // The awaited send with this sequence number, or null.
    PendingSend* FindAwaited(uint64_t seq) const;

    // A receive buffer for the given nesting depth, large enough for any inline frame.
    std::byte* ReceiveBuffer(size_t depth);
    static constexpr size_t kReceiveBufferSize =
        sizeof(frame::RequestHeader) + frame::kMaxInlineData;

    std::unordered_map<HWND, std::shared_ptr<WindowRecord>> Windows;
    std::unordered_map<int, std::shared_ptr<WindowRecord>> Listeners; // by listening socket
    std::unordered_map<int, std::shared_ptr<Incoming>> Incomings;     // by socket
    std::unordered_map<HWND, std::shared_ptr<Outgoing>> Outgoings;
    std::unordered_map<int, std::weak_ptr<Outgoing>> OutgoingBySocket; // may hold stale entries
    std::vector<AwaitedRange> Awaited;                                 // innermost wait last
    std::vector<HWND>
        GoneWindows; // connections that ended, for the windows' handlers (GoneWindows.h)
    uint64_t NextSeq = 1;
    uint64_t UseClock = 0; // counts the sends that chose a connection, for LastUse
    // Every socket of the thread: its windows' listening sockets, the connections peers opened to
    // them (MessageFd), and its own connections to other windows, whose replies and hang-ups
    // are served by the same loop.
    int Epoll = -1;
    // What the last WaitMessage found ready, for the ProcessMessages that follows it.
    static constexpr int kReadyBatch = 16;
    epoll_event Ready[kReadyBatch];
    int ReadyCount = 0;
    Pulse ThreadPulse;
    bool ListenersPaused = false; // no descriptor was left to accept with (Descriptors.h)
    pid_t CurrentSender = 0;
    size_t Depth = 0; // messages from peers now being handled, nested

    // Whether a wait may take up another message, nested in those now being handled.
    bool MayTakeMessages() const { return Depth < size_t(kMaxNestingDepth); }

private:
    std::vector<std::unique_ptr<std::byte[]>> buffers_;
};

ThreadState& Thread();

} // namespace vesk::desktop
