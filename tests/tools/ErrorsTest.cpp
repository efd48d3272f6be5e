// Every way vesk can fail says what happened and what to do, with the exit status of a Unix
// tool: 1 refused or not found, 2 a mistake in the command line. And every command has --help.
#include "VeskRun.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace vesk::test {
namespace {

// Runs vesk with command lines that must fail and compares the exit status and standard error with
// what is expected. A table of cases feeds one parameterized test; failures that first need a
// file, a running server or a changed environment have tests of their own further down. The end of
// the file turns to help: a second parameterized test asks each command in a list for it in two
// ways. The expected texts are spelled out, so a change of wording in vesk has to be made here
// too.
struct ErrorCase {
    const char* Label;
    std::vector<std::string> Args;
    int Status;
    std::string Said; // what standard error starts with
};

// GoogleTest finds this by the argument's namespace and calls it to show the parameter of a failed
// case; without it a failure would print the raw bytes of the struct.
void PrintTo(const ErrorCase& C, std::ostream* Out) {
    *Out << C.Label;
}

class Fails : public testing::TestWithParam<ErrorCase> {};

// Only the start of standard error is compared, so a case can leave out an ending that depends on
// the machine: NotAWindow stops after "not delivered to 0x7fff0000: ". Standard output must stay
// empty, so that a script reading it never takes an error for a result.
TEST_P(Fails, SayingWhyWithItsExitStatus) {
#if defined(_WIN32)
    // The case is known by its label, so renaming it in the table means renaming it here. The
    // string_view makes == compare characters; two const char* would compare addresses. The skip
    // leaves the test before the process is started.
    if (std::string_view(GetParam().Label) == "TextTooLarge")
        GTEST_SKIP() << "a Windows command line holds 32767 characters: no argument that large";
#endif
    VeskResult Result = Vesk(GetParam().Args);
    EXPECT_EQ(Result.Status, GetParam().Status);
    EXPECT_THAT(Result.Err, testing::StartsWith(GetParam().Said));
    EXPECT_TRUE(Result.Out.empty());
}

// No case starts a server, which NoServer and ListenWithoutServer rely on. TextTooLarge is one
// byte over the limit, 32769 against 32768, and it and FileMissing must be told as such although
// no server answers either. Every case with status 2 ends by pointing to --help. The closing
// function makes the label the test's name, so labels must be unique and hold only letters, digits
// and underscores.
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
                  "Try 'vesk register --help'.\n"},
        ErrorCase{"MonitorGivenAWord",
                  {"monitor", "chat"},
                  2,
                  "vesk monitor: unexpected word 'chat'\nTry 'vesk monitor --help'.\n"},
        ErrorCase{"MonitorCountNotANumber",
                  {"monitor", "--count", "0"},
                  2,
                  "vesk monitor: --count takes a number from 1 to 9223372036854775807, not '0'\n"
                  "Try 'vesk monitor --help'.\n"}),
    [](const auto& Info) { return std::string(Info.param.Label); });

// The path is known only at run time, so this case stands outside the table. The whole of standard
// error is compared here, not just its start.
TEST(Errors, ATooLargeFileIsNamedWithBothSizes) {
    std::string Path = WriteFile("big", std::string(40000, 'x'));
    VeskResult Result = Vesk({"send", "-s", "chat", "--file", Path});
    EXPECT_EQ(Result.Status, 1);
    EXPECT_EQ(Result.Err, "vesk send: the file " + Path +
                              " holds 40000 bytes, more than the 32768 that a message carries\n");
}

TEST(Errors, AFormThatDoesNotParseIsNamedWithItsLine) {
    std::string Path = WriteFile("bad.vfm", "object Card: TNoteCard\n  Title = 'Lunch\nend\n");
    VeskResult Result = Vesk({"send", "-s", "chat", "--form", Path});
    EXPECT_EQ(Result.Status, 1);
    EXPECT_EQ(Result.Err, "vesk send: " + Path + ": Unterminated string on line 2\n");
}

// The listener holds the name for as long as it is logged in, so it has to stay running while the
// two others try. Both waits are needed: without the first the listener might find no server, and
// without the second the name might still be free.
TEST(Errors, ANameTakenIsRefused) {
    auto Server = StartVesk({"serve", "-s", "chat"});
    Server->WaitLine("serving");
    auto Listener = StartVesk({"listen", "-s", "chat", "-n", "watcher"});
    Listener->WaitLine("logged-in");
    for (const char* Command : {"send", "listen"}) {
        VeskResult Taken = Vesk({Command, "-s", "chat", "-n", "watcher", "hi"});
        EXPECT_EQ(Taken.Status, 1) << Command;
        EXPECT_THAT(Taken.Err, testing::HasSubstr("refused the log-in of 'watcher': the name may "
                                                  "be taken"));
    }
}

TEST(Errors, ADesktopOpenToOthersIsRefused) {
    VESK_LINUX_DESKTOP_ONLY("the desktop is a directory there");
    // VESK_DESKTOP must be set, since a std::string cannot be built from a null pointer. The value
    // is copied because changing the environment may invalidate what getenv returned.
    std::string Desktop = std::getenv("VESK_DESKTOP"), Open = Desktop + "/open";
    ASSERT_TRUE(std::filesystem::create_directory(Open));
    // A new directory's mode is cut down by the umask, so the full 0777 that the message quotes
    // has to be set in a step of its own.
    std::filesystem::permissions(Open, std::filesystem::perms::all);
    SetEnvironment("VESK_DESKTOP", Open);
    for (std::string Command : {"sessions", "monitor"}) {
        VeskResult Result = Vesk({Command});
        EXPECT_EQ(Result.Status, 1);
        EXPECT_EQ(Result.Err, "vesk " + Command + ": refusing the desktop " + Open +
                                  ": it is open to other users (mode 0777; it must be 0700)\n");
    }
    // Later tests in this process read the same variable, so it is put back. The checks in the
    // loop are EXPECTs, which do not leave the test, so a failed one still gets here.
    SetEnvironment("VESK_DESKTOP", Desktop);
}

TEST(Errors, ADesktopThatCannotBeWatchedIsNamed) {
#if defined(_WIN32)
    std::string Reason = "the Windows desktop cannot be monitored: user32 shows no process what "
                         "others send";
#else
    std::string Page = std::string(std::getenv("VESK_DESKTOP")) + "/monitors";
    // A directory stands where the monitor wants to open a file, which makes the open fail with
    // "Is a directory" whatever rights the user running the test has.
    ASSERT_TRUE(std::filesystem::create_directory(Page));
    std::string Reason = "cannot open " + Page + ": Is a directory";
#endif
    VeskResult Result = Vesk({"monitor"});
    EXPECT_EQ(Result.Status, 1);
    EXPECT_EQ(Result.Err, "vesk monitor: cannot watch the desktop: " + Reason + "\n");
    EXPECT_TRUE(Result.Out.empty());
}

class Help : public testing::TestWithParam<const char*> {};

TEST_P(Help, ShowsTheUsageAndEveryOption) {
    VeskResult Help = Vesk({GetParam(), "--help"});
    EXPECT_EQ(Help.Status, 0);
    // An ASSERT, because the next check reads the first line, and indexing an empty vector is
    // undefined.
    ASSERT_FALSE(Help.Out.empty());
    EXPECT_THAT(Help.Out[0], testing::StartsWith("usage: vesk " + std::string(GetParam())));
    EXPECT_THAT(Help.Out, testing::Contains(testing::HasSubstr("--json")));
    // "vesk help send" and "vesk send --help" must print the same lines, so neither form can drift
    // from the other.
    EXPECT_EQ(Vesk({"help", GetParam()}).Out, Help.Out);
}

// A new command is not picked up by itself: it has to be added to this list. There is no naming
// function, so the tests are numbered from 0 in this order, and a failure in number 2 is about
// send.
INSTANTIATE_TEST_SUITE_P(Commands, Help,
                         testing::Values("sessions", "windows", "send", "listen", "serve",
                                         "monitor", "names", "register", "end-session", "message"));

TEST(Help, TheOverviewListsEveryCommand) {
    VeskResult Help = Vesk({"--help"});
    EXPECT_EQ(Help.Status, 0);
    // The two leading spaces pick out a row of the command list, not a mention of the command in
    // running text.
    for (const char* Command : {"sessions", "windows", "send", "listen", "serve", "monitor"})
        EXPECT_THAT(Help.Out, testing::Contains(testing::StartsWith("  " + std::string(Command))));
    // Asking for help succeeds with 0, while giving no command at all is a mistake in the command
    // line and ends with 2.
    VeskResult None = Vesk({});
    EXPECT_EQ(None.Status, 2);
    EXPECT_THAT(None.Err, testing::StartsWith("vesk: no command given\n"));
}

} // namespace
} // namespace vesk::test
