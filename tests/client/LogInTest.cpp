// Finding a server and logging in: what LogIn and CheckConnection send, return and raise.
#include "ClientFixture.h"

#include "vesk/protocol/Protocol.h"
#include "vesk/server/VESKServer.h"

#include <csignal>

namespace vesk::test {
namespace {

using LogInTest = ClientTest;

// The one AfterSend belongs to the search for a server. Since nobody answers, no log-in follows
// it, so there is no second AfterSend and ServerNotAvailable ends the list.
TEST_F(LogInTest, WithNoServerReportsNotAvailableOnce) {
    Client->SetActive(true);
    Events.clear();
    EXPECT_EQ(Client->LogIn("hello", 300), lrNotAvailable);
    EXPECT_EQ(Events, (std::vector<std::string>{"AfterSend", "ServerNotAvailable"}));
    EXPECT_FALSE(Client->LoggedIn());
    EXPECT_FALSE(Client->Connected());
}

TEST_F(LogInTest, WithAServerFindsItAndLearnsTheVerdictBeforeReturning) {
    TServerPeer Server(true);
    Client->Kind = "chat";
    Client->SetActive(true);
    Events.clear();
    bool LoggedInInside = false;
    // This handler replaces the fixture's, so it has to record the event itself to keep the list
    // of events complete.
    Client->OnLogInAccepted = [&](TObject*) {
        LoggedInInside = Client->LoggedIn();
        Record("LogInAccepted");
    };

    EXPECT_EQ(Client->LogIn("hello", 1000), lrAccepted);

    // Both answers are handled inside the sends that asked for them.
    EXPECT_EQ(Events, (std::vector<std::string>{"ServerAvailable", "AfterSend", "LogInAccepted",
                                                "AfterSend"}));
    EXPECT_TRUE(LoggedInInside);
    EXPECT_TRUE(Client->LoggedIn());
    EXPECT_EQ(Client->ServerHandle(), Server.Handle());
    // The peer reports the log-in as its server saw it, so these fields check what crossed the
    // process boundary and not just what the client holds.
    std::string LogIn = Server.Process().WaitLine("event Login");
    EXPECT_EQ(Field(LogIn, "name"), "alice");
    EXPECT_EQ(Field(LogIn, "text"), "hello");
    EXPECT_EQ(Field(LogIn, "kind"), "chat");
    EXPECT_EQ(Field(LogIn, "handle"), ClientWindow());
}

TEST_F(LogInTest, RefusedInsideTheSendWithLoggedInFalse) {
    TServerPeer Server(true);
    Server.Run("refuse name=alice");
    Client->SetActive(true);
    // Starts as true so that the check below fails if the handler is never called.
    bool LoggedInInside = true;
    Client->OnLogInRefused = [&](TObject*) { LoggedInInside = Client->LoggedIn(); };
    EXPECT_EQ(Client->LogIn("", 1000), lrRefused);
    EXPECT_FALSE(LoggedInInside);
    EXPECT_FALSE(Client->LoggedIn());
    // A refusal concerns the log-in only: the server stays known.
    EXPECT_TRUE(Client->Connected());
}

// The server can go while the log-in is still being sent, after its acceptance: the client is then
// neither connected nor logged in, so that the next server's start-up finds it ready to log in.
TEST_F(LogInTest, AShutDownAfterTheAcceptanceInsideTheLogInLeavesItLoggedOut) {
    // This server lives in the test's own process, so the client's handler can switch it off
    // directly, in the middle of LogIn.
    TVESKServer Server(nullptr);
    Server.SessionName = Session;
    Server.SetActive(true);
    Client->SetActive(true);
    Client->OnLogInAccepted = [&](TObject*) { Server.SetActive(false); };
    // LogIn still returns the verdict it received, although the shut-down has already undone the
    // state. A caller that needs the current state must ask LoggedIn.
    EXPECT_EQ(Client->LogIn("", 1000), lrAccepted);
    EXPECT_FALSE(Client->Connected());
    EXPECT_FALSE(Client->LoggedIn());
}

TEST_F(LogInTest, EmptyNameIsSentAndRefused) {
    TServerPeer Server(true);
    Client->ClientName = "";
    Client->SetActive(true);
    EXPECT_EQ(Client->LogIn("hello", 1000), lrRefused);
}

TEST_F(LogInTest, WhileInactiveDoesNothing) {
    TServerPeer Server(true);
    // The tap counts connect requests, so a count of zero shows that the inactive client did not
    // even look for a server.
    TTap Observer;
    EXPECT_EQ(Client->LogIn("hello", 1000), lrNotActive);
    EXPECT_TRUE(Events.empty());
    EXPECT_EQ(Observer.ConnectRequests, 0);
    EXPECT_EQ(Field(Server.Stats(), "logins"), "0");
}

TEST_F(LogInTest, TwiceSendsNothingTheSecondTime) {
    TServerPeer Server(true);
    TTap Observer;
    Client->SetActive(true);
    ASSERT_EQ(Client->LogIn("hello", 1000), lrAccepted);
    Events.clear();
    EXPECT_EQ(Client->LogIn("hello", 1000), lrTwice);
    EXPECT_TRUE(Events.empty());
    // The one request is from the first LogIn. The second returns lrTwice without a request, an
    // event or a log-in at the server.
    EXPECT_EQ(Observer.ConnectRequests, 1);
    EXPECT_EQ(Field(Server.Stats(), "logins"), "1");
}

TEST_F(LogInTest, KnownServerGetsTheLogInWithoutAConnectRequest) {
    TServerPeer Server(true);
    TTap Observer;
    Client->SetActive(true);
    ASSERT_TRUE(Client->CheckConnection(0));
    EXPECT_EQ(Client->LogIn("hello", 1000), lrAccepted);
    // The one request was sent by CheckConnection. LogIn found the server already known and added
    // none.
    EXPECT_EQ(Observer.ConnectRequests, 1);
}

// The log-in's record as it leaves the client, caught by an endpoint that the client takes for
// its server.
struct TPayloadCase {
    const char* Name;
    std::string ClientName, LogInText, Kind, Payload;
};

class LogInPayloadTest : public ClientTest, public testing::WithParamInterface<TPayloadCase> {};

// The tap stands in for the server: Answer makes the client know it, so LogIn skips the search and
// sends its record straight to the tap, which keeps service, kind and payload for comparison.
TEST_P(LogInPayloadTest, IsThreeLinesEachEndingInCrLf) {
    const TPayloadCase& Case = GetParam();
    TTap Server;
    Client->ClientName = Case.ClientName;
    Client->Kind = Case.Kind;
    Client->Service = "chat";
    Client->SetActive(true);
    Server.Answer(*Client);

    // The tap gives no verdict.
    EXPECT_EQ(Client->LogIn(Case.LogInText, 0), lrNotAvailable);

    // Has to be an ASSERT, since the lines below dereference the optional.
    ASSERT_TRUE(Server.Received);
    EXPECT_EQ(Server.Received->Service, ServiceLogIn);
    EXPECT_EQ(Server.Received->Kind, KindStrings);
    EXPECT_EQ(Server.Received->Payload, Case.Payload);
    // The service was preset for the log-in only.
    Client->SendIPCMessage(static_cast<int32_t>(Server.Handle()), "after");
    EXPECT_EQ(Server.Received->Service, "chat");
}

// The last row lands exactly on the limit: 32761 characters of name, 2 for its CRLF, 1 for "t", 2
// for its CRLF and 2 for the empty kind's CRLF make 32768. The line-break row shows that a line
// feed inside a value is sent as it is, neither escaped nor turned into CRLF.
const TPayloadCase PayloadCases[] = {
    {"ThreeValues", "A", "B", "C", "A\r\nB\r\nC\r\n"},
    {"EmptyKind", "alice", "hello", "", "alice\r\nhello\r\n\r\n"},
    {"EmptyTextAndKind", "alice", "", "", "alice\r\n\r\n\r\n"},
    {"LineBreakInsideTheName", "al\nice", "hello", "chat", "al\nice\r\nhello\r\nchat\r\n"},
    {"FillsTheRecord", std::string(32768 - 7, 'n'), "t", "",
     std::string(32768 - 7, 'n') + "\r\nt\r\n\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Client, LogInPayloadTest, testing::ValuesIn(PayloadCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

void PrintTo(const TPayloadCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

TEST_F(LogInTest, TooLongForTheRecordRaisesBeforeSendingAnything) {
    TTap Observer;
    // One byte over the limit: 32762 for the name plus 2, 0 for the text plus 2, and 1 for the
    // kind plus 2 make 32769. The exception's message must give both this size and the limit.
    Client->ClientName = std::string(32768 - 6, 'n');
    Client->Kind = "k";
    Client->SetActive(true);
    Events.clear();
    try {
        Client->LogIn("", 1000);
        FAIL() << "no exception";
    } catch (const EVESKPayloadTooLarge& E) {
        EXPECT_NE(E.Message().find("32769"), std::string::npos) << E.Message();
        EXPECT_NE(E.Message().find("32768"), std::string::npos) << E.Message();
    }
    EXPECT_TRUE(Events.empty());
    // The size is checked before the search for a server, so not even a connect request goes out.
    EXPECT_EQ(Observer.ConnectRequests, 0);
    EXPECT_FALSE(Observer.Received);
}

TEST_F(LogInTest, CheckConnectionPutsThePolicyBack) {
    Client->TimeOut = 1234;
    Client->TimeOutFlag = toBlock;
    std::vector<std::pair<int32_t, TSendTimeOutFlag>> During;
    // The handler runs inside the send and so sees the policy in force at that moment. The client
    // is never switched on here, yet the request is still sent and raises the event.
    Client->OnAfterSend = [&](TObject*) {
        During.emplace_back(Client->TimeOut, Client->TimeOutFlag);
    };

    Client->CheckConnection(50);
    Client->CheckConnection(0);

    // A time-out of 50 replaces both values for the one call, giving {50, toNormal}. Zero means
    // the client's own policy, so the second call runs with {1234, toBlock}.
    EXPECT_EQ(During, (decltype(During){{50, toNormal}, {1234, toBlock}}));
    EXPECT_EQ(Client->TimeOut, 1234);
    EXPECT_EQ(Client->TimeOutFlag, toBlock);
}

// The policy has to be put back on the way out of an exception too, or a raising handler would
// leave the client with a time-out of 50.
TEST_F(LogInTest, CheckConnectionPutsThePolicyBackWhenASendEventRaises) {
    Client->TimeOut = 1234;
    Client->OnAfterSend = [](TObject*) { throw Exception("after send"); };
    EXPECT_THROW(Client->CheckConnection(50), Exception);
    EXPECT_EQ(Client->TimeOut, 1234);
    EXPECT_EQ(Client->TimeOutFlag, toNormal);
}

TEST_F(LogInTest, TwoServersBothAnswerAndTheLastOneIsKept) {
    TServerPeer First(true), Second(true);
    Client->SetActive(true);
    std::vector<desktop::HWND> Answered;
    // Each answer raises the event after the handle has been replaced, so the handler sees a
    // different server each time. Which peer answers first is not fixed, hence the check against
    // either handle.
    Client->OnServerAvailable = [&](TObject*) { Answered.push_back(Client->ServerHandle()); };

    EXPECT_TRUE(Client->CheckConnection(0));

    ASSERT_EQ(Answered.size(), 2u);
    EXPECT_NE(Answered[0], Answered[1]);
    for (desktop::HWND Server : Answered)
        EXPECT_TRUE(Server == First.Handle() || Server == Second.Handle());
    EXPECT_EQ(Client->ServerHandle(), Answered.back());
}

TEST_F(LogInTest, ANegativeTimeOutIsRefusedBeforeAnythingIsSent) {
    TTap Observer;
    Client->SetActive(true);
    Client->TimeOut = 700;
    Client->TimeOutFlag = toBlock;
    Events.clear();
    // Both calls must raise before they touch the policy or send anything; the values set above
    // would show a change left behind.
    EXPECT_THROW(Client->CheckConnection(-5), Exception);
    EXPECT_THROW(Client->LogIn("hello", -5), Exception);
    EXPECT_EQ(Observer.ConnectRequests, 0);
    EXPECT_TRUE(Events.empty());
    EXPECT_EQ(Client->TimeOut, 700);
    EXPECT_EQ(Client->TimeOutFlag, toBlock);
}

// A server that is gone is another matter (ServerGoneTest.cpp): this one is only stopped.
TEST_F(LogInTest, CheckConnectionKeepsAKnownServerThatNoLongerAnswers) {
    TServerPeer Server(true);
    Client->SetActive(true);
    ASSERT_TRUE(Client->CheckConnection(0));
    desktop::HWND Known = Client->ServerHandle();
    // A stopped process keeps its window but handles no messages, so the request gets no answer
    // within the 300 ms.
    Server.Process().Stop();
    Events.clear();

    EXPECT_TRUE(Client->CheckConnection(300));

    Server.Process().Continue();
    EXPECT_EQ(Client->ServerHandle(), Known);
    // Neither SendTimeOut nor ServerNotAvailable is raised: the silence of a known server is not
    // reported, and the result stays true.
    EXPECT_EQ(Events, std::vector<std::string>{"AfterSend"});
}

// Switched off after a time on, so that its request carries the session and the server answers.
TEST_F(LogInTest, CheckConnectionWhileInactiveBroadcastsAndDropsTheAnswer) {
    TServerPeer Server(true);
    TTap Observer;
    Client->SetActive(true);
    Client->SetActive(false);
    Events.clear();
    EXPECT_FALSE(Client->CheckConnection(0));
    EXPECT_EQ(Events, (std::vector<std::string>{"AfterSend", "ServerNotAvailable"}));
    // The tap saw the request, so the false result comes from dropping the answer and not from
    // staying silent.
    EXPECT_EQ(Observer.ConnectRequests, 1);
}

TEST_F(LogInTest, SwitchingOffForgetsTheServerForGood) {
    TServerPeer Server(true);
    Client->SetActive(true);
    ASSERT_EQ(Client->LogIn("hello", 1000), lrAccepted);
    Client->SetActive(false);
    Client->SetActive(true);
    EXPECT_FALSE(Client->Connected());
    EXPECT_FALSE(Client->LoggedIn());
    // The peer's report shows that switching off logged the client out at the server as well, and
    // did not just clear its own state.
    Server.Process().WaitLine("event LogOut name=alice");
}

} // namespace
} // namespace vesk::test
