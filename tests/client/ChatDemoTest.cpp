// The chat demo's screenplay, played across its separate processes, prints the transcript that a
// newcomer is shown, line for line; and the chat programs leave and fail as a user expects.
#include "ChildProcess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace vesk::test {
namespace {

std::vector<std::string> FileLines(const char* Path) {
    std::ifstream File(Path);
    std::vector<std::string> Lines;
    for (std::string Line; std::getline(File, Line);) Lines.push_back(Line);
    return Lines;
}

TEST(ChatDemoTest, PlaysTheScenarioWithTheExpectedTranscript) {
    ChildProcess Play({"/bin/bash", CHAT_SCENARIO, CHAT_SERVER, CHAT_CLIENT});
    ASSERT_EQ(Play.Wait(std::chrono::minutes(2)), 0);
    std::vector<std::string> Expected = FileLines(CHAT_TRANSCRIPT);
    ASSERT_FALSE(Expected.empty());
    EXPECT_EQ(Play.Lines(), Expected);
}

// Ctrl-C or a plain kill ends the server as /quit does: its clients hear of the shut-down.
class ChatServerSignal : public testing::TestWithParam<int> {};

TEST_P(ChatServerSignal, ShutsTheServerDownAsQuitDoes) {
    ChildProcess Server({CHAT_SERVER});
    Server.WaitLine("serving the chat");
    ChildProcess Client({CHAT_CLIENT, "alice"});
    Client.WaitLine("logged in as alice");
    kill(Server.Pid(), GetParam());
    Server.WaitLine("shutting down");
    EXPECT_EQ(Server.Wait(), 0);
    Client.WaitLine("the server shut down");
}

INSTANTIATE_TEST_SUITE_P(Chat, ChatServerSignal, testing::Values(SIGINT, SIGTERM),
                         [](const auto& Info) {
                             return Info.param == SIGINT ? "SIGINT" : "SIGTERM";
                         });

TEST(ChatPrograms, SayWhyTheDesktopRefusesThem) {
    std::string Open = std::string(std::getenv("VESK_DESKTOP")) + "/open";
    ASSERT_EQ(mkdir(Open.c_str(), 0777), 0);
    ASSERT_EQ(chmod(Open.c_str(), 0777), 0);
    setenv("VESK_DESKTOP", Open.c_str(), 1);
    for (std::string Command : {CHAT_SERVER " 2>&1", CHAT_CLIENT " alice 2>&1"}) {
        ChildProcess Run({"/bin/sh", "-c", "exec " + Command});
        EXPECT_THAT(Run.WaitLine("chat_"),
                    testing::EndsWith(": Cannot Allocate Window Handle: refusing the desktop " +
                                      Open +
                                      ": it is open to other users (mode 0777; it must be "
                                      "0700)"));
        EXPECT_EQ(Run.Wait(), 1);
    }
}

} // namespace
} // namespace vesk::test
