// HWND_BROADCAST: every window of the desktop, the sender's own included.
#include "OpenDescriptors.h"
#include "PeerFixture.h"

#include <gmock/gmock.h>

using namespace vesk::desktop;
using namespace vesk::test;

TEST(Broadcast, ReachesEveryWindowOfEveryProcessAndTheSendersOwn) {
    RecordingWindow own, second;
    own.Answer = 5;
    std::vector<WindowPeer> peers;
    for (int i = 0; i < 3; i++) peers.push_back(StartWindowPeer({"reply answer=7"}));
    DWORD_PTR result = 0;
    EXPECT_NE(SendMessageTimeoutA(HWND_BROADCAST, WM_USER + 9, 3, 4, SMTO_NORMAL, 10000, &result),
              0);
    EXPECT_EQ(result, 1u) << "the result word of a broadcast is 1, not a receiver's answer";
    for (auto& peer : peers) {
        std::string got = peer.Process->WaitLine("got ");
        EXPECT_EQ(Field(got, "msg"), std::to_string(WM_USER + 9));
        EXPECT_EQ(Field(got, "hwnd"), std::to_string(peer.Window));
        EXPECT_EQ(Field(got, "lparam"), "4");
    }
    for (RecordingWindow* window : {&own, &second}) {
        ASSERT_EQ(window->Received().size(), 1u);
        EXPECT_EQ(window->Received()[0].WParam, 3u);
    }
    EXPECT_EQ(SendMessageA(HWND_BROADCAST, WM_USER + 10, 0, 0), 1);
    EXPECT_EQ(own.Received().size(), 2u);
}

// No receiver answers before every one of them holds the message: a broadcaster that waited for
// each reply before sending to the next window would reach only the first.
TEST(Broadcast, GoesOutToAllBeforeCollecting) {
    std::vector<WindowPeer> receivers;
    for (int i = 0; i < 4; i++) receivers.push_back(StartWindowPeer({"stall"}));
    auto broadcaster = StartPeer({"broadcast msg=" + std::to_string(WM_USER) + " timeout=60000"});
    for (auto& peer : receivers) peer.Process->WaitLine("stalled");
    for (auto& peer : receivers) peer.Process->Send("release");
    EXPECT_EQ(Field(broadcaster->WaitLine("done broadcast "), "ok"), "1");
    for (auto& peer : receivers) peer.Process->WaitLine("handled ");
}

TEST(Broadcast, SkipsTheRemainsOfADeadProcess) {
    WindowPeer dead = StartWindowPeer();
    WindowPeer live = StartWindowPeer();
    dead.Process->Kill();
    EXPECT_NE(SendMessageTimeoutA(HWND_BROADCAST, WM_USER, 0, 0, SMTO_NORMAL, 10000, nullptr), 0);
    live.Process->WaitLine("got ");
    EXPECT_THAT(EnumWindows(), testing::ElementsAre(live.Window));
}

TEST(Broadcast, AnswersOfTheEndSessionQueryAreReportedPerWindow) {
    RecordingWindow own;
    own.Answer = 1;
    WindowPeer yes = StartWindowPeer({"reply answer=1"});
    WindowPeer no = StartWindowPeer({"reply answer=0"});
    WindowPeer slow = StartWindowPeer({"busy ms=3000", "reply answer=1"});
    std::vector<EndSessionAnswer> answers = QueryEndSession(1000);
    ASSERT_EQ(answers.size(), 4u);
    auto answerOf = [&](HWND window) {
        for (auto& answer : answers)
            if (answer.Window == window) return answer;
        ADD_FAILURE() << "no answer from " << window;
        return EndSessionAnswer{};
    };
    EXPECT_TRUE(answerOf(own.Handle()).Delivered);
    EXPECT_EQ(answerOf(own.Handle()).Result, 1);
    EXPECT_TRUE(answerOf(yes.Window).Delivered);
    EXPECT_EQ(answerOf(yes.Window).Result, 1);
    EXPECT_TRUE(answerOf(no.Window).Delivered);
    EXPECT_EQ(answerOf(no.Window).Result, 0);
    EXPECT_FALSE(answerOf(slow.Window).Delivered);
    ASSERT_EQ(own.Received().size(), 1u);
    EXPECT_EQ(own.Received()[0].Msg, WM_QUERYENDSESSION);
}

// A broadcast connects to every window. Were those connections kept, every process would end up
// holding a descriptor for every window of the desktop, on the sending side and the receiving.
TEST(Broadcast, LeavesNoConnectionBehindOnEitherSide) {
    constexpr int kPeers = 20;
    // What a process's first broadcast makes for good: the desktop's watch on its directory.
    constexpr int kFirstBroadcast = 1;
    RecordingWindow own;
    std::vector<WindowPeer> peers;
    for (int i = 0; i < kPeers; i++) peers.push_back(StartWindowPeer());
    auto descriptorsOf = [](WindowPeer& peer) {
        peer.Process->Send("fds");
        return std::stoi("0" + Field(peer.Process->WaitLine("done fds "), "count"));
    };
    std::vector<int> before;
    for (WindowPeer& peer : peers) before.push_back(descriptorsOf(peer));
    int ownBefore = OpenDescriptors();

    for (WindowPeer& peer : peers) peer.Process->Send("broadcast msg=1025 timeout=20000");
    for (WindowPeer& peer : peers)
        EXPECT_EQ(Field(peer.Process->WaitLine("done broadcast "), "ok"), "1");
    EXPECT_NE(SendMessageTimeoutA(HWND_BROADCAST, 1026, 0, 0, SMTO_NORMAL, 20000, nullptr), 0);
    EXPECT_EQ(own.Received().size(), size_t(kPeers + 1));
    while (WaitMessage(std::chrono::milliseconds(100))) ProcessMessages();

    EXPECT_LE(OpenDescriptors(), ownBefore + kFirstBroadcast);
    for (int i = 0; i < kPeers; i++)
        EXPECT_LE(descriptorsOf(peers[i]), before[i] + kFirstBroadcast) << "peer " << i;
}
