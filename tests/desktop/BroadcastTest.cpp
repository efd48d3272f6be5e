// HWND_BROADCAST: every window of the desktop, the sender's own included.
#include "OpenDescriptors.h"
#include "PeerFixture.h"

#include <gmock/gmock.h>

using namespace vesk::desktop;
using namespace vesk::test;

// A short message of the protocol's form, WM_USER plus a registered id: user32 broadcasts no
// number of the private range from WM_USER to 0xBFFF.
constexpr UINT kShortMessage = WM_USER + 0xC000;

TEST(Broadcast, ReachesEveryWindowOfEveryProcessAndTheSendersOwn) {
    RecordingWindow Own, Second;
    Own.Answer = 5;
    std::vector<WindowPeer> Peers;
    for (int I = 0; I < 3; I++) Peers.push_back(StartWindowPeer({"reply answer=7"}));
    DWORD_PTR Result = 0;
    EXPECT_NE(
        SendMessageTimeoutA(HWND_BROADCAST, kShortMessage + 9, 3, 4, SMTO_NORMAL, 10000, &Result),
        0);
    EXPECT_EQ(Result, 1u) << "the result word of a broadcast is 1, not a receiver's answer";
    for (auto& Peer : Peers) {
        std::string Got = Peer.Process->WaitLine("got ");
        EXPECT_EQ(Field(Got, "msg"), std::to_string(kShortMessage + 9));
        EXPECT_EQ(Field(Got, "hwnd"), std::to_string(Peer.Window));
        EXPECT_EQ(Field(Got, "lparam"), "4");
    }
    for (RecordingWindow* Window : {&Own, &Second}) {
        ASSERT_EQ(Window->Received().size(), 1u);
        EXPECT_EQ(Window->Received()[0].WParam, 3u);
    }
    EXPECT_EQ(SendMessageA(HWND_BROADCAST, kShortMessage + 10, 0, 0), 1);
    EXPECT_EQ(Own.Received().size(), 2u);
}

// No receiver answers before every one of them holds the message: a broadcaster that waited for
// each reply before sending to the next window would reach only the first.
TEST(Broadcast, GoesOutToAllBeforeCollecting) {
    VESK_LINUX_DESKTOP_ONLY("user32 sends a broadcast to one window after another");
    std::vector<WindowPeer> Receivers;
    for (int I = 0; I < 4; I++) Receivers.push_back(StartWindowPeer({"stall"}));
    auto Broadcaster =
        StartPeer({"broadcast msg=" + std::to_string(kShortMessage) + " timeout=60000"});
    for (auto& Peer : Receivers) Peer.Process->WaitLine("stalled");
    for (auto& Peer : Receivers) Peer.Process->Send("release");
    EXPECT_EQ(Field(Broadcaster->WaitLine("done broadcast "), "ok"), "1");
    for (auto& Peer : Receivers) Peer.Process->WaitLine("handled ");
}

TEST(Broadcast, SkipsTheRemainsOfADeadProcess) {
    WindowPeer Dead = StartWindowPeer();
    WindowPeer Live = StartWindowPeer();
    Dead.Process->Kill();
    EXPECT_NE(SendMessageTimeoutA(HWND_BROADCAST, kShortMessage, 0, 0, SMTO_NORMAL, 10000, nullptr),
              0);
    Live.Process->WaitLine("got ");
    EXPECT_THAT(EnumWindows(), testing::ElementsAre(Live.Window));
}

TEST(Broadcast, AnswersOfTheEndSessionQueryAreReportedPerWindow) {
    RecordingWindow Own;
    Own.Answer = 1;
    WindowPeer Yes = StartWindowPeer({"reply answer=1"});
    WindowPeer No = StartWindowPeer({"reply answer=0"});
    WindowPeer Slow = StartWindowPeer({"busy ms=3000", "reply answer=1"});
    std::vector<EndSessionAnswer> Answers = QueryEndSession(std::chrono::milliseconds(1000));
    ASSERT_EQ(Answers.size(), 4u);
    auto AnswerOf = [&](HWND Window) {
        for (auto& Answer : Answers)
            if (Answer.Window == Window) return Answer;
        ADD_FAILURE() << "no answer from " << Window;
        return EndSessionAnswer{};
    };
    EXPECT_TRUE(AnswerOf(Own.Handle()).Delivered);
    EXPECT_EQ(AnswerOf(Own.Handle()).Result, 1);
    EXPECT_TRUE(AnswerOf(Yes.Window).Delivered);
    EXPECT_EQ(AnswerOf(Yes.Window).Result, 1);
    EXPECT_TRUE(AnswerOf(No.Window).Delivered);
    EXPECT_EQ(AnswerOf(No.Window).Result, 0);
    EXPECT_FALSE(AnswerOf(Slow.Window).Delivered);
    ASSERT_EQ(Own.Received().size(), 1u);
    EXPECT_EQ(Own.Received()[0].Msg, WM_QUERYENDSESSION);
}

// A broadcast connects to every window. Were those connections kept for good, every process would
// end up holding a descriptor for every window of the desktop, on the sending side and the
// receiving; they are kept only while broadcasts follow one another, and a quiet moment later
// each side holds what it held before.
TEST(Broadcast, LeavesNoConnectionBehindOnEitherSide) {
    VESK_LINUX_DESKTOP_ONLY("user32 holds no connections to count");
    constexpr int kPeers = 20;
    // What a process's first broadcast makes for good: the desktop's watch on its directory.
    constexpr int kFirstBroadcast = 1;
    RecordingWindow Own;
    std::vector<WindowPeer> Peers;
    for (int I = 0; I < kPeers; I++) Peers.push_back(StartWindowPeer());
    auto DescriptorsOf = [](WindowPeer& Peer) {
        Peer.Process->Send("fds");
        return std::stoi("0" + Field(Peer.Process->WaitLine("done fds "), "count"));
    };
    // Far longer than the desktop keeps them, however slow the machine.
    auto Settles = [](auto Count, int Bound) {
        auto GiveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int Now;
        while ((Now = Count()) > Bound && std::chrono::steady_clock::now() < GiveUp) {}
        return Now;
    };
    std::vector<int> Before;
    for (WindowPeer& Peer : Peers) Before.push_back(DescriptorsOf(Peer));
    int OwnBefore = OpenDescriptors();

    for (WindowPeer& Peer : Peers) Peer.Process->Send("broadcast msg=1025 timeout=20000");
    for (WindowPeer& Peer : Peers)
        EXPECT_EQ(Field(Peer.Process->WaitLine("done broadcast "), "ok"), "1");
    EXPECT_NE(SendMessageTimeoutA(HWND_BROADCAST, 1026, 0, 0, SMTO_NORMAL, 20000, nullptr), 0);
    EXPECT_EQ(Own.Received().size(), size_t(kPeers + 1));

    int OwnBound = OwnBefore + kFirstBroadcast;
    EXPECT_LE(Settles(
                  [] {
                      if (WaitMessage(std::chrono::milliseconds(20))) ProcessMessages();
                      return OpenDescriptors();
                  },
                  OwnBound),
              OwnBound);
    for (int I = 0; I < kPeers; I++) {
        int Bound = Before[I] + kFirstBroadcast;
        EXPECT_LE(Settles([&] { return DescriptorsOf(Peers[I]); }, Bound), Bound) << "peer " << I;
    }
}
