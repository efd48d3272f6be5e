// Sends to one window: the thread's own, another process's, and what is not a window.
#include "OpenDescriptors.h"
#include "PeerFixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace vesk::desktop;
using namespace vesk::test;

TEST(Send, ToAWindowOfTheSameThreadCallsItsProcedureDirectly) {
    pid_t Sender = 0;
    HWND Window = AllocateHWnd([&](TMessage& Message) {
        Sender = MessageSenderProcess();
        Message.Result = LRESULT(Message.WParam) + Message.LParam;
    });
    DWORD_PTR Result = 0;
    EXPECT_EQ(SendMessageTimeoutA(Window, WM_USER + 1, 40, 2, SMTO_BLOCK, 0, &Result), 1);
    EXPECT_EQ(Result, 42u);
    EXPECT_EQ(Sender, getpid());
    EXPECT_EQ(MessageSenderProcess(), 0);
    EXPECT_EQ(SendMessageA(Window, WM_USER + 2, 7, -1), 6);
    DeallocateHWnd(Window);
}

TEST(Send, ToAnotherProcessReturnsTheReceiversResult) {
    WindowPeer Peer = StartWindowPeer({"reply answer=echo"});
    DWORD_PTR Result = 0;
    EXPECT_EQ(SendMessageTimeoutA(Peer.Window, WM_USER + 7, 1234, 99, SMTO_NORMAL, 10000, &Result),
              1)
        << LastError();
    EXPECT_EQ(Result, 1234u);
    std::string Got = Peer.Process->WaitLine("got ");
    EXPECT_EQ(Field(Got, "msg"), std::to_string(WM_USER + 7));
    EXPECT_EQ(Field(Got, "lparam"), "99");
    EXPECT_EQ(Field(Got, "sender"), std::to_string(getpid()));
    EXPECT_EQ(SendMessageA(Peer.Window, WM_USER, 77, 0), 77);
}

TEST(Send, AReceiverThatAnswersZeroStillCountsAsDelivered) {
    WindowPeer Peer = StartWindowPeer({"reply answer=0"});
    DWORD_PTR Result = 99;
    EXPECT_EQ(SendMessageTimeoutA(Peer.Window, WM_USER, 5, 0, SMTO_NORMAL, 10000, &Result), 1);
    EXPECT_EQ(Result, 0u);
}

class MessageNumber : public testing::TestWithParam<UINT> {};

TEST_P(MessageNumber, ArrivesExactly) {
    WindowPeer Peer = StartWindowPeer();
    ASSERT_EQ(SendMessageTimeoutA(Peer.Window, GetParam(), 1, 2, SMTO_NORMAL, 10000, nullptr), 1);
    EXPECT_EQ(Field(Peer.Process->WaitLine("got "), "msg"), std::to_string(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Numbers, MessageNumber,
                         testing::Values(WM_USER, 0xC000u, 0xFFFFu, 0x10000u, 0x12345678u,
                                         0xFFFFFFFFu));

struct ResultCase {
    const char* Label;
    LRESULT Answer;
};

// Names the case in test output (the default would dump its bytes, padding included).
void PrintTo(const ResultCase& C, std::ostream* Out) {
    *Out << C.Label;
}

class EndSessionQuery : public testing::TestWithParam<ResultCase> {};

TEST_P(EndSessionQuery, GetsTheReceiversAnswerExactly) {
    WindowPeer Peer = StartWindowPeer({"reply answer=" + std::to_string(GetParam().Answer)});
    DWORD_PTR Result = 12345;
    ASSERT_EQ(
        SendMessageTimeoutA(Peer.Window, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, 10000, &Result), 1);
    EXPECT_EQ(LRESULT(Result), GetParam().Answer);
    std::vector<EndSessionAnswer> Answers = QueryEndSession(10000);
    ASSERT_EQ(Answers.size(), 1u);
    EXPECT_EQ(Answers[0].Window, Peer.Window);
    EXPECT_TRUE(Answers[0].Delivered);
    EXPECT_EQ(Answers[0].Result, GetParam().Answer);
}

INSTANTIATE_TEST_SUITE_P(Answers, EndSessionQuery,
                         testing::Values(ResultCase{"Zero", 0}, ResultCase{"One", 1},
                                         ResultCase{"Negative", -2}, ResultCase{"Large", 1 << 30}),
                         [](const auto& info) { return std::string(info.param.Label); });

TEST(Send, KnowsWhichProcessOwnsAWindowAndWhichSentAMessage) {
    RecordingWindow Own;
    WindowPeer Peer = StartWindowPeer();
    EXPECT_EQ(WindowProcess(Own.Handle()), getpid());
    EXPECT_EQ(WindowProcess(Peer.Window), Peer.Process->Pid());
    EXPECT_EQ(WindowProcess(0x7654321), 0);
    ASSERT_EQ(SendMessageTimeoutA(Peer.Window, WM_USER, 0, 0, SMTO_NORMAL, 10000, nullptr), 1);
    EXPECT_EQ(Field(Peer.Process->WaitLine("got "), "sender"), std::to_string(getpid()));
}

// A procedure asks of every message whether its claimed sender window is the sending process's.
// The answer comes from the window's record, so a window with many senders holds no connection
// to each of them for it.
TEST(Send, AClaimedSenderIsCheckedAgainstTheWindowsRecordWithoutAConnection) {
    std::vector<std::pair<LPARAM, bool>> Claims;
    HWND Own = AllocateHWnd([&](TMessage& Message) {
        Claims.emplace_back(Message.LParam, MessageSentByOwnerOf(HWND(Message.LParam)));
    });
    WindowPeer Sender = StartWindowPeer({"destroy"});
    WindowPeer Other = StartWindowPeer();
    int Descriptors = OpenDescriptors();
    auto Claim = [&](HWND Claimed) {
        Sender.Process->Send("send to=" + std::to_string(Own) +
                             " msg=1025 lparam=" + std::to_string(Claimed) + " timeout=20000");
        EXPECT_EQ(Field(Sender.Process->WaitLine("done send "), "ok"), "1");
    };
    Claim(Sender.Window);
    Claim(Other.Window);
    Claim(Own);
    Claim(0x7654321);
    ASSERT_EQ(SendMessageTimeoutA(Sender.Window, WM_USER, 0, 0, SMTO_NORMAL, 20000, nullptr), 1);
    Sender.Process->WaitLine("handled "); // and it has destroyed its window
    Claim(Sender.Window);
    SendMessageA(Own, WM_USER, 0, LPARAM(Own));
    using TClaim = std::pair<LPARAM, bool>;
    EXPECT_EQ(Claims, (std::vector<TClaim>{{Sender.Window, true},
                                           {Other.Window, false},
                                           {Own, false},
                                           {0x7654321, false},
                                           {Sender.Window, false},
                                           {Own, true}}));
    EXPECT_FALSE(MessageSentByOwnerOf(Own)) << "no message is being handled";
    // New are only the sender's connection to us and ours to its window, for the send that
    // destroyed it.
    EXPECT_LE(OpenDescriptors(), Descriptors + 2);
    DeallocateHWnd(Own);
}

// Sends to more windows than a thread keeps connections for: the least recently used ones are
// closed, and a window sent to again is reached over a new one.
TEST(Send, KeepsABoundedNumberOfConnectionsClosingTheLeastRecentlyUsed) {
    constexpr int kWindows = 40;
    std::vector<std::string> Words;
    for (int I = 1; I < kWindows; I++) Words.push_back("window");
    WindowPeer Peer = StartWindowPeer(Words);
    std::vector<HWND> Windows{Peer.Window};
    for (int I = 1; I < kWindows; I++)
        Windows.push_back(HWND(std::stoul(Field(Peer.Process->WaitLine("done window "), "hwnd"))));
    rlimit Limit;
    getrlimit(RLIMIT_NOFILE, &Limit);
    Limit.rlim_cur = 64; // which allows 32 connections
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &Limit), 0);
    int Descriptors = OpenDescriptors();
    for (int Round = 0; Round < 2; Round++)
        for (HWND Window : Windows)
            ASSERT_EQ(SendMessageTimeoutA(Window, WM_USER, 0, 0, SMTO_NORMAL, 20000, nullptr), 1)
                << LastError();
    EXPECT_LE(OpenDescriptors(), Descriptors + 32);
    EXPECT_GE(OpenDescriptors(), Descriptors + 30) << "the recently used ones are kept";
}

// Every way a target can fail to be a window; each send must fail without waiting.
enum class Target { Zero, Random, DestroyedOwn, DestroyedByPeer, OfADeadPeer };

static const char* TargetName(Target Target) {
    constexpr const char* Names[] = {"Zero", "Random", "DestroyedOwn", "DestroyedByPeer",
                                     "OfADeadPeer"};
    return Names[static_cast<int>(Target)];
}

static void PrintTo(Target Target, std::ostream* Out) {
    *Out << TargetName(Target);
}

class NotAWindow : public testing::TestWithParam<Target> {};

TEST_P(NotAWindow, FailsAtOnce) {
    std::unique_ptr<ChildProcess> Process;
    HWND Target = 0;
    switch (GetParam()) {
    case Target::Zero:
        break;
    case Target::Random:
        Target = 0x7654321;
        break;
    case Target::DestroyedOwn: {
        Target = AllocateHWnd([](TMessage&) {});
        DeallocateHWnd(Target);
        break;
    }
    case Target::DestroyedByPeer: {
        WindowPeer Peer = StartWindowPeer({"destroy"});
        ASSERT_EQ(SendMessageTimeoutA(Peer.Window, WM_USER, 0, 0, SMTO_NORMAL, 10000, nullptr), 1);
        Peer.Process->WaitLine("handled ");
        Process = std::move(Peer.Process);
        Target = Peer.Window;
        break;
    }
    case Target::OfADeadPeer: {
        WindowPeer Peer = StartWindowPeer();
        Peer.Process->Kill(); // its socket stays behind
        Target = Peer.Window;
        break;
    }
    }
    auto Start = std::chrono::steady_clock::now();
    DWORD_PTR Result = 0;
    EXPECT_EQ(SendMessageTimeoutA(Target, WM_USER, 0, 0, SMTO_NORMAL, 10000, &Result), 0);
    EXPECT_FALSE(LastError().empty());
    EXPECT_EQ(SendMessageA(Target, WM_USER, 0, 0), 0);
    EXPECT_FALSE(IsWindow(Target));
    EXPECT_EQ(WindowProcess(Target), 0);
    EXPECT_LT(SecondsSince(Start), 2.0);
    EXPECT_THAT(EnumWindows(), testing::Not(testing::Contains(Target)));
    char Name[16];
    std::snprintf(Name, sizeof Name, "%08x", Target);
    EXPECT_FALSE(std::filesystem::exists(DesktopDirectory() / Name)) << "stale socket left behind";
}

INSTANTIATE_TEST_SUITE_P(Targets, NotAWindow,
                         testing::Values(Target::Zero, Target::Random, Target::DestroyedOwn,
                                         Target::DestroyedByPeer, Target::OfADeadPeer),
                         [](const auto& info) { return std::string(TargetName(info.param)); });

class PeerDies : public testing::TestWithParam<bool> {};

// The peer's procedure ends its process while the send waits; SendMessageA has no time-out,
// so only noticing the peer's death can end its wait.
TEST_P(PeerDies, DuringTheSendWhichFailsAtOnce) {
    bool Timed = GetParam();
    WindowPeer Peer = StartWindowPeer({"die"});
    auto Start = std::chrono::steady_clock::now();
    DWORD_PTR Result = 0;
    LRESULT Sent =
        Timed ? SendMessageTimeoutA(Peer.Window, WM_USER, 5, 0, SMTO_NORMAL, 10000, &Result)
              : SendMessageA(Peer.Window, WM_USER, 5, 0);
    EXPECT_EQ(Sent, 0);
    EXPECT_LT(SecondsSince(Start), 2.0);
    EXPECT_THAT(LastError(), testing::HasSubstr("gone"));
    EXPECT_EQ(Peer.Process->Wait(), 7);
}

INSTANTIATE_TEST_SUITE_P(Sends, PeerDies, testing::Bool(), [](const auto& info) {
    return info.param ? "SendMessageTimeoutA" : "SendMessageA";
});

TEST(Send, AWindowDestroyedInItsOwnProcedureAnswersThatMessage) {
    WindowPeer Peer = StartWindowPeer({"destroy", "reply answer=echo"});
    DWORD_PTR Result = 0;
    EXPECT_EQ(SendMessageTimeoutA(Peer.Window, WM_USER, 31, 0, SMTO_NORMAL, 10000, &Result), 1);
    EXPECT_EQ(Result, 31u);
    EXPECT_FALSE(IsWindow(Peer.Window));
    EXPECT_EQ(SendMessageTimeoutA(Peer.Window, WM_USER, 32, 0, SMTO_NORMAL, 10000, &Result), 0);
}

TEST(Send, OwnWindowDestroyedInItsOwnProcedureIsSafe) {
    HWND Window = 0;
    int Calls = 0;
    Window = AllocateHWnd([&](TMessage& Message) {
        Calls++;
        DeallocateHWnd(Window);
        Message.Result = 5;
    });
    EXPECT_EQ(SendMessageA(Window, WM_USER, 0, 0), 5);
    EXPECT_FALSE(IsWindow(Window));
    EXPECT_EQ(SendMessageA(Window, WM_USER, 0, 0), 0);
    EXPECT_EQ(Calls, 1);
}

namespace {

// Connections that a stopped peer's window never takes up, until its queue of them is full.
std::vector<int> FillConnectionQueue(HWND Window) {
    rlimit Limit{};
    getrlimit(RLIMIT_NOFILE, &Limit);
    Limit.rlim_cur = std::min<rlim_t>(Limit.rlim_max, 16384);
    setrlimit(RLIMIT_NOFILE, &Limit);
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    char Name[16];
    std::snprintf(Name, sizeof Name, "%08x", Window);
    std::strncpy(Address.sun_path, (DesktopDirectory() / Name).c_str(),
                 sizeof Address.sun_path - 1);
    std::vector<int> Queued;
    for (;;) {
        int Fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (Fd < 0) break;
        if (connect(Fd, reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0) {
            close(Fd);
            break;
        }
        Queued.push_back(Fd);
    }
    return Queued;
}

} // namespace

// A window whose queue of connections is full is busy, not gone: a send to it fails, but nobody
// may take it for a window that has ended.
TEST(Send, AWindowThatTakesNoMoreConnectionsIsStillAWindow) {
    WindowPeer Peer = StartWindowPeer({"reply answer=echo"});
    kill(Peer.Process->Pid(), SIGSTOP);
    std::vector<int> Queued = FillConnectionQueue(Peer.Window);
    ASSERT_EQ(errno, EAGAIN) << "the queue should fill before descriptors run out";
    DWORD_PTR Result = 0;
    EXPECT_EQ(SendMessageTimeoutA(Peer.Window, WM_USER, 1, 0, SMTO_NORMAL, 1000, &Result), 0);
    EXPECT_THAT(LastError(), testing::HasSubstr("takes no more connections"));
    EXPECT_TRUE(IsWindow(Peer.Window));
    EXPECT_EQ(WindowProcess(Peer.Window), Peer.Process->Pid());
    // Once the peer runs again it takes the queued connections, and sends reach it again.
    for (int Fd : Queued) close(Fd);
    kill(Peer.Process->Pid(), SIGCONT);
    auto Start = std::chrono::steady_clock::now();
    while (SendMessageTimeoutA(Peer.Window, WM_USER, 2, 0, SMTO_NORMAL, 10000, &Result) == 0 &&
           SecondsSince(Start) < 20)
        usleep(10'000);
    EXPECT_EQ(Result, 2u);
}
