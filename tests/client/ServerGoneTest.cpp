// A server that ends without its shut-down: the client takes its end for one once a send to it
// fails because it is no longer a window, or once the desktop sees the connection to it hang up,
// and then hears the next server's start-up.
#include "ClientFixture.h"

#include "vesk/desktop/Desktop.h"

#include <chrono>
#include <csignal>

namespace vesk::test {
namespace {

struct GoneCase {
    const char* Name;
    void (*Notice)(TVESKClient& Client);
    std::vector<std::string> Events;
};
void PrintTo(const GoneCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

void SendText(TVESKClient& Client) {
    Client.SendIPCMessage(static_cast<int32_t>(Client.ServerHandle()), "hello");
}
void LogOut(TVESKClient& Client) {
    Client.LogOut();
}
// No send at all: the client only takes its messages, and hears the hang-up.
void Pump(TVESKClient& Client) {
    auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Client.Connected() && std::chrono::steady_clock::now() < Until)
        if (desktop::WaitMessage(std::chrono::milliseconds(100))) desktop::ProcessMessages();
}

class ServerGoneTest : public ClientTest, public testing::WithParamInterface<GoneCase> {};

TEST_P(ServerGoneTest, CountsAsItsShutDownAndTheNextServerIsHeard) {
    if (std::string(GetParam().Name) == "ItsHangUp")
        VESK_LINUX_DESKTOP_ONLY("user32 tells no window of another's end");
    auto Server = std::make_unique<TServerPeer>(true);
    Client->SetActive(true);
    ASSERT_EQ(Client->LogIn("hello", 1000), lrAccepted);
    bool ConnectedInside = true, LoggedInInside = true;
    Client->OnServerShutDown = [&](TObject*) {
        ConnectedInside = Client->Connected();
        LoggedInInside = Client->LoggedIn();
        Record("ServerShutDown");
    };
    Server->Process().Kill();
    Events.clear();

    GetParam().Notice(*Client);
    EXPECT_EQ(Events, GetParam().Events);
    EXPECT_FALSE(ConnectedInside);
    EXPECT_FALSE(LoggedInInside);
    EXPECT_FALSE(Client->LoggedIn());

    // With no server known, data goes nowhere and says nothing, as before any server.
    Events.clear();
    Client->SendIPCMessage(static_cast<int32_t>(Client->ServerHandle()), "lost");
    EXPECT_TRUE(Events.empty());

    TServerPeer Next(true);
    EXPECT_EQ(Events, std::vector<std::string>{"ServerStartUp"});
    EXPECT_EQ(Client->ServerHandle(), Next.Handle());
    EXPECT_EQ(Client->LogIn("again", 1000), lrAccepted);
}

INSTANTIATE_TEST_SUITE_P(
    Client, ServerGoneTest,
    testing::Values(GoneCase{"ASendToIt", SendText, {"ServerShutDown", "SendTimeOut", "AfterSend"}},
                    GoneCase{"ItsLogOut", LogOut, {"ServerShutDown", "SendTimeOut", "AfterSend"}},
                    GoneCase{"ItsHangUp", Pump, {"ServerShutDown"}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

#if !defined(_WIN32) // user32 tells no window of another's end
// A process ends in steps, its connections before its windows' sockets; a client that reads the
// hang-up in between still hears of the end, once the server's socket has closed too.
TEST_F(ClientTest, AServerEndingUnwaitedForIsHeardOfOnceItsWindowHasGone) {
    TServerPeer Server(true);
    Client->SetActive(true);
    ASSERT_EQ(Client->LogIn("hello", 1000), lrAccepted);
    Events.clear();
    kill(Server.Process().Pid(), SIGKILL); // and not waited for: it ends while the client pumps
    test::Pump(*Client);                   // the hang-up alone, without a send
    EXPECT_EQ(Events, std::vector<std::string>{"ServerShutDown"});
    EXPECT_FALSE(Client->Connected());
}
#endif

// A server that is only slow is still the server.
TEST_F(ClientTest, ASendThatTimesOutKeepsTheServer) {
    TServerPeer Server(true);
    Client->SetActive(true);
    ASSERT_EQ(Client->LogIn("hello", 1000), lrAccepted);
    Server.Process().Stop();
    Client->TimeOut = 200;
    Events.clear();
    SendText(*Client);
    Server.Process().Continue();
    EXPECT_EQ(Events, (std::vector<std::string>{"SendTimeOut", "AfterSend"}));
    EXPECT_EQ(Client->ServerHandle(), Server.Handle());
    EXPECT_TRUE(Client->LoggedIn());
}

} // namespace
} // namespace vesk::test
