#include "desktop/MessageLoop.h"

#include "desktop/linux/Dispatch.h"
#include "desktop/linux/ThreadState.h"

#include <cerrno>
#include <climits>
#include <sys/epoll.h>

namespace vesk::desktop {

int ProcessMessages() {
    ThreadState& thread = Thread();
    thread.ThreadPulse.Beat();
    int handled = 0;
    epoll_event ready[16];
    for (;;) {
        int count = epoll_wait(thread.Epoll, ready, 16, 0);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return handled;
        bool progress = false;
        for (int i = 0; i < count; i++) {
            int served = ServeReady(thread, ready[i].data.fd);
            progress |= served >= 0;
            handled += served > 0;
        }
        // A socket that stays ready but yields nothing (no descriptors left to accept with)
        // must not spin this loop: it is for the next pump.
        if (!progress) return handled;
    }
}

bool WaitMessage(std::chrono::milliseconds timeout) {
    ThreadState& thread = Thread();
    int milliseconds = int(std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, INT_MAX));
    epoll_event ready;
    thread.ThreadPulse.Waiting();
    int count;
    while ((count = epoll_wait(thread.Epoll, &ready, 1, milliseconds)) < 0 && errno == EINTR) {}
    thread.ThreadPulse.Beat();
    return count > 0;
}

int MessageFd() {
    return Thread().Epoll;
}

pid_t MessageSenderProcess() {
    return Thread().CurrentSender;
}

} // namespace vesk::desktop
