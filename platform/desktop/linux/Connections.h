#pragma once
// This thread's connections to other threads' windows, and the sends waiting on them.
//
// A connection is found by its window, for new sends, and by its socket, for its replies and its
// hang-up. One that its window has said it is closing is retired: no new send finds it, and it
// closes once no send waits on it any more. One that is closed is found by neither, and every
// send waiting on it has failed. A send waits from Await to the end of its wait, numbered in the
// order of the call; a reply finds its send by that number.
#include "vesk/desktop/Types.h"

#include "linux/Mailbox.h"
#include "linux/OutgoingMessage.h"
#include "linux/Pulse.h"
#include "linux/Spin.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <sys/types.h>
#include <unordered_map>
#include <vector>

namespace vesk::desktop {

struct Connection {
    Connection(HWND Window, int Fd, pid_t Owner) : Window(Window), Fd(Fd), Owner(Owner) {}

    HWND Window;
    int Fd; // -1 once closed
    pid_t Owner;
    PulseReader Pulse;
    std::unique_ptr<Mailbox> Box; // once passed to the window's thread
    bool BoxOffered = false;      // a box was passed, or none could be made
    SpinEstimate ReplyTime;       // how long its replies took lately
    bool Temporary = false;       // opened for a broadcast, closed after it
    uint64_t LastUse = 0;         // when a send last chose it, in the order of such choices
    int Waiting = 0;              // sends now waiting on it
    bool Retired = false;         // no new send may take it
};

enum class SendState { Unsent, Sent, Replied, Failed, TimedOut };

// One request to one window, and the reply this thread waits for.
struct PendingSend {
    std::shared_ptr<Connection> To;
    OutgoingMessage* Message = nullptr;
    uint64_t Seq = 0;
    SendState State = SendState::Unsent;
    LRESULT Result = 0;

    bool Open() const { return State == SendState::Unsent || State == SendState::Sent; }
};

class Connections {
public:
    Connections() = default;
    ~Connections();
    Connections(const Connections&) = delete;
    Connections& operator=(const Connections&) = delete;

    // The connection a new send to window takes; null when there is none.
    std::shared_ptr<Connection> Find(HWND Window) const;
    // The open connection whose socket fd is, retired or not; null when there is none.
    std::shared_ptr<Connection> FindBySocket(int Fd) const;
    // Keeps a connection just made, as the most recently used.
    std::shared_ptr<Connection> Add(HWND Window, int Fd, pid_t Owner, bool Temporary);
    // A send chose connection: it is kept, and the most recently used.
    void Use(Connection& Connection);
    void Retire(Connection& Connection);
    // Closes connection now; the sends waiting on it fail.
    void Close(Connection& Connection);

    // How many are kept for sends to come (not temporary).
    size_t Kept() const;
    // The connection to give up when descriptors run short: a temporary one that no send waits
    // on, else the least recently used kept one that none waits on; null when there is none.
    Connection* LeastRecentlyUsedIdle() const;
    // Closes the temporary connections that no send waits on.
    void CloseIdleTemporaries();
    // The windows that connections are kept to, temporary ones included.
    std::vector<HWND> Windows() const;

    // Numbers sends and lets them wait on their connections until the matching Release, which is
    // for the innermost wait first.
    void Await(std::span<PendingSend* const> Sends);
    void Release();
    // The awaited send with this sequence number; null when there is none.
    PendingSend* FindAwaited(uint64_t Seq) const;

private:
    struct AwaitedRange {
        uint64_t First;
        std::span<PendingSend* const> Sends;
    };

    std::unordered_map<HWND, std::shared_ptr<Connection>> byWindow_;
    std::unordered_map<int, std::shared_ptr<Connection>> bySocket_;
    std::vector<AwaitedRange> awaited_; // innermost wait last
    uint64_t nextSeq_ = 1;
    uint64_t useClock_ = 0;
};

} // namespace vesk::desktop
