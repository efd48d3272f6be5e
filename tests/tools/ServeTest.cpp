// vesk serve prints each log-in, log-out and message with the client that sent it, refuses the
// names it is told to, and shuts down at a signal as a server should.
#include "VeskRun.h"

#include <gtest/gtest.h>

#include <csignal>

namespace vesk::test {
namespace {

class Serve : public testing::Test {
protected:
    void Start(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"serve", "-s", "chat", "--json"};
        args.insert(args.end(), extra.begin(), extra.end());
        server_ = StartVesk(args);
        server_->WaitLine(R"({"type":"serving")");
    }
    nlohmann::json Next(const std::string& type) {
        return Json(server_->WaitLine(R"({"type":")" + type + "\""));
    }

    std::unique_ptr<ChildProcess> server_;
};

TEST_F(Serve, PrintsALogInTheMessageAndTheLogOutOfEachClient) {
    Start({"--show-login-text"});
    VeskResult sent = Vesk({"send", "-s", "chat", "-n", "bob", "--login-text", "secret",
                            "--login-kind", "tester", "hello"});
    ASSERT_EQ(sent.Status, 0) << sent.Err;
    nlohmann::json logIn = Next("log-in");
    EXPECT_EQ(logIn["name"], "bob");
    EXPECT_EQ(logIn["text"], "secret");
    EXPECT_EQ(logIn["kind"], "tester");
    EXPECT_EQ(logIn["accepted"], true);
    nlohmann::json text = Next("text");
    EXPECT_EQ(text["from"], "bob");
    EXPECT_EQ(text["client"], logIn["client"]);
    EXPECT_EQ(text["text"], "hello");
    nlohmann::json logOut = Next("log-out");
    EXPECT_EQ(logOut["name"], "bob");
    EXPECT_EQ(logOut["client"], logIn["client"]);
}

// A log-in's text may be a password: only its size is shown unless asked for.
TEST_F(Serve, ShowsOnlyTheSizeOfALogInTextUnlessAsked) {
    Start();
    ASSERT_EQ(Vesk({"send", "-s", "chat", "--login-text", "secret", "hi"}).Status, 0);
    std::string line = server_->WaitLine(R"({"type":"log-in")");
    EXPECT_EQ(Json(line)["text-size"], 6);
    EXPECT_EQ(line.find("secret"), std::string::npos);
}

TEST_F(Serve, RefusesTheNamesItIsToldToAndNoOther) {
    Start({"--refuse", "mallory", "eve"});
    for (const char* name : {"mallory", "eve"}) {
        VeskResult refused = Vesk({"send", "-s", "chat", "-n", name, "hi"});
        EXPECT_EQ(refused.Status, 1);
        EXPECT_EQ(refused.Err,
                  "vesk send: the server of the session 'chat' refused the log-in of '" +
                      std::string(name) +
                      "': the name may be taken or turned away there; try another "
                      "(-n)\n");
        nlohmann::json logIn = Next("log-in");
        EXPECT_EQ(logIn["name"], name);
        EXPECT_EQ(logIn["accepted"], false);
    }
    EXPECT_EQ(Vesk({"send", "-s", "chat", "-n", "bob", "hi"}).Status, 0);
    EXPECT_EQ(Next("log-in")["accepted"], true);
}

TEST_F(Serve, AcceptsANameOnceUnlessToldOtherwise) {
    Start();
    auto listener = StartVesk({"listen", "-s", "chat", "-n", "watcher"});
    listener->WaitLine("logged-in");
    EXPECT_EQ(Vesk({"send", "-s", "chat", "-n", "watcher", "hi"}).Status, 1);
    kill(server_->Pid(), SIGTERM);
    listener->WaitLine("server-shut-down");
    Start({"--allow-duplicates"});
    listener->WaitLine("logged-in");
    EXPECT_EQ(Vesk({"send", "-s", "chat", "-n", "watcher", "hi"}).Status, 0);
}

TEST_F(Serve, PrintsAShortMessageWithItsCode) {
    Start();
    ASSERT_EQ(Vesk({"send", "-s", "chat", "--code", "17"}).Status, 0);
    nlohmann::json code = Next("short");
    EXPECT_EQ(code["code"], 17);
    EXPECT_FALSE(code.contains("from"));
}

// Another server's start-up reaches a server as a short message: it is shown by its name.
TEST_F(Serve, NamesAProtocolIdThatReachesItAsAShortMessage) {
    Start();
    auto other = StartVesk({"serve", "-s", "chat"});
    other->WaitLine("serving");
    EXPECT_EQ(Next("short")["name"], "VESKStartUp");
}

TEST_F(Serve, ShutsDownAtASignalSoThatItsClientsHearOfIt) {
    Start();
    auto listener = StartVesk({"listen", "-s", "chat", "-n", "watcher"});
    listener->WaitLine("logged-in");
    kill(server_->Pid(), SIGINT);
    EXPECT_EQ(server_->Wait(), 0);
    listener->WaitLine("server-shut-down");
}

} // namespace
} // namespace vesk::test
