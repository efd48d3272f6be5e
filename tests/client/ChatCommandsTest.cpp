// The chat programs' manners: --help, commands that check what they are given and say what
// happened, and a server that keeps serving when its input ends.
#include "ChildProcess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>

namespace vesk::test {
namespace {

// The running server is the witness: after four help runs and a refused option, its /clients must
// still count 0.
TEST(ChatPrograms, AnswerHelpWithTheirUsageAndDoNothingElse) {
    ChildProcess Server({CHAT_SERVER});
    Server.WaitLine("serving the chat");
    for (std::string Program : {CHAT_SERVER, CHAT_CLIENT}) {
        for (const char* Flag : {"--help", "-h"}) {
            ChildProcess Help({Program, Flag});
            // Only the file name is expected: a path ending in /chat_server gives "usage:
            // chat_server". Without a slash, rfind yields npos, npos + 1 wraps to 0 and the whole
            // string is kept.
            EXPECT_THAT(Help.WaitLine("usage:"),
                        testing::StartsWith("usage: " + Program.substr(Program.rfind('/') + 1)));
            EXPECT_EQ(Help.Wait(), 0);
        }
    }
    // 2>&1 lets the complaint be read from standard output, and exec puts the client in the
    // shell's place, so the status 2 is the client's own.
    ChildProcess Wrong({"/bin/sh", "-c", "exec " CHAT_CLIENT " --loud 2>&1"});
    EXPECT_EQ(Wrong.WaitLine("chat_client"), "chat_client: unknown option --loud");
    EXPECT_EQ(Wrong.Wait(), 2);
    Server.Send("/clients");
    EXPECT_EQ(Server.WaitLine("0 logged in"), "0 logged in:");
}

// Label becomes part of the test's name, so it must be unique and hold only letters and digits.
// Said is the one whole line expected in answer to Typed.
struct CommandCase {
    const char* Label;
    std::string Typed;
    std::string Said;
};

// GoogleTest finds this by argument-dependent lookup and shows the label in place of the struct's
// raw bytes.
void PrintTo(const CommandCase& Case, std::ostream* Out) {
    *Out << Case.Label;
}

class ChatClientCommand : public testing::TestWithParam<CommandCase> {};

TEST_P(ChatClientCommand, SaysWhatHappened) {
    ChildProcess Server({CHAT_SERVER});
    Server.WaitLine("serving the chat");
    ChildProcess Client({CHAT_CLIENT, "alice"});
    Client.WaitLine("logged in as alice");
    Client.Send(GetParam().Typed);
    Client.Send("/clients"); // not a command of the client: its answer ends what the line said
    Client.WaitLine("commands:");
    const std::vector<std::string>& Lines = Client.Lines();
    // With the log-in at index 0, the answer at 1 and "commands:" at 2, the range compared below
    // is just index 1. A missing or a second answer line changes its length and fails the test.
    auto End = std::find_if(Lines.begin(), Lines.end(),
                            [](const std::string& Line) { return Line.starts_with("commands:"); });
    EXPECT_EQ(std::vector<std::string>(Lines.begin() + 1, End),
              std::vector<std::string>{GetParam().Said});
}

// 32769 is the first size past the limit. In "/card Lunch at noon" the first word stands where the
// priority belongs, so that word is what the answer quotes.
INSTANTIATE_TEST_SUITE_P(
    Chat, ChatClientCommand,
    testing::Values(
        CommandCase{"BlobOfNoNumber", "/blob lots",
                    "/blob SIZE takes a number of bytes from 0 to 32768, not 'lots'"},
        CommandCase{"BlobTooLarge", "/blob 32769",
                    "/blob SIZE takes a number of bytes from 0 to 32768, not '32769'"},
        CommandCase{"BlobWithoutSize", "/blob", "usage: /blob SIZE, from 0 to 32768 bytes"},
        CommandCase{"CardWithoutTitle", "/card 3", "usage: /card PRIORITY TITLE"},
        CommandCase{"CardWithoutPriority", "/card Lunch at noon",
                    "/card PRIORITY TITLE takes a number for the priority, not 'Lunch'"},
        CommandCase{"NameWithoutName", "/name", "usage: /name NAME"},
        CommandCase{"NameWhileLoggedIn", "/name bob",
                    "logged in as alice: the name bob applies from the next log-in (/logout, "
                    "then /login)"},
        CommandCase{"LogInWhileLoggedIn", "/login", "already logged in as alice"}),
    [](const auto& Info) { return std::string(Info.param.Label); });

TEST(ChatClient, TakesANewNameAtTheNextLogIn) {
    ChildProcess Server({CHAT_SERVER});
    Server.WaitLine("serving the chat");
    ChildProcess Client({CHAT_CLIENT, "alice"});
    Client.WaitLine("logged in as alice");
    Client.Send("/logout");
    Client.WaitLine("logged out");
    // The repeated command shows that the client is really logged out, the state in which /name
    // answers differently from the NameWhileLoggedIn case.
    Client.Send("/logout");
    Client.WaitLine("not logged in");
    Client.Send("/name bob");
    Client.WaitLine("the next log-in is as bob");
    Client.Send("/login");
    Client.WaitLine("logged in as bob");
    Server.WaitLine("bob logs in: accepted");
}

// /dev/null ends the input at once, and the log-in that follows proves the server still serves.
// Through exec the server keeps the shell's process id, so the signal reaches it directly.
TEST(ChatServer, KeepsServingWhenItsInputEndsUntilASignal) {
    ChildProcess Server({"/bin/sh", "-c", "exec " CHAT_SERVER " </dev/null"});
    Server.WaitLine("serving the chat");
    Server.WaitLine("input ended; serving until SIGINT or SIGTERM");
    ChildProcess Client({CHAT_CLIENT, "alice"});
    Client.WaitLine("logged in as alice");
    Server.WaitLine("alice logs in: accepted");
    kill(Server.Pid(), SIGTERM);
    Server.WaitLine("shutting down");
    // Status 0 means that the server handled SIGTERM and exited by itself; the signal's default
    // action would have killed it.
    EXPECT_EQ(Server.Wait(), 0);
    Client.WaitLine("the server shut down");
}

} // namespace
} // namespace vesk::test
