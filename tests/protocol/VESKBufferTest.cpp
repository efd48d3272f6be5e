/*
 * Pins down the layout and limits of the data record: how labels store and compare text, how many
 * bytes an envelope takes, the order of the protocol names and which received records are
 * accepted. The label and size tests call the types directly. For received records, Arrived builds
 * a block of bytes and an envelope whose lengths may contradict each other, and CheckedRecord has
 * to answer null for those that do.
 */
#include "vesk/protocol/Protocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace vesk {
namespace {

TEST(VESKLabel, KeepsUpTo32BytesAndCutsTheRest) {
    struct Case {
        std::string text;
        std::string stored;
    } Cases[] = {
        {"", ""},
        {"chat", "chat"},
        {std::string(32, 'x'), std::string(32, 'x')},
        {std::string(40, 'y'), std::string(32, 'y')},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& C : Cases) {
        TVESKLabel Label{};
        Label.Assign(C.text);
        EXPECT_EQ(Label.View(), C.stored) << C.text.size();
        EXPECT_TRUE(Label == C.stored);
    }
}

TEST(VESKLabel, ComparesExactly) {
    TVESKLabel Label{};
    Label.Assign("*Strings");
    EXPECT_TRUE(Label == KindStrings);
    EXPECT_FALSE(Label == "*strings");
    EXPECT_FALSE(Label == "*Strings ");
}

TEST(VESKLabel, ShorterLabelLeavesTheOldBytesBehindIt) {
    TVESKLabel Label{};
    Label.Assign("abcdef");
    Label.Assign("xy");
    EXPECT_EQ(Label.View(), "xy");
    // Assign overwrites just the two new characters and the length, so "cdef" stays in place and
    // View has to go by the length.
    EXPECT_EQ(std::string(Label.Chars, 6), "xycdef");
}

TEST(Envelope, CarriesHeaderPayloadAndOneMoreByte) {
    // The size is 72 header bytes, the payload and one more: 72 + 5 + 1 = 78, and 72 + 32768 + 1 =
    // 32841 for the largest.
    EXPECT_EQ(EnvelopeSize(0), 73u);
    EXPECT_EQ(EnvelopeSize(5), 78u);
    EXPECT_EQ(EnvelopeSize(VESKMaxData), 32841u);
    EXPECT_GE(sizeof(TVESKBufferStorage), EnvelopeSize(VESKMaxData));
}

TEST(ProtocolNames, InTheirOrder) {
    EXPECT_EQ(ProtocolNames.front(), "VESKConnectRequest");
    EXPECT_EQ(ProtocolNames[4], "VESKRequestRefused");
    EXPECT_EQ(ProtocolNames.back(), "VESKStartUp");
}

// A received record is only as long as cbData says; the check must never look past it.
struct Received {
    std::unique_ptr<char[]> bytes;
    desktop::COPYDATASTRUCT envelope;
};

Received Arrived(uint32_t CbData, int32_t DataSize, uint8_t ServiceLength = 4,
                 uint8_t KindLength = 8) {
    Received R{std::make_unique<char[]>(CbData ? CbData : 1), {}};
    TVESKBuffer Header{};
    Header.Service.Length = ServiceLength;
    Header.DataKind.Length = KindLength;
    Header.DataSize = DataSize;
    // A block shorter than the header takes just the part that fits, for example 71 bytes when
    // CbData is 71.
    std::memcpy(R.bytes.get(), &Header, std::min<size_t>(CbData, VESKHeaderSize));
    R.envelope = {7, CbData, R.bytes.get()};
    return R;
}

// DataSize has to respect both the limit and what arrived: 29 needs 72 + 29 = 101 bytes where 100
// came, and 32769 is over the limit although 40000 came. The extra byte is not demanded, so 72
// bytes with size 0 pass.
TEST(CheckedRecord, AcceptsOnlyRecordsThatHoldTogether) {
    struct Case {
        const char* name;
        uint32_t cbData;
        int32_t dataSize;
        uint8_t serviceLength;
        uint8_t kindLength;
        bool accepted;
    } Cases[] = {
        {"empty payload", 73, 0, 4, 8, true},
        {"five bytes", 78, 5, 4, 8, true},
        {"header only, no extra byte", 72, 0, 4, 8, true},
        {"full payload", 32841, 32768, 32, 32, true},
        {"below the header", 71, 0, 4, 8, false},
        {"negative size", 200, -1, 4, 8, false},
        {"size above the record", 40000, 32769, 4, 8, false},
        {"size above what arrived", 100, 29, 4, 8, false},
        {"service label too long", 100, 0, 33, 8, false},
        {"kind label too long", 100, 0, 4, 255, false},
    };
    for (const auto& C : Cases) {
        Received R = Arrived(C.cbData, C.dataSize, C.serviceLength, C.kindLength);
        EXPECT_EQ(CheckedRecord(R.envelope) != nullptr, C.accepted) << C.name;
    }
}

TEST(CheckedRecord, RefusesAMissingRecord) {
    desktop::COPYDATASTRUCT Envelope{1, 100, nullptr};
    EXPECT_EQ(CheckedRecord(Envelope), nullptr);
}

} // namespace
} // namespace vesk
