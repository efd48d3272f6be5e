#pragma once

// Reads the primitives of the classic binary component stream, the counterpart of TWriter. The
// stream is outside input: every length is checked against the bytes left before anything is
// read or allocated, and every fault (truncation, a tag of the wrong kind, an absurd length or
// nesting) raises EReadError naming the stream offset where it lies.

#include "vesk/Export.h"
#include "vesk/components/Stream.h"
#include "vesk/components/ValueType.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vesk {

class VESK_API TReader {
public:
    explicit TReader(TStream& Stream) : Stream(Stream) {}

    // Expects "TPF0"; raises EReadError "Invalid stream format" otherwise.
    void ReadSignature();
    // The tag of the next value, left unread.
    TValueType NextValue();
    TValueType ReadValue();

    std::string ReadStr(); // a short string

    // Each reads one value with its tag and raises EReadError when the tag is of another kind
    // or a float is not finite.
    int64_t ReadInteger();  // vaInt8, vaInt16, vaInt32, vaInt64
    bool ReadBoolean();     // vaFalse, vaTrue
    double ReadFloat();     // any number: a float, currency, date or integer tag
    double ReadExtended();  // vaExtended, rounded to the nearest double
    float ReadSingle();     // vaSingle
    int64_t ReadCurrency(); // vaCurrency, in ten-thousandths
    double ReadDate();      // vaDate
    double ReadDouble();    // vaDouble
    // Any string tag: the bytes of vaString, vaLString and vaUTF8String, vaWString as UTF-8.
    std::string ReadString();
    // Any string tag as UTF-16: vaUTF8String as UTF-8 when it is well-formed, the bytes of the
    // others as Latin-1.
    std::u16string ReadWideString();
    std::string ReadIdent(); // vaIdent, and vaFalse, vaTrue, vaNil, vaNull by their names
    std::vector<std::string> ReadSet();
    std::string ReadBinary();

    void ReadListBegin();       // vaList
    void ReadCollectionBegin(); // vaCollection
    // True when the next tag is the end marker vaNull (which stays unread).
    bool EndOfList() { return PeekByte() == vaNull; }
    void ReadListEnd();

    // Skips one value of any kind, nested lists and collections included.
    void SkipValue();

    std::string ReadPropName() { return ReadStr(); }
    void ReadComponentHeader(std::string& ClassName, std::string& Name);
    // Also returns the header's TFilerFlag combination and child position (0 without ffChildPos).
    void ReadComponentHeader(std::string& ClassName, std::string& Name, uint8_t& Flags,
                             int32_t& ChildPos);

    int64_t Position() const { return Stream.Position(); }

    // Raises EReadError: Message followed by " at offset N".
    [[noreturn]] void Fail(const std::string& Message, int64_t Offset) const;

private:
    void ReadBytes(void* Buffer, size_t Count);
    uint8_t PeekByte();
    template <typename T>
    T ReadFixed();
    uint32_t ReadLength(size_t UnitSize);
    void Expect(TValueType Value, const char* What);
    template <typename T>
    T ReadFinite(TValueType Value, const char* What);
    void SkipValue(int Depth);
    void SkipProperties(int Depth);

    TStream& Stream;
};

} // namespace vesk
