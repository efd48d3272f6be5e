// Time-outs: what the sender sees, and what becomes of the message.
#include "PeerFixture.h"

#include <gmock/gmock.h>

#include <thread>

using namespace vesk::desktop;
using namespace vesk::test;

TEST(TimeOut, FiresAndTheMessageTakenUpRunsToCompletionItsLateReplyThrownAway) {
    WindowPeer peer = StartWindowPeer({"busy ms=800", "reply answer=echo"});
    auto start = std::chrono::steady_clock::now();
    DWORD_PTR result = 0;
    EXPECT_EQ(SendMessageTimeoutA(peer.Window, WM_USER, 1, 0, SMTO_NORMAL, 200, &result), 0);
    EXPECT_GE(SecondsSince(start), 0.19);
    EXPECT_LT(SecondsSince(start), 0.7) << "waited for the procedure to finish";
    EXPECT_THAT(LastError(), testing::HasSubstr("in time"));
    // the next send waits behind the first, which finishes, and gets its own reply, not the
    // first one's late reply
    EXPECT_EQ(SendMessageTimeoutA(peer.Window, WM_USER, 2, 0, SMTO_NORMAL, 20000, &result), 1);
    EXPECT_EQ(result, 2u);
    EXPECT_EQ(Field(peer.Process->WaitLine("handled "), "wparam"), "1");
    EXPECT_EQ(Field(peer.Process->WaitLine("handled "), "wparam"), "2");
}

TEST(TimeOut, AMessageNotTakenUpInTimeIsNeverHandled) {
    WindowPeer peer = StartWindowPeer({"reply answer=echo"});
    peer.Process->Send("hold");
    peer.Process->WaitLine("done hold");
    EXPECT_EQ(SendMessageTimeoutA(peer.Window, WM_USER, 1, 0, SMTO_NORMAL, 200, nullptr), 0);
    peer.Process->Send("release");
    DWORD_PTR result = 0;
    EXPECT_EQ(SendMessageTimeoutA(peer.Window, WM_USER, 2, 0, SMTO_NORMAL, 20000, &result), 1);
    EXPECT_EQ(result, 2u);
    EXPECT_EQ(Field(peer.Process->WaitLine("got "), "wparam"), "2");
}

TEST(TimeOut, UnderBlockFiresToo) {
    WindowPeer peer = StartWindowPeer({"busy ms=1000"});
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SendMessageTimeoutA(peer.Window, WM_USER, 1, 0, SMTO_BLOCK, 200, nullptr), 0);
    EXPECT_GE(SecondsSince(start), 0.19);
}

// Hung receivers, with the threshold shortened so that no test waits five seconds for one. The
// peers inherit it.
class Hung : public testing::Test {
protected:
    static constexpr auto kThreshold = std::chrono::milliseconds(500);
    Hung() { setenv("VESK_HUNG_AFTER_MS", std::to_string(kThreshold.count()).c_str(), 1); }
    ~Hung() override { unsetenv("VESK_HUNG_AFTER_MS"); }
};

// A thread that has gone past the threshold without looking at its messages.
TEST_F(Hung, AbortIfHungFailsAtOnceAndTheMessageIsNeverHandled) {
    WindowPeer peer = StartWindowPeer({"reply answer=echo"});
    peer.Process->Send("hold");
    peer.Process->WaitLine("done hold");
    std::this_thread::sleep_for(2 * kThreshold);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SendMessageTimeoutA(peer.Window, WM_USER, 1, 0, SMTO_ABORTIFHUNG, 20000, nullptr), 0);
    EXPECT_LT(SecondsSince(start), 0.25) << "not at once";
    EXPECT_THAT(LastError(), testing::HasSubstr("not responding"));
    peer.Process->Send("release");
    DWORD_PTR result = 0;
    EXPECT_EQ(SendMessageTimeoutA(peer.Window, WM_USER, 2, 0, SMTO_NORMAL, 20000, &result), 1);
    EXPECT_EQ(Field(peer.Process->WaitLine("got "), "wparam"), "2");
}

// Busy for less than the threshold is slow, not hung: the send waits its whole time-out like a
// normal one.
TEST_F(Hung, AbortIfHungWaitsTheWholeTimeOutForAReceiverBusyLessThanTheThreshold) {
    WindowPeer peer = StartWindowPeer({"reply answer=echo"});
    peer.Process->Send("sleep ms=300");
    peer.Process->WaitLine("sleeping ");
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SendMessageTimeoutA(peer.Window, WM_USER, 1, 0, SMTO_ABORTIFHUNG, 100, nullptr), 0);
    EXPECT_GE(SecondsSince(start), 0.099);
    DWORD_PTR result = 0;
    EXPECT_EQ(SendMessageTimeoutA(peer.Window, WM_USER, 2, 0, SMTO_ABORTIFHUNG, 20000, &result), 1);
    EXPECT_EQ(result, 2u);
}

// A thread that waits in a poll of its own, never calling WaitMessage, is not hung however long
// it has been idle.
TEST_F(Hung, AnIdleReceiverPollingItsOwnLoopIsNotHung) {
    WindowPeer peer = StartWindowPeer({"reply answer=echo"});
    std::this_thread::sleep_for(3 * kThreshold);
    DWORD_PTR result = 0;
    EXPECT_EQ(SendMessageTimeoutA(peer.Window, WM_USER, 3, 0, SMTO_ABORTIFHUNG, 20000, &result), 1)
        << LastError();
    EXPECT_EQ(result, 3u);
}
