// The message loop: waiting, pumping, the descriptor to poll, and procedures that throw.
#include "EscapedExceptions.h"
#include "PeerFixture.h"

#include <gmock/gmock.h>

#include <future>
#include <poll.h>
#include <stdexcept>
#include <thread>

using namespace vesk::desktop;
using namespace vesk::test;

namespace {

bool Readable(int fd) {
    pollfd probe{fd, POLLIN, 0};
    return poll(&probe, 1, 0) == 1;
}

} // namespace

TEST(MessageLoop, TheDescriptorIsReadableWhileMessagesWait) {
    RecordingWindow own;
    EXPECT_FALSE(Readable(MessageFd()));
    EXPECT_FALSE(WaitMessage(std::chrono::milliseconds(50)));
    EXPECT_EQ(ProcessMessages(), 0);

    auto peer =
        StartPeer({"send to=" + std::to_string(own.Handle()) + " msg=1025 wparam=1 timeout=20000",
                   "send to=" + std::to_string(own.Handle()) + " msg=1026 wparam=2 timeout=20000",
                   "exit code=0"});
    EXPECT_TRUE(WaitMessage(std::chrono::milliseconds(20000)));
    EXPECT_TRUE(WaitMessage(std::chrono::milliseconds(20000))) << "returns at once when one waits";
    EXPECT_TRUE(Readable(MessageFd()));
    while (own.Received().size() < 2 && WaitMessage(std::chrono::milliseconds(20000)))
        ProcessMessages();
    ASSERT_EQ(own.Received().size(), 2u);
    EXPECT_EQ(own.Received()[0].Msg, 1025u);
    EXPECT_EQ(own.Received()[1].Msg, 1026u);
    EXPECT_EQ(peer->Wait(), 0);
    EXPECT_FALSE(Readable(MessageFd()));
}

TEST(MessageLoop, ProcessMessagesHandlesEveryWaitingMessageAndCountsThem) {
    RecordingWindow first, second;
    auto a = StartPeer({"send to=" + std::to_string(first.Handle()) + " msg=1025 timeout=20000"});
    auto b = StartPeer({"send to=" + std::to_string(second.Handle()) + " msg=1025 timeout=20000"});
    int handled = 0;
    while (handled < 2 && WaitMessage(std::chrono::milliseconds(20000)))
        handled += ProcessMessages();
    EXPECT_EQ(handled, 2);
    EXPECT_EQ(first.Received().size(), 1u);
    EXPECT_EQ(second.Received().size(), 1u);
}

TEST(MessageLoop, AWindowOfAnotherThreadIsServedOnThatThread) {
    std::promise<HWND> made;
    std::string whyNot;
    std::atomic<bool> stop = false;
    std::thread::id handledOn;
    std::thread owner([&] {
        HWND own = AllocateHWnd([&](TMessage& message) {
            handledOn = std::this_thread::get_id();
            message.Result = 11;
        });
        whyNot = LastError();
        made.set_value(own);
        while (own && !stop)
            if (WaitMessage(std::chrono::milliseconds(20))) ProcessMessages();
        DeallocateHWnd(own);
    });
    // Waits for AllocateHWnd to return, not for a window to appear: one that never comes fails.
    HWND window = made.get_future().get();
    if (window == 0) owner.join();
    ASSERT_NE(window, 0u) << whyNot;
    DWORD_PTR result = 0;
    EXPECT_EQ(SendMessageTimeoutA(window, WM_USER, 0, 0, SMTO_NORMAL, 10000, &result), 1);
    EXPECT_EQ(result, 11u);
    EXPECT_EQ(WindowProcess(window), getpid());
    std::thread::id ownerId = owner.get_id();
    stop = true;
    owner.join();
    EXPECT_EQ(handledOn, ownerId);
    EXPECT_FALSE(IsWindow(window));
}

TEST(ThrowingProcedure, HandsTheExceptionToTheHookAndAnswersTheRecordsResult) {
    EscapedExceptions escaped;
    HWND window = AllocateHWnd([](TMessage& message) {
        message.Result = 17;
        throw std::runtime_error("from the procedure");
    });
    EXPECT_EQ(SendMessageA(window, WM_USER, 0, 0), 17);
    EXPECT_EQ(escaped.Messages, std::vector<std::string>{"from the procedure"});
    DeallocateHWnd(window);
}

// The exception leaves a procedure nested inside a send; the send and its wait are unharmed.
TEST(ThrowingProcedure, NestedInsideAWaitLeavesTheWaitIntact) {
    EscapedExceptions escaped;
    HWND own = AllocateHWnd([](TMessage&) { throw std::runtime_error("nested"); });
    WindowPeer peer =
        StartWindowPeer({"sendback msg=1030 flags=0 timeout=10000", "reply answer=echo"});
    DWORD_PTR result = 0;
    EXPECT_EQ(SendMessageTimeoutA(peer.Window, WM_USER, 6, own, SMTO_NORMAL, 10000, &result), 1);
    EXPECT_EQ(result, 6u);
    EXPECT_EQ(escaped.Messages, std::vector<std::string>{"nested"});
    DeallocateHWnd(own);
}

TEST(ThrowingProcedure, InAnotherProcessIsReportedThereAndTheSenderGetsItsResult) {
    WindowPeer peer = StartWindowPeer({"throw", "reply answer=echo"});
    DWORD_PTR result = 0;
    EXPECT_EQ(SendMessageTimeoutA(peer.Window, WM_USER, 3, 0, SMTO_NORMAL, 10000, &result), 1);
    EXPECT_EQ(result, 3u);
    EXPECT_EQ(SendMessageTimeoutA(peer.Window, WM_USER, 4, 0, SMTO_NORMAL, 10000, &result), 1);
}

TEST(ThrowingProcedure, ByDefaultIsPrintedAndTheProgramGoesOn) {
    HWND window = AllocateHWnd([](TMessage&) { throw std::runtime_error("printed"); });
    testing::internal::CaptureStderr();
    SendMessageA(window, WM_USER, 0, 0);
    EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::HasSubstr("printed"));
    DeallocateHWnd(window);
}
