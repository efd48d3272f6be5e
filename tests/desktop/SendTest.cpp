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
    pid_t sender = 0;
    HWND window = AllocateHWnd([&](TMessage& message) {
        sender = MessageSenderProcess();
        message.Result = LRESULT(message.WParam) + message.LParam;
    });
    DWORD_PTR result = 0;
    EXPECT_EQ(SendMessageTimeoutA(window, WM_USER + 1, 40, 2, SMTO_BLOCK, 0, &result), 1);
    EXPECT_EQ(result, 42u);
    EXPECT_EQ(sender, getpid());
    EXPECT_EQ(MessageSenderProcess(), 0);
    EXPECT_EQ(SendMessageA(window, WM_USER + 2, 7, -1), 6);
    DeallocateHWnd(window);
}

TEST(Send, ToAnotherProcessReturnsTheReceiversResult) {
    WindowPeer peer = StartWindowPeer({"reply answer=echo"});
    DWORD_PTR result = 0;
    EXPECT_EQ(SendMessageTimeoutA(peer.Window, WM_USER + 7, 1234, 99, SMTO_NORMAL, 10000, &result),
              1)
        << LastError();
    EXPECT_EQ(result, 1234u);
    std::string got = peer.Process->WaitLine("got ");
    EXPECT_EQ(Field(got, "msg"), std::to_string(WM_USER + 7));
    EXPECT_EQ(Field(got, "lparam"), "99");
    EXPECT_EQ(Field(got, "sender"), std::to_string(getpid()));
    EXPECT_EQ(SendMessageA(peer.Window, WM_USER, 77, 0), 77);
}

TEST(Send, AReceiverThatAnswersZeroStillCountsAsDelivered) {
    WindowPeer peer = StartWindowPeer({"reply answer=0"});
    DWORD_PTR result = 99;
    EXPECT_EQ(SendMessageTimeoutA(peer.Window, WM_USER, 5, 0, SMTO_NORMAL, 10000, &result), 1);
    EXPECT_EQ(result, 0u);
}

class MessageNumber : public testing::TestWithParam<UINT> {};

TEST_P(MessageNumber, ArrivesExactly) {
    WindowPeer peer = StartWindowPeer();
    ASSERT_EQ(SendMessageTimeoutA(peer.Window, GetParam(), 1, 2, SMTO_NORMAL, 10000, nullptr), 1);
    EXPECT_EQ(Field(peer.Process->WaitLine("got "), "msg"), std::to_string(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Numbers, MessageNumber,
                         testing::Values(WM_USER, 0xC000u, 0xFFFFu, 0x10000u, 0x12345678u,
                                         0xFFFFFFFFu));

struct ResultCase {
    const char* Label;
    LRESULT Answer;
};

// Names the case in test output (the default would dump its bytes, padding included).
void PrintTo(const ResultCase& c, std::ostream* out) {
    *out << c.Label;
}

class EndSessionQuery : public testing::TestWithParam<ResultCase> {};

TEST_P(EndSessionQuery, GetsTheReceiversAnswerExactly) {
    WindowPeer peer = StartWindowPeer({"reply answer=" + std::to_string(GetParam().Answer)});
    DWORD_PTR result = 12345;
    ASSERT_EQ(
        SendMessageTimeoutA(peer.Window, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, 10000, &result), 1);
    EXPECT_EQ(LRESULT(result), GetParam().Answer);
    std::vector<EndSessionAnswer> answers = QueryEndSession(10000);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].Window, peer.Window);
    EXPECT_TRUE(answers[0].Delivered);
    EXPECT_EQ(answers[0].Result, GetParam().Answer);
}

INSTANTIATE_TEST_SUITE_P(Answers, EndSessionQuery,
                         testing::Values(ResultCase{"Zero", 0}, ResultCase{"One", 1},
                                         ResultCase{"Negative", -2}, ResultCase{"Large", 1 << 30}),
                         [](const auto& info) { return std::string(info.param.Label); });

TEST(Send, KnowsWhichProcessOwnsAWindowAndWhichSentAMessage) {
    RecordingWindow own;
    WindowPeer peer = StartWindowPeer();
    EXPECT_EQ(WindowProcess(own.Handle()), getpid());
    EXPECT_EQ(WindowProcess(peer.Window), peer.Process->Pid());
    EXPECT_EQ(WindowProcess(0x7654321), 0);
    ASSERT_EQ(SendMessageTimeoutA(peer.Window, WM_USER, 0, 0, SMTO_NORMAL, 10000, nullptr), 1);
    EXPECT_EQ(Field(peer.Process->WaitLine("got "), "sender"), std::to_string(getpid()));
}

// A procedure asks of every message whether its claimed sender window is the sending process's.
// The answer comes from the window's record, so a window with many senders holds no connection
// to each of them for it.
TEST(Send, AClaimedSenderIsCheckedAgainstTheWindowsRecordWithoutAConnection) {
    std::vector<std::pair<LPARAM, bool>> claims;
    HWND own = AllocateHWnd([&](TMessage& message) {
        claims.emplace_back(message.LParam, MessageSentByOwnerOf(HWND(message.LParam)));
    });
    WindowPeer sender = StartWindowPeer({"destroy"});
    WindowPeer other = StartWindowPeer();
    int descriptors = OpenDescriptors();
    auto claim = [&](HWND claimed) {
        sender.Process->Send("send to=" + std::to_string(own) +
                             " msg=1025 lparam=" + std::to_string(claimed) + " timeout=20000");
        EXPECT_EQ(Field(sender.Process->WaitLine("done send "), "ok"), "1");
    };
    claim(sender.Window);
    claim(other.Window);
    claim(own);
    claim(0x7654321);
    ASSERT_EQ(SendMessageTimeoutA(sender.Window, WM_USER, 0, 0, SMTO_NORMAL, 20000, nullptr), 1);
    sender.Process->WaitLine("handled "); // and it has destroyed its window
    claim(sender.Window);
    SendMessageA(own, WM_USER, 0, LPARAM(own));
    using Claim = std::pair<LPARAM, bool>;
    EXPECT_EQ(claims, (std::vector<Claim>{{sender.Window, true},
                                          {other.Window, false},
                                          {own, false},
                                          {0x7654321, false},
                                          {sender.Window, false},
                                          {own, true}}));
    EXPECT_FALSE(MessageSentByOwnerOf(own)) << "no message is being handled";
    // New are only the sender's connection to us and ours to its window, for the send that
    // destroyed it.
    EXPECT_LE(OpenDescriptors(), descriptors + 2);
    DeallocateHWnd(own);
}

// Sends to more windows than a thread keeps connections for: the least recently used ones are
// closed, and a window sent to again is reached over a new one.
TEST(Send, KeepsABoundedNumberOfConnectionsClosingTheLeastRecentlyUsed) {
    constexpr int kWindows = 40;
    std::vector<std::string> words;
    for (int i = 1; i < kWindows; i++) words.push_back("window");
    WindowPeer peer = StartWindowPeer(words);
    std::vector<HWND> windows{peer.Window};
    for (int i = 1; i < kWindows; i++)
        windows.push_back(HWND(std::stoul(Field(peer.Process->WaitLine("done window "), "hwnd"))));
    rlimit limit;
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = 64; // which allows 32 connections
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    int descriptors = OpenDescriptors();
    for (int round = 0; round < 2; round++)
        for (HWND window : windows)
            ASSERT_EQ(SendMessageTimeoutA(window, WM_USER, 0, 0, SMTO_NORMAL, 20000, nullptr), 1)
                << LastError();
    EXPECT_LE(OpenDescriptors(), descriptors + 32);
    EXPECT_GE(OpenDescriptors(), descriptors + 30) << "the recently used ones are kept";
}

// Every way a target can fail to be a window; each send must fail without waiting.
enum class Target { Zero, Random, DestroyedOwn, DestroyedByPeer, OfADeadPeer };

static const char* TargetName(Target target) {
    constexpr const char* names[] = {"Zero", "Random", "DestroyedOwn", "DestroyedByPeer",
                                     "OfADeadPeer"};
    return names[static_cast<int>(target)];
}

static void PrintTo(Target target, std::ostream* out) {
    *out << TargetName(target);
}

class NotAWindow : public testing::TestWithParam<Target> {};

TEST_P(NotAWindow, FailsAtOnce) {
    std::unique_ptr<ChildProcess> process;
    HWND target = 0;
    switch (GetParam()) {
    case Target::Zero:
        break;
    case Target::Random:
        target = 0x7654321;
        break;
    case Target::DestroyedOwn: {
        target = AllocateHWnd([](TMessage&) {});
        DeallocateHWnd(target);
        break;
    }
    case Target::DestroyedByPeer: {
        WindowPeer peer = StartWindowPeer({"destroy"});
        ASSERT_EQ(SendMessageTimeoutA(peer.Window, WM_USER, 0, 0, SMTO_NORMAL, 10000, nullptr), 1);
        peer.Process->WaitLine("handled ");
        process = std::move(peer.Process);
        target = peer.Window;
        break;
    }
    case Target::OfADeadPeer: {
        WindowPeer peer = StartWindowPeer();
        peer.Process->Kill(); // its socket stays behind
        target = peer.Window;
        break;
    }
    }
    auto start = std::chrono::steady_clock::now();
    DWORD_PTR result = 0;
    EXPECT_EQ(SendMessageTimeoutA(target, WM_USER, 0, 0, SMTO_NORMAL, 10000, &result), 0);
    EXPECT_FALSE(LastError().empty());
    EXPECT_EQ(SendMessageA(target, WM_USER, 0, 0), 0);
    EXPECT_FALSE(IsWindow(target));
    EXPECT_EQ(WindowProcess(target), 0);
    EXPECT_LT(SecondsSince(start), 2.0);
    EXPECT_THAT(EnumWindows(), testing::Not(testing::Contains(target)));
    char name[16];
    std::snprintf(name, sizeof name, "%08x", target);
    EXPECT_FALSE(std::filesystem::exists(DesktopDirectory() / name)) << "stale socket left behind";
}

INSTANTIATE_TEST_SUITE_P(Targets, NotAWindow,
                         testing::Values(Target::Zero, Target::Random, Target::DestroyedOwn,
                                         Target::DestroyedByPeer, Target::OfADeadPeer),
                         [](const auto& info) { return std::string(TargetName(info.param)); });

class PeerDies : public testing::TestWithParam<bool> {};

// The peer's procedure ends its process while the send waits; SendMessageA has no time-out,
// so only noticing the peer's death can end its wait.
TEST_P(PeerDies, DuringTheSendWhichFailsAtOnce) {
    bool timed = GetParam();
    WindowPeer peer = StartWindowPeer({"die"});
    auto start = std::chrono::steady_clock::now();
    DWORD_PTR result = 0;
    LRESULT sent =
        timed ? SendMessageTimeoutA(peer.Window, WM_USER, 5, 0, SMTO_NORMAL, 10000, &result)
              : SendMessageA(peer.Window, WM_USER, 5, 0);
    EXPECT_EQ(sent, 0);
    EXPECT_LT(SecondsSince(start), 2.0);
    EXPECT_THAT(LastError(), testing::HasSubstr("gone"));
    EXPECT_EQ(peer.Process->Wait(), 7);
}

INSTANTIATE_TEST_SUITE_P(Sends, PeerDies, testing::Bool(), [](const auto& info) {
    return info.param ? "SendMessageTimeoutA" : "SendMessageA";
});

TEST(Send, AWindowDestroyedInItsOwnProcedureAnswersThatMessage) {
    WindowPeer peer = StartWindowPeer({"destroy", "reply answer=echo"});
    DWORD_PTR result = 0;
    EXPECT_EQ(SendMessageTimeoutA(peer.Window, WM_USER, 31, 0, SMTO_NORMAL, 10000, &result), 1);
    EXPECT_EQ(result, 31u);
    EXPECT_FALSE(IsWindow(peer.Window));
    EXPECT_EQ(SendMessageTimeoutA(peer.Window, WM_USER, 32, 0, SMTO_NORMAL, 10000, &result), 0);
}

TEST(Send, OwnWindowDestroyedInItsOwnProcedureIsSafe) {
    HWND window = 0;
    int calls = 0;
    window = AllocateHWnd([&](TMessage& message) {
        calls++;
        DeallocateHWnd(window);
        message.Result = 5;
    });
    EXPECT_EQ(SendMessageA(window, WM_USER, 0, 0), 5);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(SendMessageA(window, WM_USER, 0, 0), 0);
    EXPECT_EQ(calls, 1);
}

namespace {

// Connections that a stopped peer's window never takes up, until its queue of them is full.
std::vector<int> FillConnectionQueue(HWND window) {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 16384);
    setrlimit(RLIMIT_NOFILE, &limit);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    char name[16];
    std::snprintf(name, sizeof name, "%08x", window);
    std::strncpy(address.sun_path, (DesktopDirectory() / name).c_str(),
                 sizeof address.sun_path - 1);
    std::vector<int> queued;
    for (;;) {
        int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) break;
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            break;
        }
        queued.push_back(fd);
    }
    return queued;
}

} // namespace

// A window whose queue of connections is full is busy, not gone: a send to it fails, but nobody
// may take it for a window that has ended.
TEST(Send, AWindowThatTakesNoMoreConnectionsIsStillAWindow) {
    WindowPeer peer = StartWindowPeer({"reply answer=echo"});
    kill(peer.Process->Pid(), SIGSTOP);
    std::vector<int> queued = FillConnectionQueue(peer.Window);
    ASSERT_EQ(errno, EAGAIN) << "the queue should fill before descriptors run out";
    DWORD_PTR result = 0;
    EXPECT_EQ(SendMessageTimeoutA(peer.Window, WM_USER, 1, 0, SMTO_NORMAL, 1000, &result), 0);
    EXPECT_THAT(LastError(), testing::HasSubstr("takes no more connections"));
    EXPECT_TRUE(IsWindow(peer.Window));
    EXPECT_EQ(WindowProcess(peer.Window), peer.Process->Pid());
    // Once the peer runs again it takes the queued connections, and sends reach it again.
    for (int fd : queued) close(fd);
    kill(peer.Process->Pid(), SIGCONT);
    auto start = std::chrono::steady_clock::now();
    while (SendMessageTimeoutA(peer.Window, WM_USER, 2, 0, SMTO_NORMAL, 10000, &result) == 0 &&
           SecondsSince(start) < 20)
        usleep(10'000);
    EXPECT_EQ(result, 2u);
}
