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

Arrived Parse(const ReceivedMessage& m) {
    EXPECT_EQ(m.Msg, desktop::WM_COPYDATA);
    EXPECT_GE(m.Bytes.size(), 73u);
    const char* b = m.Bytes.data();
    int32_t size;
    std::memcpy(&size, b + 68, 4);
    EXPECT_EQ(m.CbData, static_cast<uint32_t>(size) + 73);
    return {std::string(b + 1, static_cast<uint8_t>(b[0])),
            std::string(b + 34, static_cast<uint8_t>(b[33])), std::string(b + 72, size), size};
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
    auto endpoint = MakeEndpoint();
    endpoint->Service = "svc";
    EventRecorder recorder;
    recorder.Attach(*endpoint);
    RawWindow target;
    GetParam().Send(*endpoint, target.Target());
    ASSERT_EQ(target.Received.size(), 1u);
    const ReceivedMessage& m = target.Received[0];
    EXPECT_EQ(m.WParam, endpoint->SessionMsg());
    EXPECT_EQ(m.DwData, endpoint->Handle());
    Arrived a = Parse(m);
    EXPECT_EQ(a.Service, GetParam().Service);
    EXPECT_EQ(a.Kind, GetParam().Kind);
    EXPECT_EQ(a.Payload, GetParam().Payload);
    EXPECT_THAT(recorder.Events, ElementsAre("AfterSend"));
}

using namespace std::string_literals;
const std::string Long40(40, 'L');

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
    [](const auto& info) { return std::string(info.param.Name); });

TEST(TypedSend, AComponentTravelsAsItsOwnClassNameABarAndItsTextForm) {
    auto endpoint = MakeEndpoint();
    endpoint->Service = "svc";
    RawWindow target;
    TTestGadget gadget(nullptr);
    gadget.Caption = "c";
    endpoint->SendIPCMessage(target.Target(), gadget);
    ASSERT_EQ(target.Received.size(), 1u);
    Arrived a = Parse(target.Received[0]);
    EXPECT_EQ(a.Kind, "*Component");
    EXPECT_EQ(a.Service, "svc");
    std::string text = endpoint->ComponentToString(gadget);
    EXPECT_THAT(text, testing::HasSubstr("TTestGadget"));
    EXPECT_THAT(text, testing::HasSubstr("Caption"));
    EXPECT_EQ(a.Payload, "TTestGadget|" + text);
}

TEST(TypedSend, APresetServiceTravelsOnceAndStaysWhenTheSendIsDropped) {
    auto endpoint = MakeEndpoint();
    endpoint->Service = "svc";
    RawWindow target;
    endpoint->SendBuffer().Service.Assign("*VESKLogIn");
    endpoint->ServicePreset = true;
    endpoint->SendIPCMessage(0, "dropped"); // to handle 0: the preset stays
    EXPECT_TRUE(endpoint->ServicePreset);
    endpoint->SendIPCMessage(target.Target(), "ab", 2, "ignored", "k");
    EXPECT_FALSE(endpoint->ServicePreset);
    endpoint->SendIPCMessage(target.Target(), "next");
    ASSERT_EQ(target.Received.size(), 2u);
    EXPECT_EQ(Parse(target.Received[0]).Service, "*VESKLogIn");
    EXPECT_EQ(Parse(target.Received[1]).Service, "svc");
}

TEST(TypedSend, LeavesWhatLiesBehindThePayloadAsAnEarlierMessageLeftIt) {
    auto endpoint = MakeEndpoint();
    RawWindow target;
    endpoint->SendIPCMessage(target.Target(), "0123456789", 10, "", "k");
    endpoint->SendIPCMessage(target.Target(), "abcd", 4, "", "k");
    ASSERT_EQ(target.Received.size(), 2u);
    const std::string& bytes = target.Received[1].Bytes;
    EXPECT_EQ(bytes.size(), 72u + 4 + 1);
    EXPECT_EQ(bytes.substr(72), "abcd4");
    EXPECT_EQ(std::string(endpoint->SendBuffer().Data, 10), "abcd456789");
}

TEST(TypedSend, AFullPayloadTravelsWithTheSpareByte) {
    auto endpoint = MakeEndpoint();
    RawWindow target;
    std::string full(VESKMaxData, 'f');
    endpoint->SendIPCMessage(target.Target(), full);
    ASSERT_EQ(target.Received.size(), 1u);
    EXPECT_EQ(target.Received[0].CbData, 32841u);
    EXPECT_EQ(Parse(target.Received[0]).Payload, full);
    EXPECT_EQ(target.Received[0].Bytes.back(), '\0');
}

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
    auto endpoint = MakeEndpoint();
    EventRecorder recorder;
    recorder.Attach(*endpoint);
    RawWindow target;
    endpoint->SendIPCMessage(target.Target(), "before");
    target.Received.clear();
    recorder.Clear();
    try {
        GetParam().Send(*endpoint, target.Target());
        FAIL() << "no exception";
    } catch (const EVESKPayloadTooLarge& e) {
        std::string size = GetParam().Size ? std::to_string(GetParam().Size) : "[0-9]+";
        EXPECT_THAT(e.Message(), testing::MatchesRegex("Payload of " + size +
                                                       " bytes exceeds the record limit of "
                                                       "32768 bytes"));
    }
    EXPECT_THAT(target.Received, IsEmpty());
    EXPECT_THAT(recorder.Events, IsEmpty());
    EXPECT_EQ(endpoint->SendBuffer().DataSize, 6);
    EXPECT_EQ(std::string(endpoint->SendBuffer().Data, 6), "before");
}

const std::string Big(40000, 'b');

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
                         widget.Caption = Big;
                         e.SendIPCMessage(to, widget);
                     },
                     0}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace vesk::test
