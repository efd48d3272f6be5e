// Time-outs: what the sender sees, and what becomes of the message.
#include "PeerFixture.h"

#include <gmock/gmock.h>

#include <thread>

using namespace vesk::desktop;
using namespace vesk::test;

TEST(TimeOut, FiresAndTheMessageTakenUpRunsToCompletionItsLateReplyThrownAway) {
    WindowPeer peer = StartWindowPeer({"busy", "3000", "reply", "echo"});
    auto start = std::chrono::steady_clock::now();
    DWORD_PTR result = 0;
    EXPECT_EQ(SendMessageTimeoutA(peer.Window, WM_USER, 1, 0, SMTO_NORMAL, 1000, &result), 0);
    EXPECT_GE(SecondsSince(start), 0.99);
    EXPECT_LT(SecondsSince(start), 2.9);
    EXPECT_THAT(LastError(), testing::HasSubstr("in time"));
    // the next send waits behind the first, which finishes, and gets its own reply, not the
    // first one's late reply
    EXPECT_EQ(SendMessageTimeoutA(peer.Window, WM_USER, 2, 0, SMTO_NORMAL, 20000, &result), 1);
    EXPECT_EQ(result, 2u);
    EXPECT_EQ(Field(peer.Process->WaitLine("done "), "wparam"), "1");
    EXPECT_EQ(Field(peer.Process->WaitLine("done "), "wparam"), "2");
}

TEST(TimeOut, AMessageNotTakenUpInTimeIsNeverHandled) {
    WindowPeer peer = StartWindowPeer({"reply", "echo"});
    peer.Process->Send("sleep 3000");
    peer.Process->WaitLine("sleeping ");
    EXPECT_EQ(SendMessageTimeoutA(peer.Window, WM_USER, 1, 0, SMTO_NORMAL, 200, nullptr), 0);
    DWORD_PTR result = 0;
    EXPECT_EQ(SendMessageTimeoutA(peer.Window, WM_USER, 2, 0, SMTO_NORMAL, 20000, &result), 1);
    EXPECT_EQ(result, 2u);
    EXPECT_EQ(Field(peer.Process->WaitLine("got "), "wparam"), "2");
}

TEST(TimeOut, UnderBlockFiresToo) {
    WindowPeer peer = StartWindowPeer({"busy", "1000"});
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SendMessageTimeoutA(peer.Window, WM_USER, 1, 0, SMTO_BLOCK, 200, nullptr), 0);
    EXPECT_GE(SecondsSince(start), 0.19);
}

// A thread that went more than five seconds without taking its messages.
TEST(Hung, AbortIfHungFailsAtOnceAndTheMessageIsNeverHandled) {
    WindowPeer peer = StartWindowPeer({"reply", "echo"});
    peer.Process->Send("sleep 9000");
    peer.Process->WaitLine("sleeping ");
    std::this_thread::sleep_for(std::chrono::milliseconds(6000));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SendMessageTimeoutA(peer.Window, WM_USER, 1, 0, SMTO_ABORTIFHUNG, 20000, nullptr), 0);
    EXPECT_LT(SecondsSince(start), 2.0);
    EXPECT_THAT(LastError(), testing::HasSubstr("not responding"));
    DWORD_PTR result = 0;
    EXPECT_EQ(SendMessageTimeoutA(peer.Window, WM_USER, 2, 0, SMTO_NORMAL, 20000, &result), 1);
    EXPECT_EQ(Field(peer.Process->WaitLine("got "), "wparam"), "2");
}

// Busy for a second is slow, not hung: the send waits its whole time-out like a normal one.
TEST(Hung, AbortIfHungWaitsTheWholeTimeOutForAReceiverBusyASecond) {
    WindowPeer peer = StartWindowPeer({"reply", "echo"});
    peer.Process->Send("sleep 1000");
    peer.Process->WaitLine("sleeping ");
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SendMessageTimeoutA(peer.Window, WM_USER, 1, 0, SMTO_ABORTIFHUNG, 300, nullptr), 0);
    EXPECT_GE(SecondsSince(start), 0.29);
    DWORD_PTR result = 0;
    EXPECT_EQ(SendMessageTimeoutA(peer.Window, WM_USER, 2, 0, SMTO_ABORTIFHUNG, 20000, &result), 1);
    EXPECT_EQ(result, 2u);
}

// A thread that waits in a poll of its own, never calling WaitMessage, is not hung however long
// it has been idle.
TEST(Hung, AnIdleReceiverPollingItsOwnLoopIsNotHung) {
    WindowPeer peer = StartWindowPeer({"reply", "echo"});
    std::this_thread::sleep_for(std::chrono::milliseconds(5500));
    DWORD_PTR result = 0;
    EXPECT_EQ(SendMessageTimeoutA(peer.Window, WM_USER, 3, 0, SMTO_ABORTIFHUNG, 20000, &result), 1)
        << LastError();
    EXPECT_EQ(result, 3u);
}
