// vesk serve prints each log-in, log-out and message with the client that sent it, refuses the
// names it is told to, and shuts down at a signal as a server should.
#include "VeskRun.h"

#include "vesk/desktop/LastError.h"
#include "vesk/desktop/MessageNames.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace vesk::test {
namespace {

class Serve : public testing::Test {
protected:
    void Start(std::vector<std::string> Extra = {}) {
        std::vector<std::string> Args = {"serve", "-s", "chat", "--json"};
        Args.insert(Args.end(), Extra.begin(), Extra.end());
        server_ = StartVesk(Args);
        server_->WaitLine(R"({"type":"serving")");
    }
    nlohmann::json Next(const std::string& Type) {
        return Json(server_->WaitLine(R"({"type":")" + Type + "\""));
    }

    std::unique_ptr<ChildProcess> server_;
};

TEST_F(Serve, PrintsALogInTheMessageAndTheLogOutOfEachClient) {
    Start({"--show-login-text"});
    VeskResult Sent = Vesk({"send", "-s", "chat", "-n", "bob", "--login-text", "secret",
                            "--login-kind", "tester", "hello"});
    ASSERT_EQ(Sent.Status, 0) << Sent.Err;
    nlohmann::json LogIn = Next("log-in");
    EXPECT_EQ(LogIn["name"], "bob");
    EXPECT_EQ(LogIn["text"], "secret");
    EXPECT_EQ(LogIn["kind"], "tester");
    EXPECT_EQ(LogIn["accepted"], true);
    nlohmann::json Text = Next("text");
    EXPECT_EQ(Text["from"], "bob");
    EXPECT_EQ(Text["client"], LogIn["client"]);
    EXPECT_EQ(Text["text"], "hello");
    nlohmann::json LogOut = Next("log-out");
    EXPECT_EQ(LogOut["name"], "bob");
    EXPECT_EQ(LogOut["client"], LogIn["client"]);
}

// A log-in's text may be a password: only its size is shown unless asked for.
TEST_F(Serve, ShowsOnlyTheSizeOfALogInTextUnlessAsked) {
    Start();
    ASSERT_EQ(Vesk({"send", "-s", "chat", "--login-text", "secret", "hi"}).Status, 0);
    std::string Line = server_->WaitLine(R"({"type":"log-in")");
    EXPECT_EQ(Json(Line)["text-size"], 6);
    EXPECT_EQ(Line.find("secret"), std::string::npos);
}

TEST_F(Serve, RefusesTheNamesItIsToldToAndNoOther) {
    Start({"--refuse", "mallory", "eve"});
    for (const char* Name : {"mallory", "eve"}) {
        VeskResult Refused = Vesk({"send", "-s", "chat", "-n", Name, "hi"});
        EXPECT_EQ(Refused.Status, 1);
        EXPECT_EQ(Refused.Err,
                  "vesk send: the server of the session 'chat' refused the log-in of '" +
                      std::string(Name) +
                      "': the name may be taken or turned away there; try another "
                      "(-n)\n");
        nlohmann::json LogIn = Next("log-in");
        EXPECT_EQ(LogIn["name"], Name);
        EXPECT_EQ(LogIn["accepted"], false);
    }
    EXPECT_EQ(Vesk({"send", "-s", "chat", "-n", "bob", "hi"}).Status, 0);
    EXPECT_EQ(Next("log-in")["accepted"], true);
}

TEST_F(Serve, AcceptsANameOnceUnlessToldOtherwise) {
    VESK_POSIX_SIGNALS_ONLY();
    Start();
    auto Listener = StartVesk({"listen", "-s", "chat", "-n", "watcher"});
    Listener->WaitLine("logged-in");
    EXPECT_EQ(Vesk({"send", "-s", "chat", "-n", "watcher", "hi"}).Status, 1);
    Signal(*server_, SIGTERM);
    Listener->WaitLine("server-shut-down");
    Start({"--allow-duplicates"});
    Listener->WaitLine("logged-in");
    EXPECT_EQ(Vesk({"send", "-s", "chat", "-n", "watcher", "hi"}).Status, 0);
}

TEST_F(Serve, PrintsAShortMessageWithItsCode) {
    Start();
    ASSERT_EQ(Vesk({"send", "-s", "chat", "--code", "17"}).Status, 0);
    nlohmann::json Code = Next("short");
    EXPECT_EQ(Code["code"], 17);
    EXPECT_FALSE(Code.contains("from"));
}

// Another server's start-up reaches a server as a short message: it is shown by its name.
TEST_F(Serve, NamesAProtocolIdThatReachesItAsAShortMessage) {
    Start();
    auto Other = StartVesk({"serve", "-s", "chat"});
    Other->WaitLine("serving");
    EXPECT_EQ(Next("short")["name"], "VESKStartUp");
}

// Where an id below it was freed, as user32 frees a class's atom, a code is still named by its own
// id, not by its place among the names.
TEST_F(Serve, NamesACodeThatIsARegisteredIdByItsOwnName) {
    Start();
    const std::string Tag =
        std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
#if defined(_WIN32)
    const std::string Gap = "Gap-" + Tag;
    WNDCLASSA Class{};
    Class.lpfnWndProc = DefWindowProcA;
    Class.lpszClassName = Gap.c_str();
    ASSERT_NE(RegisterClassA(&Class), 0);
#endif
    const std::string Name = "NamedCode-" + Tag;
    desktop::UINT Id = desktop::RegisterWindowMessageA(Name);
    ASSERT_NE(Id, 0u) << desktop::LastError();
#if defined(_WIN32)
    ASSERT_TRUE(UnregisterClassA(Class.lpszClassName, nullptr));
#endif
    VeskResult Sent = Vesk({"send", "-s", "chat", "--code", std::to_string(Id)});
    ASSERT_EQ(Sent.Status, 0) << Sent.Err;
    EXPECT_EQ(Next("short")["name"], Name);
}

TEST_F(Serve, ShutsDownAtASignalSoThatItsClientsHearOfIt) {
    VESK_POSIX_SIGNALS_ONLY();
    Start();
    auto Listener = StartVesk({"listen", "-s", "chat", "-n", "watcher"});
    Listener->WaitLine("logged-in");
    Signal(*server_, SIGINT);
    EXPECT_EQ(server_->Wait(), 0);
    Listener->WaitLine("server-shut-down");
}

} // namespace
} // namespace vesk::test
