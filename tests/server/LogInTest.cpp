// How the server reads a log-in: the lines of its text, records that do not hold together, the
// exception guard, floods, and the interval between the acceptance and the registration.
#include "EscapedExceptions.h"
#include "ServerHarness.h"

#include <gmock/gmock.h>

#include <stdexcept>

namespace vesk::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

struct Text {
    const char* Name;
    std::string Payload;
    std::string Extra; // more words for the data command
    std::vector<std::string> Replies;
    std::vector<std::string> Events;
};

// Lets the test framework print a failing case by its name instead of by its contents, which
// matters for LongName with its 30000 characters.
std::ostream& operator<<(std::ostream& Out, const Text& T) {
    return Out << T.Name;
}

// Long but within the 32768 bytes a record can carry: with its break, "secret" and the last break
// the payload comes to 30010. It has to stand above Texts, which copies it during static
// initialization, and that runs in the order of definition.
const std::string LongName(30000, 'n');

// CR LF, a lone LF and a lone CR each end one line, so "alice\r\n\rchat\n" gives "alice", "" and
// "chat". A break at the end opens no further line: "alice\r\n" has one line, and reading the
// second fails with index 1. A third line may be missing, a second may not. The text stops at a
// NUL or at DataSize, whichever comes first: 12 bytes are "alice", the break and "secre". An empty
// name is refused before OnClientLogIn is raised.
const Text Texts[] = {
    {"ThreeLines",
     "alice\r\nsecret\r\nchat\r\n",
     "",
     {"VESKLogInAccept"},
     {"login name=alice text=secret kind=chat from=A index=-1"}},
    {"SecondLineEmpty",
     "alice\r\n\r\n",
     "",
     {"VESKLogInAccept"},
     {"login name=alice text= kind= from=A index=-1"}},
    {"LoneLineFeeds",
     "alice\nsecret\nchat",
     "",
     {"VESKLogInAccept"},
     {"login name=alice text=secret kind=chat from=A index=-1"}},
    {"LoneCarriageReturns",
     "alice\rsecret\rchat\r",
     "",
     {"VESKLogInAccept"},
     {"login name=alice text=secret kind=chat from=A index=-1"}},
    {"MixedBreaks",
     "alice\r\n\rchat\n",
     "",
     {"VESKLogInAccept"},
     {"login name=alice text= kind=chat from=A index=-1"}},
    {"FourthLineIgnored",
     "alice\r\nsecret\r\nchat\r\nmore\r\n",
     "",
     {"VESKLogInAccept"},
     {"login name=alice text=secret kind=chat from=A index=-1"}},
    {"BlanksKept",
     " alice \r\n secret \r\n",
     "",
     {"VESKLogInAccept"},
     {"login name= alice  text= secret  kind= from=A index=-1"}},
    {"NulEndsTheText",
     std::string("alice\r\nsecret\0chat\r\n", 20),
     "",
     {"VESKLogInAccept"},
     {"login name=alice text=secret kind= from=A index=-1"}},
    {"DataSizeEndsTheText",
     "alice\r\nsecret\r\nchat\r\n",
     "size=12",
     {"VESKLogInAccept"},
     {"login name=alice text=secre kind= from=A index=-1"}},
    {"LongName",
     LongName + "\r\nsecret\r\n",
     "",
     {"VESKLogInAccept"},
     {"login name=" + LongName + " text=secret kind= from=A index=-1"}},
    {"FirstLineEmpty", "\r\nsecret\r\nchat\r\n", "", {"VESKLogInRefuse"}, {}},
    {"NoText", "", "", {}, {"exception from=A List index out of bounds (0)"}},
    {"NoSecondLine", "alice", "", {}, {"exception from=A List index out of bounds (1)"}},
    {"NoSecondLineAfterBreak",
     "alice\r\n",
     "",
     {},
     {"exception from=A List index out of bounds (1)"}},
};

class LogInText : public ServerTest, public testing::WithParamInterface<Text> {};

TEST_P(LogInText, IsReadAsAStringListReadsItsText) {
    const Text& T = GetParam();
    ScriptedClient& A = AddClient("A");
    Activate();
    // The payload is escaped because the command is a line of words, and its breaks, blanks and
    // NULs have to reach the server as bytes. Extra follows the payload so that a case can state a
    // size other than the true one.
    Outcome Out =
        A.Do("data " + To() + " service=*VESKLogIn kind=*Strings payload=" + Escape(T.Payload) +
             " " + T.Extra);
    EXPECT_EQ(Out.Received, T.Replies);
    EXPECT_EQ(Events, T.Events);
    // The registry is judged by the expected reply: it has an entry exactly in the cases that end
    // in an acceptance. A refusal or an exception has to leave it empty.
    bool Accepted = T.Replies == std::vector<std::string>{"VESKLogInAccept"};
    EXPECT_EQ(Server->Connected(), Accepted);
    if (Accepted) {
        EXPECT_EQ(Server->Clients()[0]->Handle, A.Handle());
    }
}

INSTANTIATE_TEST_SUITE_P(Server, LogInText, testing::ValuesIn(Texts),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Records that no sender of this system writes are dropped before anything reads them.
struct Malformed {
    const char* Name;
    std::string Words;
};

std::ostream& operator<<(std::ostream& Out, const Malformed& M) {
    return Out << M.Name;
}

const std::string Alice = " payload=alice%0D%0Asecret%0D%0A"; // 15 bytes

// Each entry breaks one rule of the record. The payload has 15 bytes, so size=100 claims more than
// was sent; size=40000 is over the limit of 32768 even in a record of the full length, 32841;
// cb=40 ends inside the 72-byte header; and a label holds at most 32 bytes, not 40.
const Malformed Records[] = {
    {"DataSizeBeyondWhatArrived", Alice + " size=100"},
    {"DataSizeAboveTheRecord", Alice + " size=40000 cb=32841"},
    {"NegativeDataSize", Alice + " size=-1"},
    {"ShorterThanTheHeader", Alice + " cb=40"},
    {"NoEnvelopeBytes", Alice + " cb=0"},
    {"ServiceLabelTooLong", Alice + " servicelen=40"},
};

class MalformedLogIn : public ServerTest, public testing::WithParamInterface<Malformed> {};

TEST_P(MalformedLogIn, IsDroppedWithoutAReply) {
    ScriptedClient& A = AddClient("A");
    Activate();
    Outcome Out = A.Do("data " + To() + " service=*VESKLogIn kind=*Strings" + GetParam().Words);
    // The message does reach the server's window; it is the server that drops it, with neither a
    // refusal nor an exception.
    EXPECT_TRUE(Out.Delivered);
    EXPECT_THAT(Out.Received, IsEmpty());
    EXPECT_THAT(Events, IsEmpty());
    EXPECT_FALSE(Server->Connected());
    // The server is none the worse for it.
    LogIn(A, "alice");
}

INSTANTIATE_TEST_SUITE_P(Server, MalformedLogIn, testing::ValuesIn(Records),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// The payload has 2 bytes and the record claims 50. Being registered does not help: the record is
// dropped ahead of the receive events, and without the VESKRequestRefused that sound data from an
// unregistered window gets.
TEST_F(ServerTest, MalformedDataFromARegisteredClientRaisesNothing) {
    ScriptedClient& A = AddClient("A");
    Activate();
    LogIn(A, "alice");
    Outcome Out = A.Do("data " + To() + " kind=*SimpleText payload=hi size=50");
    EXPECT_THAT(Out.Received, IsEmpty());
    EXPECT_THAT(Events, IsEmpty());
}

// The guard ends the handling: no reply, nothing registered, the sender's handle reported.
TEST_F(ServerTest, ExceptionInOnClientLogInReachesOnExceptionWithTheSender) {
    ScriptedClient& A = AddClient("A");
    Activate();
    TVESKClientItem* Seen = nullptr;
    Server->OnClientLogIn = [&](TObject*, TVESKClientItem* Client, bool&) {
        // Kept just to show that the handler was given an item. It is compared with null and not
        // followed after the handler has raised.
        Seen = Client;
        throw EListError(7);
    };
    Outcome Out = A.Do("login " + To() + " name=alice text=secret");
    EXPECT_NE(Seen, nullptr);
    EXPECT_THAT(Out.Received, IsEmpty());
    EXPECT_THAT(Events, ElementsAre("exception from=A List index out of bounds (7)"));
    EXPECT_FALSE(Server->Connected());
}

// The client is taken out of the registry before the event is raised, so a failing handler cannot
// keep it registered. The exception is reported with the handle of the client that logged out.
TEST_F(ServerTest, ExceptionInOnClientLogOutComesAfterTheRemoval) {
    ScriptedClient& A = AddClient("A");
    Activate();
    LogIn(A, "alice");
    Server->OnClientLogOut = [](TObject*, TVESKClientItem*) { throw Exception("gone"); };
    Outcome Out = A.Do("short " + To() + " msg=VESKLogOut");
    EXPECT_THAT(Out.Received, IsEmpty());
    EXPECT_THAT(Events, ElementsAre("exception from=A gone"));
    EXPECT_FALSE(Server->Connected());
}

// The dispatch's own guard reports a failing receive event; the server's does not again.
TEST_F(ServerTest, ExceptionInAReceiveEventIsReportedOnce) {
    ScriptedClient& A = AddClient("A");
    Activate();
    LogIn(A, "alice");
    // Replaces the recording handler, so the one entry expected below comes from OnException. If
    // both guards reported the exception, it would stand there twice.
    Server->OnTextMessage = [](TObject*, int32_t, const std::string&, const std::string&) {
        throw Exception("bad text");
    };
    A.Do("data " + To() + " kind=*SimpleText payload=hi");
    EXPECT_THAT(Events, ElementsAre("exception from=A bad text"));
}

class ServerUnhandledTest : public ServerTest {
protected:
    // Collects the texts of exceptions that leave the window procedure, so that a test can check
    // them. As a member of the derived fixture it is set up after ServerTest and torn down before
    // it.
    EscapedExceptions Escaped;
};

TEST_F(ServerUnhandledTest, WithoutOnExceptionTheIndexErrorLeavesTheWindowProcedure) {
    ScriptedClient& A = AddClient("A");
    Activate();
    // With no handler to report to, the guard lets the exception go on instead of swallowing it.
    // The log-in still ends there, without a reply or a registration.
    Server->OnException = nullptr;
    Outcome Out = A.Do("data " + To() + " service=*VESKLogIn kind=*Strings payload=alice");
    EXPECT_THAT(Out.Received, IsEmpty());
    EXPECT_THAT(Escaped.Messages, ElementsAre("List index out of bounds (1)"));
    EXPECT_FALSE(Server->Connected());
}

// The recording OnException is still in place here, yet Events stays empty: the guard takes the
// library's own Exception types, and a std::runtime_error goes past it.
TEST_F(ServerUnhandledTest, OtherExceptionsPassTheGuard) {
    ScriptedClient& A = AddClient("A");
    Activate();
    Server->OnClientLogIn = [](TObject*, TVESKClientItem*, bool&) {
        throw std::runtime_error("not ours");
    };
    A.Do("login " + To() + " name=alice text=secret");
    EXPECT_THAT(Escaped.Messages, ElementsAre("not ours"));
    EXPECT_THAT(Events, IsEmpty());
    EXPECT_FALSE(Server->Connected());
}

TEST_F(ServerTest, FloodOfLogInsUnderOneName) {
    ScriptedClient& A = AddClient("A");
    ScriptedClient& B = AddClient("B");
    Activate();
    // Of A's 200 log-ins the first is answered and the other 199 meet a window that is already
    // registered, which the server passes over in silence. B is a different window asking for a
    // taken name, so each of its 200 gets a refusal.
    Outcome FromA = A.Do("repeat n=200 login " + To() + " name=alice text=secret");
    Outcome FromB = B.Do("repeat n=200 login " + To() + " name=alice text=secret");
    // The first is accepted; the same window is then ignored, another refused.
    EXPECT_THAT(FromA.Received, ElementsAre("VESKLogInAccept"));
    EXPECT_EQ(FromB.Received, std::vector<std::string>(200, "VESKLogInRefuse"));
    ASSERT_EQ(Server->Clients().size(), 1u);
    EXPECT_EQ(Server->Clients()[0]->Handle, A.Handle());
}

// Between the acceptance reply and the registration the client is not yet registered.
TEST_F(ServerTest, DataSentFromTheAcceptanceIsRefused) {
    ScriptedClient& A = AddClient("A");
    Activate();
    // Starts as true so that the check below also fails if the handler does not run at all.
    bool ConnectedInHandler = true;
    // The handler that writes the "login" entries; the replacement calls it first, so Events is
    // filled as usual.
    auto Record = Server->OnClientLogIn;
    Server->OnClientLogIn = [&, Record](TObject* S, TVESKClientItem* Client, bool& Accept) {
        Record(S, Client, Accept);
        ConnectedInHandler = Server->Connected();
    };
    // The data goes out while the server is still sending its acceptance. The client is not in the
    // registry at that point, so the data is refused and no "text" entry appears.
    A.Do("on msg=VESKLogInAccept data " + To() + " kind=*SimpleText payload=early");
    Outcome Out = A.Do("login " + To() + " name=alice text=secret");
    EXPECT_THAT(Out.Received, ElementsAre("VESKLogInAccept", "VESKRequestRefused"));
    EXPECT_THAT(Events, ElementsAre("login name=alice text=secret kind= from=A index=-1"));
    EXPECT_FALSE(ConnectedInHandler);
    EXPECT_EQ(Server->GetClientIndex(A.Handle()), 0);
    // Once registered, the same data reaches the receive events.
    A.Do("data " + To() + " kind=*SimpleText payload=late");
    EXPECT_EQ(Events.back(), "text from=A service= msg=late");
}

// A second log-in from the same window inside its acceptance does not find the name taken, and
// the window still ends up registered once.
TEST_F(ServerTest, LogInAgainFromTheAcceptanceRegistersOnce) {
    // The script nests one log-in in the other: "first" is accepted, and during that reply "again"
    // arrives, finds no alice registered, is accepted too and gets registered. When the outer
    // log-in goes on, it has to find the window already there and add nothing. That is why the
    // text kept is "again" and why a single log-out empties the registry.
    ScriptedClient& A = AddClient("A");
    Activate();
    A.Do("on msg=VESKLogInAccept login " + To() + " name=alice text=again");
    Outcome Out = A.Do("login " + To() + " name=alice text=first");
    EXPECT_THAT(Out.Received, ElementsAre("VESKLogInAccept", "VESKLogInAccept"));
    ASSERT_EQ(Server->Clients().size(), 1u);
    EXPECT_EQ(Server->Clients()[0]->LogInText, "again");
    A.Do("short " + To() + " msg=VESKLogOut");
    EXPECT_FALSE(Server->Connected());
}

// Switched off while its acceptance is under way, the server keeps no record of the client.
TEST_F(ServerTest, DeactivatedDuringTheAcceptanceRegistersNothing) {
    ScriptedClient& A = AddClient("A");
    Activate();
    bool Accepting = false;
    Server->OnClientLogIn = [&](TObject*, TVESKClientItem*, bool&) { Accepting = true; };
    // Accepting limits this to the send that follows OnClientLogIn. The shut-down broadcast fires
    // OnAfterSend again while the flag is still set, but that inner SetActive(false) finds the
    // server inactive and does nothing, so the client hears one shut-down.
    Server->OnAfterSend = [&](TObject*) {
        if (Accepting) Server->SetActive(false);
        Accepting = false;
    };
    Outcome Out = A.Do("login " + To() + " name=alice text=secret");
    EXPECT_THAT(Out.Received, ElementsAre("VESKLogInAccept", "VESKShutDown"));
    EXPECT_FALSE(Server->Active());
    // The log-in goes on after its reply has been sent, so it has to look at Active again before
    // it registers the client.
    EXPECT_FALSE(Server->Connected());
}

} // namespace
} // namespace vesk::test
