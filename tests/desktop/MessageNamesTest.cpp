// Registered message names: one table for the whole desktop.
#include "PeerFixture.h"

#include <gmock/gmock.h>

#include <chrono>
#include <csignal>
#include <unistd.h>

using namespace vesk::desktop;
using namespace vesk::test;

TEST(MessageNames, SameNameGivesTheSameIdInEveryProcessRegardlessOfCase) {
    UINT Id = RegisterWindowMessageA("VESKConnectRequest");
    ASSERT_GE(Id, 0xC000u);
    auto Peer = StartPeer({"register name=veskconnectREQUEST", "register name=Second"});
    EXPECT_EQ(Field(Peer->WaitLine("done register name=veskconnectREQUEST"), "id"),
              std::to_string(Id));
    std::string Second = Field(Peer->WaitLine("done register name=Second"), "id");
#if !defined(_WIN32) // where the names are the window station's, other processes register too
    // ids go in order of first registration, whoever registers
    EXPECT_EQ(Second, std::to_string(Id + 1));
#endif
    EXPECT_EQ(std::to_string(RegisterWindowMessageA("SECOND")), Second);
    EXPECT_EQ(RegisterWindowMessageA("veskconnectrequest"), Id);
}

TEST(MessageNames, IdsOutliveTheRegisteringProcess) {
    VESK_LINUX_DESKTOP_ONLY("a desktop of its own has a name table of its own; user32's is the "
                            "window station's, shared with every other test");
    auto Peer = StartPeer({"register name=First", "exit code=0"});
    ASSERT_EQ(Peer->Wait(), 0);
    EXPECT_EQ(RegisterWindowMessageA("Other"), 0xC001u);
    EXPECT_EQ(RegisterWindowMessageA("first"), 0xC000u);
}

// A tool that lists the desktop's names sees those of every process, as each was first written.
TEST(MessageNames, AreListedInOrderOfTheirIdsAsFirstRegistered) {
    VESK_LINUX_DESKTOP_ONLY("a desktop of its own has a name table of its own; user32's is the "
                            "window station's, shared with every other test");
    auto NoNames = RegisteredMessageNames();
    ASSERT_TRUE(NoNames.has_value()) << LastError();
    EXPECT_TRUE(NoNames->empty());
    ASSERT_EQ(RegisterWindowMessageA("Chat"), 0xC000u);
    auto Peer = StartPeer({"register name=CHAT", "register name=OtherSession", "exit code=0"});
    ASSERT_EQ(Peer->Wait(), 0);
    auto Names = RegisteredMessageNames();
    ASSERT_TRUE(Names.has_value()) << LastError();
    ASSERT_EQ(Names->size(), 2u);
    EXPECT_EQ((*Names)[0].Id, 0xC000u);
    EXPECT_EQ((*Names)[0].Name, "Chat");
    EXPECT_EQ((*Names)[1].Id, 0xC001u);
    EXPECT_EQ((*Names)[1].Name, "OtherSession");
}

// The same seen where the table is shared with every other test, as user32's is: what this process
// and a peer that has ended registered is there, with its id, as first written.
TEST(MessageNames, TheListHoldsEveryProcesssNamesWithTheirIdsInOrder) {
    // Names no earlier test can have registered, though process ids come back.
    const std::string Tag =
        std::to_string(getpid()) + "-" +
        std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    const std::string Mine = "ListedHere-" + Tag, Theirs = "ListedThere-" + Tag;
    UINT MyId = RegisterWindowMessageA(Mine);
    ASSERT_NE(MyId, 0u) << LastError();
    auto Peer =
        StartPeer({"register name=LISTEDHERE-" + Tag, "register name=" + Theirs, "exit code=0"});
    std::string TheirId = Field(Peer->WaitLine("done register name=" + Theirs), "id");
    ASSERT_EQ(Peer->Wait(), 0);
    EXPECT_EQ(std::to_string(RegisterWindowMessageA("listedthere-" + Tag)), TheirId)
        << "an id outlives the process that registered it";
    auto Names = RegisteredMessageNames();
    ASSERT_TRUE(Names.has_value()) << LastError();
    auto Listed = [](UINT Id, const std::string& Name) {
        return testing::AllOf(testing::Field(&RegisteredName::Id, Id),
                              testing::Field(&RegisteredName::Name, Name));
    };
    EXPECT_THAT(*Names, testing::Contains(Listed(MyId, Mine)).Times(1));
    EXPECT_THAT(*Names, testing::Contains(Listed(UINT(std::stoul(TheirId)), Theirs)).Times(1));
    for (size_t I = 0; I < Names->size(); I++) {
        EXPECT_GE((*Names)[I].Id, 0xC000u);
        EXPECT_LE((*Names)[I].Id, 0xFFFFu);
        if (I > 0) {
            EXPECT_GT((*Names)[I].Id, (*Names)[I - 1].Id);
        }
    }
}

// A tool names an id it is given, such as a message's code, with one look.
TEST(MessageNames, AnIdGivesItsNameAsFirstWrittenAndOneOfNoneNothing) {
    const std::string Tag =
        std::to_string(getpid()) + "-" +
        std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    auto Peer = StartPeer({"register name=Named-" + Tag});
    UINT Id = UINT(std::stoul(Field(Peer->WaitLine("done register name=Named-" + Tag), "id")));
    EXPECT_EQ(RegisteredMessageName(Id), "Named-" + Tag) << "registered by another process";
    EXPECT_EQ(RegisterWindowMessageA("NAMED-" + Tag), Id);
    EXPECT_EQ(RegisteredMessageName(Id), "Named-" + Tag);
    for (UINT None : {0u, 0xBFFFu, 0x10000u, 0xFFFFFFFFu})
        EXPECT_EQ(RegisteredMessageName(None), "");
#if !defined(_WIN32) // user32's ids are the window station's, used up by every other test
    EXPECT_EQ(RegisteredMessageName(Id + 1), "");
#endif
}

struct NameCase {
    const char* Label;
    std::string Name;
    bool Accepted;
};

// Names the case in test output (the default would dump its bytes, padding included).
void PrintTo(const NameCase& C, std::ostream* Out) {
    *Out << C.Label;
}

class NameLength : public testing::TestWithParam<NameCase> {};

TEST_P(NameLength, IsAcceptedOnlyFromOneTo255Bytes) {
    UINT Id = RegisterWindowMessageA(GetParam().Name);
    if (GetParam().Accepted) {
        EXPECT_GE(Id, 0xC000u) << LastError();
    } else {
        EXPECT_EQ(Id, 0u);
        EXPECT_FALSE(LastError().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, NameLength,
                         testing::Values(NameCase{"Empty", "", false},
                                         NameCase{"OneByte", "x", true},
                                         NameCase{"Longest", std::string(255, 'a'), true},
                                         NameCase{"OneTooLong", std::string(256, 'a'), false},
                                         NameCase{"FarTooLong", std::string(4096, 'a'), false},
                                         NameCase{"OnlyANul", std::string("\0abc", 4), false}),
                         [](const auto& Info) { return std::string(Info.param.Label); });

TEST(MessageNames, ANameEndsAtItsFirstNul) {
    EXPECT_EQ(RegisterWindowMessageA(std::string("Name\0tail", 9)), RegisterWindowMessageA("name"));
}

TEST(MessageNames, AFullTableGivesZeroAndKeepsItsIds) {
    VESK_LINUX_DESKTOP_ONLY("a desktop of its own has a name table of its own; user32's is the "
                            "window station's, shared with every other test");
    for (UINT I = 0; I < 0x4000; I++)
        ASSERT_EQ(RegisterWindowMessageA("name-" + std::to_string(I)), 0xC000 + I) << LastError();
    EXPECT_EQ(RegisterWindowMessageA("one more"), 0u);
    EXPECT_THAT(LastError(), testing::HasSubstr("full"));
    EXPECT_EQ(RegisterWindowMessageA("NAME-16383"), 0xFFFFu);
    auto Peer = StartPeer({"register name=another"});
    EXPECT_EQ(Field(Peer->WaitLine("done register name=another"), "id"), "0");
}

struct LockedCase {
    const char* Label;
    const char* File;
    bool (*Fails)(); // the call that needs the lock failed
};

void PrintTo(const LockedCase& C, std::ostream* Out) {
    *Out << C.Label;
}

class LockedTable : public testing::TestWithParam<LockedCase> {
protected:
    LockedTable() { SetEnvironment("VESK_LOCK_WAIT_MS", "200"); }
    ~LockedTable() override { UnsetEnvironment("VESK_LOCK_WAIT_MS"); }
};

// A process that stopped while holding a shared table's lock blocks nobody for long: the wait is
// bounded and the failure names the holder.
TEST_P(LockedTable, IsWaitedForABoundedTimeAndItsHolderNamed) {
    VESK_LINUX_DESKTOP_ONLY("the name table and handle counter are files under a lock");
    RegisterWindowMessageA("Known"); // the table exists
    auto Holder = StartPeer({"lock file=" + std::string(GetParam().File)});
    Holder->WaitLine("done lock");
    Holder->Stop();
    auto Start = std::chrono::steady_clock::now();
    EXPECT_TRUE(GetParam().Fails());
    EXPECT_LT(SecondsSince(Start), 10.0);
    EXPECT_THAT(LastError(),
                testing::HasSubstr("process " + std::to_string(Holder->Pid()) + " (test_peer)"));
    EXPECT_EQ(RegisterWindowMessageA("Known"), 0xC000u) << "a name already known needs no lock";
    Holder->Continue();
    Holder->Send("unlock");
    Holder->WaitLine("done unlock");
    EXPECT_FALSE(GetParam().Fails()) << LastError();
}

INSTANTIATE_TEST_SUITE_P(
    Tables, LockedTable,
    testing::Values(LockedCase{"Names", "names", [] { return RegisterWindowMessageA("New") == 0; }},
                    LockedCase{"Handles", "handles",
                               [] {
                                   HWND Window = AllocateHWnd([](TMessage&) {});
                                   DeallocateHWnd(Window);
                                   return Window == 0;
                               }}),
    [](const auto& Info) { return std::string(Info.param.Label); });
