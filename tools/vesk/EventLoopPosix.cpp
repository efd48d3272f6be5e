/*
 * Drives a long-running command from one poll over the desktop's message descriptor, the signal
 * descriptor and an optional monitor. Signals are blocked at construction and read as data, so Run
 * returns to its caller on Ctrl-C and destructors still run.
 */
#include "EventLoop.h"

#include "vesk/components/Application.h"
#include "vesk/desktop/Desktop.h"

#include <csignal>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace vesk::tool {

namespace {

sigset_t QuitSignals() {
    sigset_t Set;
    sigemptyset(&Set);
    sigaddset(&Set, SIGINT);
    sigaddset(&Set, SIGTERM);
    return Set;
}

} // namespace

EventLoop::EventLoop() {
    sigset_t Set = QuitSignals();
    sigprocmask(SIG_BLOCK, &Set, nullptr);
    signals_ = signalfd(-1, &Set, SFD_CLOEXEC);
    std::signal(SIGPIPE, SIG_IGN);
}

EventLoop::~EventLoop() {
    if (signals_ >= 0) close(signals_);
}

void EventLoop::Watch(desktop::DesktopMonitor& Monitor, std::function<void()> OnReports) {
    watched_ = Monitor.Fd();
    onReports_ = std::move(OnReports);
}

int EventLoop::Run() {
    while (!stopped_) {
        pollfd Fds[3] = {
            {desktop::MessageFd(), POLLIN, 0}, {signals_, POLLIN, 0}, {watched_, POLLIN, 0}};
        // A failed poll, for instance one interrupted by a signal outside the set, goes back to
        // test stopped_.
        if (poll(Fds, 3, -1) < 0) continue;
        if (Fds[0].revents & POLLIN) Application.ProcessMessages();
        if (Fds[2].revents & (POLLIN | POLLHUP | POLLERR) && onReports_) onReports_();
        // Checked last, so messages and reports found by the same poll are handled before the loop
        // ends.
        if (Fds[1].revents & POLLIN) break;
    }
    return status_;
}

} // namespace vesk::tool
