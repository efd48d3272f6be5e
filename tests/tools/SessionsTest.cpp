// vesk sessions finds every session that a server answers for, from the desktop's names, and
// vesk windows tells each window's process and, for a server, its session.
#include "VeskRun.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

namespace vesk::test {
namespace {

struct Server {
    std::unique_ptr<ChildProcess> Process;
    uint32_t Window;
};

Server Serve(const std::string& session) {
    auto process = StartVesk({"serve", "-s", session, "--json"});
    uint32_t window = Json(process->WaitLine(R"({"type":"serving")"))["server"];
    return {std::move(process), window};
}

// Rows of vesk's --json output, by the value of one of their fields.
std::multimap<std::string, nlohmann::json> RowsBy(const VeskResult& result, const char* key) {
    std::multimap<std::string, nlohmann::json> rows;
    for (const std::string& line : result.Out) {
        nlohmann::json row = Json(line);
        rows.emplace(row[key].is_string() ? std::string(row[key]) : row[key].dump(), row);
    }
    return rows;
}

TEST(Sessions, ListsTheServedSessionsAndNotOneThatOnlyAClientNamed) {
    Server alpha = Serve("alpha"), beta = Serve("beta");
    // A client of a session without a server leaves its name on the desktop.
    ASSERT_EQ(Vesk({"send", "-s", "gamma", "anyone?"}).Status, 1);
    VeskResult listed = Vesk({"sessions", "--json"});
    ASSERT_EQ(listed.Status, 0) << listed.Err;
    auto rows = RowsBy(listed, "session");
    ASSERT_EQ(rows.size(), 2u) << testing::PrintToString(listed.Out);
    for (Server* server : {&alpha, &beta}) {
        const nlohmann::json& row = rows.find(server == &alpha ? "alpha" : "beta")->second;
        EXPECT_EQ(row["type"], "session");
        EXPECT_EQ(row["server"], server->Window);
        EXPECT_EQ(row["pid"], server->Process->Pid());
        EXPECT_EQ(row["program"], "vesk");
    }
}

TEST(Sessions, ListsEachServerOfASessionThatHasTwo) {
    Server first = Serve("chat"), second = Serve("chat");
    VeskResult listed = Vesk({"sessions", "--json"});
    auto rows = RowsBy(listed, "server");
    EXPECT_EQ(rows.size(), 2u) << testing::PrintToString(listed.Out);
    for (const Server* server : {&first, &second})
        EXPECT_EQ(rows.count(std::to_string(server->Window)), 1u);
}

TEST(Sessions, NamedOnesThatHaveNoServerAreNotFound) {
    Server alpha = Serve("alpha");
    VeskResult found = Vesk({"sessions", "alpha"});
    EXPECT_EQ(found.Status, 0);
    ASSERT_EQ(found.Out.size(), 2u);
    EXPECT_THAT(found.Out[0], testing::MatchesRegex("SESSION +SERVER +PID +PROGRAM"));
    EXPECT_THAT(found.Out[1], testing::StartsWith("alpha "));
    VeskResult missing = Vesk({"sessions", "alpha", "omega"});
    EXPECT_EQ(missing.Status, 1);
    EXPECT_EQ(missing.Out.size(), 2u);
    EXPECT_EQ(missing.Err, "vesk sessions: no server answers for the session 'omega'\n");
}

TEST(Windows, ShowEachWindowsProcessAndTheSessionOfEachServer) {
    Server alpha = Serve("alpha");
    auto listener = StartVesk({"listen", "-s", "alpha", "-n", "watcher"});
    listener->WaitLine("logged-in");
    VeskResult listed = Vesk({"windows", "--json"});
    ASSERT_EQ(listed.Status, 0) << listed.Err;
    auto rows = RowsBy(listed, "pid");
    ASSERT_EQ(rows.size(), 2u) << testing::PrintToString(listed.Out);
    const nlohmann::json& server = rows.find(std::to_string(alpha.Process->Pid()))->second;
    EXPECT_EQ(server["window"], alpha.Window);
    EXPECT_EQ(server["role"], "server");
    EXPECT_EQ(server["session"], "alpha");
    const nlohmann::json& client = rows.find(std::to_string(listener->Pid()))->second;
    EXPECT_EQ(client["program"], "vesk");
    EXPECT_TRUE(client["role"].is_null());
    EXPECT_TRUE(client["session"].is_null());
}

} // namespace
} // namespace vesk::test
