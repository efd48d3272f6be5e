#pragma once
// What the desktop keeps per thread: its epoll set, its windows and the connections peers opened
// to them, its own connections to other windows with the sends waiting on them, its receive
// buffers, and its pulse. Each part keeps its own rules; this joins them where one event touches
// several. Nothing here is shared between threads, so nothing here is locked.
#include "vesk/desktop/MessageLoop.h"
#include "vesk/desktop/Types.h"

#include "linux/Connections.h"
#include "linux/EpollSet.h"
#include "linux/Pulse.h"
#include "linux/ReceiveBuffers.h"
#include "linux/Spin.h"
#include "linux/ThreadWindows.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <sys/epoll.h>
#include <sys/types.h>
#include <vector>

namespace vesk::desktop {

class ThreadState {
public:
    ThreadState() = default;
    ThreadState(const ThreadState&) = delete;
    ThreadState& operator=(const ThreadState&) = delete;

    // Destroys a window of this thread; the thread's pulse and tick stop with its last window,
    // and the broadcast connections it kept are closed.
    void RemoveWindow(HWND Window);
    // Closes a connection whose peer is gone or misbehaved: the sends waiting on it fail, its
    // window is noted as maybe gone, and LastError says why.
    void DropConnection(Connection& Connection, const std::string& Reason);
    // The connection to window has ended; window may have gone (GoneWindows.h).
    void NoteWindowGone(HWND Window) { GoneWindows.push_back(Window); }
    // Sets the tick to what is waiting for it: paused listeners, kept broadcast connections.
    void RetuneTick();

    // Whether a wait may take up another message, nested in those now being handled.
    bool MayTakeMessages() const { return Depth < size_t(kMaxNestingDepth); }

    // Whether peers have written requests that this thread has not taken up yet, as far as
    // arrived, the count on its pulse page, tells (it errs only towards yes, until settled).
    bool MessagesPending(Pulse::Word Arrived) const {
        return int64_t(uint64_t(Arrived) - Taken) > 0;
    }
    // After a look at every socket that found nothing: whatever had arrived before it, counted
    // in arrived, has been taken up or is gone. Never lowers the count: a sender counts its
    // request only once it is written, so this thread may have taken some not counted yet.
    void Settle(Pulse::Word Arrived) {
        if (int64_t(uint64_t(Arrived) - Taken) > 0) Taken = uint64_t(Arrived);
    }

    // Declared first, so that it is closed last.
    EpollSet Epoll;
    Pulse ThreadPulse;
    ThreadWindows Windows{Epoll.Fd()};
    Connections Outgoing;
    ReceiveBuffers Buffers;
    std::vector<HWND> GoneWindows; // noted, for the windows' handlers
    // What the last WaitMessage found ready, for the ProcessMessages that follows it.
    static constexpr int kReadyBatch = 16;
    epoll_event Ready[kReadyBatch];
    int ReadyCount = 0;
    bool ListenersPaused = false; // no descriptor was left to accept with (Descriptors.h)
    TimePoint LastBroadcast{};    // while its connections are kept (Broadcast.h); else zero
    pid_t CurrentSender = 0;
    size_t Depth = 0;   // messages from peers now being handled, nested
    uint64_t Taken = 0; // requests read from peers, in the terms of the pulse page's count
    // The sockets of the peers whose messages were handled last, the last first; -1 for none.
    static constexpr size_t kRecentPeers = 8;
    std::array<int, kRecentPeers> Served = [] {
        std::array<int, kRecentPeers> None;
        None.fill(-1);
        return None;
    }();
    // After a message from the peer at socket fd was handled.
    void NoteServed(int Fd) {
        auto Last = std::find(Served.begin(), Served.end() - 1, Fd); // else the oldest goes
        std::rotate(Served.begin(), Last, Last + 1);
        Served[0] = Fd;
    }
    SpinEstimate NextMessage; // how long WaitMessage waited lately
};

ThreadState& ThisThread();

} // namespace vesk::desktop
