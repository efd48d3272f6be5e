// HWND_BROADCAST: every window of the desktop, the sender's own included.
#include "OpenDescriptors.h"
#include "PeerFixture.h"
#include "SpinMode.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <iterator>
#include <set>
#if !defined(_WIN32)
#include <csignal>
#include <fstream>
#endif

using namespace vesk::desktop;
using namespace vesk::test;

// A short message of the protocol's form, WM_USER plus a registered id: user32 broadcasts no
// number of the private range from WM_USER to 0xBFFF.
constexpr UINT kShortMessage = WM_USER + 0xC000;

namespace {

// Peers of several windows each, as many windows as it takes a broadcaster to share its writing
// out among threads (when it has CPUs to spare). A peer's windows answer with its number plus 2.
struct ManyWindows {
    static constexpr int kPeers = 5, kEach = 8;
    std::vector<std::unique_ptr<ChildProcess>> Peers;
    std::vector<std::set<HWND>> Windows;

    ManyWindows() {
        for (int I = 0; I < kPeers; I++) {
            std::vector<std::string> Commands(kEach, "window");
            Commands.insert(Commands.begin(), "reply answer=" + std::to_string(I + 2));
            Peers.push_back(StartPeer(Commands));
            Windows.emplace_back();
            for (int W = 0; W < kEach; W++)
                Windows[I].insert(
                    HWND(std::stoul(Field(Peers[I]->WaitLine("done window "), "hwnd"))));
        }
    }
    // The windows of peer that got msg, each once, from the lines that the peer printed next.
    std::multiset<HWND> NextReceivers(int Peer, UINT Msg) {
        std::multiset<HWND> Got;
        for (int W = 0; W < kEach; W++) {
            std::string Line = Peers[Peer]->WaitLine("got ");
            EXPECT_EQ(Field(Line, "msg"), std::to_string(Msg));
            Got.insert(HWND(std::stoul(Field(Line, "hwnd"))));
        }
        return Got;
    }
};

const EndSessionAnswer* AnswerOf(const std::vector<EndSessionAnswer>& Answers, HWND Window) {
    for (const EndSessionAnswer& Answer : Answers)
        if (Answer.Window == Window) return &Answer;
    return nullptr;
}

#if !defined(_WIN32)
std::set<std::string> Threads() {
    std::set<std::string> Ids;
    for (const auto& Entry : std::filesystem::directory_iterator("/proc/self/task"))
        Ids.insert(Entry.path().filename().string());
    return Ids;
}

// The signals that a thread of this process blocks, from the kernel's account of it.
uint64_t BlockedSignals(const std::string& Thread) {
    std::ifstream Status("/proc/self/task/" + Thread + "/status");
    for (std::string Line; std::getline(Status, Line);)
        if (Line.starts_with("SigBlk:")) return std::stoull(Line.substr(7), nullptr, 16);
    return 0;
}

#endif

} // namespace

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

// Shared out or not, the writing reaches each window once, and each answer comes back to the
// window it belongs to. Threads that the broadcaster starts for it take no signal that the
// application means for its own.
TEST(Broadcast, ToManyWindowsReachesEachOnceAndEveryAnswerComesBack) {
    RecordingWindow Own;
    Own.Answer = 1;
    ManyWindows Many;
#if !defined(_WIN32)
    std::set<std::string> Before = Threads();
#endif
    std::vector<EndSessionAnswer> Answers = QueryEndSession(std::chrono::seconds(20));
    EXPECT_EQ(Answers.size(), size_t(ManyWindows::kPeers * ManyWindows::kEach + 1));
    for (int I = 0; I < ManyWindows::kPeers; I++) {
        for (HWND Window : Many.Windows[I]) {
            const EndSessionAnswer* Answer = AnswerOf(Answers, Window);
            ASSERT_NE(Answer, nullptr) << "no answer from " << Window;
            EXPECT_TRUE(Answer->Delivered);
            EXPECT_EQ(Answer->Result, I + 2) << "window " << Window;
        }
        EXPECT_EQ(Many.NextReceivers(I, WM_QUERYENDSESSION),
                  std::multiset<HWND>(Many.Windows[I].begin(), Many.Windows[I].end()));
    }
    // None was written twice: what each window gets next is the next broadcast.
    EXPECT_NE(SendMessageTimeoutA(HWND_BROADCAST, kShortMessage, 0, 0, SMTO_NORMAL, 20000, nullptr),
              0);
    for (int I = 0; I < ManyWindows::kPeers; I++)
        EXPECT_EQ(Many.NextReceivers(I, kShortMessage).size(), size_t(ManyWindows::kEach));
#if !defined(_WIN32)
    std::set<std::string> Started;
    std::ranges::set_difference(Threads(), Before, std::inserter(Started, Started.end()));
    if (SpinsAlways() && AllowedCpus() > 1) {
        EXPECT_FALSE(Started.empty()) << "with CPUs to spare, one thread wrote it all";
    }
    uint64_t Application = (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1)) |
                           (1ull << (SIGUSR1 - 1)) | (1ull << (SIGCHLD - 1));
    for (const std::string& Thread : Started)
        EXPECT_EQ(BlockedSignals(Thread) & Application, Application) << "thread " << Thread;
#endif
}

// A receiver that died since the last send to it fails alone: the writing of the others, shared
// out or not, goes on, and their answers come back.
TEST(Broadcast, ToManyWindowsReachesTheLiveOnesWhenSomeDied) {
    ManyWindows Many;
    // Connections kept from single sends: the broadcast writes on them without connecting anew.
    for (const auto& Windows : Many.Windows)
        for (HWND Window : Windows)
            ASSERT_NE(SendMessageTimeoutA(Window, kShortMessage, 0, 0, SMTO_NORMAL, 20000, nullptr),
                      0);
    Many.Peers[0]->Kill();
    Many.Peers[3]->Kill();
    std::vector<EndSessionAnswer> Answers = QueryEndSession(std::chrono::seconds(20));
    for (int I = 0; I < ManyWindows::kPeers; I++)
        for (HWND Window : Many.Windows[I]) {
            const EndSessionAnswer* Answer = AnswerOf(Answers, Window);
            if (I == 0 || I == 3) {
                EXPECT_TRUE(Answer == nullptr || !Answer->Delivered) << "window " << Window;
                continue;
            }
            ASSERT_NE(Answer, nullptr) << "no answer from " << Window;
            EXPECT_TRUE(Answer->Delivered);
            EXPECT_EQ(Answer->Result, I + 2);
        }
}
