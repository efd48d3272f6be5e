#include "vesk/components/Writer.h"

#include "Extended.h"
#include "LittleEndian.h"
#include "TextCase.h"
#include "Utf8.h"
#include "vesk/components/Exception.h"

#include <bit>
#include <limits>

namespace vesk {

namespace {

template <typename T>
void WriteFixed(TStream& Stream, T Value) {
    uint8_t Bytes[sizeof(T)];
    StoreLittleEndian(Value, Bytes);
    Stream.WriteBuffer(Bytes, sizeof Bytes);
}

} // namespace

void TWriter::WriteSignature() {
    WriteBytes("TPF0", 4);
}

void TWriter::WriteStr(std::string_view Text) {
    if (Text.size() > 255)
        throw EFilerError("Name longer than 255 bytes: " + std::string(Text.substr(0, 32)) + "...");
    uint8_t Length = static_cast<uint8_t>(Text.size());
    WriteBytes(&Length, 1);
    WriteBytes(Text.data(), Text.size());
}

void TWriter::WriteValue(TValueType Value) {
    WriteBytes(&Value, 1);
}

void TWriter::WriteLength(size_t Length) {
    if (Length > MaxValueLength)
        throw EFilerError("Value of " + std::to_string(Length) + " bytes is too long to stream");
    WriteFixed(Stream, static_cast<uint32_t>(Length));
}

void TWriter::WriteInteger(int64_t Value) {
    auto Fits = [Value]<typename T>(T) {
        return Value >= std::numeric_limits<T>::min() && Value <= std::numeric_limits<T>::max();
    };
    if (Fits(int8_t{})) {
        WriteValue(vaInt8);
        WriteFixed(Stream, static_cast<int8_t>(Value));
    } else if (Fits(int16_t{})) {
        WriteValue(vaInt16);
        WriteFixed(Stream, static_cast<int16_t>(Value));
    } else if (Fits(int32_t{})) {
        WriteValue(vaInt32);
        WriteFixed(Stream, static_cast<int32_t>(Value));
    } else {
        WriteValue(vaInt64);
        WriteFixed(Stream, Value);
    }
}

void TWriter::WriteBoolean(bool Value) {
    WriteValue(Value ? vaTrue : vaFalse);
}

void TWriter::WriteFloat(double Value) {
    auto Bytes = EncodeExtended(Value);
    if (!Bytes) throw EFilerError("Cannot stream a float that is not finite");
    WriteValue(vaExtended);
    WriteBytes(Bytes->data(), Bytes->size());
}

void TWriter::WriteSingle(float Value) {
    WriteValue(vaSingle);
    WriteFixed(Stream, std::bit_cast<uint32_t>(Value));
}

void TWriter::WriteCurrency(int64_t TenThousandths) {
    WriteValue(vaCurrency);
    WriteFixed(Stream, TenThousandths);
}

void TWriter::WriteDate(double Value) {
    WriteValue(vaDate);
    WriteFixed(Stream, std::bit_cast<uint64_t>(Value));
}

void TWriter::WriteString(std::string_view Text) {
    if (Text.size() <= 255) {
        WriteValue(vaString);
        WriteStr(Text);
        return;
    }
    WriteValue(vaLString);
    WriteLength(Text.size());
    WriteBytes(Text.data(), Text.size());
}

void TWriter::WriteWideString(std::u16string_view Text) {
    if (std::string Utf8 = ToUtf8(Text); Utf8.size() < 2 * Text.size() && IsWellFormed(Text)) {
        WriteValue(vaUTF8String);
        WriteLength(Utf8.size());
        WriteBytes(Utf8.data(), Utf8.size());
        return;
    }
    WriteValue(vaWString);
    WriteLength(Text.size());
    for (char16_t Unit : Text) WriteFixed(Stream, static_cast<uint16_t>(Unit));
}

void TWriter::WriteIdent(std::string_view Ident) {
    if (SameText(Ident, "False"))
        WriteValue(vaFalse);
    else if (SameText(Ident, "True"))
        WriteValue(vaTrue);
    else if (SameText(Ident, "nil"))
        WriteValue(vaNil);
    else if (SameText(Ident, "Null"))
        WriteValue(vaNull);
    else {
        WriteValue(vaIdent);
        WriteStr(Ident);
    }
}

void TWriter::WriteSet(const std::vector<std::string>& Elements) {
    WriteValue(vaSet);
    for (const std::string& Element : Elements) {
        if (Element.empty()) throw EFilerError("Empty name in a set");
        WriteStr(Element);
    }
    WriteStr({});
}

void TWriter::WriteBinary(std::string_view Data) {
    WriteValue(vaBinary);
    WriteLength(Data.size());
    WriteBytes(Data.data(), Data.size());
}

void TWriter::WriteComponentHeader(std::string_view ClassName, std::string_view Name) {
    WriteComponentHeader(ClassName, Name, 0, 0);
}

void TWriter::WriteComponentHeader(std::string_view ClassName, std::string_view Name, uint8_t Flags,
                                   int32_t ChildPos) {
    if (Flags & ~(ffInherited | ffChildPos | ffInline))
        throw EFilerError("Invalid component flags " + std::to_string(Flags));
    // A first byte of 0xF0 or more marks the flags prefix, so no class name may be that long.
    if (ClassName.empty() || ClassName.size() >= 0xF0)
        throw EFilerError("Invalid class name length " + std::to_string(ClassName.size()));
    if (Flags != 0) {
        uint8_t Prefix = 0xF0 | Flags;
        WriteBytes(&Prefix, 1);
        if (Flags & ffChildPos) WriteInteger(ChildPos);
    }
    WriteStr(ClassName);
    WriteStr(Name);
}

} // namespace vesk
