/*
 * Waits in a single poll for desktop messages, a watched descriptor and the signals to quit. The
 * constructor turns SIGINT and SIGTERM into readable data on signals_, so Run can end its loop
 * normally, and Stop ends it through stopped_.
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
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

} // namespace

EventLoop::EventLoop() {
    sigset_t set = QuitSignals();
    // A signalfd does not stop normal delivery: left unblocked, SIGINT would still take its
    // default action and kill the process.
    sigprocmask(SIG_BLOCK, &set, nullptr);
    signals_ = signalfd(-1, &set, SFD_CLOEXEC);
    std::signal(SIGPIPE, SIG_IGN);
}

EventLoop::~EventLoop() {
    if (signals_ >= 0) close(signals_);
}

void EventLoop::Watch(int fd, std::function<void()> onReadable) {
    watched_ = fd;
    onReadable_ = std::move(onReadable);
}

int EventLoop::Run() {
    while (!stopped_) {
        // poll ignores a negative descriptor, so the third slot stays quiet until Watch sets
        // watched_.
        pollfd fds[3] = {
            {desktop::MessageFd(), POLLIN, 0}, {signals_, POLLIN, 0}, {watched_, POLLIN, 0}};
        if (poll(fds, 3, -1) < 0) continue;
        if (fds[0].revents & POLLIN) Application.ProcessMessages();
        if (fds[2].revents & (POLLIN | POLLHUP | POLLERR) && onReadable_) onReadable_();
        if (fds[1].revents & POLLIN) break;
    }
    return status_;
}

void EventLoop::Stop(int status) {
    if (stopped_) return;
    stopped_ = true;
    status_ = status;
}

} // namespace vesk::tool
