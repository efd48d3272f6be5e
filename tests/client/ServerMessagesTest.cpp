// How the client follows what its server tells it: shut-down, unlinking, late verdicts, protocol
// and application codes; that it takes nothing from other windows; and what becomes of an
// exception raised by one of its event handlers.
#include "ClientFixture.h"
#include "EscapedExceptions.h"

#include "vesk/desktop/Desktop.h"

#include <chrono>
#include <exception>

namespace vesk::test {
namespace {

// Starts each test with a client logged in at its own server and an empty event list, so that the
// tests see only what the server does afterwards.
class ServerMessagesTest : public ClientTest {
protected:
    // Logs the client in at a server of its own.
    void SetUp() override {
        Client->SetActive(true);
        // A fatal failure in SetUp keeps googletest from running the test body, which relies on
        // being logged in.
        ASSERT_EQ(Client->LogIn("hello", 1000), lrAccepted);
        Events.clear();
    }
    // Builds a peer command aimed at the client: verb "code" with "code=5" gives "code to=<window>
    // code=5". Run pumps this thread until the peer is done, so the client can handle the message
    // before this returns.
    void FromServer(const std::string& Verb, const std::string& Args) {
        Server.Run(Verb + " to=" + ClientWindow() + " " + Args);
    }

    // Being a member, the server is already active when SetUp runs, and it is destroyed before the
    // client, which belongs to the base class.
    TServerPeer Server{true};
};

TEST_F(ServerMessagesTest, ShutDownIsSeenWithTheServerAlreadyForgotten) {
    // Both start as true, so the checks fail if the event is not raised as well as if it comes
    // before the state is cleared.
    bool ConnectedInside = true, LoggedInInside = true;
    Client->OnServerShutDown = [&](TObject*) {
        ConnectedInside = Client->Connected();
        LoggedInInside = Client->LoggedIn();
    };
    Server.Run("active value=0");
    EXPECT_FALSE(ConnectedInside);
    EXPECT_FALSE(LoggedInInside);
    EXPECT_EQ(Client->ServerHandle(), 0u);
}

TEST_F(ServerMessagesTest, UnlinkedClientKeepsItsServerAndLogsInAgainWithoutBroadcast) {
    bool ConnectedInside = false, LoggedInInside = true;
    Client->OnUnlinked = [&](TObject*) {
        ConnectedInside = Client->Connected();
        LoggedInInside = Client->LoggedIn();
    };
    // Created after the first log-in, so it counts only what the second one sends. Zero requests
    // show that the client still used the server it knew.
    TTap Observer;
    Server.Run("unlink name=alice");
    EXPECT_TRUE(ConnectedInside);
    EXPECT_FALSE(LoggedInInside);

    EXPECT_EQ(Client->LogIn("again", 1000), lrAccepted);
    EXPECT_EQ(Observer.ConnectRequests, 0);
    EXPECT_EQ(Field(Server.Stats(), "logins"), "2");
}

// Under toBlock the client handles nothing while its log-in waits, so the verdict comes after
// LogIn has given up on it, and is applied then.
TEST(ClientLateVerdictTest, ArrivesAfterLogInReturnedAndIsApplied) {
    TServerPeer Server(true);
    Server.Run("policy timeout=30000 flag=0"); // the server waits for its verdict to be taken
    TVESKClient Client(nullptr);
    Client.SessionName = Session;
    Client.ClientName = "alice";
    Client.SetActive(true);
    // The server has to be found before toBlock is set, because under that flag the client could
    // not take the server's answer while it waits.
    ASSERT_TRUE(Client.CheckConnection(0));
    int Accepted = 0, TimedOut = 0;
    Client.OnLogInAccepted = [&](TObject*) { ++Accepted; };
    Client.OnSendTimeOut = [&](TObject*) { ++TimedOut; };
    Client.TimeOutFlag = toBlock;
    Client.TimeOut = 3000;

    // Zero keeps the client's own 3000 ms. The server tries to deliver its verdict to a client
    // that handles nothing, so both wait until the client gives up. The server's 30000 ms outlast
    // that, which leaves the verdict still pending for the loop below.
    EXPECT_EQ(Client.LogIn("hello", 0), lrNotAvailable);
    EXPECT_FALSE(Client.LoggedIn());
    EXPECT_EQ(TimedOut, 1);
    EXPECT_EQ(Accepted, 0);

    Server.Process().WaitLine("event Login name=alice");
    auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The deadline turns a verdict that never comes into a failed check instead of a hanging test.
    while (Accepted == 0 && std::chrono::steady_clock::now() < Deadline) {
        desktop::WaitMessage(std::chrono::milliseconds(50));
        desktop::ProcessMessages();
    }
    EXPECT_EQ(Accepted, 1);
    EXPECT_TRUE(Client.LoggedIn());
    EXPECT_EQ(Field(Server.Stats(), "clients"), "1");
}

TEST_F(ServerMessagesTest, ExceptionFromOnLogInAcceptedReachesOnException) {
    // SetUp has already logged in; without this, LogIn would return lrTwice and the handler would
    // not run.
    Client->LogOut();
    Client->OnLogInAccepted = [](TObject*) { throw Exception("handler failed"); };
    std::vector<std::pair<int32_t, std::string>> Reported;
    Client->OnException = [&](TObject* Sender, int32_t ClientHandle, Exception& E) {
        EXPECT_EQ(Sender, Client.get());
        Reported.emplace_back(ClientHandle, E.Message());
    };

    // The handler's exception changes neither the result nor the state: the acceptance was applied
    // before the event was raised. OnException gets the server's handle as the window whose
    // message was being handled.
    EXPECT_EQ(Client->LogIn("hello", 1000), lrAccepted);

    EXPECT_EQ(Reported, (decltype(Reported){{Server.Handle(), "handler failed"}}));
    EXPECT_TRUE(Client->LoggedIn());
}

TEST_F(ServerMessagesTest, ExceptionFromOnServerShutDownIsReportedWithNoServer) {
    Client->OnServerShutDown = [](TObject*) { throw EListError(3); };
    std::vector<int32_t> Handles;
    Client->OnException = [&](TObject*, int32_t ClientHandle, Exception&) {
        Handles.push_back(ClientHandle);
    };
    Server.Run("active value=0");
    // The server is forgotten before its shut-down event is raised, so the reported handle is 0
    // and not that of the server that left.
    EXPECT_EQ(Handles, std::vector<int32_t>{0});
}

TEST_F(ServerMessagesTest, ExceptionWithoutOnExceptionLeavesTheWindowProcedure) {
    EscapedExceptions Escaped;
    Client->OnUnlinked = [](TObject*) { throw Exception("unlinked handler failed"); };
    Server.Run("unlink name=alice");
    // With no OnException assigned, the exception passes out of the client's window procedure,
    // where Escaped collects it. The client was already logged out by then.
    EXPECT_EQ(Escaped.Messages, std::vector<std::string>{"unlinked handler failed"});
    EXPECT_FALSE(Client->LoggedIn());
}

struct TCodeCase {
    const char* Name;
    std::string Send; // what the server sends
    std::string Event;
};

class ServerCodesTest : public ServerMessagesTest, public testing::WithParamInterface<TCodeCase> {};

// Sends the same code twice, first from the client's server and then from another active server in
// the same session. The list is cleared before the second server starts, so the check also shows
// that its start-up is not reported to a client that has a server.
TEST_P(ServerCodesTest, FromTheServerReachTheReceiveEventsAndFromOthersNothing) {
    const TCodeCase& Case = GetParam();
    FromServer("code", "code=" + Case.Send);
    EXPECT_EQ(Events, std::vector<std::string>{Case.Event});

    Events.clear();
    TServerPeer Other(true);
    Other.Run("code to=" + ClientWindow() + " code=" + Case.Send);
    EXPECT_TRUE(Events.empty());
    EXPECT_TRUE(Client->LoggedIn());
}

// A code that equals the number of a window message is still an ordinary code here: 17 arrives as
// "Short:17" and 74 as "Short:74".
const TCodeCase CodeCases[] = {
    {"RequestRefused", "VESKRequestRefused", "RequestRefused"},
    {"ApplicationCode", "5", "Short:5"},
    {"CodeOfTheEndSessionQuery", "17", "Short:17"},
    {"CodeOfADataMessage", "74", "Short:74"},
};

INSTANTIATE_TEST_SUITE_P(Client, ServerCodesTest, testing::ValuesIn(CodeCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

void PrintTo(const TCodeCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

TEST_F(ServerMessagesTest, DataFromAnotherWindowRaisesNothingAndIsNotRefused) {
    TServerPeer Other(true);
    Other.Run("text to=" + ClientWindow() + " text=hi");
    EXPECT_TRUE(Events.empty());
    // The sender is not told that its text was ignored: its count of refusals stays at 0.
    EXPECT_EQ(Field(Other.Stats(), "refused"), "0");
}

// A message that claims the server's window but comes from another process is not believed; the
// same message from the server's own process is.
struct TForgedCase {
    const char* Name;
    std::string Forge; // command, with %W for the client's window and %S for the server's
    std::string Event;
};

class ForgedSenderTest : public ServerMessagesTest,
                         public testing::WithParamInterface<TForgedCase> {
protected:
    // Fills in the window handles: with client window 12 and server window 34, the application
    // code's command becomes "short to=12 msg=9 lparam=34". Each placeholder must occur in the
    // command, because replace throws std::out_of_range when find has found nothing.
    std::string Command(const TForgedCase& Case) {
        std::string Text = Case.Forge;
        Text.replace(Text.find("%W"), 2, ClientWindow());
        Text.replace(Text.find("%S"), 2, std::to_string(Server.Handle()));
        return Text;
    }
};

TEST_P(ForgedSenderTest, IsDroppedUnlessItComesFromTheClaimedWindowsProcess) {
    // Where the desktop cannot name the sending process, a claimed window cannot be checked, so
    // there is nothing to test.
    if (!desktop::KnowsMessageSender())
        GTEST_SKIP() << "user32 does not say which process sent a message";
    const TForgedCase& Case = GetParam();
    TServerPeer Forger(true);
    Events.clear();
    Forger.Run(Command(Case));
    EXPECT_TRUE(Events.empty());
    EXPECT_TRUE(Client->LoggedIn());
    EXPECT_EQ(Client->ServerHandle(), Server.Handle());

    // The very same command, now run by the server's own process, takes effect. This shows that
    // the first one was dropped for its origin and not for its form.
    Server.Run(Command(Case));
    EXPECT_EQ(Events, std::vector<std::string>{Case.Event});
}

// The short messages claim the server through lparam, the data message through its sender field.
const TForgedCase ForgedCases[] = {
    {"ShutDown", "short to=%W msg=VESKShutDown lparam=%S", "ServerShutDown"},
    {"Refusal", "short to=%W msg=VESKLogInRefuse lparam=%S", "LogInRefused"},
    {"Unlinking", "short to=%W msg=VESKLogOut lparam=%S", "Unlinked"},
    {"ApplicationCode", "short to=%W msg=9 lparam=%S", "Short:9"},
    {"Text", "data to=%W sender=%S kind=*SimpleText payload=forged", "Text:forged"},
};

INSTANTIATE_TEST_SUITE_P(Client, ForgedSenderTest, testing::ValuesIn(ForgedCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

void PrintTo(const TForgedCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

TEST_F(ServerMessagesTest, ForgedAcceptanceDoesNotLogIn) {
    if (!desktop::KnowsMessageSender())
        GTEST_SKIP() << "user32 does not say which process sent a message";
    Client->LogOut();
    TServerPeer Forger(true);
    Events.clear();
    std::string Forge = "short to=" + ClientWindow() +
                        " msg=VESKLogInAccept lparam=" + std::to_string(Server.Handle());
    Forger.Run(Forge);
    EXPECT_FALSE(Client->LoggedIn());
    // No log-in is waiting at this point; an acceptance from the server's own process is enough to
    // log the client in.
    Server.Run(Forge);
    EXPECT_TRUE(Client->LoggedIn());
    EXPECT_EQ(Events, std::vector<std::string>{"LogInAccepted"});
}

} // namespace
} // namespace vesk::test
