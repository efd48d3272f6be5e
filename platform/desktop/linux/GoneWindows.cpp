#include "linux/GoneWindows.h"

#include "vesk/desktop/LastError.h"
#include "vesk/desktop/Window.h"

#include "linux/ExceptionHook.h"
#include "linux/Failure.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace vesk::desktop {

namespace {

void Tell(ThreadState& thread, WindowRecord& listener, HWND gone) {
    TWindowGoneMethod method = listener.OnWindowGone; // the handler may replace itself
    pid_t outer = std::exchange(thread.CurrentSender, 0);
    try {
        method(gone);
    } catch (...) {
        ReportUnhandledException(std::current_exception());
    }
    thread.CurrentSender = outer;
}

} // namespace

// A connection also ends while its window lives on (its peer closed it, or it sent garbage), so
// each noted window is asked about before anyone hears of it; asking leaves LastError alone, which
// still explains the failure the caller met.
void ReportGoneWindows(ThreadState& thread) {
    if (thread.GoneWindows.empty()) return;
    std::vector<HWND> noted = std::exchange(thread.GoneWindows, {});
    std::sort(noted.begin(), noted.end());
    noted.erase(std::unique(noted.begin(), noted.end()), noted.end());
    std::vector<std::shared_ptr<WindowRecord>> listeners = thread.Windows.All();
    std::erase_if(listeners, [](const auto& record) { return !record->OnWindowGone; });
    if (listeners.empty()) return;
    std::string reason = LastError();
    for (HWND gone : noted) {
        bool alive = IsWindow(gone);
        Fail(reason);
        if (alive) continue;
        for (const auto& listener : listeners)
            if (listener->Alive && listener->OnWindowGone) Tell(thread, *listener, gone);
    }
}

} // namespace vesk::desktop
