#include "vesk/desktop/Window.h"

#include "linux/Connect.h"
#include "linux/Descriptors.h"
#include "linux/DesktopFiles.h"
#include "linux/Failure.h"
#include "linux/HandleCounter.h"
#include "linux/WindowFiles.h"
#include "linux/WindowTable.h"

#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace vesk::desktop {

namespace {

// The socket is bound and listening under a temporary name and only then renamed to its
// handle. A sender that finds a name refusing connections takes it for the remains of a dead
// process and removes it; between bind() and listen() a live socket refuses too, so it must not
// be found by its handle before it listens. Handles are never given twice, so nothing else can
// ever appear under a name that was once refused.
int ListenAt(HWND Window) {
    sockaddr_un Address, Final;
    if (!DesktopAddress(NewWindowFileName(Window), Address) ||
        !DesktopAddress(WindowFileName(Window), Final))
        return -1;
    int Fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (Fd < 0) return FailErrno("cannot create a socket"), -1;
    if (bind(Fd, reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0) {
        FailErrno("cannot bind " + std::string(Address.sun_path));
    } else if (listen(Fd, SOMAXCONN) != 0 || rename(Address.sun_path, Final.sun_path) != 0) {
        FailErrno("cannot set up " + std::string(Final.sun_path));
        unlink(Address.sun_path);
    } else {
        return Fd;
    }
    close(Fd);
    return -1;
}

// Undoes what a window that could not be made got as far as, its handle's record last.
void Abandon(ThreadState& Thread, HWND Window, bool Linked, int Fd) {
    if (Fd >= 0) {
        unlink(DesktopFile(WindowFileName(Window)).c_str());
        close(Fd);
    }
    if (Linked) unlink(DesktopFile(PulseFileName(Window)).c_str());
    if (Thread.Windows.Empty()) Thread.ThreadPulse.Stop();
    RecordWindowOwner(Window, 0);
}

} // namespace

HWND AllocateHWnd(TWndMethod Method) {
    ThreadState& Thread = ThisThread();
    if (Thread.Epoll.Fd() < 0) return Fail("this thread has no message descriptor"), 0;
    HWND Window = NextWindowHandle();
    if (Window == 0) return 0;
    TakeReserve(); // for a connection that finds the process out of descriptors
    HWND Sibling = Thread.Windows.Any();
    bool Linked = Thread.ThreadPulse.Link(Window, Sibling);
    int Fd = Linked ? ListenAt(Window) : -1;
    if (Fd < 0 || !Thread.Epoll.Watch(Watched::Listener, Fd) ||
        (Sibling == 0 && !Thread.Epoll.Watch(Watched::Tick, Thread.ThreadPulse.TickFd()))) {
        Abandon(Thread, Window, Linked, Fd);
        return 0;
    }
    Thread.Windows.Add(
        std::make_shared<WindowRecord>(WindowRecord{Window, std::move(Method), Fd, true, {}}));
    return Window;
}

void DeallocateHWnd(HWND Window) {
    ThisThread().RemoveWindow(Window);
}

bool IsWindow(HWND Window) {
    return ThisThread().Windows.Contains(Window) || OwnerOf(Window) != 0;
}

ProcessId WindowProcess(HWND Window) {
    return ProcessId(ThisThread().Windows.Contains(Window) ? getpid() : OwnerOf(Window));
}

std::vector<HWND> EnumWindows() {
    std::vector<HWND> Files, Live;
    ListWindowFiles(Files);
    for (HWND Window : Files)
        if (IsWindow(Window)) Live.push_back(Window);
    return Live;
}

void SetWindowGoneHandler(HWND Window, TWindowGoneMethod Method) {
    if (auto Own = ThisThread().Windows.Find(Window)) Own->OnWindowGone = std::move(Method);
}

} // namespace vesk::desktop
