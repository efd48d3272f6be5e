// vesk sessions finds every session that a server answers for, from the desktop's names, and
// vesk windows tells each window's process and, for a server, its session.
#include "VeskRun.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

namespace vesk::test {
namespace {

// Starts vesk servers, asks vesk sessions or vesk windows for a listing and checks it against the
// window number and process id of each server. One helper starts a server and waits until it is
// serving; another turns JSON output into rows that are looked up by one field. These objects own
// the processes, so they must live until the listing has been made. The tests count rows exactly,
// so they need a desktop that holds nothing but what they started.
struct Server {
    std::unique_ptr<ChildProcess> Process;
    uint32_t Window;
};

Server Serve(const std::string& Session) {
    auto Process = StartVesk({"serve", "-s", Session, "--json"});
    // Read while Process still points to the child; the return below moves it away.
    uint32_t Window = Json(Process->WaitLine(R"({"type":"serving")"))["server"];
    return {std::move(Process), Window};
}

// Rows of vesk's --json output, by the value of one of their fields.
std::multimap<std::string, nlohmann::json> RowsBy(const VeskResult& Result, const char* Key) {
    // A multimap, because rows may share a value: two servers of one session would otherwise
    // become one row and spoil the counts.
    std::multimap<std::string, nlohmann::json> Rows;
    for (const std::string& Line : Result.Out) {
        nlohmann::json Row = Json(Line);
        // dump() would put quotes around a string, so strings are taken bare and only other values
        // are dumped: alpha is found as "alpha" and the number 42 as "42".
        Rows.emplace(Row[Key].is_string() ? std::string(Row[Key]) : Row[Key].dump(), Row);
    }
    return Rows;
}

TEST(Sessions, ListsTheServedSessionsAndNotOneThatOnlyAClientNamed) {
    Server Alpha = Serve("alpha"), Beta = Serve("beta");
    // A client of a session without a server leaves its name on the desktop.
    ASSERT_EQ(Vesk({"send", "-s", "gamma", "anyone?"}).Status, 1);
    VeskResult Listed = Vesk({"sessions", "--json"});
    ASSERT_EQ(Listed.Status, 0) << Listed.Err;
    auto Rows = RowsBy(Listed, "session");
    // Exactly two rows: this is what shows that "gamma", which no server answers for, is left out.
    ASSERT_EQ(Rows.size(), 2u) << testing::PrintToString(Listed.Out);
    for (Server* Server : {&Alpha, &Beta}) {
        const nlohmann::json& Row = Rows.find(Server == &Alpha ? "alpha" : "beta")->second;
        EXPECT_EQ(Row["type"], "session");
        EXPECT_EQ(Row["server"], Server->Window);
        EXPECT_EQ(Row["pid"], Server->Process->Pid());
        EXPECT_EQ(Row["program"], "vesk");
    }
}

TEST(Sessions, ListsEachServerOfASessionThatHasTwo) {
    Server First = Serve("chat"), Second = Serve("chat");
    VeskResult Listed = Vesk({"sessions", "--json"});
    // Keyed by the server's window because both rows have the session "chat"; each window must
    // turn up exactly once.
    auto Rows = RowsBy(Listed, "server");
    EXPECT_EQ(Rows.size(), 2u) << testing::PrintToString(Listed.Out);
    for (const Server* Server : {&First, &Second})
        EXPECT_EQ(Rows.count(std::to_string(Server->Window)), 1u);
}

TEST(Sessions, NamedOnesThatHaveNoServerAreNotFound) {
    Server Alpha = Serve("alpha");
    VeskResult Found = Vesk({"sessions", "alpha"});
    EXPECT_EQ(Found.Status, 0);
    // The heading and one row. The column widths may vary, so the heading's pattern takes one or
    // more spaces between names.
    ASSERT_EQ(Found.Out.size(), 2u);
    EXPECT_THAT(Found.Out[0], testing::MatchesRegex("SESSION +SERVER +PID +PROGRAM"));
    EXPECT_THAT(Found.Out[1], testing::StartsWith("alpha "));
    // One missing session makes the status 1, but the one that was found is still printed, again
    // as a heading and a row.
    VeskResult Missing = Vesk({"sessions", "alpha", "omega"});
    EXPECT_EQ(Missing.Status, 1);
    EXPECT_EQ(Missing.Out.size(), 2u);
    EXPECT_EQ(Missing.Err, "vesk sessions: no server answers for the session 'omega'\n");
}

TEST(Windows, ShowEachWindowsProcessAndTheSessionOfEachServer) {
    Server Alpha = Serve("alpha");
    auto Listener = StartVesk({"listen", "-s", "alpha", "-n", "watcher"});
    Listener->WaitLine("logged-in");
    VeskResult Listed = Vesk({"windows", "--json"});
    ASSERT_EQ(Listed.Status, 0) << Listed.Err;
    auto Rows = RowsBy(Listed, "pid");
    // Two processes with one window each, so the process id is enough to find a row.
    ASSERT_EQ(Rows.size(), 2u) << testing::PrintToString(Listed.Out);
    const nlohmann::json& Server = Rows.find(std::to_string(Alpha.Process->Pid()))->second;
    EXPECT_EQ(Server["window"], Alpha.Window);
    EXPECT_EQ(Server["role"], "server");
    EXPECT_EQ(Server["session"], "alpha");
    const nlohmann::json& Client = Rows.find(std::to_string(Listener->Pid()))->second;
    EXPECT_EQ(Client["program"], "vesk");
    // The listener is logged in to "alpha", yet its session is null as well: only a server's
    // window is listed with one.
    EXPECT_TRUE(Client["role"].is_null());
    EXPECT_TRUE(Client["session"].is_null());
}

} // namespace
} // namespace vesk::test
