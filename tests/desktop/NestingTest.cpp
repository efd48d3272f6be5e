// A receiver that sends back to the sender from inside its procedure.
#include "PeerFixture.h"

#include <algorithm>

using namespace vesk::desktop;
using namespace vesk::test;

namespace {
constexpr UINT kAsk = WM_USER + 1, kAnswer = WM_USER + 2, kDeeper = WM_USER + 3;
}

TEST(Nesting, TheAnswerIsHandledInsideTheWaitUnderNormal) {
    RecordingWindow Own;
    WindowPeer Peer =
        StartWindowPeer({"sendback msg=" + std::to_string(kAnswer) + " flags=0 timeout=10000"});
    DWORD_PTR Result = 0;
    ASSERT_EQ(SendMessageTimeoutA(Peer.Window, kAsk, 0, Own.Handle(), SMTO_NORMAL, 10000, &Result),
              1)
        << LastError();
    ASSERT_EQ(Own.Received().size(), 1u);
    EXPECT_EQ(Own.Received()[0].Msg, kAnswer);
    EXPECT_EQ(Own.Received()[0].LParam, LPARAM(Peer.Window));
    EXPECT_EQ(Field(Peer.Process->WaitLine("sendback "), "ok"), "1");
}

// Three levels over the same pair of connections: our send, the peer's answer, and a send of
// ours from inside that answer. Each reply must reach the wait it belongs to.
TEST(Nesting, RepliesFindTheirOwnWaitAtEveryDepth) {
    WindowPeer Peer =
        StartWindowPeer({"sendback msg=" + std::to_string(kAnswer) + " flags=0 timeout=10000"});
    DWORD_PTR Inner = 0;
    HWND Own = AllocateHWnd([&](TMessage& Message) {
        if (Message.Msg != kAnswer) return;
        EXPECT_EQ(SendMessageTimeoutA(Peer.Window, kDeeper, 21, 0, SMTO_NORMAL, 10000, &Inner), 1);
        Message.Result = 3;
    });
    DWORD_PTR Outer = 0;
    ASSERT_EQ(SendMessageTimeoutA(Peer.Window, kAsk, 11, Own, SMTO_NORMAL, 10000, &Outer), 1);
    EXPECT_EQ(Outer, 11u);
    EXPECT_EQ(Inner, 21u);
    EXPECT_EQ(Field(Peer.Process->WaitLine("sendback "), "result"), "3");
    DeallocateHWnd(Own);
}

// Our blocking send gives up first; the peer's answer is still within its own time-out, so
// our next pump handles it.
TEST(Nesting, UnderBlockTheAnswerWaitsForTheNextPump) {
    RecordingWindow Own;
    WindowPeer Peer =
        StartWindowPeer({"sendback msg=" + std::to_string(kAnswer) + " flags=0 timeout=20000"});
    EXPECT_EQ(SendMessageTimeoutA(Peer.Window, kAsk, 0, Own.Handle(), SMTO_BLOCK, 1000, nullptr),
              0);
    EXPECT_TRUE(Own.Received().empty());
    EXPECT_EQ(Field(Peer.Process->WaitLine("sendback "), "ok"), "1"); // pumps while it waits
    ASSERT_EQ(Own.Received().size(), 1u);
    EXPECT_EQ(Own.Received()[0].Msg, kAnswer);
}

// The peer's answer times out first: it fails, our send returns, and the answer, cancelled,
// is never handled, not even by the next pump.
TEST(Nesting, UnderBlockAnAnswerWhoseTimeOutRanOutIsNeverHandled) {
    RecordingWindow Own;
    WindowPeer Peer =
        StartWindowPeer({"sendback msg=" + std::to_string(kAnswer) + " flags=0 timeout=300"});
    DWORD_PTR Result = 0;
    EXPECT_EQ(SendMessageTimeoutA(Peer.Window, kAsk, 8, Own.Handle(), SMTO_BLOCK, 20000, &Result),
              1);
    EXPECT_EQ(Result, 8u);
    EXPECT_TRUE(Own.Received().empty());
    EXPECT_EQ(Field(Peer.Process->WaitLine("sendback "), "ok"), "0");
    ProcessMessages();
    EXPECT_TRUE(Own.Received().empty());
}

// A hundred peers send as fast as they can to one window whose procedure sends back for every
// message; each of those sends handles the next arriving message nested inside its wait. Unbounded,
// that nesting outgrows the stack within seconds.
TEST(Nesting, AFloodFromAHundredPeersStaysWithinTheBound) {
    VESK_LINUX_DESKTOP_ONLY(
        "user32 nests the messages sent to a waiting thread without a bound of ours");
    constexpr int kPeers = 100, kEach = 50;
    int Depth = 0, Deepest = 0, Handled = 0;
    HWND Own = AllocateHWnd([&](TMessage& Message) {
        Handled++;
        Deepest = std::max(Deepest, ++Depth);
        SendMessageTimeoutA(HWND(Message.LParam), kAnswer, 0, 0, SMTO_NORMAL, 2000, nullptr);
        Depth--;
    });
    std::vector<WindowPeer> Peers;
    for (int I = 0; I < kPeers; I++) Peers.push_back(StartWindowPeer());
    for (WindowPeer& Peer : Peers)
        Peer.Process->Send("flood to=" + std::to_string(Own) + " msg=" + std::to_string(kAsk) +
                           " count=" + std::to_string(kEach) + " timeout=100");
    int Delivered = 0, TimedOut = 0;
    for (WindowPeer& Peer : Peers) {
        std::string Line = Peer.Process->WaitLine("done flood ", std::chrono::seconds(120));
        Delivered += std::stoi("0" + Field(Line, "ok"));
        TimedOut += std::stoi("0" + Field(Line, "timedout"));
    }
    EXPECT_EQ(Delivered + TimedOut, kPeers * kEach) << "a send failed otherwise";
    EXPECT_GE(Handled, Delivered);
    EXPECT_LE(Deepest, kMaxNestingDepth);
    EXPECT_EQ(Depth, 0);
    DeallocateHWnd(Own);
}
