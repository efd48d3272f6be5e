#include "components/Application.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace vesk;

namespace {

TEST(Application, WithoutHandlerPrintsTheMessageToStderrAndGoesOn) {
    testing::internal::CaptureStderr();
    try {
        throw Exception("Something broke");
    } catch (...) {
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
    Application.OnException = nullptr;
}

TEST(Application, TerminateEndsRun) {
    Application.Terminate();
    Application.Run();
    EXPECT_TRUE(Application.Terminated());
}

} // namespace
