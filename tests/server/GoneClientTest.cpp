// A registered client whose window is gone without a log-out: the server removes it as on one,
// whether a send to it fails that way or the desktop sees its connection hang up.
#include "ServerHarness.h"

#include <gmock/gmock.h>

#include <chrono>

namespace vesk::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

std::vector<std::string> Names(const TVESKServer& Server) {
    std::vector<std::string> Out;
    for (const auto& Client : Server.Clients()) Out.push_back(Client->ClientName);
    return Out;
}

struct GoneCase {
    const char* Name;
    // What the server does once the client has died; the events it raises meanwhile.
    void (*Notice)(TVESKServer& Server, desktop::HWND Client);
    std::vector<std::string> Events;
};
void PrintTo(const GoneCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

const char* const AliceLeft = "logout name=alice text= kind= from=A index=-1";

void Relay(TVESKServer& Server, desktop::HWND Client) {
    Server.SendIPCMessage(static_cast<int32_t>(Client), "hello");
}
void Unlink(TVESKServer& Server, desktop::HWND Client) {
    EXPECT_TRUE(Server.UnlinkClient(static_cast<int32_t>(Client)));
}
// No send at all: the server only takes its messages, and hears the hang-up.
void Pump(TVESKServer& Server, desktop::HWND Client) {
    auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Server.GetClientIndex(Client) >= 0 && std::chrono::steady_clock::now() < Until)
        if (desktop::WaitMessage(std::chrono::milliseconds(100))) desktop::ProcessMessages();
}

class GoneClientTest : public ServerTest, public testing::WithParamInterface<GoneCase> {};

TEST_P(GoneClientTest, IsRemovedAsOnALogOutAndItsNameIsFree) {
    if (std::string(GetParam().Name) == "ItsHangUp")
        VESK_LINUX_DESKTOP_ONLY("user32 tells no window of another's end");
    ScriptedClient& A = AddClient("A");
    ScriptedClient& B = AddClient("B");
    Activate();
    LogIn(A, "alice");
    LogIn(B, "bob");
    A.Kill();
    RecordSends = true;
    GetParam().Notice(*Server, A.Handle());
    EXPECT_EQ(Events, GetParam().Events);
    EXPECT_THAT(Names(*Server), ElementsAre("bob"));

    ScriptedClient& C = AddClient("C");
    LogIn(C, "alice");
    EXPECT_THAT(Names(*Server), ElementsAre("bob", "alice"));
}

INSTANTIATE_TEST_SUITE_P(
    Server, GoneClientTest,
    testing::Values(GoneCase{"ARelayToIt", Relay, {AliceLeft, "send-timeout", "after-send"}},
                    GoneCase{"AnUnlink", Unlink, {AliceLeft, "send-timeout", "after-send"}},
                    GoneCase{"ItsHangUp", Pump, {AliceLeft}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(ServerTest, AClientThatDiesBeforeItsAcceptanceIsNotRegistered) {
    ScriptedClient& A = AddClient("A");
    Activate();
    Server->OnClientLogIn = [&](TObject*, TVESKClientItem*, bool&) { A.Kill(); };
    RecordSends = true;
    A.Tell("login " + To() + " name=alice text=secret kind=chat");
    auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Events.empty() && std::chrono::steady_clock::now() < Until)
        if (desktop::WaitMessage(std::chrono::milliseconds(100))) desktop::ProcessMessages();
    EXPECT_THAT(Events, ElementsAre("send-timeout", "after-send"));
    EXPECT_THAT(Names(*Server), IsEmpty());
}

// The server's own OnClientLogOut may raise: the client is gone from the registry all the same.
TEST_F(ServerTest, AGoneClientIsRemovedWhenOnClientLogOutRaises) {
    ScriptedClient& A = AddClient("A");
    Activate();
    LogIn(A, "alice");
    A.Kill();
    Server->OnClientLogOut = [](TObject*, TVESKClientItem*) { throw Exception("log-out handler"); };
    Relay(*Server, A.Handle());
    EXPECT_THAT(Events, ElementsAre("exception from=A log-out handler"));
    EXPECT_FALSE(Server->Connected());
}

} // namespace
} // namespace vesk::test
