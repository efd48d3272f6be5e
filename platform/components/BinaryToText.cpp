// The printer: reads one object from a binary component stream and writes its text form.

#include "vesk/components/TextForm.h"

#include "TextLexer.h"
#include "TextNumbers.h"
#include "TextStrings.h"
#include "Utf8.h"
#include "vesk/components/Reader.h"

namespace vesk {

namespace {

constexpr size_t BytesPerLine = 32;

// Goes forward through the stream and appends to Out; a Print method leaves the reader just past
// what it printed. Level is both the indentation, two spaces a step, and the nesting depth that
// CheckDepth bounds.
class TTextPrinter {
public:
    explicit TTextPrinter(TStream& Input) : Reader(Input) {}

    std::string Print() {
        Reader.ReadSignature();
        PrintObject(0);
        // Moves the text out, so a printer serves for one call.
        return std::move(Out);
    }

private:
    static std::string Indent(int Level) { return std::string(2 * Level, ' '); }

    // Names reach the text unquoted, so one that is no identifier would change its structure.
    std::string ReadName(bool Property) {
        // Taken before the read, so that a failure points at the start of the name and not past
        // it.
        int64_t At = Reader.Position();
        std::string Name = Reader.ReadStr();
        if (!IsIdentifier(Name) || (Property && IsReservedWord(Name)))
            Reader.Fail("Invalid name", At);
        return Name;
    }

    void CheckDepth(int Level) {
        // Nested values are printed by recursion, so without this bound a deeply nested stream
        // could exhaust the stack. A Level equal to MaxNestingDepth still passes.
        if (Level > MaxNestingDepth) Reader.Fail("Values nested too deeply", Reader.Position());
    }

    void PrintObject(int Level);
    void PrintProperties(int Level);
    void PrintValue(int Level, bool AfterEquals);
    void PrintString(int Level, bool AfterEquals);
    void PrintList(int Level);
    void PrintCollection(int Level);
    void PrintBinary(int Level);
    void PrintSet();

    TReader Reader;
    std::string Out;
};

// After the header the stream holds two lists, the properties and then the child objects, with an
// end mark each. PrintProperties reads the first mark, the ReadListEnd below the second.
void TTextPrinter::PrintObject(int Level) {
    CheckDepth(Level);
    uint8_t Flags;
    int32_t ChildPos;
    std::string ClassName, Name;
    int64_t At = Reader.Position();
    Reader.ReadComponentHeader(ClassName, Name, Flags, ChildPos);
    // The object's name may be empty, and the line then holds the class name alone, as in "object
    // TTimer".
    if (!IsIdentifier(ClassName) || (!Name.empty() && !IsIdentifier(Name)))
        Reader.Fail("Invalid name", At);
    Out += Indent(Level);
    // Inherited wins where both flags are set.
    Out += Flags & ffInherited ? "inherited " : Flags & ffInline ? "inline " : "object ";
    if (!Name.empty()) Out += Name + ": ";
    Out += ClassName;
    // With a position of 2 the line reads "object Timer1: TTimer [2]".
    if (Flags & ffChildPos) Out += " [" + std::to_string(ChildPos) + ']';
    Out += '\n';
    PrintProperties(Level + 1);
    while (!Reader.EndOfList()) PrintObject(Level + 1);
    Reader.ReadListEnd();
    Out += Indent(Level) + "end\n";
}

void TTextPrinter::PrintProperties(int Level) {
    while (!Reader.EndOfList()) {
        // No space after the equals sign: the value adds its own, unless it is a long string that
        // starts on the next line.
        Out += Indent(Level) + ReadName(true) + " =";
        PrintValue(Level, true);
        Out += '\n';
    }
    Reader.ReadListEnd();
}

// AfterEquals is true for a property's value and false for a list element, which already stands at
// the start of its own line.
void TTextPrinter::PrintValue(int Level, bool AfterEquals) {
    TValueType Type = Reader.NextValue();
    bool IsString =
        Type == vaString || Type == vaLString || Type == vaWString || Type == vaUTF8String;
    // Strings leave before the space is added, since PrintString decides between a space and a
    // line break.
    if (IsString) return PrintString(Level, AfterEquals);
    if (AfterEquals) Out += ' ';
    switch (Type) {
    case vaList:
        return PrintList(Level);
    case vaCollection:
        return PrintCollection(Level);
    case vaBinary:
        return PrintBinary(Level);
    case vaSet:
        return PrintSet();
    case vaInt8:
    case vaInt16:
    case vaInt32:
    case vaInt64:
        // The text shows the number and not the width it had in the stream.
        Out += std::to_string(Reader.ReadInteger());
        return;
    case vaExtended:
        Out += FormatFloat(Reader.ReadExtended());
        return;
    case vaDouble:
        Out += FormatFloat(Reader.ReadDouble());
        return;
    case vaSingle:
        Out += FormatSingle(Reader.ReadSingle());
        return;
    case vaCurrency:
        Out += FormatCurrency(Reader.ReadCurrency());
        return;
    case vaDate:
        Out += FormatDate(Reader.ReadDate());
        return;
    case vaIdent: {
        int64_t At = Reader.Position();
        std::string Ident = Reader.ReadIdent();
        // True, False, nil and Null read back as tags of their own, and Null would end a list.
        if (!IsIdentifier(Ident) || IsFixedIdent(Ident)) Reader.Fail("Invalid identifier", At);
        Out += Ident;
        return;
    }
    default:
        Out += Reader.ReadIdent();
        return; // vaNull, vaFalse, vaTrue, vaNil
    }
}

// Wide strings print their characters, a well-formed vaUTF8String too: it holds a wide string,
// whose codes beyond ASCII would read back as other characters if printed as bytes. Any other
// string prints its characters where its text reads back as UTF-8 and its bytes elsewhere, so
// that printing the text's own stream gives the same text.
void TTextPrinter::PrintString(int Level, bool AfterEquals) {
    std::u16string Units;
    std::string Bytes;
    // Looked at before the read, which consumes the tag that chooses the conversion below.
    TValueType Tag = Reader.NextValue();
    bool Wide = Tag == vaWString;
    if (Wide) {
        Units = Reader.ReadWideString();
    } else {
        Bytes = Reader.ReadString();
        // Where the conversion yields nothing, Wide stays false and the bytes are printed as they
        // are.
        if (auto Spelt = Tag == vaUTF8String ? FromUtf8(Bytes) : SpeltInUtf8(Bytes)) {
            Units = std::move(*Spelt);
            Wide = true;
        }
    }
    // Length counts UTF-16 units for a wide string and bytes for any other; one of exactly
    // LineUnits still stays on the property's line.
    bool BreakFirst = AfterEquals && (Wide ? Units.size() : Bytes.size()) > LineUnits;
    if (AfterEquals && !BreakFirst) Out += ' ';
    if (Wide)
        AppendQuotedWide(Out, Units, Indent(Level + 1), BreakFirst);
    else
        AppendQuotedBytes(Out, Bytes, Indent(Level + 1), BreakFirst);
}

void TTextPrinter::PrintList(int Level) {
    // The elements stand one level deeper, so that level is checked before any is read. An empty
    // list prints as "()".
    CheckDepth(Level + 1);
    Reader.ReadListBegin();
    Out += '(';
    while (!Reader.EndOfList()) {
        Out += '\n' + Indent(Level + 1);
        PrintValue(Level + 1, false);
    }
    Reader.ReadListEnd();
    Out += ')';
}

// For a property at Level 1, "item" and its "end" are indented by four spaces and the item's
// properties by six. No line break follows "end", since either the next item begins with one or
// the closing bracket comes straight after it.
void TTextPrinter::PrintCollection(int Level) {
    CheckDepth(Level + 1);
    Reader.ReadCollectionBegin();
    Out += '<';
    while (!Reader.EndOfList()) {
        Out += '\n' + Indent(Level + 1) + "item";
        // The order number is optional; any other tag is left for ReadListBegin to deal with.
        TValueType Order = Reader.NextValue();
        if (Order == vaInt8 || Order == vaInt16 || Order == vaInt32)
            Out += " [" + std::to_string(Reader.ReadInteger()) + ']';
        Out += '\n';
        Reader.ReadListBegin();
        PrintProperties(Level + 2);
        Out += Indent(Level + 1) + "end";
    }
    Reader.ReadListEnd();
    Out += '>';
}

void TTextPrinter::PrintBinary(int Level) {
    static const char Hex[] = "0123456789ABCDEF";
    std::string Data = Reader.ReadBinary();
    Out += '{';
    for (size_t I = 0; I < Data.size(); ++I) {
        // Breaks before the first byte and after every 32: 33 bytes give a line of 64 digits and a
        // line of 2, and empty data gives "{}".
        if (I % BytesPerLine == 0) Out += '\n' + Indent(Level + 1);
        // Where char is signed, a byte from 0x80 up would be negative and index outside Hex. As
        // unsigned, 0xAB gives entries 10 and 11, "AB".
        auto Byte = static_cast<uint8_t>(Data[I]);
        Out += Hex[Byte >> 4];
        Out += Hex[Byte & 15];
    }
    Out += '}';
}

void TTextPrinter::PrintSet() {
    // The set is read whole, so a bad element is reported at the start of the set.
    int64_t At = Reader.Position();
    std::vector<std::string> Elements = Reader.ReadSet();
    Out += '[';
    for (size_t I = 0; I < Elements.size(); ++I) {
        if (!IsIdentifier(Elements[I])) Reader.Fail("Invalid set element", At);
        Out += (I ? ", " : "") + Elements[I];
    }
    Out += ']';
}

} // namespace

// The text is finished before any of it is written, so input that fails midway adds nothing to
// Output.
void ObjectBinaryToText(TStream& Input, TStream& Output) {
    std::string Text = TTextPrinter(Input).Print();
    Output.WriteBuffer(Text.data(), Text.size());
}

} // namespace vesk
