/*
 * Checks how the global Application object reports exceptions and ends its message loop. An
 * exception goes to OnException if that is set and to stderr otherwise, whether a catch block
 * hands it over or it escapes a window procedure. The object is shared by the tests of this
 * process, so each test that sets a handler clears it again.
 */
#include "vesk/components/Application.h"

#include "vesk/desktop/Desktop.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace vesk;

namespace {

TEST(Application, WithoutHandlerPrintsTheMessageToStderrAndGoesOn) {
    testing::internal::CaptureStderr();
    try {
        throw Exception("Something broke");
    } catch (...) {
        // HandleException receives only the sender, so it must be called inside the catch block,
        // while the exception is still the current one.
        Application.HandleException(&Application);
    }
    try {
        throw std::runtime_error("not ours");
    } catch (...) {
        Application.HandleException(&Application);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Something broke\nnot ours\n");
}

TEST(Application, OnExceptionReceivesTheSenderAndTheException) {
    TObject* SeenSender = nullptr;
    std::string SeenMessage;
    Application.OnException = [&](TObject* Sender, Exception& E) {
        SeenSender = Sender;
        SeenMessage = E.Message();
    };
    TComponent Sender(nullptr);
    testing::internal::CaptureStderr();
    try {
        throw EListError(3);
    } catch (...) {
        Application.HandleException(&Sender);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(SeenSender, &Sender);
    EXPECT_EQ(SeenMessage, "List index out of bounds (3)");
    // The handler captures locals by reference and must not outlive them.
    Application.OnException = nullptr;
}

TEST(Application, ExceptionLeavingAWindowProcedureReachesOnException) {
    std::vector<std::string> Seen;
    Application.OnException = [&](TObject* Sender, Exception& E) {
        EXPECT_EQ(Sender, &Application);
        Seen.push_back(E.Message());
    };
    Application.ProcessMessages();
    desktop::HWND Window = desktop::AllocateHWnd([](desktop::TMessage& Message) {
        Message.Result = 5;
        throw Exception("from the window");
    });
    ASSERT_NE(Window, 0u);
    // Must return normally: the exception may not pass through to the sender of the message.
    desktop::SendMessageA(Window, desktop::WM_USER, 0, 0);
    desktop::DeallocateHWnd(Window);
    Application.OnException = nullptr;
    EXPECT_EQ(Seen, std::vector<std::string>{"from the window"});
}

TEST(Application, TerminateEndsRun) {
    // Terminating first lets Run return instead of waiting for messages.
    Application.Terminate();
    Application.Run();
    EXPECT_TRUE(Application.Terminated());
}

} // namespace
