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
int ListenAt(HWND window) {
    sockaddr_un address, final;
    if (!DesktopAddress(NewWindowFileName(window), address) ||
        !DesktopAddress(WindowFileName(window), final))
        return -1;
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return FailErrno("cannot create a socket"), -1;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        FailErrno("cannot bind " + std::string(address.sun_path));
    } else if (listen(fd, SOMAXCONN) != 0 || rename(address.sun_path, final.sun_path) != 0) {
        FailErrno("cannot set up " + std::string(final.sun_path));
        unlink(address.sun_path);
    } else {
        return fd;
    }
    close(fd);
    return -1;
}

// Undoes what a window that could not be made got as far as, its handle's record last.
void Abandon(ThreadState& thread, HWND window, bool linked, int fd) {
    if (fd >= 0) {
        unlink(DesktopFile(WindowFileName(window)).c_str());
        close(fd);
    }
    if (linked) unlink(DesktopFile(PulseFileName(window)).c_str());
    if (thread.Windows.Empty()) thread.ThreadPulse.Stop();
    RecordWindowOwner(window, 0);
}

} // namespace

HWND AllocateHWnd(TWndMethod method) {
    ThreadState& thread = Thread();
    if (thread.Epoll.Fd() < 0) return Fail("this thread has no message descriptor"), 0;
    HWND window = NextWindowHandle();
    if (window == 0) return 0;
    TakeReserve(); // for a connection that finds the process out of descriptors
    HWND sibling = thread.Windows.Any();
    bool linked = thread.ThreadPulse.Link(window, sibling);
    int fd = linked ? ListenAt(window) : -1;
    if (fd < 0 || !thread.Epoll.Watch(Watched::Listener, fd) ||
        (sibling == 0 && !thread.Epoll.Watch(Watched::Tick, thread.ThreadPulse.TickFd()))) {
        Abandon(thread, window, linked, fd);
        return 0;
    }
    thread.Windows.Add(
        std::make_shared<WindowRecord>(WindowRecord{window, std::move(method), fd, true, {}}));
    return window;
}

void DeallocateHWnd(HWND window) {
    Thread().RemoveWindow(window);
}

bool IsWindow(HWND window) {
    return Thread().Windows.Contains(window) || OwnerOf(window) != 0;
}

pid_t WindowProcess(HWND window) {
    return Thread().Windows.Contains(window) ? getpid() : OwnerOf(window);
}

std::vector<HWND> EnumWindows() {
    std::vector<HWND> files, live;
    ListWindowFiles(files);
    for (HWND window : files)
        if (IsWindow(window)) live.push_back(window);
    return live;
}

void SetWindowGoneHandler(HWND window, TWindowGoneMethod method) {
    if (auto own = Thread().Windows.Find(window)) own->OnWindowGone = std::move(method);
}

} // namespace vesk::desktop
