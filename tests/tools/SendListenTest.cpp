// What vesk send sends reaches vesk listen unchanged, in every form, through a vesk serve that
// relays; and a listener follows its session from one server to the next.
#include "VeskRun.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace vesk::test {
namespace {

// A block that shows a byte moved or lost.
std::string Pattern(size_t Size) {
    std::string Bytes(Size, '\0');
    // I * 7 repeats every 256 bytes, and I / 256 adds one more in each following block, so no two
    // of the 128 blocks in 32768 bytes are alike. Byte 0 is 0, while byte 256 is 1792 + 1, which
    // is 1 once cut to a byte. A block that is lost or swapped changes the content, not just the
    // length.
    for (size_t I = 0; I < Size; I++) Bytes[I] = char(I * 7 + I / 256);
    return Bytes;
}

// Used both as the file that is sent and as the text the listener must print, so the spacing and
// the last line break count too.
constexpr char kCardForm[] = "object Card: TNoteCard\n"
                             "  Title = 'Lunch at noon'\n"
                             "  Priority = 3\n"
                             "end\n";

// Args is a function because some cases write a file. The table is built before any test starts,
// whereas the function is called inside the running test, and only for its own case.
struct SendCase {
    const char* Label;
    std::function<std::vector<std::string>()> Args; // after "send -s chat -n bob"
    nlohmann::json Expected;                        // fields of the line the listener prints
};

// Failures show the label; a std::function has nothing readable to print.
void PrintTo(const SendCase& C, std::ostream* Out) {
    *Out << C.Label;
}

// The order of the steps matters: the listener can log in only once the server is serving, and it
// must be logged in before a test sends, or there would be nobody to relay the message to.
class SendThenListen : public testing::TestWithParam<SendCase> {
protected:
    void SetUp() override {
        server_ = StartVesk({"serve", "-s", "chat", "--relay"});
        server_->WaitLine("serving");
        listener_ = StartVesk({"listen", "-s", "chat", "-n", "watcher", "--json"});
        listener_->WaitLine(R"({"type":"logged-in")");
    }

    // Members are destroyed in reverse order, so the listener goes before the server it is logged
    // in to.
    std::unique_ptr<ChildProcess> server_, listener_;
};

TEST_P(SendThenListen, TheListenerPrintsWhatWasSent) {
    std::vector<std::string> Args = {"send", "-s", "chat", "-n", "bob"};
    for (std::string& Arg : GetParam().Args()) Args.push_back(Arg);
    VeskResult Sent = Vesk(Args);
    ASSERT_EQ(Sent.Status, 0) << Sent.Err;
    EXPECT_TRUE(Sent.Out.empty());
    std::string Type = GetParam().Expected["type"];
    // The wait goes by the start of the line, which relies on "type" being the first field the
    // listener prints.
    nlohmann::json Received = Json(listener_->WaitLine(R"({"type":")" + Type + "\""));
    // Only the fields a case names are compared, so the line may hold more. A field that is absent
    // reads as null and fails against the expected value.
    for (const auto& [key, value] : GetParam().Expected.items())
        EXPECT_EQ(Received[key], value) << key;
}

// Two words given as text arrive joined by a space, "hello," and "everyone" as "hello, everyone",
// while --list keeps them apart, even an empty last item. The raw block is exactly the 32768 bytes
// a message carries; the listener reports it by size and checksum, so the checksum is worked out
// here from the same pattern.
INSTANTIATE_TEST_SUITE_P(
    Forms, SendThenListen,
    testing::Values(
        SendCase{"Text",
                 [] {
                     return std::vector<std::string>{"hello,", "everyone"};
                 },
                 {{"type", "text"}, {"service", ""}, {"text", "hello, everyone"}}},
        SendCase{"TextOfLinesQuotesAndUtf8",
                 [] {
                     return std::vector<std::string>{"--service", "notes", "\"ä\"\r\nb\tc"};
                 },
                 {{"type", "text"}, {"service", "notes"}, {"text", "\"ä\"\r\nb\tc"}}},
        SendCase{"List",
                 [] {
                     return std::vector<std::string>{"--list", "milk", "two eggs", ""};
                 },
                 {{"type", "list"}, {"items", {"milk", "two eggs", ""}}}},
        SendCase{"RawBlockOfTheLargestSize",
                 [] {
                     return std::vector<std::string>{"--file", WriteFile("block", Pattern(32768)),
                                                     "--data-kind", "pattern"};
                 },
                 {{"type", "raw"},
                  {"kind", "pattern"},
                  {"size", 32768},
                  {"checksum", Fnv1a(Pattern(32768))}}},
        SendCase{"Component",
                 [] {
                     return std::vector<std::string>{"--form", WriteFile("card.vfm", kCardForm),
                                                     "--service", "cards"};
                 },
                 {{"type", "component"},
                  {"service", "cards"},
                  {"class", "TNoteCard"},
                  {"form", kCardForm}}}),
    [](const auto& Info) { return std::string(Info.param.Label); });

TEST(Listen, EndsAfterCountMessages) {
    auto Server = StartVesk({"serve", "-s", "chat", "--relay"});
    Server->WaitLine("serving");
    auto Listener = StartVesk({"listen", "-s", "chat", "-n", "watcher", "--count", "2"});
    Listener->WaitLine("logged-in");
    // Each vesk send has ended before the next one starts, which fixes the order in which the
    // texts arrive.
    for (const char* Text : {"one", "two"}) ASSERT_EQ(Vesk({"send", "-s", "chat", Text}).Status, 0);
    EXPECT_EQ(Listener->Wait(), 0);
    // The log-in line did not count towards the 2, or the listener would have ended at "one". A
    // text without spaces is printed without quotes, unlike "still here" in the next test.
    EXPECT_EQ(Listener->Lines().back(), R"(text service="" text=two)");
}

// A server that shuts down leaves the listener waiting; the next one's start-up brings it back.
TEST(Listen, FollowsTheSessionToTheNextServer) {
    VESK_POSIX_SIGNALS_ONLY();
    auto First = StartVesk({"serve", "-s", "chat"});
    First->WaitLine("serving");
    auto Listener = StartVesk({"listen", "-s", "chat", "-n", "watcher"});
    Listener->WaitLine("logged-in");
    Signal(*First, SIGTERM);
    EXPECT_EQ(First->Wait(), 0);
    // The second server starts only after the listener has noticed the end of the first, so the
    // two never overlap.
    Listener->WaitLine("server-shut-down");
    // It needs --relay to pass the text on to the listener, and --json so that its window number
    // can be read.
    auto Second = StartVesk({"serve", "-s", "chat", "--relay", "--json"});
    // The listener logs in while the server announces itself, before it says it is serving.
    uint32_t Window = Json(Second->WaitLine(R"({"type":"serving")"))["server"];
    Listener->WaitLine("server-started");
    // The window number proves that this log-in went to the second server. The wait moves on
    // through the output, so the first log-in's line is not found again.
    EXPECT_EQ(Field(Listener->WaitLine("logged-in"), "server"), WindowText(Window));
    ASSERT_EQ(Vesk({"send", "-s", "chat", "still here"}).Status, 0);
    Listener->WaitLine(R"(text service="" text="still here")");
    // An interrupted listener ends with 0: being stopped by the user is no failure.
    Signal(*Listener, SIGINT);
    EXPECT_EQ(Listener->Wait(), 0);
}

} // namespace
} // namespace vesk::test
