// The typed sends: what each one writes into the record and what travels.
#include "Fixture.h"
#include "TestWidget.h"

#include "vesk/protocol/ReservedLabels.h"

#include <gmock/gmock.h>

#include <cstring>
#include <functional>

namespace vesk::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// The record as it arrived at a window, header and payload apart.
struct Arrived {
    std::string Service, Kind, Payload;
    int32_t DataSize;
};

// Takes the record apart by its fixed offsets: labels at 1 and 34 behind their length bytes,
// DataSize at 68 and the payload at 72.
Arrived Parse(const ReceivedMessage& M) {
    EXPECT_EQ(M.Msg, desktop::WM_COPYDATA);
    EXPECT_GE(M.Bytes.size(), 73u);
    const char* B = M.Bytes.data();
    int32_t Size;
    // Copied out byte by byte, since a char buffer may not be read through an int32_t pointer.
    std::memcpy(&Size, B + 68, 4);
    // 73 is the 72 bytes of header plus one spare byte behind the payload, so the text "hello"
    // travels as 78 bytes.
    EXPECT_EQ(M.CbData, static_cast<uint32_t>(Size) + 73);
    // Each part is built from its stated length, not up to a zero byte, so a payload such as
    // "a\0b" comes through whole.
    return {std::string(B + 1, static_cast<uint8_t>(B[0])),
            std::string(B + 34, static_cast<uint8_t>(B[33])), std::string(B + 72, Size), Size};
}

struct TypedCase {
    const char* Name;
    std::function<void(TVESKBase&, int32_t)> Send;
    std::string Service, Kind, Payload;
};
void PrintTo(const TypedCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class TypedSend : public testing::TestWithParam<TypedCase> {};

TEST_P(TypedSend, ComposesTheRecordAndSendsItOnce) {
    auto Endpoint = MakeEndpoint();
    // The service expected wherever a case does not name its own.
    Endpoint->Service = "svc";
    EventRecorder Recorder;
    Recorder.Attach(*Endpoint);
    RawWindow Target;
    GetParam().Send(*Endpoint, Target.Target());
    ASSERT_EQ(Target.Received.size(), 1u);
    const ReceivedMessage& M = Target.Received[0];
    EXPECT_EQ(M.WParam, Endpoint->SessionMsg());
    // The envelope carries the sender's handle, which a receiver compares with the process that
    // really sent the message.
    EXPECT_EQ(M.DwData, Endpoint->Handle());
    Arrived A = Parse(M);
    EXPECT_EQ(A.Service, GetParam().Service);
    EXPECT_EQ(A.Kind, GetParam().Kind);
    EXPECT_EQ(A.Payload, GetParam().Payload);
    EXPECT_THAT(Recorder.Events, ElementsAre("AfterSend"));
}

using namespace std::string_literals;
// At namespace scope, so the lambdas below can use it without a capture.
const std::string Long40(40, 'L');

// In a list every item is followed by CR LF, the last one too, and a line break inside an item is
// not escaped: "y\r\nz" arrives looking like two items. An empty service argument falls back to
// the endpoint's Service, while an empty kind stays empty. Labels of 40 letters are cut to 32
// without an error.
INSTANTIATE_TEST_SUITE_P(
    Overloads, TypedSend,
    testing::Values(
        TypedCase{"Text", [](TVESKBase& e, int32_t to) { e.SendIPCMessage(to, "hello"); }, "svc",
                  "*SimpleText", "hello"},
        TypedCase{"EmptyText", [](TVESKBase& e, int32_t to) { e.SendIPCMessage(to, ""); }, "svc",
                  "*SimpleText", ""},
        TypedCase{"TextWithNul", [](TVESKBase& e, int32_t to) { e.SendIPCMessage(to, "a\0b"s); },
                  "svc", "*SimpleText", "a\0b"s},
        TypedCase{"StringList",
                  [](TVESKBase& e, int32_t to) {
                      TStringList list;
                      list.Add("a");
                      list.Add("b");
                      e.SendIPCMessage(to, list);
                  },
                  "svc", "*Strings", "a\r\nb\r\n"},
        TypedCase{"EmptyList",
                  [](TVESKBase& e, int32_t to) { e.SendIPCMessage(to, TStringList()); }, "svc",
                  "*Strings", ""},
        TypedCase{"Array",
                  [](TVESKBase& e, int32_t to) {
                      e.SendIPCMessage(to, {"x", "y\r\nz"});
                  },
                  "svc", "*Strings", "x\r\ny\r\nz\r\n"},
        TypedCase{"EmptyArray", [](TVESKBase& e, int32_t to) { e.SendIPCMessage(to, {}); }, "svc",
                  "*Strings", ""},
        TypedCase{
            "Raw",
            [](TVESKBase& e, int32_t to) { e.SendIPCMessage(to, "\1\2\3", 3, "own", "Kind"); },
            "own", "Kind", "\1\2\3"},
        TypedCase{"RawWithoutServiceOrKind",
                  [](TVESKBase& e, int32_t to) { e.SendIPCMessage(to, "ab", 2, "", ""); }, "svc",
                  "", "ab"},
        TypedCase{"RawOfSizeZeroReadsNothing",
                  [](TVESKBase& e, int32_t to) { e.SendIPCMessage(to, nullptr, 0, "", "k"); },
                  "svc", "k", ""},
        TypedCase{"LabelsCutTo32",
                  [](TVESKBase& e, int32_t to) {
                      e.Service = Long40;
                      e.SendIPCMessage(to, "x", 1, "", Long40);
                  },
                  std::string(32, 'L'), std::string(32, 'L'), "x"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(TypedSend, AComponentTravelsAsItsOwnClassNameABarAndItsTextForm) {
    auto Endpoint = MakeEndpoint();
    Endpoint->Service = "svc";
    RawWindow Target;
    // A gadget and not a plain widget, so that the name in front of the bar shows whether the most
    // derived class was used.
    TTestGadget Gadget(nullptr);
    Gadget.Caption = "c";
    Endpoint->SendIPCMessage(Target.Target(), Gadget);
    ASSERT_EQ(Target.Received.size(), 1u);
    Arrived A = Parse(Target.Received[0]);
    EXPECT_EQ(A.Kind, "*Component");
    EXPECT_EQ(A.Service, "svc");
    // Taken from the same endpoint after the send, to compare the payload with the exact text. The
    // two checks that follow make sure this text is not empty or about another class.
    std::string Text = Endpoint->ComponentToString(Gadget);
    EXPECT_THAT(Text, testing::HasSubstr("TTestGadget"));
    EXPECT_THAT(Text, testing::HasSubstr("Caption"));
    EXPECT_EQ(A.Payload, "TTestGadget|" + Text);
}

TEST(TypedSend, APresetServiceTravelsOnceAndStaysWhenTheSendIsDropped) {
    auto Endpoint = MakeEndpoint();
    Endpoint->Service = "svc";
    RawWindow Target;
    // The service is written straight into the send buffer, and ServicePreset tells the next send
    // to leave it there.
    Endpoint->SendBuffer().Service.Assign("*VESKLogIn");
    Endpoint->ServicePreset = true;
    Endpoint->SendIPCMessage(0, "dropped"); // to handle 0: the preset stays
    EXPECT_TRUE(Endpoint->ServicePreset);
    // The preset wins over the service argument, so "ignored" does not travel. This send uses it
    // up, and the next one goes back to the endpoint's Service.
    Endpoint->SendIPCMessage(Target.Target(), "ab", 2, "ignored", "k");
    EXPECT_FALSE(Endpoint->ServicePreset);
    Endpoint->SendIPCMessage(Target.Target(), "next");
    ASSERT_EQ(Target.Received.size(), 2u);
    EXPECT_EQ(Parse(Target.Received[0]).Service, "*VESKLogIn");
    EXPECT_EQ(Parse(Target.Received[1]).Service, "svc");
}

TEST(TypedSend, LeavesWhatLiesBehindThePayloadAsAnEarlierMessageLeftIt) {
    auto Endpoint = MakeEndpoint();
    RawWindow Target;
    Endpoint->SendIPCMessage(Target.Target(), "0123456789", 10, "", "k");
    // Overwrites the first four of the ten bytes left in the send buffer, which then holds
    // "abcd456789". Of these, the four of the payload and the spare one travel, so the spare byte
    // is the old "4".
    Endpoint->SendIPCMessage(Target.Target(), "abcd", 4, "", "k");
    ASSERT_EQ(Target.Received.size(), 2u);
    const std::string& Bytes = Target.Received[1].Bytes;
    EXPECT_EQ(Bytes.size(), 72u + 4 + 1);
    EXPECT_EQ(Bytes.substr(72), "abcd4");
    EXPECT_EQ(std::string(Endpoint->SendBuffer().Data, 10), "abcd456789");
}

TEST(TypedSend, AFullPayloadTravelsWithTheSpareByte) {
    auto Endpoint = MakeEndpoint();
    RawWindow Target;
    std::string Full(VESKMaxData, 'f');
    Endpoint->SendIPCMessage(Target.Target(), Full);
    ASSERT_EQ(Target.Received.size(), 1u);
    // The largest record there is: 72 bytes of header, 32768 of payload and the spare byte.
    EXPECT_EQ(Target.Received[0].CbData, 32841u);
    EXPECT_EQ(Parse(Target.Received[0]).Payload, Full);
    EXPECT_EQ(Target.Received[0].Bytes.back(), '\0');
}

// Size is the payload size the exception must name; 0 means that the number is not checked.
struct TooLargeCase {
    const char* Name;
    std::function<void(TVESKBase&, int32_t)> Send;
    size_t Size;
};
void PrintTo(const TooLargeCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class TooLargePayload : public testing::TestWithParam<TooLargeCase> {};

TEST_P(TooLargePayload, RaisesNamingBothSizesAndSendsNothing) {
    auto Endpoint = MakeEndpoint();
    EventRecorder Recorder;
    Recorder.Attach(*Endpoint);
    RawWindow Target;
    // Fills the send buffer with a known payload of 6 bytes, which the refused send must not
    // touch.
    Endpoint->SendIPCMessage(Target.Target(), "before");
    Target.Received.clear();
    Recorder.Clear();
    try {
        GetParam().Send(*Endpoint, Target.Target());
        FAIL() << "no exception";
    } catch (const EVESKPayloadTooLarge& E) {
        // With a Size of 0 the number drops out and the start of the message is checked only as
        // far as "Payload of ".
        std::string Size = GetParam().Size ? std::to_string(GetParam().Size) + " " : "";
        EXPECT_THAT(E.Message(), testing::StartsWith("Payload of " + Size));
        EXPECT_THAT(E.Message(),
                    testing::EndsWith(" bytes exceeds the record limit of 32768 bytes"));
    }
    EXPECT_THAT(Target.Received, IsEmpty());
    EXPECT_THAT(Recorder.Events, IsEmpty());
    // The size check has to come before any writing into the buffer; otherwise a refused payload
    // would leave the record half changed.
    EXPECT_EQ(Endpoint->SendBuffer().DataSize, 6);
    EXPECT_EQ(std::string(Endpoint->SendBuffer().Data, 6), "before");
}

const std::string Big(40000, 'b');

// Line endings count towards the limit. The list item of 32767 letters would fit by itself, but CR
// LF makes it 32769, one over; the array's 40000 letters become 40002. The component's size
// depends on its text form, so that case leaves it at 0.
INSTANTIATE_TEST_SUITE_P(
    Overloads, TooLargePayload,
    testing::Values(
        TooLargeCase{
            "Raw",
            [](TVESKBase& e, int32_t to) { e.SendIPCMessage(to, Big.data(), 40000, "", "k"); },
            40000},
        TooLargeCase{"Text",
                     [](TVESKBase& e, int32_t to) {
                         e.SendIPCMessage(to, std::string(VESKMaxData + 1, 't'));
                     },
                     32769},
        TooLargeCase{"StringList",
                     [](TVESKBase& e, int32_t to) {
                         TStringList list;
                         list.Add(std::string(32767, 's'));
                         e.SendIPCMessage(to, list);
                     },
                     32769},
        TooLargeCase{"Array", [](TVESKBase& e, int32_t to) { e.SendIPCMessage(to, {Big}); }, 40002},
        TooLargeCase{"Component",
                     [](TVESKBase& e, int32_t to) {
                         TTestWidget widget(nullptr);
                         // The caption alone is above the limit, so the text form must be too,
                         // whatever else it contains.
                         widget.Caption = Big;
                         e.SendIPCMessage(to, widget);
                     },
                     0}),
    [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace
} // namespace vesk::test
