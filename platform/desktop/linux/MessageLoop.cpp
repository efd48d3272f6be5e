#include "vesk/desktop/MessageLoop.h"

#include "linux/Clock.h"
#include "linux/Dispatch.h"
#include "linux/GoneWindows.h"
#include "linux/ThreadState.h"
#include "linux/WindowTable.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

namespace vesk::desktop {

namespace {

int ReadyNow(ThreadState& thread, epoll_event* ready) {
    int count;
    while ((count = epoll_wait(thread.Epoll.Fd(), ready, ThreadState::kReadyBatch, 0)) < 0 &&
           errno == EINTR) {}
    return count;
}

// One pass over what is ready, each socket served once: what arrives meanwhile is for the next
// pump. Another pass follows only for what this one cannot have seen: the first messages on the
// connections it accepted, and whatever did not fit in its batch. What WaitMessage just found
// saves asking the kernel again; should it have gone stale, the kernel is asked after all.
int ServeWhatIsReady(ThreadState& thread) {
    int handled = 0;
    bool stashed = thread.ReadyCount > 0;
    for (;;) {
        epoll_event ready[ThreadState::kReadyBatch];
        int count = thread.ReadyCount;
        if (count > 0)
            std::memcpy(ready, thread.Ready, sizeof(epoll_event) * size_t(count));
        else
            count = ReadyNow(thread, ready);
        thread.ReadyCount = 0;
        if (count <= 0) return handled;
        bool accepted = false, progress = false;
        for (int i = 0; i < count; i++) {
            Served served = ServeReady(thread, ready[i]);
            accepted |= served == Served::Accepted;
            progress |= served != Served::Nothing;
            handled += served == Served::Handled;
        }
        bool staleStash = std::exchange(stashed, false) && handled == 0;
        // A socket that stays ready but yields nothing must not spin here: it is for the next
        // pump.
        if (!progress && !staleStash) return handled;
        if (!accepted && !staleStash && count < ThreadState::kReadyBatch) return handled;
    }
}

// A tick asks the thread to look at its messages, which a thread waiting here is doing anyway.
int WithoutTicks(ThreadState& thread, epoll_event* ready, int count) {
    int kept = 0;
    for (int i = 0; i < count; i++) {
        if (EpollSet::KindOf(ready[i]) == Watched::Tick)
            thread.ThreadPulse.DrainTick();
        else
            ready[kept++] = ready[i];
    }
    return kept;
}

} // namespace

// The windows that have gone are reported after the messages, so that a hang-up this pump read
// is heard of in this pump.
int ProcessMessages() {
    ThreadState& thread = Thread();
    if (!thread.MayTakeMessages()) return 0;
    thread.ThreadPulse.Beat();
    int handled = ServeWhatIsReady(thread);
    ReportGoneWindows(thread);
    return handled;
}

bool WaitMessage(std::chrono::milliseconds timeout) {
    ThreadState& thread = Thread();
    TimePoint deadline = DeadlineAfter(
        std::clamp(timeout, std::chrono::milliseconds::zero(), std::chrono::milliseconds(INT_MAX)));
    thread.ThreadPulse.Waiting();
    int count = 0;
    for (;;) {
        int got = epoll_wait(thread.Epoll.Fd(), thread.Ready, ThreadState::kReadyBatch,
                             PollTimeout(deadline));
        if (got < 0 && errno != EINTR) break;
        count = WithoutTicks(thread, thread.Ready, std::max(got, 0));
        if (count > 0 || MonotonicClock::now() >= deadline) break;
    }
    thread.ThreadPulse.Beat();
    thread.ReadyCount = count;
    return count > 0;
}

int MessageFd() {
    return Thread().Epoll.Fd();
}

pid_t MessageSenderProcess() {
    return Thread().CurrentSender;
}

bool MessageSentByOwnerOf(HWND window) {
    pid_t sender = Thread().CurrentSender;
    return sender != 0 && RecordedWindowOwner(window) == sender;
}

} // namespace vesk::desktop
