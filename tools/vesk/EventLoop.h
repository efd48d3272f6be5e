#pragma once
// The loop of the commands that keep running (listen, serve, monitor): it handles the desktop's
// messages as they come until SIGINT or SIGTERM (on Windows Ctrl-C, Ctrl-Break or the console's
// closing) arrives or the command stops it, so that a command interrupted from the keyboard still
// leaves as it should (logs out, shuts down). A signal that arrives during a send is kept for the
// loop. A reader of standard output that goes away stops the loop too, instead of killing the
// process.
#include "vesk/desktop/Monitor.h"

#include <functional>

namespace vesk::tool {

class EventLoop {
public:
    // Takes the requests to quit over for the loop, and ignores SIGPIPE.
    EventLoop();
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // Also watches monitor, calling OnReports when reports wait.
    void Watch(desktop::DesktopMonitor& Monitor, std::function<void()> OnReports);
    // Returns the status given to Stop, or 0 after a signal.
    int Run();
    // Makes Run return status once the message being handled is done; the first status holds.
    void Stop(int Status) {
        if (stopped_) return;
        stopped_ = true;
        status_ = Status;
    }

private:
#if !defined(_WIN32)
    int signals_ = -1;
    int watched_ = -1;
#endif
    std::function<void()> onReports_;
    bool stopped_ = false;
    int status_ = 0;
};

} // namespace vesk::tool
