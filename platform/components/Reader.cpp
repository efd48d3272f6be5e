/*
 * Decodes the binary component stream, value by value. A value starts with a type tag; the typed
 * readers consume it and then the data behind it, while NextValue only looks at it so that a
 * caller can choose the reader. Fixed-width data goes through ReadBytes and LoadLittleEndian, and
 * errors go through Fail with the offset where the trouble lies. All methods share the stream's
 * position, so each must leave it exactly behind what it read. SkipValue is built on the same
 * readers.
 */
#include "vesk/components/Reader.h"

#include "Extended.h"
#include "LittleEndian.h"
#include "Utf8.h"
#include "vesk/components/Exception.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace vesk {

void TReader::Fail(const std::string& Message, int64_t Offset) const {
    throw EReadError(Message, Offset);
}

void TReader::ReadBytes(void* Buffer, size_t Count) {
    // The bytes left are checked first, so a value cut short fails before anything is consumed.
    // Left can be negative because a stream may be positioned beyond its end. A count of 0
    // succeeds at the very end.
    int64_t Left = Stream.Size() - Stream.Position();
    if (Left < 0 || static_cast<uint64_t>(Left) < Count || Stream.Read(Buffer, Count) != Count)
        Fail("Stream read error", Position());
}

template <typename T>
T TReader::ReadFixed() {
    uint8_t Bytes[sizeof(T)];
    ReadBytes(Bytes, sizeof Bytes);
    return LoadLittleEndian<T>(Bytes);
}

void TReader::ReadSignature() {
    char Signature[4];
    // Kept from before the read so that the error points at the signature's start.
    int64_t Start = Position();
    ReadBytes(Signature, sizeof Signature);
    if (std::memcmp(Signature, "TPF0", 4) != 0) Fail("Invalid stream format", Start);
}

uint8_t TReader::PeekByte() {
    uint8_t Byte;
    ReadBytes(&Byte, 1);
    // Peeking reads and steps back, so the stream has to support seeking.
    Stream.Seek(-1, soCurrent);
    return Byte;
}

TValueType TReader::NextValue() {
    uint8_t Tag = PeekByte();
    // The tag is not consumed here, so Position() is its offset; ReadValue has passed it and must
    // subtract 1.
    if (Tag > vaDouble) Fail("Invalid value type " + std::to_string(Tag), Position());
    return static_cast<TValueType>(Tag);
}

TValueType TReader::ReadValue() {
    uint8_t Tag;
    ReadBytes(&Tag, 1);
    if (Tag > vaDouble) Fail("Invalid value type " + std::to_string(Tag), Position() - 1);
    return static_cast<TValueType>(Tag);
}

void TReader::Expect(TValueType Value, const char* What) {
    if (ReadValue() != Value) Fail(std::string(What) + " expected", Position() - 1);
}

// The length is a single byte, so the text has at most 255 bytes. Length 0 gives the empty string,
// which ReadSet takes as its end mark.
std::string TReader::ReadStr() {
    uint8_t Length;
    ReadBytes(&Length, 1);
    std::string Text(Length, '\0');
    ReadBytes(Text.data(), Length);
    return Text;
}

// Refuses a length beyond the bytes left before the caller allocates for it.
uint32_t TReader::ReadLength(size_t UnitSize) {
    int64_t At = Position();
    auto Length = ReadFixed<uint32_t>();
    // Measured behind the four length bytes. With UnitSize 2 a length of 10 needs 20 bytes, so 19
    // left is refused.
    int64_t Left = Stream.Size() - Stream.Position();
    if (Length > MaxValueLength || static_cast<int64_t>(Length * UnitSize) > Left)
        Fail("Invalid length " + std::to_string(Length), At);
    return Length;
}

int64_t TReader::ReadInteger() {
    // The signed type of each width extends the sign: the byte 0xFF after vaInt8 gives -1.
    switch (ReadValue()) {
    case vaInt8:
        return ReadFixed<int8_t>();
    case vaInt16:
        return ReadFixed<int16_t>();
    case vaInt32:
        return ReadFixed<int32_t>();
    case vaInt64:
        return ReadFixed<int64_t>();
    default:
        Fail("Integer expected", Position() - 1);
    }
}

bool TReader::ReadBoolean() {
    TValueType Value = ReadValue();
    if (Value != vaFalse && Value != vaTrue) Fail("Boolean expected", Position() - 1);
    return Value == vaTrue;
}

double TReader::ReadFloat() {
    // Only peeks, since each reader below expects to consume the tag itself.
    switch (NextValue()) {
    case vaExtended:
        return ReadExtended();
    case vaDouble:
        return ReadDouble();
    case vaSingle:
        return ReadSingle();
    case vaCurrency:
        // The stored integer counts ten-thousandths: 12345 becomes 1.2345.
        return static_cast<double>(ReadCurrency()) / 10000;
    case vaDate:
        return ReadDate();
    case vaInt8:
    case vaInt16:
    case vaInt32:
    case vaInt64:
        // Whole numbers are accepted as floats; beyond 2^53 in magnitude they may be rounded.
        return static_cast<double>(ReadInteger());
    default:
        Fail("Float expected", Position());
    }
}

double TReader::ReadExtended() {
    Expect(vaExtended, "Float");
    int64_t At = Position();
    TExtendedBytes Bytes;
    ReadBytes(Bytes.data(), Bytes.size());
    auto Value = DecodeExtended(Bytes);
    if (!Value) Fail("Invalid float", At);
    return *Value;
}

// Component streams hold finite floats only; the text form has no spelling for the others.
template <typename T>
T TReader::ReadFinite(TValueType Value, const char* What) {
    Expect(Value, What);
    int64_t At = Position();
    // The bits are loaded as an unsigned integer of the same width and then reinterpreted, not
    // converted, which keeps the value exact.
    T Number =
        std::bit_cast<T>(ReadFixed<std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>());
    if (!std::isfinite(Number)) Fail("Invalid float", At);
    return Number;
}

float TReader::ReadSingle() {
    return ReadFinite<float>(vaSingle, "Single");
}

int64_t TReader::ReadCurrency() {
    Expect(vaCurrency, "Currency");
    return ReadFixed<int64_t>();
}

double TReader::ReadDate() {
    return ReadFinite<double>(vaDate, "Date");
}

double TReader::ReadDouble() {
    return ReadFinite<double>(vaDouble, "Double");
}

std::string TReader::ReadString() {
    // vaWString leaves its tag for ReadWideString to consume; the other cases consume it here.
    switch (NextValue()) {
    case vaString:
        ReadValue();
        return ReadStr();
    case vaLString:
    case vaUTF8String: {
        ReadValue();
        std::string Text(ReadLength(1), '\0');
        ReadBytes(Text.data(), Text.size());
        return Text;
    }
    case vaWString:
        return ToUtf8(ReadWideString());
    default:
        Fail("String expected", Position());
    }
}

std::u16string TReader::ReadWideString() {
    // A narrow string is read by ReadString and then widened according to its tag: UTF-8 through
    // FromBytes, the others as Latin-1. ReadString calls back only for vaWString, which is handled
    // below, so the two cannot recurse endlessly. A tag that is no string fails in ReadString.
    switch (NextValue()) {
    case vaWString:
        break;
    case vaUTF8String:
        return FromBytes(ReadString());
    default:
        return FromLatin1(ReadString());
    }
    ReadValue();
    // The length counts 16-bit units, not bytes, hence the unit size of 2.
    std::u16string Text(ReadLength(2), u'\0');
    for (char16_t& Unit : Text) Unit = ReadFixed<uint16_t>();
    return Text;
}

std::string TReader::ReadIdent() {
    // Some identifiers have a tag of their own and no text behind it; they come back under their
    // spelled names.
    switch (ReadValue()) {
    case vaIdent:
        return ReadStr();
    case vaNull:
        return "Null";
    case vaFalse:
        return "False";
    case vaTrue:
        return "True";
    case vaNil:
        return "nil";
    default:
        Fail("Identifier expected", Position() - 1);
    }
}

std::vector<std::string> TReader::ReadSet() {
    Expect(vaSet, "Set");
    std::vector<std::string> Elements;
    // Elements follow without tags of their own, and an empty one ends the set instead of a
    // vaNull.
    for (std::string Element = ReadStr(); !Element.empty(); Element = ReadStr())
        Elements.push_back(std::move(Element));
    return Elements;
}

std::string TReader::ReadBinary() {
    Expect(vaBinary, "Binary value");
    std::string Data(ReadLength(1), '\0');
    ReadBytes(Data.data(), Data.size());
    return Data;
}

void TReader::ReadListBegin() {
    Expect(vaList, "List");
}

void TReader::ReadCollectionBegin() {
    Expect(vaCollection, "Collection");
}

void TReader::ReadListEnd() {
    Expect(vaNull, "End of list");
}

void TReader::ReadComponentHeader(std::string& ClassName, std::string& Name) {
    uint8_t Flags;
    int32_t ChildPos;
    ReadComponentHeader(ClassName, Name, Flags, ChildPos);
}

void TReader::ReadComponentHeader(std::string& ClassName, std::string& Name, uint8_t& Flags,
                                  int32_t& ChildPos) {
    int64_t At = Position();
    uint8_t First;
    ReadBytes(&First, 1);
    Flags = 0;
    ChildPos = 0;
    // A first byte with high bits 0xF is a flags prefix; any other is already the length of the
    // class name. So 0xF1 gives flags 1, while 0x07 is put back and read as a seven-byte name. A
    // class name of 240 bytes or more cannot be told from a prefix.
    if ((First & 0xF0) == 0xF0) {
        Flags = First & 0x0F;
        if (Flags & ~(ffInherited | ffChildPos | ffInline)) Fail("Invalid component flags", At);
        if (Flags & ffChildPos) {
            int64_t Pos = ReadInteger();
            // ReadInteger also accepts 64-bit values, so the range is checked before narrowing.
            if (Pos < INT32_MIN || Pos > INT32_MAX) Fail("Invalid child position", At + 1);
            ChildPos = static_cast<int32_t>(Pos);
        }
    } else {
        Stream.Seek(-1, soCurrent);
    }
    int64_t NameAt = Position();
    ClassName = ReadStr();
    // The class name is required, but the component's own name may be empty.
    if (ClassName.empty()) Fail("Class name expected", NameAt);
    Name = ReadStr();
}

void TReader::SkipValue() {
    SkipValue(0);
}

void TReader::SkipValue(int Depth) {
    // The depth limit bounds the recursion, so a deeply nested stream raises an error instead of
    // exhausting the stack.
    if (Depth >= MaxNestingDepth) Fail("Values nested too deeply", Position());
    switch (NextValue()) {
    case vaList:
        ReadValue();
        while (!EndOfList()) SkipValue(Depth + 1);
        ReadListEnd();
        break;
    case vaCollection:
        ReadValue();
        while (!EndOfList()) {
            // An item may start with an integer, which is dropped; its property list follows.
            // SkipProperties consumes the list's end, so the next EndOfList looks at the
            // collection again.
            TValueType Order = NextValue();
            if (Order == vaInt8 || Order == vaInt16 || Order == vaInt32) ReadInteger();
            ReadListBegin();
            SkipProperties(Depth + 1);
        }
        ReadListEnd();
        break;
    case vaInt8:
    case vaInt16:
    case vaInt32:
    case vaInt64:
        // Skipping reads the value in full, so malformed data fails here just as it would in a
        // property that is used.
        ReadInteger();
        break;
    case vaExtended:
        ReadExtended();
        break;
    case vaSingle:
        ReadSingle();
        break;
    case vaCurrency:
        ReadCurrency();
        break;
    case vaDate:
        ReadDate();
        break;
    case vaDouble:
        ReadDouble();
        break;
    case vaString:
    case vaLString:
    case vaUTF8String:
        ReadString();
        break;
    case vaWString:
        ReadWideString();
        break;
    case vaSet:
        ReadSet();
        break;
    case vaBinary:
        ReadBinary();
        break;
    default:
        // Takes the identifier and the tags that ReadIdent spells out; a tag it does not know
        // fails there.
        ReadIdent();
        break;
    }
}

// Walks name and value pairs up to the end mark and consumes that too. Depth is that of the
// values, so callers add their own level.
void TReader::SkipProperties(int Depth) {
    while (!EndOfList()) {
        ReadPropName();
        SkipValue(Depth);
    }
    ReadListEnd();
}

} // namespace vesk
