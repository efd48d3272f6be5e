#pragma once

// Splits a text form into tokens and keeps the line of each. A leading UTF-8 byte-order mark is
// skipped. An identifier may be dotted ("Font.Name", "Form1.Button1"); a number keeps its
// spelling, sign and suffix included, for the compiler to convert; a string token keeps its
// adjacent quoted parts and #nn codes as they stand, for the compiler to read (TextStrings.h).
// Every fault raises EParserError naming the line.

#include "TextStrings.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

enum class TTokenKind { EndOfText, Ident, String, Integer, Float, Symbol };

struct TToken {
    TTokenKind Kind = TTokenKind::EndOfText;
    std::string Text;               // the identifier, the number's spelling or the symbol
    std::vector<TStringPart> Parts; // a string's pieces
    int Line = 1;
};

class TTextLexer {
public:
    explicit TTextLexer(std::string_view Text);

    const TToken& Token() const { return Current; }
    // Moves to the next token.
    void Next();
    // Reads the hex digits of a binary value up to its '}', the current token being its '{'.
    std::string ReadBinaryBody();

    bool IsSymbol(char Symbol) const;
    // The current token is this identifier, ignoring case.
    bool IsKeyword(std::string_view Keyword) const;

    [[noreturn]] void Fail(const std::string& Message) const;

private:
    void SkipSpace();
    void LexIdent();
    void LexNumber();
    void LexString();
    void LexQuoted();
    void LexCode();
    bool More() const { return Pos < Text.size(); }
    char Peek(size_t Ahead = 0) const { return Pos + Ahead < Text.size() ? Text[Pos + Ahead] : 0; }

    std::string_view Text;
    size_t Pos = 0;
    int Line = 1;
    TToken Current;
};

bool IsIdentStart(char C);
bool IsIdentChar(char C);
// A plain or dotted identifier, as the lexer reads one.
bool IsIdentifier(std::string_view Name);
// object, inherited, inline and end (any case) begin or end an object and name no property.
bool IsReservedWord(std::string_view Name);
// True, False, nil and Null (any case), the identifiers that the stream holds as tags.
bool IsFixedIdent(std::string_view Name);

} // namespace vesk
