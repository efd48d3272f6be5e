// Every way vesk can fail says what happened and what to do, with the exit status of a Unix
// tool: 1 refused or not found, 2 a mistake in the command line. And every command has --help.
#include "VeskRun.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace vesk::test {
namespace {

struct ErrorCase {
    const char* Label;
    std::vector<std::string> Args;
    int Status;
    std::string Said; // what standard error starts with
};

void PrintTo(const ErrorCase& c, std::ostream* out) {
    *out << c.Label;
}

class Fails : public testing::TestWithParam<ErrorCase> {};

TEST_P(Fails, SayingWhyWithItsExitStatus) {
    VeskResult result = Vesk(GetParam().Args);
    EXPECT_EQ(result.Status, GetParam().Status);
    EXPECT_THAT(result.Err, testing::StartsWith(GetParam().Said));
    EXPECT_TRUE(result.Out.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Fails,
    testing::Values(
        ErrorCase{"UnknownCommand",
                  {"frobnicate"},
                  2,
                  "vesk: unknown command 'frobnicate'\nTry 'vesk --help'.\n"},
        ErrorCase{"UnknownOption",
                  {"send", "-s", "chat", "--loud", "hi"},
                  2,
                  "vesk send: unknown option --loud\nTry 'vesk send --help'.\n"},
        ErrorCase{"MissingValue",
                  {"send", "hi", "-s"},
                  2,
                  "vesk send: --session needs a value: --session SESSION\n"
                  "Try 'vesk send --help'.\n"},
        ErrorCase{"NoSession",
                  {"send", "hi"},
                  2,
                  "vesk send: say which session to join: -s SESSION\nTry 'vesk send --help'.\n"},
        ErrorCase{"NothingToSend",
                  {"send", "-s", "chat"},
                  2,
                  "vesk send: nothing to send: give a TEXT, or --list, --file, --form or --code\n"
                  "Try 'vesk send --help'.\n"},
        ErrorCase{"TwoThingsToSend",
                  {"send", "-s", "chat", "--list", "--code", "1"},
                  2,
                  "vesk send: send one thing at a time: --list, --file, --form or --code\n"
                  "Try 'vesk send --help'.\n"},
        ErrorCase{"TimeOutNotANumber",
                  {"send", "-s", "chat", "-t", "soon", "hi"},
                  2,
                  "vesk send: --timeout takes a number from 1 to 2147483647, not 'soon'\n"
                  "Try 'vesk send --help'.\n"},
        ErrorCase{"NoServer",
                  {"send", "-s", "chat", "hi"},
                  1,
                  "vesk send: no server answers for the session 'chat'; start one (vesk serve "
                  "-s chat) or see which sessions have one (vesk sessions)\n"},
        ErrorCase{"ListenWithoutServer",
                  {"listen", "-s", "chat"},
                  1,
                  "vesk listen: no server answers for the session 'chat'; start one (vesk serve "
                  "-s chat) or see which sessions have one (vesk sessions)\n"},
        ErrorCase{"TextTooLarge",
                  {"send", "-s", "chat", std::string(32769, 'x')},
                  1,
                  "vesk send: the text holds 32769 bytes, more than the 32768 that a message "
                  "carries\n"},
        ErrorCase{"FileMissing",
                  {"send", "-s", "chat", "--file", "/nonexistent/block"},
                  1,
                  "vesk send: cannot read /nonexistent/block\n"},
        ErrorCase{"ServeWithoutSession",
                  {"serve"},
                  2,
                  "vesk serve: say which session to serve: -s SESSION\n"
                  "Try 'vesk serve --help'.\n"},
        ErrorCase{"NotAWindow",
                  {"message", "0x7fff0000", "0x400"},
                  1,
                  "vesk message: not delivered to 0x7fff0000: "},
        ErrorCase{"RegisterNothing",
                  {"register"},
                  2,
                  "vesk register: give at least one NAME to register\n"
                  "Try 'vesk register --help'.\n"}),
    [](const auto& info) { return std::string(info.param.Label); });

TEST(Errors, ATooLargeFileIsNamedWithBothSizes) {
    std::string path = WriteFile("big", std::string(40000, 'x'));
    VeskResult result = Vesk({"send", "-s", "chat", "--file", path});
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Err, "vesk send: the file " + path +
                              " holds 40000 bytes, more than the 32768 that a message carries\n");
}

TEST(Errors, AFormThatDoesNotParseIsNamedWithItsLine) {
    std::string path = WriteFile("bad.vfm", "object Card: TNoteCard\n  Title = 'Lunch\nend\n");
    VeskResult result = Vesk({"send", "-s", "chat", "--form", path});
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Err, "vesk send: " + path + ": Unterminated string on line 2\n");
}

TEST(Errors, ANameTakenIsRefused) {
    auto server = StartVesk({"serve", "-s", "chat"});
    server->WaitLine("serving");
    auto listener = StartVesk({"listen", "-s", "chat", "-n", "watcher"});
    listener->WaitLine("logged-in");
    for (const char* command : {"send", "listen"}) {
        VeskResult taken = Vesk({command, "-s", "chat", "-n", "watcher", "hi"});
        EXPECT_EQ(taken.Status, 1) << command;
        EXPECT_THAT(taken.Err, testing::HasSubstr("refused the log-in of 'watcher': the name may "
                                                  "be taken"));
    }
}

TEST(Errors, ADesktopOpenToOthersIsRefused) {
    std::string desktop = std::getenv("VESK_DESKTOP"), open = desktop + "/open";
    ASSERT_EQ(mkdir(open.c_str(), 0777), 0);
    ASSERT_EQ(chmod(open.c_str(), 0777), 0);
    setenv("VESK_DESKTOP", open.c_str(), 1);
    VeskResult result = Vesk({"sessions"});
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Err, "vesk sessions: refusing the desktop " + open +
                              ": it is open to other users (mode 0777; it must be 0700)\n");
    setenv("VESK_DESKTOP", desktop.c_str(), 1);
}

class Help : public testing::TestWithParam<const char*> {};

TEST_P(Help, ShowsTheUsageAndEveryOption) {
    VeskResult help = Vesk({GetParam(), "--help"});
    EXPECT_EQ(help.Status, 0);
    ASSERT_FALSE(help.Out.empty());
    EXPECT_THAT(help.Out[0], testing::StartsWith("usage: vesk " + std::string(GetParam())));
    EXPECT_THAT(help.Out, testing::Contains(testing::HasSubstr("--json")));
    EXPECT_EQ(Vesk({"help", GetParam()}).Out, help.Out);
}

INSTANTIATE_TEST_SUITE_P(Commands, Help,
                         testing::Values("sessions", "windows", "send", "listen", "serve", "names",
                                         "register", "end-session", "message"));

TEST(Help, TheOverviewListsEveryCommand) {
    VeskResult help = Vesk({"--help"});
    EXPECT_EQ(help.Status, 0);
    for (const char* command : {"sessions", "windows", "send", "listen", "serve"})
        EXPECT_THAT(help.Out, testing::Contains(testing::StartsWith("  " + std::string(command))));
    VeskResult none = Vesk({});
    EXPECT_EQ(none.Status, 2);
    EXPECT_THAT(none.Err, testing::StartsWith("vesk: no command given\n"));
}

} // namespace
} // namespace vesk::test
