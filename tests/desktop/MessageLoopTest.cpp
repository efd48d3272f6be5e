// The message loop: waiting, pumping, the descriptor to poll, and procedures that throw.
#include "EscapedExceptions.h"
#include "PeerFixture.h"

#include <gmock/gmock.h>

#include <future>
#include <optional>
#if !defined(_WIN32)
#include <fstream>
#include <poll.h>
#include <unistd.h>
#endif
#include <stdexcept>
#include <thread>

using namespace vesk::desktop;
using namespace vesk::test;

namespace {

// What an outside loop waits on turns ready: the descriptor on Linux, the thread's own message
// queue on Windows.
bool Readable() {
#if defined(_WIN32)
    return WaitMessage(std::chrono::milliseconds(0));
#else
    pollfd Probe{MessageFd(), POLLIN, 0};
    return poll(&Probe, 1, 0) == 1;
#endif
}

#if !defined(_WIN32)
// The time-out that the thread sleeps with in epoll_wait, as the kernel shows the call; waits
// until the thread sleeps there, for at most 20 seconds (then empty).
std::optional<int> EpollTimeoutOf(pid_t Thread) {
    auto GiveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < GiveUp) {
        std::ifstream Call("/proc/self/task/" + std::to_string(Thread) + "/syscall");
        // "232 0xfd 0xevents 0xmax 0xtimeout ..." for epoll_wait, 281 for epoll_pwait.
        std::string Number, Fd, Events, Max, Timeout;
        if (Call >> Number >> Fd >> Events >> Max >> Timeout &&
            (Number == "232" || Number == "281"))
            return int(uint32_t(std::stoull(Timeout, nullptr, 16)));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::nullopt;
}
#endif

} // namespace

TEST(MessageLoop, TheDescriptorIsReadableWhileMessagesWait) {
    RecordingWindow Own;
    EXPECT_FALSE(Readable());
    EXPECT_FALSE(WaitMessage(std::chrono::milliseconds(50)));
    EXPECT_EQ(ProcessMessages(), 0);

    auto Peer =
        StartPeer({"send to=" + std::to_string(Own.Handle()) + " msg=1025 wparam=1 timeout=20000",
                   "send to=" + std::to_string(Own.Handle()) + " msg=1026 wparam=2 timeout=20000",
                   "exit code=0"});
    EXPECT_TRUE(WaitMessage(std::chrono::milliseconds(20000)));
    EXPECT_TRUE(WaitMessage(std::chrono::milliseconds(20000))) << "returns at once when one waits";
    EXPECT_TRUE(Readable());
    while (Own.Received().size() < 2 && WaitMessage(std::chrono::milliseconds(20000)))
        ProcessMessages();
    ASSERT_EQ(Own.Received().size(), 2u);
    EXPECT_EQ(Own.Received()[0].Msg, 1025u);
    EXPECT_EQ(Own.Received()[1].Msg, 1026u);
    EXPECT_EQ(Peer->Wait(), 0);
    EXPECT_FALSE(Readable());
}

// A wait for a message alone sleeps with no timer for the kernel to set and cancel, and the
// message ends it.
TEST(MessageLoop, AWaitForeverSleepsWithoutATimerUntilAMessageComes) {
    RecordingWindow Own;
    auto Peer = StartPeer({});
    std::string Send = "send to=" + std::to_string(Own.Handle()) + " msg=1025 timeout=20000";
#if defined(_WIN32)
    Peer->Send(Send);
#else
    std::optional<int> Timeout;
    std::thread Watcher([&, Waiter = gettid()] {
        Timeout = EpollTimeoutOf(Waiter);
        Peer->Send(Send);
    });
#endif
    EXPECT_TRUE(WaitMessage(kWaitForever));
#if !defined(_WIN32)
    Watcher.join();
    EXPECT_EQ(Timeout, -1) << "the thread did not sleep in epoll_wait, or not without a time-out";
#endif
    while (Own.Received().empty() && WaitMessage(std::chrono::milliseconds(20000)))
        ProcessMessages();
    ASSERT_EQ(Own.Received().size(), 1u);
    EXPECT_EQ(Own.Received()[0].Msg, 1025u);
}

// A wait only wakes: the message that woke it is handled by the pump that follows, user32's wait
// included.
TEST(MessageLoop, WaitMessageHandlesNothing) {
    RecordingWindow Own;
    auto Peer =
        StartPeer({"send to=" + std::to_string(Own.Handle()) + " msg=1025 wparam=1 timeout=20000"});
    int Handled = 0;
    while (Own.Received().empty() && WaitMessage(std::chrono::milliseconds(20000))) {
        EXPECT_EQ(Own.Received().size(), size_t(Handled)) << "handled inside the wait";
        Handled += ProcessMessages();
    }
    EXPECT_EQ(Handled, 1);
    EXPECT_EQ(Own.Received().size(), 1u);
    EXPECT_EQ(Field(Peer->WaitLine("done send "), "ok"), "1");
}

TEST(MessageLoop, ProcessMessagesHandlesEveryWaitingMessageAndCountsThem) {
    RecordingWindow First, Second;
    auto A = StartPeer({"send to=" + std::to_string(First.Handle()) + " msg=1025 timeout=20000"});
    auto B = StartPeer({"send to=" + std::to_string(Second.Handle()) + " msg=1025 timeout=20000"});
    int Handled = 0;
    while (Handled < 2 && WaitMessage(std::chrono::milliseconds(20000)))
        Handled += ProcessMessages();
    EXPECT_EQ(Handled, 2);
    EXPECT_EQ(First.Received().size(), 1u);
    EXPECT_EQ(Second.Received().size(), 1u);
}

TEST(MessageLoop, AWindowOfAnotherThreadIsServedOnThatThread) {
    std::promise<HWND> Made;
    std::string WhyNot;
    std::atomic<bool> Stop = false;
    std::thread::id HandledOn;
    std::thread Owner([&] {
        HWND Own = AllocateHWnd([&](TMessage& Message) {
            HandledOn = std::this_thread::get_id();
            Message.Result = 11;
        });
        WhyNot = LastError();
        Made.set_value(Own);
        while (Own && !Stop)
            if (WaitMessage(std::chrono::milliseconds(20))) ProcessMessages();
        DeallocateHWnd(Own);
    });
    // Waits for AllocateHWnd to return, not for a window to appear: one that never comes fails.
    HWND Window = Made.get_future().get();
    if (Window == 0) Owner.join();
    ASSERT_NE(Window, 0u) << WhyNot;
    DWORD_PTR Result = 0;
    EXPECT_EQ(SendMessageTimeoutA(Window, WM_USER, 0, 0, SMTO_NORMAL, 10000, &Result), 1);
    EXPECT_EQ(Result, 11u);
    EXPECT_EQ(WindowProcess(Window), getpid());
    std::thread::id OwnerId = Owner.get_id();
    Stop = true;
    Owner.join();
    EXPECT_EQ(HandledOn, OwnerId);
    EXPECT_FALSE(IsWindow(Window));
}

TEST(ThrowingProcedure, HandsTheExceptionToTheHookAndAnswersTheRecordsResult) {
    EscapedExceptions Escaped;
    HWND Window = AllocateHWnd([](TMessage& Message) {
        Message.Result = 17;
        throw std::runtime_error("from the procedure");
    });
    EXPECT_EQ(SendMessageA(Window, WM_USER, 0, 0), 17);
    EXPECT_EQ(Escaped.Messages, std::vector<std::string>{"from the procedure"});
    DeallocateHWnd(Window);
}

// The exception leaves a procedure nested inside a send; the send and its wait are unharmed.
TEST(ThrowingProcedure, NestedInsideAWaitLeavesTheWaitIntact) {
    EscapedExceptions Escaped;
    HWND Own = AllocateHWnd([](TMessage&) { throw std::runtime_error("nested"); });
    WindowPeer Peer =
        StartWindowPeer({"sendback msg=1030 flags=0 timeout=10000", "reply answer=echo"});
    DWORD_PTR Result = 0;
    EXPECT_EQ(SendMessageTimeoutA(Peer.Window, WM_USER, 6, Own, SMTO_NORMAL, 10000, &Result), 1);
    EXPECT_EQ(Result, 6u);
    EXPECT_EQ(Escaped.Messages, std::vector<std::string>{"nested"});
    DeallocateHWnd(Own);
}

TEST(ThrowingProcedure, InAnotherProcessIsReportedThereAndTheSenderGetsItsResult) {
    WindowPeer Peer = StartWindowPeer({"throw", "reply answer=echo"});
    DWORD_PTR Result = 0;
    EXPECT_EQ(SendMessageTimeoutA(Peer.Window, WM_USER, 3, 0, SMTO_NORMAL, 10000, &Result), 1);
    EXPECT_EQ(Result, 3u);
    EXPECT_EQ(SendMessageTimeoutA(Peer.Window, WM_USER, 4, 0, SMTO_NORMAL, 10000, &Result), 1);
}

TEST(ThrowingProcedure, ByDefaultIsPrintedAndTheProgramGoesOn) {
    HWND Window = AllocateHWnd([](TMessage&) { throw std::runtime_error("printed"); });
    testing::internal::CaptureStderr();
    SendMessageA(Window, WM_USER, 0, 0);
    EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::HasSubstr("printed"));
    DeallocateHWnd(Window);
}
