/*
 * Checks that the memory and string streams behave like a file: reading, writing and seeking share
 * one position, a write past the end grows the stream, and an exact read that falls short raises.
 * Each test builds its own streams, and the expected positions and sizes follow from the steps
 * before them.
 */
#include "vesk/components/Stream.h"
#include "vesk/components/Exception.h"

#include <gtest/gtest.h>

#include <string>

namespace vesk {
namespace {

TEST(MemoryStream, WritesReadsAndSeeksLikeAFile) {
    TMemoryStream Stream;
    Stream.WriteBuffer("hello", 5);
    EXPECT_EQ(Stream.Position(), 5);
    EXPECT_EQ(Stream.Size(), 5);
    // Three back from the end at 5 is 2, so the next four bytes replace "llo" and add one, for a
    // size of 6.
    EXPECT_EQ(Stream.Seek(-3, soEnd), 2);
    Stream.WriteBuffer("LLO!", 4); // overwrites, then grows
    EXPECT_EQ(std::string(Stream.Memory(), Stream.Size()), "heLLO!");
    EXPECT_EQ(Stream.Seek(1, soBeginning), 1);
    EXPECT_EQ(Stream.Seek(2, soCurrent), 3);
    char Buffer[8];
    EXPECT_EQ(Stream.Read(Buffer, sizeof Buffer), 3u); // short read at the end
    EXPECT_EQ(std::string(Buffer, 3), "LO!");
    EXPECT_EQ(Stream.Read(Buffer, 1), 0u);
}

TEST(MemoryStream, WritingPastTheEndFillsTheGapWithZeros) {
    TMemoryStream Stream;
    Stream.SetPosition(3);
    // Moving the position alone does not grow the stream; only the write at 3 does, to 4 bytes.
    EXPECT_EQ(Stream.Size(), 0);
    Stream.WriteBuffer("x", 1);
    // The explicit length keeps the leading zeros, at which a plain literal would end.
    EXPECT_EQ(std::string(Stream.Memory(), Stream.Size()), std::string("\0\0\0x", 4));
}

TEST(MemoryStream, ReadBufferRaisesOnAShortRead) {
    TStringStream Stream("abc");
    char Buffer[4];
    try {
        Stream.ReadBuffer(Buffer, 4);
        FAIL() << "no exception";
    } catch (const EReadError& Error) {
        EXPECT_EQ(Error.Message(), "Stream read error");
    }
}

TEST(MemoryStream, RefusesAPositionBeforeTheStart) {
    TStringStream Stream("abc");
    EXPECT_THROW(Stream.Seek(-4, soEnd), Exception);
    EXPECT_THROW(Stream.Seek(-1, soBeginning), Exception);
    // A refused seek leaves the position where it was.
    EXPECT_EQ(Stream.Position(), 0);
}

TEST(MemoryStream, SetSizeCutsAndClearEmpties) {
    TStringStream Stream("abcdef");
    Stream.Seek(0, soEnd);
    Stream.SetSize(2);
    // The position stood at 6, beyond the new end, and is pulled back to it.
    EXPECT_EQ(Stream.Position(), 2);
    EXPECT_EQ(Stream.DataString(), "ab");
    Stream.Clear();
    EXPECT_EQ(Stream.Size(), 0);
    EXPECT_EQ(Stream.Position(), 0);
}

TEST(StringStream, StartsAtTheBeginningAndHoldsNulBytes) {
    std::string Data("a\0b", 3);
    TStringStream Stream(Data);
    EXPECT_EQ(Stream.Position(), 0);
    EXPECT_EQ(Stream.Size(), 3);
    Stream.Seek(0, soEnd);
    Stream.WriteBuffer("c", 1);
    EXPECT_EQ(Stream.DataString(), Data + "c");
}

TEST(Stream, CopyFromCopiesAllOrACount) {
    TStringStream Source("0123456789");
    TMemoryStream Target;
    Source.SetPosition(7);
    EXPECT_EQ(Target.CopyFrom(Source, 0), 10); // 0: the whole source, from its start
    Source.SetPosition(2);
    EXPECT_EQ(Target.CopyFrom(Source, 3), 3);
    EXPECT_EQ(std::string(Target.Memory(), Target.Size()), "0123456789234");
    // The counted copy left Source at 5 with five bytes to go, so 20 cannot be met.
    EXPECT_THROW(Target.CopyFrom(Source, 20), EReadError);
}

} // namespace
} // namespace vesk
