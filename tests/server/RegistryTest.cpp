// The registry: its order and lookups, duplicate names, unlinking, and senders that claim a
// registered client's window.
#include "ServerHarness.h"

#include <gmock/gmock.h>

namespace vesk::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

std::vector<std::string> Names(const TVESKServer& Server) {
    std::vector<std::string> Out;
    for (const auto& Client : Server.Clients()) Out.push_back(Client->ClientName);
    return Out;
}

// A departure closes the gap in the list: once bob at index 1 logs out, carol moves from 2 to 1,
// and lookups by handle and by name both give the new index. An index is therefore good only until
// the next log-out.
TEST_F(ServerTest, RegistryKeepsTheOrderOfAcceptance) {
    ScriptedClient& A = AddClient("A");
    ScriptedClient& B = AddClient("B");
    ScriptedClient& C = AddClient("C");
    Activate();
    // An active server with nobody logged in does not count as connected.
    EXPECT_FALSE(Server->Connected());
    LogIn(A, "alice");
    EXPECT_TRUE(Server->Connected());
    LogIn(B, "bob", "", "");
    LogIn(C, "carol", "pw", "admin");
    EXPECT_THAT(Names(*Server), ElementsAre("alice", "bob", "carol"));
    const TVESKClientItem& Carol = *Server->Clients()[2];
    EXPECT_EQ(Carol.LogInText, "pw");
    EXPECT_EQ(Carol.Kind, "admin");
    EXPECT_EQ(Carol.Handle, C.Handle());

    B.Do("short " + To() + " msg=VESKLogOut");
    EXPECT_THAT(Names(*Server), ElementsAre("alice", "carol"));
    EXPECT_EQ(Server->GetClientIndex(C.Handle()), 1);
    EXPECT_EQ(Server->GetClientIndex("carol"), 1);
}

// A name must match in case and length. A miss gives -1 as an index and an empty string as a name.
// A handle finds the same client whether it is passed as an HWND or as the int32_t that the
// server's events carry.
TEST_F(ServerTest, LookupsAreExact) {
    ScriptedClient& A = AddClient("A");
    Activate();
    LogIn(A, "alice");
    EXPECT_EQ(Server->GetClientIndex("alice"), 0);
    EXPECT_EQ(Server->GetClientIndex(std::string("alice")), 0);
    EXPECT_EQ(Server->GetClientIndex("Alice"), -1);
    EXPECT_EQ(Server->GetClientIndex("alice "), -1);
    EXPECT_EQ(Server->GetClientIndex(""), -1);
    EXPECT_EQ(Server->GetClientIndex(A.Handle()), 0);
    EXPECT_EQ(Server->GetClientIndex(static_cast<int32_t>(A.Handle())), 0);
    EXPECT_EQ(Server->GetClientIndex(0), -1); // the handle overload, not a null name
    EXPECT_EQ(Server->GetClientIndex(Server->Handle()), -1);
    EXPECT_EQ(Server->GetClientName(A.Handle()), "alice");
    EXPECT_EQ(Server->GetClientName(Server->Handle()), "");
}

TEST_F(ServerTest, DuplicateNamesAreRefusedByDefault) {
    ScriptedClient& A = AddClient("A");
    ScriptedClient& B = AddClient("B");
    Activate();
    EXPECT_FALSE(Server->AllowDuplicateNames);
    LogIn(A, "alice");
    // Sent with Do because LogIn asserts acceptance. B learns of the refusal by message only:
    // OnClientLogIn is not raised, so its handler has no say about a duplicate, and alice's record
    // stays as it was.
    EXPECT_THAT(B.Do("login " + To() + " name=alice text=secret").Received,
                ElementsAre("VESKLogInRefuse"));
    EXPECT_THAT(Events, IsEmpty());
    EXPECT_THAT(Names(*Server), ElementsAre("alice"));
}

TEST_F(ServerTest, DuplicateNamesWhenAllowed) {
    ScriptedClient& A = AddClient("A");
    ScriptedClient& B = AddClient("B");
    ScriptedClient& C = AddClient("C");
    Activate();
    // Set on a server that is already active: the flag is honoured without a restart.
    Server->AllowDuplicateNames = true;
    LogIn(A, "alice");
    LogIn(B, "alice");
    // With two records of one name, the lookup by name stops at the first, index 0. Only B's
    // handle leads to the second, index 1.
    EXPECT_EQ(Server->GetClientIndex("alice"), 0);
    EXPECT_EQ(Server->GetClientIndex(B.Handle()), 1);
    EXPECT_EQ(Server->GetClientName(B.Handle()), "alice");
    // Switching back takes effect at the next log-in and leaves both records alone.
    Server->AllowDuplicateNames = false;
    EXPECT_THAT(C.Do("login " + To() + " name=alice text=secret").Received,
                ElementsAre("VESKLogInRefuse"));
    EXPECT_THAT(Names(*Server), ElementsAre("alice", "alice"));
}

TEST_F(ServerTest, UnlinkSendsTheNoticeAndRemovesTheClient) {
    ScriptedClient& A = AddClient("A");
    ScriptedClient& B = AddClient("B");
    Activate();
    LogIn(A, "alice");
    LogIn(B, "bob");
    // Switched on after the log-ins, so the single after-send below can only come from the unlink.
    RecordSends = true;
    EXPECT_TRUE(Server->UnlinkClient(static_cast<int32_t>(A.Handle())));
    // The nop causes no traffic itself; it collects what A's window received since its last
    // command, here the notice.
    Outcome AtA = A.Do("nop");
    ASSERT_THAT(AtA.Received, ElementsAre("VESKLogOut"));
    EXPECT_EQ(Field(AtA.Lines[0], "session"), "1");
    EXPECT_EQ(Field(AtA.Lines[0], "from"), std::to_string(Server->Handle()));
    EXPECT_THAT(Events, ElementsAre("after-send")); // no OnClientLogOut
    EXPECT_THAT(Names(*Server), ElementsAre("bob"));

    // Not registered any more: nothing is sent.
    EXPECT_FALSE(Server->UnlinkClient(static_cast<int32_t>(A.Handle())));
    EXPECT_FALSE(Server->UnlinkClient(0));
    EXPECT_THAT(A.Do("nop").Received, IsEmpty());
    // RecordSends is still on, so an unchanged list shows that the two failed calls sent nothing.
    EXPECT_THAT(Events, ElementsAre("after-send"));
}

// A client that does not finish handling the notice in time is removed all the same, and the call
// still returns true. Both events belong to that one send, the time-out first.
TEST_F(ServerTest, UnlinkWithATimedOutNotice) {
    ScriptedClient& A = AddClient("A");
    Activate();
    LogIn(A, "alice");
    // Must come before the unlink, so that A's handling of the notice is already set to block when
    // it arrives.
    A.Do("hold msg=VESKLogOut");
    Server->TimeOut = 200;
    RecordSends = true;
    EXPECT_TRUE(Server->UnlinkClient(static_cast<int32_t>(A.Handle())));
    EXPECT_THAT(Events, ElementsAre("send-timeout", "after-send"));
    EXPECT_FALSE(Server->Connected());
    // Do would wait here for an answer that the blocked handler does not give. The nop after it
    // does wait, so A is back to reading commands before the test ends.
    A.Tell("release");
    A.Do("nop");
}

// No process can act in a registered client's name.
TEST_F(ServerTest, ForgedLogOutIsDropped) {
    // Without the sender's process the server cannot tell B's message from one of A's, so there
    // would be nothing to test.
    if (!desktop::KnowsMessageSender())
        GTEST_SKIP() << "user32 does not say which process sent a message";
    ScriptedClient& A = AddClient("A");
    ScriptedClient& B = AddClient("B");
    Activate();
    LogIn(A, "alice");
    // The lparam names alice's window while the message comes from B's process. Honouring it would
    // log alice out.
    Outcome Out = B.Do("short " + To() + " msg=VESKLogOut lparam=" + std::to_string(A.Handle()));
    // Delivered only means that the server's window took the message. The drop is silent: neither
    // B nor the claimed sender A gets a reply, and no event is raised.
    EXPECT_TRUE(Out.Delivered);
    EXPECT_THAT(Out.Received, IsEmpty());
    EXPECT_THAT(A.Do("nop").Received, IsEmpty());
    EXPECT_THAT(Events, IsEmpty());
    EXPECT_EQ(Server->GetClientIndex(A.Handle()), 0);
}

TEST_F(ServerTest, ForgedDataIsDropped) {
    if (!desktop::KnowsMessageSender())
        GTEST_SKIP() << "user32 does not say which process sent a message";
    ScriptedClient& A = AddClient("A");
    ScriptedClient& B = AddClient("B");
    Activate();
    LogIn(A, "alice");
    // The same mismatch in a data record, where the claimed window travels in the sender field. If
    // it were accepted, a text event from A would be recorded.
    Outcome Out = B.Do("data " + To() +
                       " kind=*SimpleText payload=forged sender=" + std::to_string(A.Handle()));
    EXPECT_TRUE(Out.Delivered);
    EXPECT_THAT(Out.Received, IsEmpty());
    EXPECT_THAT(A.Do("nop").Received, IsEmpty());
    EXPECT_THAT(Events, IsEmpty());
}

TEST_F(ServerTest, ForgedLogInIsDropped) {
    if (!desktop::KnowsMessageSender())
        GTEST_SKIP() << "user32 does not say which process sent a message";
    ScriptedClient& A = AddClient("A");
    ScriptedClient& B = AddClient("B");
    Activate();
    // A has not logged in here, so the check is not limited to windows already in the registry. No
    // refusal is sent either, and mallory is not registered under A's handle or B's.
    Outcome Out =
        B.Do("login " + To() + " name=mallory text=x sender=" + std::to_string(A.Handle()));
    EXPECT_THAT(Out.Received, IsEmpty());
    EXPECT_THAT(A.Do("nop").Received, IsEmpty());
    EXPECT_THAT(Events, IsEmpty());
    EXPECT_FALSE(Server->Connected());
}

} // namespace
} // namespace vesk::test
