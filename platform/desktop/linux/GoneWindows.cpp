#include "linux/GoneWindows.h"

#include "vesk/desktop/LastError.h"
#include "vesk/desktop/Window.h"

#include "linux/Connect.h"
#include "linux/Failure.h"
#include "shared/ExceptionHook.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace vesk::desktop {

namespace {

// A process that ends closes its connections before its windows' sockets, so a window whose
// connection hung up may still take connections for a moment. It is asked again once its socket
// closes too: the connection kept to it then hangs up in turn.
bool StillThere(HWND Window) {
    return IsWindow(Window) && (ConnectionTo(Window) || IsWindow(Window));
}

void Tell(ThreadState& Thread, WindowRecord& Listener, HWND Gone) {
    TWindowGoneMethod Method = Listener.OnWindowGone; // the handler may replace itself
    pid_t Outer = std::exchange(Thread.CurrentSender, 0);
    try {
        Method(Gone);
    } catch (...) {
        ReportUnhandledException(std::current_exception());
    }
    Thread.CurrentSender = Outer;
}

} // namespace

// A connection also ends while its window lives on (its peer closed it, or it sent garbage), so
// each noted window is asked about before anyone hears of it; asking leaves LastError alone, which
// still explains the failure the caller met.
void ReportGoneWindows(ThreadState& Thread) {
    if (Thread.GoneWindows.empty()) return;
    std::vector<HWND> Noted = std::exchange(Thread.GoneWindows, {});
    std::sort(Noted.begin(), Noted.end());
    Noted.erase(std::unique(Noted.begin(), Noted.end()), Noted.end());
    std::vector<std::shared_ptr<WindowRecord>> Listeners = Thread.Windows.All();
    std::erase_if(Listeners, [](const auto& Record) { return !Record->OnWindowGone; });
    if (Listeners.empty()) return;
    std::string Reason = LastError();
    for (HWND Gone : Noted) {
        bool Alive = StillThere(Gone);
        Fail(Reason);
        if (Alive) continue;
        for (const auto& Listener : Listeners)
            if (Listener->Alive && Listener->OnWindowGone) Tell(Thread, *Listener, Gone);
    }
}

} // namespace vesk::desktop
