#include "EventLoop.h"

#include "vesk/components/Application.h"
#include "vesk/desktop/ConsoleWait.h"

namespace vesk::tool {

// A pipe whose reader has gone fails the write there; no signal comes of it.
EventLoop::EventLoop() {
    desktop::TakeQuitRequests();
}

EventLoop::~EventLoop() = default;

// The Windows desktop offers no monitor (Monitor.h), so none is ever attached to watch.
void EventLoop::Watch(desktop::DesktopMonitor&, std::function<void()> OnReports) {
    onReports_ = std::move(OnReports);
}

int EventLoop::Run() {
    while (!stopped_) {
        if (desktop::WaitConsole(false, true) == desktop::ConsoleEvent::Quit) break;
        Application.ProcessMessages();
    }
    return status_;
}

} // namespace vesk::tool
