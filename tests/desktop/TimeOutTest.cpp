// Time-outs: what the sender sees, and what becomes of the message.
#include "PeerFixture.h"

#include <gmock/gmock.h>

#include <thread>

using namespace vesk::desktop;
using namespace vesk::test;

TEST(TimeOut, FiresAndTheMessageTakenUpRunsToCompletionItsLateReplyThrownAway) {
    WindowPeer Peer = StartWindowPeer({"busy ms=800", "reply answer=echo"});
    auto Start = std::chrono::steady_clock::now();
    DWORD_PTR Result = 0;
    EXPECT_EQ(SendMessageTimeoutA(Peer.Window, WM_USER, 1, 0, SMTO_NORMAL, 200, &Result), 0);
    EXPECT_GE(SecondsSince(Start), 0.19);
    EXPECT_LT(SecondsSince(Start), 0.7) << "waited for the procedure to finish";
#if !defined(_WIN32)
    EXPECT_THAT(LastError(), testing::HasSubstr("in time"));
#endif
    // the next send waits behind the first, which finishes, and gets its own reply, not the
    // first one's late reply
    EXPECT_EQ(SendMessageTimeoutA(Peer.Window, WM_USER, 2, 0, SMTO_NORMAL, 20000, &Result), 1);
    EXPECT_EQ(Result, 2u);
    EXPECT_EQ(Field(Peer.Process->WaitLine("handled "), "wparam"), "1");
    EXPECT_EQ(Field(Peer.Process->WaitLine("handled "), "wparam"), "2");
}

TEST(TimeOut, AMessageNotTakenUpInTimeIsNeverHandled) {
    WindowPeer Peer = StartWindowPeer({"reply answer=echo"});
    Peer.Process->Send("hold");
    Peer.Process->WaitLine("done hold");
    EXPECT_EQ(SendMessageTimeoutA(Peer.Window, WM_USER, 1, 0, SMTO_NORMAL, 200, nullptr), 0);
    Peer.Process->Send("release");
    DWORD_PTR Result = 0;
    EXPECT_EQ(SendMessageTimeoutA(Peer.Window, WM_USER, 2, 0, SMTO_NORMAL, 20000, &Result), 1);
    EXPECT_EQ(Result, 2u);
    EXPECT_EQ(Field(Peer.Process->WaitLine("got "), "wparam"), "2");
}

TEST(TimeOut, UnderBlockFiresToo) {
    WindowPeer Peer = StartWindowPeer({"busy ms=1000"});
    auto Start = std::chrono::steady_clock::now();
    EXPECT_EQ(SendMessageTimeoutA(Peer.Window, WM_USER, 1, 0, SMTO_BLOCK, 200, nullptr), 0);
    EXPECT_GE(SecondsSince(Start), 0.19);
}

// Hung receivers. On the Linux desktop the threshold is shortened, so that no test waits five
// seconds for one (the peers inherit it); user32 keeps its own 5 s.
class Hung : public testing::Test {
protected:
#if defined(_WIN32)
    static constexpr auto kThreshold = std::chrono::milliseconds(5000);
    static constexpr auto kMargin = std::chrono::milliseconds(1500);
#else
    static constexpr auto kThreshold = std::chrono::milliseconds(500);
    static constexpr auto kMargin = kThreshold;
#endif
    Hung() {
        SetEnvironment("VESK_HUNG_AFTER_MS", std::to_string(kThreshold.count()));
    }
    ~Hung() override {
        UnsetEnvironment("VESK_HUNG_AFTER_MS");
    }
};

// A thread that has gone past the threshold without looking at its messages.
TEST_F(Hung, AbortIfHungFailsAtOnceAndTheMessageIsNeverHandled) {
    WindowPeer Peer = StartWindowPeer({"reply answer=echo"});
    Peer.Process->Send("hold");
    Peer.Process->WaitLine("done hold");
    std::this_thread::sleep_for(kThreshold + kMargin);
    auto Start = std::chrono::steady_clock::now();
    EXPECT_EQ(SendMessageTimeoutA(Peer.Window, WM_USER, 1, 0, SMTO_ABORTIFHUNG, 20000, nullptr), 0);
    EXPECT_LT(SecondsSince(Start), 5.0) << "waited for its time-out";
    EXPECT_THAT(LastError(), testing::HasSubstr("not responding"));
    // A send whose time-out is shorter than any grace it might give the receiver hears that the
    // receiver is hung, not that its time ran out.
    EXPECT_EQ(SendMessageTimeoutA(Peer.Window, WM_USER, 1, 0, SMTO_ABORTIFHUNG, 300, nullptr), 0);
    EXPECT_THAT(LastError(), testing::HasSubstr("not responding"));
    Peer.Process->Send("release");
    DWORD_PTR Result = 0;
    EXPECT_EQ(SendMessageTimeoutA(Peer.Window, WM_USER, 2, 0, SMTO_NORMAL, 20000, &Result), 1);
    EXPECT_EQ(Field(Peer.Process->WaitLine("got "), "wparam"), "2");
}

// Busy for less than the threshold is slow, not hung: the send waits its whole time-out like a
// normal one.
TEST_F(Hung, AbortIfHungWaitsTheWholeTimeOutForAReceiverBusyLessThanTheThreshold) {
    WindowPeer Peer = StartWindowPeer({"reply answer=echo"});
    Peer.Process->Send("sleep ms=300");
    Peer.Process->WaitLine("sleeping ");
    auto Start = std::chrono::steady_clock::now();
    EXPECT_EQ(SendMessageTimeoutA(Peer.Window, WM_USER, 1, 0, SMTO_ABORTIFHUNG, 100, nullptr), 0);
    EXPECT_GE(SecondsSince(Start), 0.099);
    DWORD_PTR Result = 0;
    EXPECT_EQ(SendMessageTimeoutA(Peer.Window, WM_USER, 2, 0, SMTO_ABORTIFHUNG, 20000, &Result), 1);
    EXPECT_EQ(Result, 2u);
}

// A thread that waits in a poll of its own, never calling WaitMessage, is not hung however long
// it has been idle.
TEST_F(Hung, AnIdleReceiverPollingItsOwnLoopIsNotHung) {
    WindowPeer Peer = StartWindowPeer({"reply answer=echo"});
    std::this_thread::sleep_for(kThreshold + 2 * kMargin);
    DWORD_PTR Result = 0;
    EXPECT_EQ(SendMessageTimeoutA(Peer.Window, WM_USER, 3, 0, SMTO_ABORTIFHUNG, 20000, &Result), 1)
        << LastError();
    EXPECT_EQ(Result, 3u);
}
