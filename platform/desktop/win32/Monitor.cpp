// user32 shows no process the messages that others send: the Windows desktop offers no monitor.
#include "vesk/desktop/Monitor.h"
#include "win32/Native.h"

namespace vesk::desktop {

struct DesktopMonitor::State {};

std::unique_ptr<DesktopMonitor> DesktopMonitor::Attach(size_t) {
    Fail("the Windows desktop cannot be monitored: user32 shows no process what others send");
    return nullptr;
}

DesktopMonitor::DesktopMonitor(std::unique_ptr<State> Inner) : state_(std::move(Inner)) {}

DesktopMonitor::~DesktopMonitor() = default;

std::vector<MonitoredSend> DesktopMonitor::Read() {
    return {};
}

} // namespace vesk::desktop
