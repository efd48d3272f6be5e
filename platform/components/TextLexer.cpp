/*
 * Turns the text into tokens on demand: Next skips white space, picks a Lex method by the first
 * character, and that method fills Current and leaves Pos just past the token. IsSymbol and
 * IsKeyword look at Current without moving. The constructor reads no token, so Next must run once
 * before the first look. Binary data leaves this path: at a '{' the caller runs ReadBinaryBody and
 * then Next.
 */
#include "TextLexer.h"

#include "TextCase.h"
#include "vesk/components/Exception.h"

namespace vesk {

namespace {

bool IsDigit(char C) {
    return C >= '0' && C <= '9';
}

bool IsHexDigit(char C) {
    return IsDigit(C) || (C >= 'A' && C <= 'F') || (C >= 'a' && C <= 'f');
}

bool IsFloatChar(char C) {
    return IsDigit(C) || C == '.' || C == 'e' || C == 'E' || C == '+' || C == '-';
}

// Editors that save UTF-8 put it in front of a form file.
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

} // namespace

bool IsIdentStart(char C) {
    return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_';
}

bool IsIdentChar(char C) {
    return IsIdentStart(C) || IsDigit(C);
}

bool IsIdentifier(std::string_view Name) {
    // Start is true where a new name part must begin, so "Font.Name" passes while "", "A..B" and
    // "A." fail.
    bool Start = true;
    for (char C : Name) {
        if (Start ? !IsIdentStart(C) : !IsIdentChar(C) && C != '.') return false;
        Start = C == '.';
    }
    return !Start;
}

bool IsReservedWord(std::string_view Name) {
    for (std::string_view Word : {"object", "inherited", "inline", "end"})
        if (SameText(Name, Word)) return true;
    return false;
}

bool IsFixedIdent(std::string_view Name) {
    for (std::string_view Word : {"True", "False", "nil", "Null"})
        if (SameText(Name, Word)) return true;
    return false;
}

TTextLexer::TTextLexer(std::string_view Text) : Text(Text) {
    if (Text.starts_with(ByteOrderMark)) Pos = ByteOrderMark.size();
}

void TTextLexer::Fail(const std::string& Message) const {
    // Line is where scanning stands. That is also the current token's line, because no token
    // crosses a line break; inside ReadBinaryBody it is the line of the bad digit.
    throw EParserError(Message, Line);
}

bool TTextLexer::IsSymbol(char Symbol) const {
    return Current.Kind == TTokenKind::Symbol && Current.Text[0] == Symbol;
}

bool TTextLexer::IsKeyword(std::string_view Keyword) const {
    return Current.Kind == TTokenKind::Ident && SameText(Current.Text, Keyword);
}

void TTextLexer::SkipSpace() {
    for (; More(); ++Pos) {
        char C = Text[Pos];
        if (C == '\n')
            ++Line;
        else if (C != ' ' && C != '\t' && C != '\r')
            break;
    }
}

void TTextLexer::Next() {
    SkipSpace();
    Current = TToken{};
    Current.Line = Line;
    if (!More()) return;
    char C = Peek();
    if (IsIdentStart(C))
        LexIdent();
    else if (IsDigit(C) || C == '$' || (C == '-' && IsDigit(Peek(1))))
        LexNumber();
    else if (C == '\'' || C == '#')
        LexString();
    else if (std::string_view("=:[](){}<>,+").find(C) != std::string_view::npos) {
        Current.Kind = TTokenKind::Symbol;
        Current.Text = C;
        ++Pos;
    } else
        Fail("Invalid character #" + std::to_string(static_cast<uint8_t>(C)));
}

void TTextLexer::LexIdent() {
    // A '.' joins the name only when another name part follows, so "A.B" is one token while "A."
    // leaves the '.' behind for Next to refuse.
    size_t Start = Pos;
    while (IsIdentChar(Peek()) || (Peek() == '.' && IsIdentStart(Peek(1)))) ++Pos;
    Current.Kind = TTokenKind::Ident;
    Current.Text = Text.substr(Start, Pos - Start);
}

void TTextLexer::LexNumber() {
    size_t Start = Pos;
    Current.Kind = TTokenKind::Integer;
    if (Peek() == '$') {
        ++Pos;
        while (IsHexDigit(Peek())) ++Pos;
    } else {
        // As the classic parser reads it: after the leading digits, every digit, '.', 'e' and
        // sign belongs to one float, which the compiler converts or refuses whole ("5.", "1e").
        for (++Pos; IsDigit(Peek());) ++Pos;
        for (; IsFloatChar(Peek()); ++Pos) Current.Kind = TTokenKind::Float;
        // A suffix makes even whole digits a Float, so "12c" reaches the compiler as currency. At
        // the end of the text Peek gives 0, which matches no suffix.
        if (std::string_view("sScCdD").find(Peek()) != std::string_view::npos) {
            Current.Kind = TTokenKind::Float;
            ++Pos;
        }
    }
    // Refuses "12abc" and "$1G" instead of splitting each into a number and a name.
    if (IsIdentChar(Peek()) || Peek() == '.') Fail("Invalid number");
    Current.Text = Text.substr(Start, Pos - Start);
}

void TTextLexer::LexString() {
    Current.Kind = TTokenKind::String;
    // 'ab'#13'cd' becomes one token of three parts; white space ends the token.
    while (Peek() == '\'' || Peek() == '#') {
        if (Peek() == '\'')
            LexQuoted();
        else
            LexCode();
    }
}

void TTextLexer::LexQuoted() {
    std::string Quoted;
    for (++Pos;; ++Pos) {
        if (!More() || Peek() == '\n' || Peek() == '\r') Fail("Unterminated string");
        if (Peek() == '\'') {
            // A doubled quote stands for one quote, so 'it''s' yields it's.
            if (Peek(1) != '\'') break;
            ++Pos;
        }
        Quoted += Peek();
    }
    ++Pos;
    Current.Parts.emplace_back(std::move(Quoted));
}

void TTextLexer::LexCode() {
    ++Pos;
    bool Hex = Peek() == '$';
    if (Hex) ++Pos;
    uint32_t Code = 0;
    size_t Start = Pos;
    for (; Hex ? IsHexDigit(Peek()) : IsDigit(Peek()); ++Pos) {
        char C = Peek();
        uint32_t Digit = IsDigit(C) ? C - '0' : (C | 0x20) - 'a' + 10;
        Code = Code * (Hex ? 16 : 10) + Digit;
        // Checked at every digit, so Code stays small enough for the next multiplication not to
        // overflow, however many digits follow.
        if (Code > 0xFFFF) Fail("Invalid character code");
    }
    if (Pos == Start) Fail("Invalid character code");
    Current.Parts.emplace_back(static_cast<char16_t>(Code));
}

std::string TTextLexer::ReadBinaryBody() {
    std::string Data;
    // Half holds the first digit of a byte, or -1 between bytes. It outlasts white space, so a
    // byte may be split over two lines; a digit left over at the '}' is an error.
    int Half = -1;
    for (;; ++Pos) {
        SkipSpace();
        if (!More()) Fail("'}' expected");
        char C = Peek();
        if (C == '}') break;
        if (!IsHexDigit(C)) Fail("Invalid binary value");
        int Digit = IsDigit(C) ? C - '0' : (C | 0x20) - 'a' + 10;
        if (Half < 0)
            Half = Digit;
        else {
            Data += static_cast<char>(Half << 4 | Digit);
            Half = -1;
        }
    }
    if (Half >= 0) Fail("Invalid binary value");
    ++Pos;
    return Data;
}

} // namespace vesk
