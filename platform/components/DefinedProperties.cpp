/*
 * Carries the custom data that objects declare through DefineProperties. TDefinedWriter encodes
 * each datum in memory before adding it to the stream under its prefixed name; TDefinedFinder
 * writes nothing and only keeps the read callback whose name matches.
 */
#include "DefinedProperties.h"

#include "TextCase.h"
#include "vesk/components/Exception.h"

namespace vesk {

namespace {

// One well-formed value and nothing after it.
bool IsOneValue(TMemoryStream& Value) {
    // Writing left the position at the end, and the check must read from the start.
    Value.SetPosition(0);
    try {
        TReader(Value).SkipValue();
    } catch (const EReadError&) {
        return false;
    }
    // Bytes left over would be taken for the next property's name.
    return Value.Position() == Value.Size();
}

} // namespace

// The value is checked before its name is written, so a rejected one leaves nothing in the output.
void TDefinedWriter::DefineProperty(std::string_view Name, const TReaderProc&,
                                    const TWriterProc& Write, bool HasData) {
    if (!HasData || !Write) return;
    TMemoryStream Value;
    TWriter ValueWriter(Value);
    Write(ValueWriter);
    if (!IsOneValue(Value))
        throw EFilerError("Property " + Prefix + std::string(Name) + " must write one value");
    Writer.WritePropName(Prefix + std::string(Name));
    Output.WriteBuffer(Value.Memory(), static_cast<size_t>(Value.Size()));
}

// Needs no such check, because WriteBinary wraps the whole block as one value, whatever it holds.
void TDefinedWriter::DefineBinaryProperty(std::string_view Name, const TStreamProc&,
                                          const TStreamProc& Write, bool HasData) {
    if (!HasData || !Write) return;
    TMemoryStream Block;
    Write(Block);
    Writer.WritePropName(Prefix + std::string(Name));
    Writer.WriteBinary(std::string_view(Block.Memory(), static_cast<size_t>(Block.Size())));
}

// The last matching definition wins; clearing the other callback keeps at most one of the two set.
void TDefinedFinder::DefineProperty(std::string_view Defined, const TReaderProc& ReadProc,
                                    const TWriterProc&, bool) {
    if (!SameText(Defined, Name)) return;
    Read = ReadProc;
    ReadBinary = nullptr;
}

void TDefinedFinder::DefineBinaryProperty(std::string_view Defined, const TStreamProc& ReadProc,
                                          const TStreamProc&, bool) {
    if (!SameText(Defined, Name)) return;
    ReadBinary = ReadProc;
    Read = nullptr;
}

} // namespace vesk
