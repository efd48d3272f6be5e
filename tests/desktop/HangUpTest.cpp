// The hang-up of a connection whose window still takes connections, as the windows of a process
// that is ending do for a moment: its connections close before its windows' sockets. The window
// here is a bare socket of the test's, closed a step at a time.
#include "PeerFixture.h"
#include "WindowSocket.h"

#include <gmock/gmock.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace vesk::desktop;
using namespace vesk::test;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// A handle of a window that was: the desktop never gives it out again.
HWND SpentHandle() {
    HWND Window = AllocateHWnd([](TMessage&) {});
    DeallocateHWnd(Window);
    return Window;
}

int ListenAsWindow(HWND Window) {
    sockaddr_un Address = WindowAddress(Window);
    int Fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    EXPECT_EQ(bind(Fd, reinterpret_cast<sockaddr*>(&Address), sizeof Address), 0);
    EXPECT_EQ(listen(Fd, 16), 0);
    return Fd;
}

// Takes what arrives for the thread's windows, hang-ups included.
void PumpFor(std::chrono::milliseconds Time) {
    auto Until = std::chrono::steady_clock::now() + Time;
    while (std::chrono::steady_clock::now() < Until)
        if (WaitMessage(std::chrono::milliseconds(10))) ProcessMessages();
}

} // namespace

TEST(HangUp, OfAWindowThatStillTakesConnectionsIsHeardOnceItsSocketCloses) {
    std::vector<HWND> Heard;
    RecordingWindow Own;
    SetWindowGoneHandler(Own.Handle(), [&](HWND Gone) { Heard.push_back(Gone); });
    const HWND Bare = SpentHandle();
    int Listener = ListenAsWindow(Bare);
    // A send that nobody answers leaves a connection to the window.
    EXPECT_EQ(SendMessageTimeoutA(Bare, WM_USER, 0, 0, SMTO_NORMAL, 0, nullptr), 0);
    int Taken = accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(Taken, 0);

    close(Taken);
    PumpFor(std::chrono::milliseconds(100));
    EXPECT_THAT(Heard, IsEmpty()) << "its socket still takes connections";
    EXPECT_TRUE(IsWindow(Bare));

    close(Listener);
    auto Start = std::chrono::steady_clock::now();
    while (Heard.empty() && SecondsSince(Start) < 20) PumpFor(std::chrono::milliseconds(100));
    EXPECT_THAT(Heard, ElementsAre(Bare));
    EXPECT_FALSE(IsWindow(Bare));
}
