#include "vesk/desktop/MessageLoop.h"

#include "linux/Broadcast.h"
#include "linux/Clock.h"
#include "linux/Dispatch.h"
#include "linux/GoneWindows.h"
#include "linux/ThreadState.h"
#include "linux/WindowTable.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <sched.h>
#include <utility>

namespace vesk::desktop {

namespace {

int ReadyNow(ThreadState& Thread, epoll_event* Ready) {
    Pulse::Word Arrived = Thread.ThreadPulse.Arrived();
    int Count;
    while ((Count = epoll_wait(Thread.Epoll.Fd(), Ready, ThreadState::kReadyBatch, 0)) < 0 &&
           errno == EINTR) {}
    if (Count == 0) Thread.Settle(Arrived);
    return Count;
}

// One pass over what is ready, each socket served once: what arrives meanwhile is for the next
// pump. Another pass follows only for what this one cannot have seen: the first messages on the
// connections it accepted, and whatever did not fit in its batch. What WaitMessage just found
// saves asking the kernel again; should it have gone stale, the kernel is asked after all.
int ServeWhatIsReady(ThreadState& Thread) {
    int Handled = 0;
    bool Stashed = Thread.ReadyCount > 0;
    for (;;) {
        epoll_event Ready[ThreadState::kReadyBatch];
        int Count = Thread.ReadyCount;
        if (Count > 0)
            std::memcpy(Ready, Thread.Ready, sizeof(epoll_event) * size_t(Count));
        else
            Count = ReadyNow(Thread, Ready);
        Thread.ReadyCount = 0;
        if (Count <= 0) return Handled;
        bool Accepted = false, Progress = false;
        for (int I = 0; I < Count; I++) {
            Served Served = ServeReady(Thread, Ready[I]);
            Accepted |= Served == Served::Accepted;
            Progress |= Served != Served::Nothing;
            Handled += Served == Served::Handled ? 1 : Served == Served::HandledTwo ? 2 : 0;
        }
        bool StaleStash = std::exchange(Stashed, false) && Handled == 0;
        // A socket that stays ready but yields nothing must not spin here: it is for the next
        // pump.
        if (!Progress && !StaleStash) return Handled;
        if (!Accepted && !StaleStash && Count < ThreadState::kReadyBatch) return Handled;
    }
}

// A tick asks the thread to look at its messages, which a thread waiting here is doing anyway.
int WithoutTicks(ThreadState& Thread, epoll_event* Ready, int Count) {
    int Kept = 0;
    for (int I = 0; I < Count; I++) {
        if (EpollSet::KindOf(Ready[I]) == Watched::Tick) {
            Thread.ThreadPulse.DrainTick();
            ReleaseBroadcastConnections(Thread);
        } else
            Ready[Kept++] = Ready[I];
    }
    return Kept;
}

// The mailboxes of the peers served last, which WaitMessage watches while it spins, each with
// its peer's socket.
struct RecentBoxes {
    Mailbox* Boxes[ThreadState::kRecentPeers];
    int Fds[ThreadState::kRecentPeers];
    size_t Count = 0;

    explicit RecentBoxes(ThreadState& Thread) {
        for (int Fd : Thread.Served)
            if (Mailbox* Box = Fd < 0 ? nullptr : Thread.Windows.MailboxOf(Fd))
                Boxes[Count] = Box, Fds[Count++] = Fd;
    }
    void Watch(bool On) {
        for (size_t I = 0; I < Count; I++) Boxes[I]->WatchRequests(On);
    }
    bool AnyRequest() const {
        for (size_t I = 0; I < Count; I++)
            if (Boxes[I]->HasRequest()) return true;
        return false;
    }
    // Stashes the sockets of the peers whose boxes hold a request as ready, for ProcessMessages;
    // else the last peer's, for that is where the next message most likely is (should it not be,
    // ProcessMessages asks the kernel after all). True when any was stashed.
    bool Stash(ThreadState& Thread) const {
        Thread.ReadyCount = 0;
        for (size_t I = 0; I < Count; I++)
            if (Boxes[I]->HasRequest())
                Thread.Ready[Thread.ReadyCount++] =
                    EpollSet::EventFor(Watched::Incoming, Fds[I], EPOLLIN);
        if (Thread.ReadyCount == 0 && Thread.Served[0] >= 0)
            Thread.Ready[Thread.ReadyCount++] =
                EpollSet::EventFor(Watched::Incoming, Thread.Served[0], EPOLLIN);
        return Thread.ReadyCount > 0;
    }
};
static_assert(ThreadState::kRecentPeers <= ThreadState::kReadyBatch);

// Until a message comes, or the spin's end. A sender may write its request in its mailbox while
// it is watched, without a system call (Mailbox.h).
bool Spin(ThreadState& Thread, Pulse::Word Arrived, RecentBoxes& Recent, TimePoint End) {
    auto Came = [&] { return Thread.ThreadPulse.Arrived() != Arrived || Recent.AnyRequest(); };
    Recent.Watch(true);
    for (SpinTurns Turns(End); !Came() && Turns.Next();) {}
    Recent.Watch(false);
    return Came();
}

// Before WaitMessage sleeps: spins while the next message is likely to come soon (Spin.h).
bool SpinForMessage(ThreadState& Thread, TimePoint Deadline, RecentBoxes& Recent) {
    if (!MaySpin()) return false;
    // Read once, before anything else: whatever arrives after it ends the spin.
    Pulse::Word Arrived = Thread.ThreadPulse.Arrived();
    if (Thread.MessagesPending(Arrived)) return false;
    std::chrono::nanoseconds Budget = Thread.NextMessage.Budget();
    if (Budget <= Budget.zero()) return false;
    // A sender on this CPU could write the next message only once we stop; unless we move, and
    // say where to (Spin.h). A sender that woke us through the socket brought us here.
    if (Thread.ThreadPulse.SenderCpu() == sched_getcpu()) {
        if (!(Thread.NextMessage.Quick() && Thread.Depth == 0 && MoveOffThisCpu())) return false;
        Thread.ThreadPulse.Waiting();
    }
    TimePoint Began = MonotonicClock::now(), End = std::min(Began + Budget, Deadline);
    if (!Spin(Thread, Arrived, Recent, End)) return Thread.NextMessage.Missed(), false;
    Thread.NextMessage.Hit(MonotonicClock::now() - Began);
    return Recent.Stash(Thread);
}

} // namespace

// The windows that have gone are reported after the messages, so that a hang-up this pump read
// is heard of in this pump.
int ProcessMessages() {
    ThreadState& Thread = ThisThread();
    if (!Thread.MayTakeMessages()) return 0;
    Thread.ThreadPulse.Beat();
    int Handled = ServeWhatIsReady(Thread);
    ReportGoneWindows(Thread);
    return Handled;
}

bool WaitMessage(std::chrono::milliseconds Timeout) {
    ThreadState& Thread = ThisThread();
    TimePoint Deadline = Timeout == kWaitForever
                             ? kNoDeadline
                             : DeadlineAfter(std::clamp(Timeout, std::chrono::milliseconds::zero(),
                                                        std::chrono::milliseconds(INT_MAX)));
    TimePoint Start = MonotonicClock::now();
    Thread.ThreadPulse.Waiting();
    int Count = 0;
    RecentBoxes Recent(Thread);
    // A request left in a watched mailbox as the last spin ended rings no bell.
    if ((Recent.AnyRequest() && Recent.Stash(Thread)) || SpinForMessage(Thread, Deadline, Recent)) {
        Count = Thread.ReadyCount;
    } else {
        for (;;) {
            Pulse::Word Arrived = Thread.ThreadPulse.Arrived();
            int Got = epoll_wait(Thread.Epoll.Fd(), Thread.Ready, ThreadState::kReadyBatch,
                                 PollTimeout(Deadline));
            if (Got < 0 && errno != EINTR) break;
            if (Got == 0) Thread.Settle(Arrived);
            Count = WithoutTicks(Thread, Thread.Ready, std::max(Got, 0));
            if (Count > 0 || MonotonicClock::now() >= Deadline) break;
        }
    }
    Thread.ThreadPulse.Beat();
    Thread.ReadyCount = Count;
    // A wait that was asked not to wait says nothing of how long messages take to come.
    if (Count > 0 || Deadline > Start) Thread.NextMessage.Learn(MonotonicClock::now() - Start);
    return Count > 0;
}

int MessageFd() {
    return ThisThread().Epoll.Fd();
}

bool KnowsMessageSender() {
    return true;
}

ProcessId MessageSenderProcess() {
    return ProcessId(ThisThread().CurrentSender);
}

bool MessageSentByOwnerOf(HWND Window) {
    pid_t Sender = ThisThread().CurrentSender;
    return Sender != 0 && RecordedWindowOwner(Window) == Sender;
}

} // namespace vesk::desktop
