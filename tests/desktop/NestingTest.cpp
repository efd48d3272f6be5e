// A receiver that sends back to the sender from inside its procedure.
#include "PeerFixture.h"

#include <algorithm>

using namespace vesk::desktop;
using namespace vesk::test;

namespace {
constexpr UINT kAsk = WM_USER + 1, kAnswer = WM_USER + 2, kDeeper = WM_USER + 3;
}

TEST(Nesting, TheAnswerIsHandledInsideTheWaitUnderNormal) {
    RecordingWindow own;
    WindowPeer peer =
        StartWindowPeer({"sendback msg=" + std::to_string(kAnswer) + " flags=0 timeout=10000"});
    DWORD_PTR result = 0;
    ASSERT_EQ(SendMessageTimeoutA(peer.Window, kAsk, 0, own.Handle(), SMTO_NORMAL, 10000, &result),
              1)
        << LastError();
    ASSERT_EQ(own.Received().size(), 1u);
    EXPECT_EQ(own.Received()[0].Msg, kAnswer);
    EXPECT_EQ(own.Received()[0].LParam, LPARAM(peer.Window));
    EXPECT_EQ(Field(peer.Process->WaitLine("sendback "), "ok"), "1");
}

// Three levels over the same pair of connections: our send, the peer's answer, and a send of
// ours from inside that answer. Each reply must reach the wait it belongs to.
TEST(Nesting, RepliesFindTheirOwnWaitAtEveryDepth) {
    WindowPeer peer =
        StartWindowPeer({"sendback msg=" + std::to_string(kAnswer) + " flags=0 timeout=10000"});
    DWORD_PTR inner = 0;
    HWND own = AllocateHWnd([&](TMessage& message) {
        if (message.Msg != kAnswer) return;
        EXPECT_EQ(SendMessageTimeoutA(peer.Window, kDeeper, 21, 0, SMTO_NORMAL, 10000, &inner), 1);
        message.Result = 3;
    });
    DWORD_PTR outer = 0;
    ASSERT_EQ(SendMessageTimeoutA(peer.Window, kAsk, 11, own, SMTO_NORMAL, 10000, &outer), 1);
    EXPECT_EQ(outer, 11u);
    EXPECT_EQ(inner, 21u);
    EXPECT_EQ(Field(peer.Process->WaitLine("sendback "), "result"), "3");
    DeallocateHWnd(own);
}

// Our blocking send gives up first; the peer's answer is still within its own time-out, so
// our next pump handles it.
TEST(Nesting, UnderBlockTheAnswerWaitsForTheNextPump) {
    RecordingWindow own;
    WindowPeer peer =
        StartWindowPeer({"sendback msg=" + std::to_string(kAnswer) + " flags=0 timeout=20000"});
    EXPECT_EQ(SendMessageTimeoutA(peer.Window, kAsk, 0, own.Handle(), SMTO_BLOCK, 1000, nullptr),
              0);
    EXPECT_TRUE(own.Received().empty());
    EXPECT_EQ(Field(peer.Process->WaitLine("sendback "), "ok"), "1"); // pumps while it waits
    ASSERT_EQ(own.Received().size(), 1u);
    EXPECT_EQ(own.Received()[0].Msg, kAnswer);
}

// The peer's answer times out first: it fails, our send returns, and the answer, cancelled,
// is never handled, not even by the next pump.
TEST(Nesting, UnderBlockAnAnswerWhoseTimeOutRanOutIsNeverHandled) {
    RecordingWindow own;
    WindowPeer peer =
        StartWindowPeer({"sendback msg=" + std::to_string(kAnswer) + " flags=0 timeout=300"});
    DWORD_PTR result = 0;
    EXPECT_EQ(SendMessageTimeoutA(peer.Window, kAsk, 8, own.Handle(), SMTO_BLOCK, 20000, &result),
              1);
    EXPECT_EQ(result, 8u);
    EXPECT_TRUE(own.Received().empty());
    EXPECT_EQ(Field(peer.Process->WaitLine("sendback "), "ok"), "0");
    ProcessMessages();
    EXPECT_TRUE(own.Received().empty());
}

// A hundred peers send as fast as they can to one window whose procedure sends back for every
// message; each of those sends handles the next arriving message nested inside its wait. Unbounded,
// that nesting outgrows the stack within seconds.
TEST(Nesting, AFloodFromAHundredPeersStaysWithinTheBound) {
    constexpr int kPeers = 100, kEach = 50;
    int depth = 0, deepest = 0, handled = 0;
    HWND own = AllocateHWnd([&](TMessage& message) {
        handled++;
        deepest = std::max(deepest, ++depth);
        SendMessageTimeoutA(HWND(message.LParam), kAnswer, 0, 0, SMTO_NORMAL, 2000, nullptr);
        depth--;
    });
    std::vector<WindowPeer> peers;
    for (int i = 0; i < kPeers; i++) peers.push_back(StartWindowPeer());
    for (WindowPeer& peer : peers)
        peer.Process->Send("flood to=" + std::to_string(own) + " msg=" + std::to_string(kAsk) +
                           " count=" + std::to_string(kEach) + " timeout=100");
    int delivered = 0, timedOut = 0;
    for (WindowPeer& peer : peers) {
        std::string line = peer.Process->WaitLine("done flood ", std::chrono::seconds(120));
        delivered += std::stoi("0" + Field(line, "ok"));
        timedOut += std::stoi("0" + Field(line, "timedout"));
    }
    EXPECT_EQ(delivered + timedOut, kPeers * kEach) << "a send failed otherwise";
    EXPECT_GE(handled, delivered);
    EXPECT_LE(deepest, kMaxNestingDepth);
    EXPECT_EQ(depth, 0);
    DeallocateHWnd(own);
}
