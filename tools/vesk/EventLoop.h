#pragma once
// The loop of the commands that keep running (listen, serve, monitor): it handles the desktop's
// messages as they come until SIGINT or SIGTERM arrives or the command stops it, so that a
// command interrupted from the keyboard still leaves as it should (logs out, shuts down). A
// signal that arrives during a send is kept for the loop. A reader of standard output that goes
// away stops the loop too, instead of killing the process.
#include <functional>

namespace vesk::tool {

class EventLoop {
public:
    // Takes SIGINT and SIGTERM over for the loop, and ignores SIGPIPE.
    EventLoop();
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // Also watches fd, calling onReadable when it turns readable.
    void Watch(int Fd, std::function<void()> OnReadable);
    // Returns the status given to Stop, or 0 after a signal.
    int Run();
    // Makes Run return status once the message being handled is done.
    void Stop(int Status);

private:
    int signals_ = -1;
    int watched_ = -1;
    std::function<void()> onReadable_;
    bool stopped_ = false;
    int status_ = 0;
};

} // namespace vesk::tool
