// Names the desktop will not register: activation fails, naming the cause, and the endpoint stays
// inactive, so that it never joins the session that every refused name would share.
#include "Fixture.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace vesk::test {
namespace {

using testing::HasSubstr;
using testing::IsEmpty;

// VESK_DESKTOP has to be set, since a std::string cannot be built from a null pointer.
std::string NameTable() {
    return std::string(std::getenv("VESK_DESKTOP")) + "/names";
}

// Appends records to the name table as another process would, until it holds Total names.
void FillNameTable(size_t Total) {
    std::ifstream In(NameTable(), std::ios::binary);
    std::string Table((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    size_t Count = 0;
    // A record is one length byte and then that many bytes of name, so each step skips 1 + length.
    // The cast keeps lengths above 127 from turning negative where char is signed.
    for (size_t At = 0; At < Table.size(); At += 1 + static_cast<unsigned char>(Table[At])) ++Count;
    std::ofstream Out(NameTable(), std::ios::binary | std::ios::app);
    for (; Count < Total; ++Count) {
        // The running count makes the names distinct: a table of 3 names filled to 5 gains
        // filler-3 and filler-4. Their lengths stay far below what one byte can hold.
        std::string Name = "filler-" + std::to_string(Count);
        Out << static_cast<char>(Name.size()) << Name;
    }
}

// This comes to 16384, the number of ids from 0xC000 to 0xFFFF, the range from which registered
// window messages get theirs.
constexpr size_t TableCapacity = 0x10000 - 0xC000;

// Cause is a function and not a string so that the path of the name table is read while the test
// runs, not while the cases are being set up.
struct RefusalCase {
    const char* Name;
    void (*Break)(TVESKBase& Endpoint);
    std::string (*Cause)();
};
void PrintTo(const RefusalCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class RefusedSessionName : public testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedSessionName, FailsTheActivationAndLeavesTheEndpointInactive) {
    // The length case leaves the name table file alone, so it can run on user32 too.
    if (std::string(GetParam().Name) != "NameOver255Bytes")
        VESK_LINUX_DESKTOP_ONLY("the name table is a file of the desktop directory");
    // Constructed before Break does its damage, so the protocol names are already registered and
    // the session name is the one refused.
    TVESKBase Endpoint(nullptr);
    EventRecorder Recorder;
    Recorder.Attach(Endpoint);
    Endpoint.SessionName = "B";
    GetParam().Break(Endpoint);
    try {
        Endpoint.SetActive(true);
        FAIL() << "activated under a name the desktop refused";
    } catch (const Exception& E) {
        // Two separate checks: the message must say what was being registered and also carry the
        // cause, which differs from case to case.
        EXPECT_THAT(E.Message(), HasSubstr("Cannot register the session name"));
        EXPECT_THAT(E.Message(), HasSubstr(GetParam().Cause()));
    }
    EXPECT_FALSE(Endpoint.Active());
    EXPECT_EQ(Endpoint.SessionMsg(), 0u);
    EXPECT_THAT(Recorder.Events, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Causes, RefusedSessionName,
    testing::Values(
        RefusalCase{"TableFull", [](TVESKBase&) { FillNameTable(TableCapacity); },
                    [] { return NameTable() + " is full"; }},
        RefusalCase{"NameOver255Bytes",
                    [](TVESKBase& Endpoint) { Endpoint.SessionName = std::string(256, 's'); },
                    [] { return std::string("256 bytes; at most 255"); }},
        RefusalCase{"TableDamaged",
                    [](TVESKBase&) { std::ofstream(NameTable(), std::ios::app) << '\0'; },
                    [] { return NameTable() + " is damaged"; }}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Protocol names refused at creation leave ids of 0, which activation will not run with; once
// the desktop takes them, it goes ahead.
TEST(RefusedProtocolNames, FailTheActivation) {
    VESK_LINUX_DESKTOP_ONLY("the name table is a file of the desktop directory");
    // Filled before the endpoint exists, so that its constructor already meets the full table.
    // Construction does not raise; the refusal shows as ids of 0 until activation.
    FillNameTable(TableCapacity);
    TVESKBase Endpoint(nullptr);
    EXPECT_EQ(Endpoint.MsgConnectRequest, 0u);
    Endpoint.SessionName = "A";
    try {
        Endpoint.SetActive(true);
        FAIL() << "activated without its protocol ids";
    } catch (const Exception& E) {
        EXPECT_THAT(
            E.Message(),
            HasSubstr("Cannot register the protocol name 'VESKConnectRequest': the name table " +
                      NameTable() + " is full"));
    }
    EXPECT_FALSE(Endpoint.Active());
}

TEST(RefusedProtocolNames, AreRegisteredAtActivationOnceTheDesktopTakesThem) {
    VESK_LINUX_DESKTOP_ONLY("the name table is a file of the desktop directory");
    // Opened without the append flag, the file is cut to this single zero byte. The temporary
    // stream closes at the end of the statement, so the byte is on disk before the endpoint is
    // constructed.
    std::ofstream(NameTable(), std::ios::binary) << '\0'; // damaged from its first byte
    TVESKBase Endpoint(nullptr);
    ASSERT_NE(Endpoint.Handle(), 0u);
    EXPECT_EQ(Endpoint.MsgStartUp, 0u);
    // An empty file is a table with no names, so the protocol names can now be registered along
    // with the session name.
    std::filesystem::resize_file(NameTable(), 0); // repaired
    Endpoint.SessionName = "A";
    Endpoint.SetActive(true);
    EXPECT_TRUE(Endpoint.Active());
    // Registering a name again yields the id it already has, so equality shows that the endpoint
    // registered exactly these names.
    EXPECT_EQ(Endpoint.MsgConnectRequest, desktop::RegisterWindowMessageA("VESKConnectRequest"));
    EXPECT_EQ(Endpoint.MsgStartUp, desktop::RegisterWindowMessageA("VESKStartUp"));
}

} // namespace
} // namespace vesk::test
