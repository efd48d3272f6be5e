// What vesk send sends reaches vesk listen unchanged, in every form, through a vesk serve that
// relays; and a listener follows its session from one server to the next.
#include "VeskRun.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace vesk::test {
namespace {

// A block that shows a byte moved or lost.
std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; i++) bytes[i] = char(i * 7 + i / 256);
    return bytes;
}

constexpr char kCardForm[] = "object Card: TNoteCard\n"
                             "  Title = 'Lunch at noon'\n"
                             "  Priority = 3\n"
                             "end\n";

struct SendCase {
    const char* Label;
    std::function<std::vector<std::string>()> Args; // after "send -s chat -n bob"
    nlohmann::json Expected;                        // fields of the line the listener prints
};

void PrintTo(const SendCase& c, std::ostream* out) {
    *out << c.Label;
}

class SendThenListen : public testing::TestWithParam<SendCase> {
protected:
    void SetUp() override {
        server_ = StartVesk({"serve", "-s", "chat", "--relay"});
        server_->WaitLine("serving");
        listener_ = StartVesk({"listen", "-s", "chat", "-n", "watcher", "--json"});
        listener_->WaitLine(R"({"type":"logged-in")");
    }

    std::unique_ptr<ChildProcess> server_, listener_;
};

TEST_P(SendThenListen, TheListenerPrintsWhatWasSent) {
    std::vector<std::string> args = {"send", "-s", "chat", "-n", "bob"};
    for (std::string& arg : GetParam().Args()) args.push_back(arg);
    VeskResult sent = Vesk(args);
    ASSERT_EQ(sent.Status, 0) << sent.Err;
    EXPECT_TRUE(sent.Out.empty());
    std::string type = GetParam().Expected["type"];
    nlohmann::json received = Json(listener_->WaitLine(R"({"type":")" + type + "\""));
    for (const auto& [key, value] : GetParam().Expected.items())
        EXPECT_EQ(received[key], value) << key;
}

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
    [](const auto& info) { return std::string(info.param.Label); });

TEST(Listen, EndsAfterCountMessages) {
    auto server = StartVesk({"serve", "-s", "chat", "--relay"});
    server->WaitLine("serving");
    auto listener = StartVesk({"listen", "-s", "chat", "-n", "watcher", "--count", "2"});
    listener->WaitLine("logged-in");
    for (const char* text : {"one", "two"}) ASSERT_EQ(Vesk({"send", "-s", "chat", text}).Status, 0);
    EXPECT_EQ(listener->Wait(), 0);
    EXPECT_EQ(listener->Lines().back(), R"(text service="" text=two)");
}

// A server that shuts down leaves the listener waiting; the next one's start-up brings it back.
TEST(Listen, FollowsTheSessionToTheNextServer) {
    auto first = StartVesk({"serve", "-s", "chat"});
    first->WaitLine("serving");
    auto listener = StartVesk({"listen", "-s", "chat", "-n", "watcher"});
    listener->WaitLine("logged-in");
    kill(first->Pid(), SIGTERM);
    EXPECT_EQ(first->Wait(), 0);
    listener->WaitLine("server-shut-down");
    auto second = StartVesk({"serve", "-s", "chat", "--relay", "--json"});
    // The listener logs in while the server announces itself, before it says it is serving.
    uint32_t window = Json(second->WaitLine(R"({"type":"serving")"))["server"];
    listener->WaitLine("server-started");
    EXPECT_EQ(Field(listener->WaitLine("logged-in"), "server"), WindowText(window));
    ASSERT_EQ(Vesk({"send", "-s", "chat", "still here"}).Status, 0);
    listener->WaitLine(R"(text service="" text="still here")");
    kill(listener->Pid(), SIGINT);
    EXPECT_EQ(listener->Wait(), 0);
}

} // namespace
} // namespace vesk::test
