#pragma once

// Writes the primitives of the classic binary component stream: the "TPF0" signature, short
// strings (one length byte), values with their type tags, and component headers. Integers go in
// the smallest tag that holds them, strings in vaString or vaLString by length. Structure (which
// property follows which, where lists end) is the caller's; the writer checks only that each
// primitive fits its encoding, and raises EFilerError when it does not.

#include "vesk/Export.h"
#include "vesk/components/Stream.h"
#include "vesk/components/ValueType.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

class VESK_API TWriter {
public:
    explicit TWriter(TStream& Stream) : Stream(Stream) {}

    void WriteSignature();
    // A short string; longer than 255 bytes raises EFilerError.
    void WriteStr(std::string_view Text);
    void WriteValue(TValueType Value);

    void WriteInteger(int64_t Value);
    void WriteBoolean(bool Value);
    void WriteFloat(double Value);              // vaExtended
    void WriteSingle(float Value);              // vaSingle
    void WriteCurrency(int64_t TenThousandths); // vaCurrency
    void WriteDate(double Value);               // vaDate
    void WriteString(std::string_view Text);
    // As the classic writer chooses: vaUTF8String when the text's UTF-8 is shorter than its
    // UTF-16, vaWString otherwise (and always for text with a lone surrogate).
    void WriteWideString(std::u16string_view Text);
    // "True", "False", "nil" and "Null" (any case) go as their own tags, others as vaIdent.
    void WriteIdent(std::string_view Ident);
    void WriteSet(const std::vector<std::string>& Elements);
    void WriteBinary(std::string_view Data);

    void WriteListBegin() { WriteValue(vaList); }
    // A collection is vaCollection, then per item an optional order integer and the item's
    // properties between WriteListBegin and WriteListEnd, then WriteListEnd.
    void WriteCollectionBegin() { WriteValue(vaCollection); }
    // Ends a list, a collection, an item's or object's properties, or an object's children.
    void WriteListEnd() { WriteValue(vaNull); }

    void WritePropName(std::string_view Name) { WriteStr(Name); }
    void WriteComponentHeader(std::string_view ClassName, std::string_view Name);
    // Flags is a combination of TFilerFlag; ChildPos is written only with ffChildPos.
    void WriteComponentHeader(std::string_view ClassName, std::string_view Name, uint8_t Flags,
                              int32_t ChildPos);

private:
    void WriteBytes(const void* Data, size_t Count) { Stream.WriteBuffer(Data, Count); }
    void WriteLength(size_t Length);

    TStream& Stream;
};

} // namespace vesk
