// What the server does with each message a client can send: its reply, the registry and the events.
#include "ServerHarness.h"

#include <gmock/gmock.h>

namespace vesk::test {
namespace {

using testing::ElementsAreArray;

// The state the server is brought into before the command is sent. In Registered, client A is
// logged in as alice; in NameTakenByB, another window holds that name; in HandlerRefuses,
// OnClientLogIn turns the client down.
enum class Setup { Active, Inactive, Registered, NameTakenByB, HandlerRefuses };

struct Case {
    const char* Name;
    Setup Before;
    std::string Command; // {S} is the server's handle
    std::vector<std::string> Replies;
    std::vector<std::string> Events; // "A" is the client, "S" the server
    // Speaks of client A alone; B's entry in NameTakenByB is counted separately in the test.
    bool RegisteredAfter;
    // What the server's window returns for the message. It is 0 except for the end-session query,
    // which has to be answered with 1 even while the server is inactive.
    long long Result = 0;
};

std::ostream& operator<<(std::ostream& Out, const Case& C) {
    return Out << C.Name;
}

const std::string AliceLogIn = "login to={S} name=alice text=secret kind=chat";

// Some cases fix the order of the checks. A registered window that logs in with an empty name is
// refused, but with another name it is ignored, so the name is looked at first. A log-out from an
// unregistered window is both refused and passed on as a short message. raw=0x11 sends the
// system's own message 17, while msg=17 and msg=74 are offset by WM_USER and have to arrive as
// plain application codes.
const Case Cases[] = {
    {"QueryEndSession", Setup::Active, "short to={S} raw=0x11", {}, {}, false, 1},
    {"QueryEndSessionWhileInactive", Setup::Inactive, "short to={S} raw=0x11", {}, {}, false, 1},
    {"Inactive", Setup::Inactive, "short to={S} msg=VESKConnectRequest", {}, {}, false},
    {"InactiveDropsLogIn", Setup::Inactive, AliceLogIn, {}, {}, false},
    {"OtherSession",
     Setup::Active,
     "short to={S} msg=VESKConnectRequest session=other",
     {},
     {},
     false},
    {"OtherSessionLogIn", Setup::Active, AliceLogIn + " session=other", {}, {}, false},
    {"ClaimsServersOwnHandle",
     Setup::Active,
     "short to={S} msg=VESKConnectRequest lparam={S}",
     {},
     {},
     false},
    {"LogInOfOtherKind",
     Setup::Active,
     "data to={S} service=*VESKLogIn kind=*SimpleText payload=alice%0D%0Asecret%0D%0A",
     {},
     {},
     false},
    {"LogInWithEmptyName",
     Setup::Active,
     "login to={S} name= text=secret",
     {"VESKLogInRefuse"},
     {},
     false},
    {"RegisteredLogsInWithEmptyName",
     Setup::Registered,
     "login to={S} name= text=x",
     {"VESKLogInRefuse"},
     {},
     true},
    {"RegisteredLogsInAgain", Setup::Registered, "login to={S} name=bob text=x", {}, {}, true},
    {"NameTaken", Setup::NameTakenByB, AliceLogIn, {"VESKLogInRefuse"}, {}, false},
    {"Accepted",
     Setup::Active,
     AliceLogIn,
     {"VESKLogInAccept"},
     {"login name=alice text=secret kind=chat from=A index=-1"},
     true},
    {"RefusedByHandler",
     Setup::HandlerRefuses,
     AliceLogIn,
     {"VESKLogInRefuse"},
     {"login name=alice text=secret kind=chat from=A index=-1"},
     false},
    {"DataFromUnregistered",
     Setup::Active,
     "data to={S} kind=*SimpleText payload=hi",
     {"VESKRequestRefused"},
     {},
     false},
    {"DataFromRegistered",
     Setup::Registered,
     "data to={S} service=chat kind=*SimpleText payload=hi",
     {},
     {"text from=A service=chat msg=hi"},
     true},
    {"ConnectRequest",
     Setup::Active,
     "short to={S} msg=VESKConnectRequest",
     {"VESKConnectResponse"},
     {},
     false},
    {"ConnectRequestFromRegistered",
     Setup::Registered,
     "short to={S} msg=VESKConnectRequest",
     {"VESKConnectResponse"},
     {},
     true},
    {"LogOut",
     Setup::Registered,
     "short to={S} msg=VESKLogOut",
     {},
     {"logout name=alice text= kind= from=A index=-1"},
     false},
    {"LogOutFromUnregistered",
     Setup::Active,
     "short to={S} msg=VESKLogOut",
     {"VESKRequestRefused"},
     {"short VESKLogOut"},
     false},
    {"ApplicationCode", Setup::Active, "short to={S} msg=77", {}, {"short 77"}, false},
    {"CodeOfTheEndSessionQuery", Setup::Active, "short to={S} msg=17", {}, {"short 17"}, false},
    {"CodeOfCopyData", Setup::Registered, "short to={S} msg=74", {}, {"short 74"}, true},
    {"Refusal", Setup::Active, "short to={S} msg=VESKRequestRefused", {}, {"refused"}, false},
};

class ProtocolCase : public ServerTest, public testing::WithParamInterface<Case> {};

std::string WithServer(std::string Command, desktop::HWND Server) {
    // Replaces each {S}, since ClaimsServersOwnHandle has two. With a handle of 42, "to={S}
    // lparam={S}" becomes "to=42 lparam=42". The loop ends because the digits put in cannot form
    // another {S}.
    for (size_t At; (At = Command.find("{S}")) != std::string::npos;)
        Command.replace(At, 3, std::to_string(Server));
    return Command;
}

TEST_P(ProtocolCase, RepliesRegistersAndDispatches) {
    const Case& C = GetParam();
    ScriptedClient& A = AddClient("A");
    // B is added second, which is why it is Clients[1] of the fixture below.
    if (C.Before == Setup::NameTakenByB) AddClient("B");
    if (C.Before != Setup::Inactive) Activate();
    // Log-ins have to follow Activate, because an inactive server drops them.
    if (C.Before == Setup::NameTakenByB) LogIn(*Clients[1], "alice");
    if (C.Before == Setup::Registered) LogIn(A, "alice");
    if (C.Before == Setup::HandlerRefuses) {
        auto Record = Server->OnClientLogIn;
        // Record is captured by value, as the local variable is gone by the time the command
        // raises the event.
        Server->OnClientLogIn = [Record](TObject* S, TVESKClientItem* Client, bool& Accept) {
            Record(S, Client, Accept);
            // Set after the recording handler has run, so the log-in still shows up in Events
            // although it is refused.
            Accept = false;
        };
    }

    Outcome Out = A.Do(WithServer(C.Command, Server->Handle()));

    // Holds for ignored messages too: they reach the window, and the server chooses not to answer.
    EXPECT_TRUE(Out.Delivered);
    EXPECT_EQ(Out.Result, C.Result);
    EXPECT_THAT(Out.Received, ElementsAreArray(C.Replies));
    EXPECT_THAT(Events, ElementsAreArray(C.Events));
    EXPECT_EQ(Server->GetClientIndex(A.Handle()) >= 0, C.RegisteredAfter);
    if (C.RegisteredAfter) {
        // The first name stays: in RegisteredLogsInAgain the window asks for bob and is still
        // alice.
        EXPECT_EQ(Server->GetClientName(A.Handle()), "alice");
    }
    // Counts A and B apart, so a stray entry is noticed. NameTaken expects 0 + 1 = 1, Accepted 1 +
    // 0 = 1.
    int Expected = (C.RegisteredAfter ? 1 : 0) + (C.Before == Setup::NameTakenByB ? 1 : 0);
    EXPECT_EQ(Server->Clients().size(), static_cast<size_t>(Expected));
}

INSTANTIATE_TEST_SUITE_P(Server, ProtocolCase, testing::ValuesIn(Cases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// The replies are addressed to the sender, carry the server's session and name the server.
TEST_F(ServerTest, RepliesCarryTheSessionAndTheServersHandle) {
    ScriptedClient& A = AddClient("A");
    Activate();
    Outcome Out = A.Do("short " + To() + " msg=VESKConnectRequest");
    ASSERT_EQ(Out.Received, std::vector<std::string>{"VESKConnectResponse"});
    // The client reports 1 when the session in the message is its own; a client of another session
    // would report 0.
    EXPECT_EQ(Field(Out.Lines[0], "session"), "1");
    EXPECT_EQ(Field(Out.Lines[0], "from"), std::to_string(Server->Handle()));
}

} // namespace
} // namespace vesk::test
