#pragma once
// What the desktop keeps per thread: the thread's windows and the connections peers opened to
// them, its own connections to other threads' windows, the sends it is waiting on, and its pulse.
// Nothing here is shared between threads, so nothing here is locked.
#include "desktop/Types.h"

#include "desktop/linux/Frame.h"
#include "desktop/linux/Pulse.h"

#include <cstddef>
#include <memory>
#include <sys/types.h>
#include <unordered_map>
#include <vector>

namespace vesk::desktop {

struct WindowRecord {
    HWND Handle;
    TWndMethod Method;
    int ListenFd = -1;
    bool Alive = true;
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
};

enum class SendState { Unsent, Sent, Replied, Failed, TimedOut };

// One message as this thread sends it, to one window or to many.
struct OutgoingMessage {
    OutgoingMessage() = default;
    ~OutgoingMessage();
    OutgoingMessage(const OutgoingMessage&) = delete;
    OutgoingMessage& operator=(const OutgoingMessage&) = delete;

    frame::RequestHeader Head{}; // Seq is each window's own
    const void* Data = nullptr;  // inline bytes, sent from where the sender keeps them
    size_t DataSize = 0;
    int File = -1; // the memory file holding large bytes, owned
};

// One request to one window, and the reply this thread waits for.
struct PendingSend {
    std::shared_ptr<Outgoing> Connection;
    const OutgoingMessage* Message = nullptr;
    uint64_t Seq = 0;
    SendState State = SendState::Unsent;
    LRESULT Result = 0;
    // While the receiver is suspected of hanging (Pulse.h): the message must be taken up by then,
    // and the pulse seen before it was sent must have moved.
    Nanoseconds ProbeUntil = kNoDeadline;
    Nanoseconds PulseSeen = 0;
};

class ThreadState {
public:
    ThreadState();
    ~ThreadState();
    ThreadState(const ThreadState&) = delete;
    ThreadState& operator=(const ThreadState&) = delete;

    // A receive buffer for the given nesting depth, large enough for any inline frame.
    std::byte* ReceiveBuffer(size_t depth);
    static constexpr size_t kReceiveBufferSize =
        sizeof(frame::RequestHeader) + frame::kMaxInlineData;

    std::unordered_map<HWND, std::shared_ptr<WindowRecord>> Windows;
    std::unordered_map<int, std::shared_ptr<WindowRecord>> Listeners; // by listening socket
    std::unordered_map<int, std::shared_ptr<Incoming>> Incomings;     // by socket
    std::unordered_map<HWND, std::shared_ptr<Outgoing>> Outgoings;
    std::unordered_map<uint64_t, PendingSend*> Pending; // by sequence number
    uint64_t NextSeq = 1;
    int Epoll = -1; // every listening and incoming socket of the thread
    Pulse ThreadPulse;
    pid_t CurrentSender = 0;
    size_t Depth = 0; // messages from peers now being handled, nested

private:
    std::vector<std::unique_ptr<std::byte[]>> buffers_;
};

ThreadState& Thread();

} // namespace vesk::desktop
