// Every transition of the client's state table, one row each: the client starts in a state, one
// thing happens, and the row names the events in their order, the state it ends in, and what its
// server saw of it.
#include "ClientFixture.h"

#include <functional>
#include <optional>

namespace vesk::test {
namespace {

// Unconnected is switched on but knows no server; Connected knows one without being logged in
// there. Gone is used only as an end state: the client object no longer exists, so the test asks
// it nothing.
enum class TState { Inactive, Unconnected, Connected, LoggedIn, Gone };
// Says whose handle the client must hold at the end. It is consulted only for rows that end
// Connected or LoggedIn; for the other states the test expects a handle of 0, whatever a row says
// here.
enum class TKnown { None, S, S2 };

// Declared ahead because the two types need each other: a row's action takes the fixture, and the
// fixture is parameterized by the row.
class StateTableTest;

struct TRow {
    // Also becomes the last part of the test's name, so it must be unique in the table and hold
    // only letters, digits and underscores.
    const char* Name;
    TState From;
    std::function<void(StateTableTest&)> What;
    // Compared as a whole and in order, so an extra event fails the row just as a missing one
    // does. An empty list claims that nothing was raised.
    std::vector<std::string> Events;
    TState To;
    TKnown Known = TKnown::S;
    // Looked up as a substring, and only in the stats of S, never of S2. Null skips the check.
    const char* ServerSaw = nullptr; // a word of the server's stats line, e.g. "logouts=1"
};

// GoogleTest finds this by argument-dependent lookup and then shows a failing row by its name, so
// it must stay in the namespace of TRow.
void PrintTo(const TRow& Row, std::ostream* Out) {
    *Out << Row.Name;
}

class StateTableTest : public ClientTest, public testing::WithParamInterface<TRow> {
public:
    TServerPeer S{true};
    // Stays empty unless a row needs it, so that in the other rows no second server can answer the
    // client or announce itself.
    std::optional<TServerPeer> S2Peer;

    // A second server, started on first use.
    TServerPeer& S2() {
        // Later calls return the same peer, so the handle that Expected compares with belongs to
        // the server the row's action used.
        if (!S2Peer) S2Peer.emplace(true);
        return *S2Peer;
    }
    // A command of a server's script addressed to the client's window, then Args.
    void From(TServerPeer& Server, const std::string& Verb, const std::string& Args) {
        // FromS("code", "code=5") runs "code to=<window> code=5" on S.
        Server.Run(Verb + " to=" + ClientWindow() + " " + Args);
    }
    void FromS(const std::string& Verb, const std::string& Args) { From(S, Verb, Args); }
    void FromS2(const std::string& Verb, const std::string& Args) { From(S2(), Verb, Args); }

    // Climbs the states in order and stops at the one wanted, since each step builds on the one
    // before: a login needs the connection, and that needs an active client. It returns void
    // because the ASSERT macros demand it.
    void Enter(TState State) {
        if (State == TState::Inactive) return;
        Client->SetActive(true);
        if (State == TState::Unconnected) return;
        ASSERT_TRUE(Client->CheckConnection(0));
        if (State == TState::Connected) return;
        ASSERT_EQ(Client->LogIn("", 0), lrAccepted);
    }

    desktop::HWND Expected(TKnown Known) {
        if (Known == TKnown::S) return S.Handle();
        if (Known == TKnown::S2) return S2().Handle();
        return 0;
    }
};

TEST_P(StateTableTest, Transition) {
    const TRow& Row = GetParam();
    Enter(Row.From);
    // Entering a state raises events of its own. They are dropped here, after Enter and before the
    // action, so that a row lists only what its action caused.
    Events.clear();

    // The action may hold expectations of its own, such as the result of LogIn.
    Row.What(*this);

    EXPECT_EQ(Events, Row.Events);
    // After Gone the Client pointer is empty and must not be dereferenced. The events and the
    // server's stats are still checked.
    if (Row.To != TState::Gone) {
        EXPECT_EQ(Client->Active(), Row.To != TState::Inactive);
        EXPECT_EQ(Client->LoggedIn(), Row.To == TState::LoggedIn);
        // Both states imply a known server, so handle and Connected() are checked together: an
        // inactive or unconnected client must have forgotten its server.
        bool Knows = Row.To == TState::Connected || Row.To == TState::LoggedIn;
        EXPECT_EQ(Client->ServerHandle(), Knows ? Expected(Row.Known) : 0);
        EXPECT_EQ(Client->Connected(), Knows);
    }
    if (Row.ServerSaw) {
        EXPECT_NE(S.Stats().find(Row.ServerSaw), std::string::npos) << Row.ServerSaw;
    }
}

using T = StateTableTest;
using enum TState;

// Rows that leave out the last fields expect S as the known server and check no stats. The last
// rows tell apart how a client leaves: a logged-in one logs out at its server whether it is
// switched off or destroyed (logouts=1), while one merely connected sends no logout (logouts=0).
// Destroying raises no event, but switching off ends with ActiveChanged.
const TRow Rows[] = {
    {"InactiveSwitchedOn",
     Inactive,
     [](T& T) { T.Client->SetActive(true); },
     {"ActiveChanged"},
     Unconnected},
    {"InactiveDropsEverything",
     Inactive,
     [](T& T) {
         T.FromS("code", "code=VESKConnectResponse");
         T.FromS("code", "code=VESKLogInAccept");
         T.FromS("text", "text=ignored");
         // Being switched off does not silence the window entirely: the end-session query must
         // still be answered with 1.
         EXPECT_EQ(Field(T.S.Run("query to=" + T.ClientWindow()), "answer"), "1");
     },
     {},
     Inactive},
    {"UnconnectedConnectAnswer",
     Unconnected,
     [](T& T) { T.FromS("code", "code=VESKConnectResponse"); },
     {"ServerAvailable"},
     Connected},
    {"UnconnectedStartUp",
     Unconnected,
     [](T& T) {
         // Switching S off passes unnoticed, as the client does not know S yet. Only the start-up
         // that follows raises an event, and it alone makes S the known server.
         T.S.Run("active value=0");
         T.S.Run("active value=1");
     },
     {"ServerStartUp"},
     Connected},
    {"UnconnectedCheckConnectionFindsNone",
     Unconnected,
     [](T& T) {
         T.S.Run("active value=0");
         EXPECT_FALSE(T.Client->CheckConnection(0));
     },
     {"AfterSend", "ServerNotAvailable"},
     Unconnected},
    {"UnconnectedLogInFindsNone",
     Unconnected,
     [](T& T) {
         // LogIn looks for a server first. The events are those of a failed CheckConnection, and
         // logins=0 shows that no login reached S.
         T.S.Run("active value=0");
         EXPECT_EQ(T.Client->LogIn("", 0), lrNotAvailable);
     },
     {"AfterSend", "ServerNotAvailable"},
     Unconnected,
     TKnown::None,
     "logins=0"},
    {"UnconnectedDropsOtherMessages",
     Unconnected,
     [](T& T) {
         // The sender is a real server, but the client has not connected to it, so even a login
         // accept or a shutdown from it changes nothing.
         T.FromS("code", "code=VESKLogInAccept");
         T.FromS("code", "code=VESKShutDown");
         T.FromS("code", "code=5");
         T.FromS("text", "text=hello");
     },
     {},
     Unconnected},
    {"ConnectedConnectAnswerOfAnother",
     Connected,
     [](T& T) { T.FromS2("code", "code=VESKConnectResponse"); },
     {"ServerAvailable"},
     Connected,
     TKnown::S2},
    {"ConnectedStartUpOfAnother", Connected, [](T& T) { T.S2(); }, {}, Connected},
    {"ConnectedLogInAccepted",
     Connected,
     [](T& T) { EXPECT_EQ(T.Client->LogIn("", 0), lrAccepted); },
     {"LogInAccepted", "AfterSend"},
     LoggedIn,
     TKnown::S,
     "logins=1"},
    {"ConnectedLogInRefused",
     Connected,
     [](T& T) {
         // The server counts a login before it reports its verdict, so logins=1 holds for a
         // refused one too. The client stays connected to S.
         T.S.Run("refuse name=alice");
         EXPECT_EQ(T.Client->LogIn("", 0), lrRefused);
     },
     {"LogInRefused", "AfterSend"},
     Connected,
     TKnown::S,
     "logins=1"},
    {"ConnectedUnrequestedAccept",
     Connected,
     [](T& T) { T.FromS("code", "code=VESKLogInAccept"); },
     {"LogInAccepted"},
     LoggedIn},
    {"ConnectedRefuse",
     Connected,
     [](T& T) { T.FromS("code", "code=VESKLogInRefuse"); },
     {"LogInRefused"},
     Connected},
    {"ConnectedLogOutFromServer",
     Connected,
     [](T& T) { T.FromS("code", "code=VESKLogOut"); },
     {"Unlinked"},
     Connected},
    {"ConnectedShutDown",
     Connected,
     [](T& T) { T.S.Run("active value=0"); },
     {"ServerShutDown"},
     Unconnected},
    {"ConnectedOtherMessageFromServer",
     Connected,
     [](T& T) { T.FromS("text", "text=hi"); },
     {"Text:hi"},
     Connected},
    {"ConnectedMessagesFromOthersDropped",
     Connected,
     [](T& T) {
         // S2 is started by this first call, and its start-up is ignored as well. A connect answer
         // is the one message in this table by which another server gets through to a connected
         // client, and it then replaces S.
         T.FromS2("text", "text=hi");
         T.FromS2("code", "code=5");
         T.FromS2("code", "code=VESKShutDown");
         T.FromS2("code", "code=VESKLogInAccept");
     },
     {},
     Connected},
    {"LoggedInUnlinked",
     LoggedIn,
     [](T& T) { T.S.Run("unlink name=alice"); },
     {"Unlinked"},
     Connected},
    {"LoggedInRefuse",
     LoggedIn,
     [](T& T) { T.FromS("code", "code=VESKLogInRefuse"); },
     {"LogInRefused"},
     Connected},
    {"LoggedInAccept",
     LoggedIn,
     [](T& T) { T.FromS("code", "code=VESKLogInAccept"); },
     {"LogInAccepted"},
     LoggedIn},
    {"LoggedInShutDown",
     LoggedIn,
     [](T& T) { T.S.Run("active value=0"); },
     {"ServerShutDown"},
     Unconnected},
    {"LoggedInConnectAnswerOfAnother",
     LoggedIn,
     [](T& T) { T.FromS2("code", "code=VESKConnectResponse"); },
     {"ServerAvailable"},
     LoggedIn,
     TKnown::S2},
    {"LoggedInLogOut",
     LoggedIn,
     [](T& T) { T.Client->LogOut(); },
     {"AfterSend"},
     Connected,
     TKnown::S,
     "logouts=1"},
    {"LoggedInLogInTwice",
     LoggedIn,
     [](T& T) { EXPECT_EQ(T.Client->LogIn("", 0), lrTwice); },
     {},
     LoggedIn,
     TKnown::S,
     "logins=1"},
    {"LoggedInOtherMessageFromServer",
     LoggedIn,
     [](T& T) { T.FromS("strings", "items=a,b"); },
     {"Strings:a|b"},
     LoggedIn},
    {"UnconnectedSwitchedOff",
     Unconnected,
     [](T& T) { T.Client->SetActive(false); },
     {"ActiveChanged"},
     Inactive},
    {"ConnectedSwitchedOff",
     Connected,
     [](T& T) { T.Client->SetActive(false); },
     {"ActiveChanged"},
     Inactive,
     TKnown::None,
     "logouts=0"},
    {"LoggedInSwitchedOff",
     LoggedIn,
     [](T& T) { T.Client->SetActive(false); },
     {"AfterSend", "ActiveChanged"},
     Inactive,
     TKnown::None,
     "logouts=1"},
    {"ConnectedDestroyed",
     Connected,
     [](T& T) { T.Client.reset(); },
     {},
     Gone,
     TKnown::None,
     "logouts=0"},
    {"LoggedInDestroyed",
     LoggedIn,
     [](T& T) { T.Client.reset(); },
     {},
     Gone,
     TKnown::None,
     "logouts=1"},
};

// The generator replaces the default numbering, giving names such as
// Client/StateTableTest.Transition/LoggedInLogOut.
INSTANTIATE_TEST_SUITE_P(Client, StateTableTest, testing::ValuesIn(Rows),
                         [](const testing::TestParamInfo<TRow>& Info) { return Info.param.Name; });

} // namespace
} // namespace vesk::test
