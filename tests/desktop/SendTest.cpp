// Sends to one window: the thread's own, another process's, and what is not a window.
#include "PeerFixture.h"
#include "SpinMode.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace vesk::desktop;
using namespace vesk::test;

TEST(Send, ToAWindowOfTheSameThreadCallsItsProcedureDirectly) {
    pid_t Sender = 0;
    HWND Window = AllocateHWnd([&](TMessage& Message) {
        Sender = MessageSenderProcess();
        Message.Result = LRESULT(Message.WParam) + Message.LParam;
    });
    DWORD_PTR Result = 0;
    // A time-out of 0 is enough here because the procedure runs inside the call itself, with no
    // reply to wait for. It adds both parameters, 40 + 2, so the 42 below shows that each arrived.
    EXPECT_EQ(SendMessageTimeoutA(Window, WM_USER + 1, 40, 2, SMTO_BLOCK, 0, &Result), 1);
    EXPECT_EQ(Result, 42u);
    EXPECT_EQ(Sender, getpid());
    // The sender is known only while a message is being handled: the procedure saw this process's
    // id, and after the send returns the answer is 0 again.
    EXPECT_EQ(MessageSenderProcess(), 0);
    // LParam is signed, so 7 + -1 must give 6.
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
    if (KnowsMessageSender()) {
        EXPECT_EQ(Field(Got, "sender"), std::to_string(getpid()));
    }
    // SendMessageA returns the receiver's result itself, where the call above returns 1 for
    // delivery and hands the result over through the pointer.
    EXPECT_EQ(SendMessageA(Peer.Window, WM_USER, 77, 0), 77);
}

TEST(Send, AReceiverThatAnswersZeroStillCountsAsDelivered) {
    WindowPeer Peer = StartWindowPeer({"reply answer=0"});
    // Starts at a value the peer does not answer, so that the 0 checked below must have been
    // written by the send. A return of 1 with a result of 0 keeps "delivered, answered zero" apart
    // from "failed".
    DWORD_PTR Result = 99;
    EXPECT_EQ(SendMessageTimeoutA(Peer.Window, WM_USER, 5, 0, SMTO_NORMAL, 10000, &Result), 1);
    EXPECT_EQ(Result, 0u);
}

class MessageNumber : public testing::TestWithParam<UINT> {};

TEST_P(MessageNumber, ArrivesExactly) {
    // Of the numbers listed below, 0xFFFFFFFF alone takes this branch.
    if (GetParam() >= 0x80000000u)
        VESK_NOT_UNDER_WINE("it keeps message numbers from 0x80000000 up for its own messages: a "
                            "send of one returns 1 with result 0 and never reaches the procedure");
    WindowPeer Peer = StartWindowPeer();
    ASSERT_EQ(SendMessageTimeoutA(Peer.Window, GetParam(), 1, 2, SMTO_NORMAL, 10000, nullptr), 1);
    EXPECT_EQ(Field(Peer.Process->WaitLine("got "), "msg"), std::to_string(GetParam()));
}

// The values sit at the edges where a narrower or signed type would change them: 0xFFFF is the
// largest that fits 16 bits and 0x10000 would be cut to 0, while 0x7FFFFFFF is the largest signed
// 32-bit value and 0xFFFFFFFF would turn into -1.
INSTANTIATE_TEST_SUITE_P(Numbers, MessageNumber,
                         testing::Values(WM_USER, 0xC000u, 0xFFFFu, 0x10000u, 0x12345678u,
                                         0x7FFFFFFFu, 0xFFFFFFFFu));

// Label also becomes the end of the test's name, so it must be unique among the cases and made of
// letters, digits or underscores.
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
    // DWORD_PTR is unsigned, so an answer of -2 arrives as a huge number; the cast back to LRESULT
    // restores the sign before comparing.
    EXPECT_EQ(LRESULT(Result), GetParam().Answer);
    std::vector<EndSessionAnswer> Answers = QueryEndSession(std::chrono::milliseconds(10000));
    // Counts on the peer's window being the only one that answers. A further window answering on
    // the same desktop, even one of this test's own, would make this fail.
    ASSERT_EQ(Answers.size(), 1u);
    EXPECT_EQ(Answers[0].Window, Peer.Window);
    EXPECT_TRUE(Answers[0].Delivered);
    EXPECT_EQ(Answers[0].Result, GetParam().Answer);
}

INSTANTIATE_TEST_SUITE_P(Answers, EndSessionQuery,
                         testing::Values(ResultCase{"Zero", 0}, ResultCase{"One", 1},
                                         ResultCase{"Negative", -2}, ResultCase{"Large", 1 << 30}),
                         [](const auto& Info) { return std::string(Info.param.Label); });

TEST(Send, KnowsWhichProcessOwnsAWindowAndWhichSentAMessage) {
    RecordingWindow Own;
    WindowPeer Peer = StartWindowPeer();
    EXPECT_EQ(WindowProcess(Own.Handle()), getpid());
    EXPECT_EQ(WindowProcess(Peer.Window), Peer.Process->Pid());
    // A handle that belongs to no window gives process 0, not an error of another kind.
    EXPECT_EQ(WindowProcess(0x7654321), 0);
    ASSERT_EQ(SendMessageTimeoutA(Peer.Window, WM_USER, 0, 0, SMTO_NORMAL, 10000, nullptr), 1);
    std::string Got = Peer.Process->WaitLine("got ");
    if (KnowsMessageSender()) {
        EXPECT_EQ(Field(Got, "sender"), std::to_string(getpid()));
    }
}

// Every way a target can fail to be a window; each send must fail without waiting.
enum class Target { Zero, Random, DestroyedOwn, DestroyedByPeer, OfADeadPeer };

static const char* TargetName(Target Target) {
    // Indexed by the enumerator's value, so the names must keep the order of the enum; a new
    // target without a name here would read past the end of the array.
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
    // This variable hides the enum of the same name, but the case labels still work: a name before
    // :: is looked up among types and namespaces, not variables.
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
        // Takes the process out of Peer, which is destroyed at the end of this block. The
        // ChildProcess then lives on through the checks below, so this case stays different from
        // the one with a dead peer.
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
    // One clock covers both sends and the two lookups after them. With a limit of 2 seconds
    // against a time-out of 10, a send that waited its time-out out would show; SendMessageA has
    // no time-out at all to end such a wait.
    auto Start = std::chrono::steady_clock::now();
    DWORD_PTR Result = 0;
    EXPECT_EQ(SendMessageTimeoutA(Target, WM_USER, 0, 0, SMTO_NORMAL, 10000, &Result), 0);
    EXPECT_FALSE(LastError().empty());
    EXPECT_EQ(SendMessageA(Target, WM_USER, 0, 0), 0);
    EXPECT_FALSE(IsWindow(Target));
    EXPECT_EQ(WindowProcess(Target), 0);
    EXPECT_LT(SecondsSince(Start), 2.0);
    EXPECT_THAT(EnumWindows(), testing::Not(testing::Contains(Target)));
#if !defined(_WIN32)
    char Name[16];
    // The socket's file name is the handle as eight hexadecimal digits with leading zeros, so
    // 0x7654321 is looked for as "07654321".
    std::snprintf(Name, sizeof Name, "%08x", Target);
    EXPECT_FALSE(std::filesystem::exists(DesktopDirectory() / Name)) << "stale socket left behind";
#endif
}

INSTANTIATE_TEST_SUITE_P(Targets, NotAWindow,
                         testing::Values(Target::Zero, Target::Random, Target::DestroyedOwn,
                                         Target::DestroyedByPeer, Target::OfADeadPeer),
                         [](const auto& Info) { return std::string(TargetName(Info.param)); });

class PeerDies : public testing::TestWithParam<bool> {};

// The peer's procedure ends its process while the send waits; SendMessageA has no time-out,
// so only noticing the peer's death can end its wait.
TEST_P(PeerDies, DuringTheSendWhichFailsAtOnce) {
    // Chooses between the two send functions, which must both notice the death equally fast.
    bool Timed = GetParam();
    WindowPeer Peer = StartWindowPeer({"die"});
    auto Start = std::chrono::steady_clock::now();
    DWORD_PTR Result = 0;
    // WParam is 5 and a peer echoes WParam unless told otherwise, so a real answer would be 5 and
    // cannot be mistaken for the 0 of a failed SendMessageA.
    LRESULT Sent =
        Timed ? SendMessageTimeoutA(Peer.Window, WM_USER, 5, 0, SMTO_NORMAL, 10000, &Result)
              : SendMessageA(Peer.Window, WM_USER, 5, 0);
    EXPECT_EQ(Sent, 0);
    EXPECT_LT(SecondsSince(Start), 2.0);
#if !defined(_WIN32)
    EXPECT_THAT(LastError(), testing::HasSubstr("gone"));
#endif
    // 7 is the code with which the peer's procedure ends its process, so this shows that the
    // message did reach it and that the peer did not end for some other reason.
    EXPECT_EQ(Peer.Process->Wait(), 7);
}

INSTANTIATE_TEST_SUITE_P(Sends, PeerDies, testing::Bool(), [](const auto& Info) {
    return Info.param ? "SendMessageTimeoutA" : "SendMessageA";
});

TEST(Send, AWindowDestroyedInItsOwnProcedureAnswersThatMessage) {
    WindowPeer Peer = StartWindowPeer({"destroy", "reply answer=echo"});
    DWORD_PTR Result = 0;
    EXPECT_EQ(SendMessageTimeoutA(Peer.Window, WM_USER, 31, 0, SMTO_NORMAL, 10000, &Result), 1);
    EXPECT_EQ(Result, 31u);
    // The peer destroys its window before its procedure returns, so once the reply is here the
    // window must already be gone, with no pause or retry needed. The next send therefore has to
    // fail, not get 32 back.
    EXPECT_FALSE(IsWindow(Peer.Window));
    EXPECT_EQ(SendMessageTimeoutA(Peer.Window, WM_USER, 32, 0, SMTO_NORMAL, 10000, &Result), 0);
}

TEST(Send, OwnWindowDestroyedInItsOwnProcedureIsSafe) {
    // Declared ahead of the call because the procedure captures it by reference and reads it when
    // a message comes, by which time the handle has been assigned.
    HWND Window = 0;
    int Calls = 0;
    Window = AllocateHWnd([&](TMessage& Message) {
        Calls++;
        DeallocateHWnd(Window);
        // Set after the window is gone: the send in progress must still return this 5. The second
        // send must return 0 and leave Calls at 1, as the procedure may not run again.
        Message.Result = 5;
    });
    EXPECT_EQ(SendMessageA(Window, WM_USER, 0, 0), 5);
    EXPECT_FALSE(IsWindow(Window));
    EXPECT_EQ(SendMessageA(Window, WM_USER, 0, 0), 0);
    EXPECT_EQ(Calls, 1);
}

// The mailboxes mapped in this process: those it made for its connections and those passed to it.
static int MappedMailboxes() {
    std::ifstream Maps("/proc/self/maps");
    int Count = 0;
    // Each line of the file describes one mapping, so a mailbox mapped twice counts twice. If the
    // file cannot be read, the count is 0.
    for (std::string Line; std::getline(Maps, Line);)
        Count += Line.find("memfd:vesk-mailbox") != std::string::npos;
    return Count;
}

// A mailbox serves only ends that spin, so a connection gets one only once its replies come
// quickly: replies that each take 20 ms never do. Told to spin always, every wait is quick.
TEST(Send, GetsAMailboxOnlyOnceItsRepliesComeQuickly) {
    VESK_LINUX_DESKTOP_ONLY("user32 has no mailboxes");
    constexpr int kSends = 6;
    WindowPeer Peer = StartWindowPeer(std::vector<std::string>(kSends, "on msg=5 sleep ms=20"));
    for (int I = 0; I < kSends; I++)
        ASSERT_EQ(SendMessageTimeoutA(Peer.Window, WM_USER + 5, 0, 0, SMTO_NORMAL, 10000, nullptr),
                  1);
    // The count covers the whole process, not just the connection to this peer, so a mailbox still
    // mapped for any other connection would be included. With one peer, spinning always must give
    // exactly 1.
    EXPECT_EQ(MappedMailboxes(), SpinsAlways() ? 1 : 0);
}
