/*
 * Pins down the tagged binary format that TWriter produces and TReader takes in, byte for byte and
 * in both directions. Most round trips collect the writer's output in a string, compare it with
 * bytes spelled out by hand, then read the same string back through a TStringStream. Where the
 * writer would not produce the bytes, as with unusual extended floats or damaged streams, the
 * tests build them by hand and give them to the reader alone. Writer faults are expected as
 * EFilerError, reader faults as EReadError with a message that carries an offset.
 */
#include "vesk/components/Exception.h"
#include "vesk/components/Reader.h"
#include "vesk/components/Writer.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>

namespace vesk {
namespace {

// Takes ints so that value tags, characters and numbers such as 0x80 can stand in one list; the
// cast keeps the low eight bits of each.
std::string Bytes(std::initializer_list<int> Values) {
    std::string Result;
    for (int Value : Values) Result += static_cast<char>(Value);
    return Result;
}

// Runs Write on a fresh in-memory stream and returns what it left there.
std::string Written(const std::function<void(TWriter&)>& Write) {
    TMemoryStream Stream;
    TWriter Writer(Stream);
    Write(Writer);
    // The length is passed along with the pointer because the data holds zero bytes, which would
    // otherwise end the string early.
    return {Stream.Memory(), static_cast<size_t>(Stream.Size())};
}

// The cases sit on both sides of each limit. Payloads are two's complement with the low byte
// first: 128 no longer fits a signed byte and becomes vaInt16 80 00, and -32769 becomes vaInt32 FF
// 7F FF FF.
TEST(WriterReader, IntegersTakeTheSmallestTagThatHoldsThem) {
    struct Case {
        int64_t Value;
        std::string Stored;
    } Cases[] = {
        {0, Bytes({vaInt8, 0})},
        {127, Bytes({vaInt8, 0x7F})},
        {-128, Bytes({vaInt8, 0x80})},
        {128, Bytes({vaInt16, 0x80, 0})},
        {-32768, Bytes({vaInt16, 0x00, 0x80})},
        {-32769, Bytes({vaInt32, 0xFF, 0x7F, 0xFF, 0xFF})},
        {2147483647, Bytes({vaInt32, 0xFF, 0xFF, 0xFF, 0x7F})},
        {2147483648, Bytes({vaInt64, 0, 0, 0, 0x80, 0, 0, 0, 0})},
        {INT64_MIN, Bytes({vaInt64, 0, 0, 0, 0, 0, 0, 0, 0x80})},
    };
    for (const Case& C : Cases) {
        std::string Stored = Written([&](TWriter& W) { W.WriteInteger(C.Value); });
        EXPECT_EQ(Stored, C.Stored) << C.Value;
        TStringStream Stream(Stored);
        EXPECT_EQ(TReader(Stream).ReadInteger(), C.Value);
        // The reader has to stop right behind the value, with nothing left over and nothing taken
        // too far.
        EXPECT_EQ(Stream.Position(), Stream.Size());
    }
}

// Eight mantissa bytes, low byte first, are followed by two bytes of sign and exponent. The
// mantissa's top bit is the integer part: 1.0 is mantissa 80 00.. with exponent 3FFF. -2.5 is
// -1.25 times 2, so the mantissa starts with A0 and the exponent 4000 with the sign bit gives
// C000, stored as 00 C0.
TEST(WriterReader, FloatsGoAsTenByteExtended) {
    struct Case {
        double Value;
        std::string Stored;
    } Cases[] = {
        {1.0, Bytes({vaExtended, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F})},
        {-2.5, Bytes({vaExtended, 0, 0, 0, 0, 0, 0, 0, 0xA0, 0x00, 0xC0})},
        {0.0, Bytes({vaExtended, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {-0.0, Bytes({vaExtended, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80})},
    };
    for (const Case& C : Cases) {
        std::string Stored = Written([&](TWriter& W) { W.WriteFloat(C.Value); });
        EXPECT_EQ(Stored, C.Stored) << C.Value;
        TStringStream Stream(Stored);
        double Read = TReader(Stream).ReadFloat();
        EXPECT_EQ(Read, C.Value);
        // -0.0 compares equal to 0.0, so a lost sign would pass the check above.
        EXPECT_EQ(std::signbit(Read), std::signbit(C.Value));
    }
    // The 53 significant bits of a double fit into the 64 of an extended, so even 0.1, the
    // smallest denormal and the largest double have to come back exactly.
    for (double Value : {0.1, 1e300, -DBL_MIN, DBL_TRUE_MIN, DBL_MAX}) {
        TStringStream Stream(Written([&](TWriter& W) { W.WriteFloat(Value); }));
        EXPECT_EQ(TReader(Stream).ReadFloat(), Value);
    }
}

// Extended bytes: the 64-bit mantissa, then sign and biased exponent.
std::string Extended(uint64_t Mantissa, int SignExponent) {
    std::string Bytes(1, static_cast<char>(vaExtended));
    // Goes from the low byte to the high one; the cast cuts each shifted value down to its lowest
    // eight bits.
    for (int I = 0; I < 8; ++I) Bytes += static_cast<char>(Mantissa >> (8 * I));
    // Low byte first here too: 0xC000 is appended as 00 C0, which is the sign bit with exponent
    // 0x4000.
    return Bytes + static_cast<char>(SignExponent) + static_cast<char>(SignExponent >> 8);
}

// A normal double drops the lowest 11 mantissa bits, so one ulp is 0x800 here and 0x400 is exactly
// half. A tie goes to the even neighbour: 0x400 falls back to 1.0, while 0xC00, one and a half
// ulps, rises to two. Near zero the unit is 2^-1074: just above half of it rounds up to it, and
// 2^-1076 becomes zero.
TEST(WriterReader, ExtendedDecodesToTheNearestDouble) {
    struct Case {
        const char* Name;
        uint64_t Mantissa;
        int SignExponent;
        double Value;
    } Cases[] = {
        {"half an ulp, even", 0x8000000000000400, 0x3FFF, 1.0},
        {"above half an ulp", 0x8000000000000401, 0x3FFF, 1.0 + DBL_EPSILON},
        {"half an ulp, odd", 0x8000000000000C00, 0x3FFF, 1.0 + 2 * DBL_EPSILON},
        {"rounds up into the next power", 0xFFFFFFFFFFFFFFFF, 0x3FFF, 2.0},
        {"negative", 0xC000000000000000, 0xC000, -3.0},
        {"smallest double", 0x8000000000000000, 0x3FFF - 1074, DBL_TRUE_MIN},
        {"rounds to the smallest double", 0x8000000000000001, 0x3FFF - 1075, DBL_TRUE_MIN},
        {"below half the smallest double", 0x8000000000000000, 0x3FFF - 1076, 0.0},
        {"extended denormal", 0x0000000000000001, 0x0000, 0.0},
    };
    for (const Case& C : Cases) {
        TStringStream Stream(Extended(C.Mantissa, C.SignExponent));
        EXPECT_EQ(TReader(Stream).ReadFloat(), C.Value) << C.Name;
    }
}

// The first value is 2^1024. The second has an exponent that still fits, but its mantissa rounds
// up to 2^1024. The third is negative with 0x7FFE, the largest exponent of a finite extended.
TEST(WriterReader, ExtendedBeyondTheRangeOfDoubleIsAReadError) {
    for (auto [Mantissa, SignExponent] :
         {std::pair<uint64_t, int>{0x8000000000000000, 0x3FFF + 1024},
          {0xFFFFFFFFFFFFFFFF, 0x3FFF + 1023},
          {0x8000000000000000, 0xFFFE}}) {
        TStringStream Stream(Extended(Mantissa, SignExponent));
        EXPECT_THROW(TReader(Stream).ReadFloat(), EReadError) << std::hex << SignExponent;
    }
}

TEST(WriterReader, RefusesFloatsThatAreNotFinite) {
    TMemoryStream Stream;
    TWriter Writer(Stream);
    EXPECT_THROW(Writer.WriteFloat(INFINITY), EFilerError);
    EXPECT_THROW(Writer.WriteFloat(NAN), EFilerError);
    // The value is checked before its tag goes out, so a refused float leaves no half-written
    // value in the stream.
    EXPECT_EQ(Stream.Size(), 0);
}

TEST(WriterReader, OtherFloatKindsKeepTheirTags) {
    std::string Stored = Written([](TWriter& W) {
        W.WriteSingle(1.5f);
        W.WriteCurrency(-125000);
        W.WriteDate(45000.25);
    });
    // 1.5f is 0x3FC00000. The currency is the integer given, -125000 or FF..FE17B8, in eight
    // bytes. The date is a plain eight-byte double. All of them go low byte first.
    EXPECT_EQ(Stored, Bytes({vaSingle, 0,    0,    0xC0, 0x3F, vaCurrency, 0xB8,   0x17,
                             0xFE,     0xFF, 0xFF, 0xFF, 0xFF, 0xFF,       vaDate, 0,
                             0,        0,    0,    0x08, 0xF9, 0xE5,       0x40}));
    TStringStream Stream(Stored);
    TReader Reader(Stream);
    EXPECT_EQ(Reader.ReadSingle(), 1.5f);
    EXPECT_EQ(Reader.ReadCurrency(), -125000);
    EXPECT_EQ(Reader.ReadDate(), 45000.25);
}

TEST(WriterReader, StringsUpTo255BytesAreShort) {
    std::string Short(255, 'a'), Long(256, 'b');
    // A zero byte inside the text shows that the stored length, not a terminator, ends a string.
    Short[3] = '\0';
    std::string Stored = Written([&](TWriter& W) {
        W.WriteString(Short);
        W.WriteString(Long);
        W.WriteString("");
    });
    // The offsets follow from the sizes: a tag, one length byte and 255 characters end at 257; a
    // tag, four length bytes and 256 characters take 261 more and end at 518. The length 256 is
    // stored as 00 01 00 00.
    EXPECT_EQ(Stored.substr(0, 2), Bytes({vaString, 255}));
    EXPECT_EQ(Stored.substr(257, 5), Bytes({vaLString, 0, 1, 0, 0}));
    EXPECT_EQ(Stored.substr(518), Bytes({vaString, 0}));
    TStringStream Stream(Stored);
    TReader Reader(Stream);
    EXPECT_EQ(Reader.ReadString(), Short);
    EXPECT_EQ(Reader.ReadString(), Long);
    EXPECT_EQ(Reader.ReadString(), "");
}

TEST(WriterReader, WideStringsAreUtf16CodeUnits) {
    std::string Stored = Written([](TWriter& W) {
        W.WriteWideString(u"a\u20AC");
        // This goes out as a byte string, yet ReadWideString below accepts it and widens each byte
        // to one unit.
        W.WriteString("\xE9");
    });
    // The length counts code units, not bytes: 2 stands for the four bytes of 'a' and U+20AC.
    EXPECT_EQ(Stored.substr(0, 9), Bytes({vaWString, 2, 0, 0, 0, 'a', 0, 0xAC, 0x20}));
    TStringStream Stream(Stored);
    TReader Reader(Stream);
    EXPECT_EQ(Reader.ReadWideString(), u"a\u20AC");
    EXPECT_EQ(Reader.ReadWideString(), u"\u00E9"); // bytes above 127 stay what they are
}

TEST(WriterReader, ShortStringsRefuseMoreThan255Bytes) {
    TMemoryStream Stream;
    TWriter Writer(Stream);
    // WriteStr has a single length byte, so 255 is the most it can state.
    EXPECT_THROW(Writer.WriteStr(std::string(256, 'x')), EFilerError);
    // The limit for a class name is lower than 255. A header may begin with a flags byte from 0xF0
    // up, and a name of 240 characters would start with the length 0xF0 and be taken for one.
    EXPECT_THROW(Writer.WriteComponentHeader(std::string(240, 'T'), "A"), EFilerError);
    // An empty class name would be a bare zero byte, which the reader refuses with "Class name
    // expected".
    EXPECT_THROW(Writer.WriteComponentHeader("", "A"), EFilerError);
}

TEST(WriterReader, IdentsTrueFalseNilAndNullHaveTagsOfTheirOwn) {
    std::string Stored = Written([](TWriter& W) {
        for (const char* Ident : {"true", "FALSE", "nil", "Null", "alClient"}) W.WriteIdent(Ident);
    });
    // The four special words are matched without regard to case and shrink to a tag; other
    // identifiers keep their length and text. The spelling is not kept, so reading gives back one
    // fixed form: "FALSE" returns as "False".
    EXPECT_EQ(Stored, Bytes({vaTrue, vaFalse, vaNil, vaNull, vaIdent, 8}) + "alClient");
    TStringStream Stream(Stored);
    TReader Reader(Stream);
    for (const char* Ident : {"True", "False", "nil", "Null", "alClient"})
        EXPECT_EQ(Reader.ReadIdent(), Ident);
}

TEST(WriterReader, SetsBinaryAndBooleans) {
    std::string Stored = Written([](TWriter& W) {
        W.WriteSet({"a", "bc"});
        W.WriteSet({});
        // The length is given because the literal begins with a zero byte.
        W.WriteBinary(std::string("\0\xFF", 2));
        W.WriteBoolean(true);
    });
    // A set is a run of length-prefixed names closed by an empty one, so an empty set is its tag
    // and a zero. Binary data has a four-byte length, and a boolean is nothing but its tag.
    EXPECT_EQ(Stored, Bytes({vaSet, 1, 'a', 2, 'b', 'c', 0, vaSet, 0, vaBinary, 2, 0, 0, 0, 0, 0xFF,
                             vaTrue}));
    TStringStream Stream(Stored);
    TReader Reader(Stream);
    EXPECT_EQ(Reader.ReadSet(), (std::vector<std::string>{"a", "bc"}));
    EXPECT_TRUE(Reader.ReadSet().empty());
    EXPECT_EQ(Reader.ReadBinary(), std::string("\0\xFF", 2));
    EXPECT_TRUE(Reader.ReadBoolean());
}

TEST(WriterReader, ComponentHeadersWithAndWithoutFlags) {
    std::string Stored = Written([](TWriter& W) {
        W.WriteSignature();
        W.WriteComponentHeader("TForm1", "Form1");
        W.WriteComponentHeader("TButton", "", ffInherited | ffChildPos, 300);
    });
    // Without flags the header starts straight with the class name. With them a byte of 0xF0 plus
    // the flag bits comes first, here 0xF3, followed because of ffChildPos by the position as an
    // ordinary integer: 300 is vaInt16 2C 01.
    EXPECT_EQ(Stored, "TPF0" + Bytes({6}) + "TForm1" + Bytes({5}) + "Form1" +
                          Bytes({0xF3, vaInt16, 0x2C, 0x01, 7}) + "TButton" + Bytes({0}));
    TStringStream Stream(Stored);
    TReader Reader(Stream);
    Reader.ReadSignature();
    std::string ClassName, Name;
    uint8_t Flags;
    int32_t ChildPos;
    Reader.ReadComponentHeader(ClassName, Name, Flags, ChildPos);
    EXPECT_EQ(ClassName + "/" + Name, "TForm1/Form1");
    // The header has no flags byte, so the reader itself has to set Flags to 0; the variable was
    // not initialised.
    EXPECT_EQ(Flags, 0);
    Reader.ReadComponentHeader(ClassName, Name, Flags, ChildPos);
    EXPECT_EQ(ClassName + "/" + Name, "TButton/");
    EXPECT_EQ(Flags, ffInherited | ffChildPos);
    EXPECT_EQ(ChildPos, 300);
}

TEST(Reader, SkipValueSkipsNestedValuesOfEveryKind) {
    std::string Stored = Written([](TWriter& W) {
        W.WriteListBegin();
        W.WriteString(std::string(300, 's'));
        W.WriteWideString(u"w");
        W.WriteSet({"x"});
        W.WriteBinary("bin");
        W.WriteCollectionBegin();
        W.WriteInteger(2); // an item's order
        W.WriteListBegin();
        W.WritePropName("Width");
        W.WriteListBegin();
        W.WriteFloat(1.5);
        W.WriteListEnd();
        W.WriteListEnd();   // the item
        W.WriteListBegin(); // an item without order or properties
        W.WriteListEnd();
        W.WriteListEnd(); // the collection
        W.WriteIdent("nil");
        W.WriteListEnd();
        W.WriteInteger(77);
    });
    TStringStream Stream(Stored);
    TReader Reader(Stream);
    Reader.SkipValue();
    // The 77 comes out only if SkipValue ended exactly behind the outer list: one byte too few or
    // too many would make this read fail or return something else.
    EXPECT_EQ(Reader.ReadInteger(), 77);
}

// A wrong tag is reported at the tag itself, a bad length or payload where that part begins, not
// where the data ran out: an integer cut short after its tag gives offset 1. Lengths are unsigned
// and measured against the bytes left, so a wide string of 2 units fails with 3 bytes remaining.
// MaxNestingDepth lists may be open at once; the next one, at that very offset, is refused.
TEST(Reader, FaultsNameTheirOffset) {
    struct Case {
        const char* Name;
        std::string Stream;
        std::function<void(TReader&)> Read;
        std::string Message;
    } Cases[] = {
        {"signature", "TPF1", [](TReader& R) { R.ReadSignature(); },
         "Invalid stream format at offset 0"},
        {"truncated integer", Bytes({vaInt32, 1, 2}), [](TReader& R) { R.ReadInteger(); },
         "Stream read error at offset 1"},
        {"wrong kind", Bytes({vaString, 0}), [](TReader& R) { R.ReadInteger(); },
         "Integer expected at offset 0"},
        {"unknown tag", Bytes({99}), [](TReader& R) { R.ReadValue(); },
         "Invalid value type 99 at offset 0"},
        {"empty stream", "", [](TReader& R) { R.NextValue(); }, "Stream read error at offset 0"},
        {"short string", Bytes({5, 'a', 'b'}), [](TReader& R) { R.ReadStr(); },
         "Stream read error at offset 1"},
        {"absurd long string", Bytes({vaLString, 0xFF, 0xFF, 0xFF, 0x7F, 'a'}),
         [](TReader& R) { R.ReadString(); }, "Invalid length 2147483647 at offset 1"},
        {"length beyond the limit", Bytes({vaBinary, 0xFF, 0xFF, 0xFF, 0xFF}),
         [](TReader& R) { R.ReadBinary(); }, "Invalid length 4294967295 at offset 1"},
        {"binary longer than the rest", Bytes({vaBinary, 5, 0, 0, 0, 'a', 'b'}),
         [](TReader& R) { R.ReadBinary(); }, "Invalid length 5 at offset 1"},
        {"wide string counts units", Bytes({vaWString, 2, 0, 0, 0, 'a', 0, 'b'}),
         [](TReader& R) { R.ReadWideString(); }, "Invalid length 2 at offset 1"},
        {"unterminated set", Bytes({vaSet, 1, 'a'}), [](TReader& R) { R.ReadSet(); },
         "Stream read error at offset 3"},
        {"unknown flags", Bytes({0xF8, 1, 'T', 0}),
         [](TReader& R) {
             // In 0xF8 the upper half marks a flags byte, and the bit 8 in the lower half is not a
             // known flag.
             std::string C, N;
             R.ReadComponentHeader(C, N);
         },
         "Invalid component flags at offset 0"},
        {"empty class name", Bytes({0, 0}),
         [](TReader& R) {
             // The first zero is the length of the class name, so the fault lies at offset 0.
             std::string C, N;
             R.ReadComponentHeader(C, N);
         },
         "Class name expected at offset 0"},
        {"infinite extended", Bytes({vaExtended, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F}),
         [](TReader& R) { R.ReadExtended(); }, "Invalid float at offset 1"},
        {"unnormal extended", Bytes({vaExtended, 0, 0, 0, 0, 0, 0, 0, 0x40, 0xFF, 0x3F}),
         [](TReader& R) { R.ReadExtended(); }, "Invalid float at offset 1"},
        {"list end expected", Bytes({vaInt8, 0}), [](TReader& R) { R.ReadListEnd(); },
         "End of list expected at offset 0"},
        {"lists nested too deeply", std::string(MaxNestingDepth + 1, vaList),
         [](TReader& R) { R.SkipValue(); },
         "Values nested too deeply at offset " + std::to_string(MaxNestingDepth)},
    };
    for (const Case& C : Cases) {
        TStringStream Stream(C.Stream);
        TReader Reader(Stream);
        try {
            C.Read(Reader);
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << C.Name << ": no exception";
        } catch (const EReadError& Error) {
            EXPECT_EQ(Error.Message(), C.Message) << C.Name;
        }
    }
}

} // namespace
} // namespace vesk
