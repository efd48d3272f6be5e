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
    GoneListener() {
        SetWindowGoneHandler(own.Handle(), [this](HWND gone) { Heard.push_back(gone); });
    }
    RecordingWindow own;
    std::vector<HWND> Heard;
};

// Pumps until the listener has heard of window, for at most 20 s.
void PumpUntilHeard(const GoneListener& listener, HWND window) {
    auto start = std::chrono::steady_clock::now();
    while (!std::ranges::count(listener.Heard, window) && SecondsSince(start) < 20)
        if (WaitMessage(std::chrono::milliseconds(100))) ProcessMessages();
}

void Connect(HWND window) {
    DWORD_PTR result = 0;
    ASSERT_EQ(SendMessageTimeoutA(window, WM_USER, 0, 0, SMTO_NORMAL, 20000, &result), 1);
}

} // namespace

TEST(WindowGone, TheEndOfAPeerProcessIsHeardWithoutASend) {
    GoneListener listener, second;
    RecordingWindow deaf; // no handler: hears nothing, and is no trouble
    WindowPeer peer = StartWindowPeer();
    Connect(peer.Window);
    ProcessMessages();
    EXPECT_THAT(listener.Heard, IsEmpty()) << "a live window is not reported";
    peer.Process->Kill();
    PumpUntilHeard(listener, peer.Window);
    EXPECT_THAT(listener.Heard, ElementsAre(peer.Window));
    EXPECT_THAT(second.Heard, ElementsAre(peer.Window)) << "every window of the thread hears it";
    ProcessMessages();
    EXPECT_THAT(listener.Heard, ElementsAre(peer.Window)) << "once";
}

TEST(WindowGone, AWindowDestroyedByItsLivingThreadIsHeard) {
    GoneListener listener;
    std::atomic<HWND> window = 0;
    std::atomic<bool> destroy = false;
    std::thread owner([&] {
        window = AllocateHWnd([](TMessage&) {});
        while (!destroy)
            if (WaitMessage(std::chrono::milliseconds(10))) ProcessMessages();
        DeallocateHWnd(window);
    });
    while (window == 0) std::this_thread::yield();
    Connect(window);
    destroy = true;
    owner.join();
    PumpUntilHeard(listener, window);
    EXPECT_THAT(listener.Heard, ElementsAre(window.load()));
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
    GoneListener listener;
    bool sending = false;
    std::vector<bool> heardWhileSending;
    SetWindowGoneHandler(listener.own.Handle(), [&](HWND gone) {
        listener.Heard.push_back(gone);
        heardWhileSending.push_back(sending);
    });
    WindowPeer dying = StartWindowPeer();
    WindowPeer slow = StartWindowPeer({"busy ms=500"});
    Connect(dying.Window);
    dying.Process->Kill();
    sending = true;
    DWORD_PTR result = 0;
    EXPECT_EQ(SendMessageTimeoutA(slow.Window, WM_USER, 0, 0, GetParam().Flags, 20000, &result), 1);
    sending = false;
    EXPECT_EQ(listener.Heard.size(), GetParam().HeardInsideTheSend ? 1u : 0u);
    PumpUntilHeard(listener, dying.Window);
    EXPECT_THAT(listener.Heard, ElementsAre(dying.Window));
    EXPECT_THAT(heardWhileSending, ElementsAre(GetParam().HeardInsideTheSend));
}

INSTANTIATE_TEST_SUITE_P(Flags, WindowGoneDuringASend,
                         testing::Values(WaitCase{"Normal", SMTO_NORMAL, true},
                                         WaitCase{"Block", SMTO_BLOCK, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(WindowGone, AHandlerThatThrowsDoesNotStopTheLoop) {
    GoneListener listener;
    EscapedExceptions escaped;
    SetWindowGoneHandler(listener.own.Handle(), [&](HWND gone) {
        listener.Heard.push_back(gone);
        throw std::runtime_error("gone handler");
    });
    WindowPeer peer = StartWindowPeer();
    Connect(peer.Window);
    peer.Process->Kill();
    PumpUntilHeard(listener, peer.Window);
    EXPECT_THAT(listener.Heard, ElementsAre(peer.Window));
    EXPECT_FALSE(escaped.Messages.empty());
}
