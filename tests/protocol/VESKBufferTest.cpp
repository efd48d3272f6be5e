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
    } cases[] = {
        {"", ""},
        {"chat", "chat"},
        {std::string(32, 'x'), std::string(32, 'x')},
        {std::string(40, 'y'), std::string(32, 'y')},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        TVESKLabel label{};
        label.Assign(c.text);
        EXPECT_EQ(label.View(), c.stored) << c.text.size();
        EXPECT_TRUE(label == c.stored);
    }
}

TEST(VESKLabel, ComparesExactly) {
    TVESKLabel label{};
    label.Assign("*Strings");
    EXPECT_TRUE(label == KindStrings);
    EXPECT_FALSE(label == "*strings");
    EXPECT_FALSE(label == "*Strings ");
}

TEST(VESKLabel, ShorterLabelLeavesTheOldBytesBehindIt) {
    TVESKLabel label{};
    label.Assign("abcdef");
    label.Assign("xy");
    EXPECT_EQ(label.View(), "xy");
    EXPECT_EQ(std::string(label.Chars, 6), "xycdef");
}

TEST(Envelope, CarriesHeaderPayloadAndOneMoreByte) {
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

Received Arrived(uint32_t cbData, int32_t dataSize, uint8_t serviceLength = 4,
                 uint8_t kindLength = 8) {
    Received r{std::make_unique<char[]>(cbData ? cbData : 1), {}};
    TVESKBuffer header{};
    header.Service.Length = serviceLength;
    header.DataKind.Length = kindLength;
    header.DataSize = dataSize;
    std::memcpy(r.bytes.get(), &header, std::min<size_t>(cbData, VESKHeaderSize));
    r.envelope = {7, cbData, r.bytes.get()};
    return r;
}

TEST(CheckedRecord, AcceptsOnlyRecordsThatHoldTogether) {
    struct Case {
        const char* name;
        uint32_t cbData;
        int32_t dataSize;
        uint8_t serviceLength;
        uint8_t kindLength;
        bool accepted;
    } cases[] = {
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
    for (const auto& c : cases) {
        Received r = Arrived(c.cbData, c.dataSize, c.serviceLength, c.kindLength);
        EXPECT_EQ(CheckedRecord(r.envelope) != nullptr, c.accepted) << c.name;
    }
}

TEST(CheckedRecord, RefusesAMissingRecord) {
    desktop::COPYDATASTRUCT envelope{1, 100, nullptr};
    EXPECT_EQ(CheckedRecord(envelope), nullptr);
}

} // namespace
} // namespace vesk
