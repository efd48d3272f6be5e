// The compiler: reads the text form of one object and writes its binary component stream.

#include "vesk/components/TextForm.h"

#include "TextCompiler.h"
#include "TextLexer.h"
#include "TextNumbers.h"
#include "vesk/components/Exception.h"
#include "vesk/components/Writer.h"

#include <algorithm>

namespace vesk {

namespace {

// Compiles in one pass by recursive descent: each construct has a method that starts with its
// first token current and leaves the token after it current. Writer emits the binary form as the
// text is read, with no tree in between. An object becomes its header, its properties and a list
// end, then its child objects and another list end. Level counts the nesting, and CheckDepth uses
// it to bound the recursion. A fault throws, leaving in Output what was written before it.
class TTextCompiler {
public:
    TTextCompiler(std::string_view Text, TStream& Output, TLineMarks* Lines)
        : Lexer(Text), Output(Output), Writer(Output), Lines(Lines) {}

    void Compile() {
        Lexer.Next();
        Writer.WriteSignature();
        CompileObject(0);
        if (Token().Kind != TTokenKind::EndOfText) Lexer.Fail("End of text expected");
    }

private:
    const TToken& Token() const { return Lexer.Token(); }

    void CheckDepth(int Level) {
        if (Level > MaxNestingDepth) Lexer.Fail("Values nested too deeply");
    }

    // What is written next came from the current token's line.
    void Mark() {
        // Must run before the write and before Lexer.Next, while the position and the token still
        // belong together.
        if (Lines != nullptr) Lines->emplace_back(Output.Position(), Token().Line);
    }

    void Expect(char Symbol) {
        if (!Lexer.IsSymbol(Symbol)) Lexer.Fail(std::string("'") + Symbol + "' expected");
        Lexer.Next();
    }

    // An identifier that the stream holds as a short string.
    std::string TakeName(size_t MaxLength = 255) {
        if (Token().Kind != TTokenKind::Ident) Lexer.Fail("Identifier expected");
        if (Token().Text.size() > MaxLength) Lexer.Fail("Name too long");
        // Copied because Next replaces the token.
        std::string Name = Token().Text;
        Lexer.Next();
        return Name;
    }

    int32_t TakeOrder() {
        Expect('[');
        auto Value =
            Token().Kind == TTokenKind::Integer ? ParseInteger(Token().Text) : std::nullopt;
        // Parsed as 64 bits and then range-checked, so 3000000000 is refused instead of wrapping.
        if (!Value || *Value < INT32_MIN || *Value > INT32_MAX) Lexer.Fail("Integer expected");
        Lexer.Next();
        Expect(']');
        return static_cast<int32_t>(*Value);
    }

    bool AtProperty() const {
        // A reserved word ends the property list; this is how a child object or "end" is told from
        // another property.
        return Token().Kind == TTokenKind::Ident && !IsReservedWord(Token().Text);
    }

    void CompileObject(int Level);
    void CompileProperties(int Level);
    void CompileValue(int Level, bool InList);
    void CompileNumber();
    bool WriteNumber(std::string_view Text, bool IsFloat);
    template <typename T>
    bool WriteIf(std::optional<T> Value, void (TWriter::*Write)(T)) {
        if (Value) (Writer.*Write)(*Value);
        return Value.has_value();
    }
    void CompileString();
    void CompileSet();
    void CompileList(int Level);
    void CompileCollection(int Level);

    TTextLexer Lexer;
    TStream& Output;
    TWriter Writer;
    TLineMarks* Lines;
};

void TTextCompiler::CompileObject(int Level) {
    CheckDepth(Level);
    Mark();
    uint8_t Flags = 0;
    // Below the top level, a token that starts no object means that the parent was not closed,
    // hence the 'end' message. The end of the text fails here too, which stops the parent's loop
    // over its children.
    if (Lexer.IsKeyword("inherited"))
        Flags = ffInherited;
    else if (Lexer.IsKeyword("inline"))
        Flags = ffInline;
    else if (!Lexer.IsKeyword("object"))
        Lexer.Fail(Level == 0 ? "'object' expected" : "'end' expected");
    Lexer.Next();
    // Class names stop short of 0xF0 bytes, which would read as a flags prefix.
    std::string Name, ClassName = TakeName(0xEF);
    if (Lexer.IsSymbol(':')) {
        Lexer.Next();
        // Until a ':' is seen, the first name may be either one. "Button1: TButton" moves it to
        // Name, while "TButton" alone leaves Name empty.
        Name = std::move(ClassName);
        ClassName = TakeName(0xEF);
    }
    int32_t ChildPos = 0;
    if (Lexer.IsSymbol('[')) {
        Flags |= ffChildPos;
        ChildPos = TakeOrder();
    }
    Writer.WriteComponentHeader(ClassName, Name, Flags, ChildPos);
    CompileProperties(Level + 1);
    while (!Lexer.IsKeyword("end")) CompileObject(Level + 1);
    Writer.WriteListEnd();
    Lexer.Next();
}

void TTextCompiler::CompileProperties(int Level) {
    while (AtProperty()) {
        Mark();
        Writer.WritePropName(TakeName());
        Expect('=');
        CompileValue(Level, false);
    }
    // Written even when there are no properties. For a collection item it closes the list that
    // CompileCollection began.
    Writer.WriteListEnd();
}

void TTextCompiler::CompileValue(int Level, bool InList) {
    Mark();
    switch (Token().Kind) {
    case TTokenKind::Integer:
    case TTokenKind::Float:
        return CompileNumber();
    case TTokenKind::String:
        return CompileString();
    case TTokenKind::Ident:
        // Null is stored as the end marker, which would end the list early.
        if (InList && Lexer.IsKeyword("Null")) Lexer.Fail("Null is not allowed in a list");
        Writer.WriteIdent(TakeName());
        return;
    case TTokenKind::Symbol:
        if (Lexer.IsSymbol('[')) return CompileSet();
        if (Lexer.IsSymbol('(')) return CompileList(Level);
        if (Lexer.IsSymbol('<')) return CompileCollection(Level);
        if (Lexer.IsSymbol('{')) {
            // ReadBinaryBody reads raw characters from just after the '{', so Next must not run
            // before it.
            Writer.WriteBinary(Lexer.ReadBinaryBody());
            Lexer.Next();
            return;
        }
        break;
    case TTokenKind::EndOfText:
        break;
    }
    Lexer.Fail("Invalid property value");
}

void TTextCompiler::CompileNumber() {
    // A view into the current token, so Next must wait until the number is written or the message
    // is built.
    std::string_view Text = Token().Text;
    if (!WriteNumber(Text, Token().Kind == TTokenKind::Float))
        Lexer.Fail("Invalid number " + std::string(Text));
    Lexer.Next();
}

bool TTextCompiler::WriteNumber(std::string_view Text, bool IsFloat) {
    // Hex integers leave here, so the last digit of "$1D" is not taken for a date suffix.
    if (!IsFloat) return WriteIf(ParseInteger(Text), &TWriter::WriteInteger);
    std::string_view Digits = Text.substr(0, Text.size() - 1);
    // OR with 0x20 lowers the case of a suffix, so "1.5C" passes "1.5" to ParseCurrency, while
    // "2.5" has no suffix and goes whole to ParseFloat.
    switch (Text.back() | 0x20) {
    case 's':
        return WriteIf(ParseSingle(Digits), &TWriter::WriteSingle);
    case 'c':
        return WriteIf(ParseCurrency(Digits), &TWriter::WriteCurrency);
    case 'd':
        return WriteIf(ParseDate(Digits), &TWriter::WriteDate);
    default:
        return WriteIf(ParseFloat(Text), &TWriter::WriteFloat);
    }
}

// The parts of every string joined with '+' are read as one, so that a character whose bytes
// are split over two lines stays whole.
void TTextCompiler::CompileString() {
    std::vector<TStringPart> Parts;
    auto Take = [&] {
        for (const TStringPart& Part : Token().Parts) {
            const auto* Quoted = std::get_if<std::string>(&Part);
            auto* Last = Parts.empty() ? nullptr : std::get_if<std::string>(&Parts.back());
            // Only neighbouring quoted parts merge; a code stays a part of its own, so 'a' +
            // 'b'#13 gives "ab" and then 13.
            if (Quoted != nullptr && Last != nullptr)
                *Last += *Quoted;
            else
                Parts.push_back(Part);
        }
    };
    Take();
    for (Lexer.Next(); Lexer.IsSymbol('+');) {
        Lexer.Next();
        if (Token().Kind != TTokenKind::String) Lexer.Fail("String expected");
        Take();
        Lexer.Next();
    }
    TSpeltString Spelt = ReadSpelling(Parts);
    if (Spelt.Units.size() > MaxValueLength) Lexer.Fail("String too long");
    if (Spelt.Wide) return Writer.WriteWideString(Spelt.Units);
    Writer.WriteString(std::string(Spelt.Units.begin(), Spelt.Units.end()));
}

void TTextCompiler::CompileSet() {
    std::vector<std::string> Elements;
    for (Lexer.Next(); !Lexer.IsSymbol(']');) {
        // Demanded before each element but the first, so "[A B]" and "[A,]" both fail. The end of
        // the text fails here or in TakeName, so the loop can't run on.
        if (!Elements.empty()) Expect(',');
        Elements.push_back(TakeName());
    }
    Lexer.Next();
    Writer.WriteSet(Elements);
}

void TTextCompiler::CompileList(int Level) {
    CheckDepth(Level + 1);
    Writer.WriteListBegin();
    for (Lexer.Next(); !Lexer.IsSymbol(')');) {
        if (Token().Kind == TTokenKind::EndOfText) Lexer.Fail("')' expected");
        // Elements follow one another without commas, and each may itself be a list one level
        // deeper.
        CompileValue(Level + 1, true);
    }
    Lexer.Next();
    Writer.WriteListEnd();
}

void TTextCompiler::CompileCollection(int Level) {
    CheckDepth(Level + 1);
    Writer.WriteCollectionBegin();
    for (Lexer.Next(); !Lexer.IsSymbol('>');) {
        if (!Lexer.IsKeyword("item")) Lexer.Fail("'item' expected");
        Mark();
        Lexer.Next();
        // The order is optional and precedes the item's list, so "item [3]" writes the integer 3
        // and then the list begin.
        if (Lexer.IsSymbol('[')) Writer.WriteInteger(TakeOrder());
        Writer.WriteListBegin();
        // The collection and the item each count as one level.
        CompileProperties(Level + 2);
        if (!Lexer.IsKeyword("end")) Lexer.Fail("'end' expected");
        Lexer.Next();
    }
    Lexer.Next();
    Writer.WriteListEnd();
}

} // namespace

void CompileText(std::string_view Text, TStream& Output, TLineMarks* Lines) {
    // Output receives the stream only when all of the text has compiled.
    TMemoryStream Binary;
    // Marks count from the start of Binary, so they are offsets into the compiled data, not
    // positions in Output. After a fault Lines keeps the marks made so far.
    TTextCompiler(Text, Binary, Lines).Compile();
    Output.WriteBuffer(Binary.Memory(), static_cast<size_t>(Binary.Size()));
}

int LineAt(const TLineMarks& Lines, int64_t Offset) {
    auto After = std::upper_bound(Lines.begin(), Lines.end(), Offset,
                                  [](int64_t O, const auto& Mark) { return O < Mark.first; });
    return After == Lines.begin() ? 1 : std::prev(After)->second;
}

void ObjectTextToBinary(TStream& Input, TStream& Output) {
    // Takes the text from the current position to the end; max stops a position past the end from
    // turning into a huge size_t.
    std::string Text(static_cast<size_t>(std::max<int64_t>(Input.Size() - Input.Position(), 0)),
                     '\0');
    Input.ReadBuffer(Text.data(), Text.size());
    CompileText(Text, Output, nullptr);
}

} // namespace vesk
