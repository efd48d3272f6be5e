// Hearing of a window's end without sending to it: the hang-up of the connection to it.
#include "EscapedExceptions.h"
#include "PeerFixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace vesk::desktop;
using namespace vesk::test;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// A window of the test's thread that writes down every window it hears has gone.
class GoneListener {
public:
    // The handler captures this, so a listener has to stay at one address for as long as its
    // window can report.
    GoneListener() {
        SetWindowGoneHandler(Own.Handle(), [this](HWND Gone) { Heard.push_back(Gone); });
    }
    RecordingWindow Own;
    std::vector<HWND> Heard;
};

// Pumps until the listener has heard of window, for at most 20 s.
void PumpUntilHeard(const GoneListener& Listener, HWND Window) {
    // Waits in slices of 100 ms, so the 20 s limit is checked even when no message comes. Running
    // out of time is not reported here: the caller's own expectation on Heard fails instead.
    auto Start = std::chrono::steady_clock::now();
    while (!std::ranges::count(Listener.Heard, Window) && SecondsSince(Start) < 20)
        if (WaitMessage(std::chrono::milliseconds(100))) ProcessMessages();
}

// One answered send leaves the thread with a connection to the window, and without that connection
// there would be no hang-up to hear.
void Connect(HWND Window) {
    DWORD_PTR Result = 0;
    ASSERT_EQ(SendMessageTimeoutA(Window, WM_USER, 0, 0, SMTO_NORMAL, 20000, &Result), 1);
}

} // namespace

TEST(WindowGone, TheEndOfAPeerProcessIsHeardWithoutASend) {
    VESK_LINUX_DESKTOP_ONLY("user32 tells no window of another's end");
    GoneListener Listener, Second;
    RecordingWindow Deaf; // no handler: hears nothing, and is no trouble
    WindowPeer Peer = StartWindowPeer();
    Connect(Peer.Window);
    // Gives a wrong report of the live window its chance to arrive before the check.
    ProcessMessages();
    EXPECT_THAT(Listener.Heard, IsEmpty()) << "a live window is not reported";
    Peer.Process->Kill();
    // Only Listener is waited for, so Second has to be told within the same pumping to pass its
    // check.
    PumpUntilHeard(Listener, Peer.Window);
    EXPECT_THAT(Listener.Heard, ElementsAre(Peer.Window));
    EXPECT_THAT(Second.Heard, ElementsAre(Peer.Window)) << "every window of the thread hears it";
    // A repeated report would show up here as a second element.
    ProcessMessages();
    EXPECT_THAT(Listener.Heard, ElementsAre(Peer.Window)) << "once";
}

TEST(WindowGone, AWindowDestroyedByItsLivingThreadIsHeard) {
    VESK_LINUX_DESKTOP_ONLY("user32 tells no window of another's end");
    GoneListener Listener;
    std::atomic<HWND> Window = 0;
    std::atomic<bool> Destroy = false;
    // The window is allocated, pumped and destroyed on this one thread, which goes on living until
    // Destroy is set. Its pumping is what answers Connect, and the 10 ms wait bounds how late it
    // sees Destroy.
    std::thread Owner([&] {
        Window = AllocateHWnd([](TMessage&) {});
        while (!Destroy)
            if (WaitMessage(std::chrono::milliseconds(10))) ProcessMessages();
        DeallocateHWnd(Window);
    });
    while (Window == 0) std::this_thread::yield();
    // A failed ASSERT_EQ inside Connect returns from Connect only, so the thread is still told to
    // stop and joined.
    Connect(Window);
    Destroy = true;
    Owner.join();
    PumpUntilHeard(Listener, Window);
    EXPECT_THAT(Listener.Heard, ElementsAre(Window.load()));
}

// The hang-up is read while a send to another window waits: a send that takes messages reports
// it from its wait; one under SMTO_BLOCK leaves it for the next pump.
struct WaitCase {
    const char* Name;
    UINT Flags;
    bool HeardInsideTheSend;
};
void PrintTo(const WaitCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class WindowGoneDuringASend : public testing::TestWithParam<WaitCase> {};

TEST_P(WindowGoneDuringASend, IsReportedWhereMessagesAreTaken) {
    VESK_LINUX_DESKTOP_ONLY("user32 tells no window of another's end");
    GoneListener Listener;
    bool Sending = false;
    std::vector<bool> HeardWhileSending;
    // Takes the place of the handler from the constructor, so it has to fill Heard itself, which
    // PumpUntilHeard watches.
    SetWindowGoneHandler(Listener.Own.Handle(), [&](HWND Gone) {
        Listener.Heard.push_back(Gone);
        HeardWhileSending.push_back(Sending);
    });
    WindowPeer Dying = StartWindowPeer();
    WindowPeer Slow = StartWindowPeer({"busy ms=500"});
    Connect(Dying.Window);
    // Nothing is pumped between the kill and the send, so the hang-up is still unreported when the
    // send begins. Slow's 500 ms of work then keep the send waiting long enough to come across it.
    Dying.Process->Kill();
    Sending = true;
    DWORD_PTR Result = 0;
    EXPECT_EQ(SendMessageTimeoutA(Slow.Window, WM_USER, 0, 0, GetParam().Flags, 20000, &Result), 1);
    Sending = false;
    // Has to be read before the pump below, which delivers the report in the Block case: Normal
    // has 1 entry here, Block 0 and then 1.
    EXPECT_EQ(Listener.Heard.size(), GetParam().HeardInsideTheSend ? 1u : 0u);
    PumpUntilHeard(Listener, Dying.Window);
    EXPECT_THAT(Listener.Heard, ElementsAre(Dying.Window));
    EXPECT_THAT(HeardWhileSending, ElementsAre(GetParam().HeardInsideTheSend));
}

INSTANTIATE_TEST_SUITE_P(Flags, WindowGoneDuringASend,
                         testing::Values(WaitCase{"Normal", SMTO_NORMAL, true},
                                         WaitCase{"Block", SMTO_BLOCK, false}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(WindowGone, AHandlerThatThrowsDoesNotStopTheLoop) {
    VESK_LINUX_DESKTOP_ONLY("user32 tells no window of another's end");
    GoneListener Listener;
    EscapedExceptions Escaped;
    SetWindowGoneHandler(Listener.Own.Handle(), [&](HWND Gone) {
        // Noted before the throw, since PumpUntilHeard ends on this entry.
        Listener.Heard.push_back(Gone);
        throw std::runtime_error("gone handler");
    });
    WindowPeer Peer = StartWindowPeer();
    Connect(Peer.Window);
    Peer.Process->Kill();
    PumpUntilHeard(Listener, Peer.Window);
    EXPECT_THAT(Listener.Heard, ElementsAre(Peer.Window));
    EXPECT_FALSE(Escaped.Messages.empty());
}
