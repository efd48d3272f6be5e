/*
 * Renders records as text lines, JSON lines or aligned tables. Each field is turned into its JSON,
 * text and table forms at the moment it is added to a Record, so printing only joins finished
 * strings. Output chooses the form by its json flag and sends every line through Write, whose
 * false result ends a table early.
 */
#include "Output.h"

#include "System.h"

#include <algorithm>
#include <cstdio>

namespace vesk::tool {

namespace {

// The length of the UTF-8 sequence at text[at], 0 when none starts there.
size_t Utf8Length(std::string_view Text, size_t At) {
    auto Byte = [&](size_t I) { return static_cast<unsigned char>(Text[I]); };
    unsigned char Lead = Byte(At);
    size_t Length = Lead >= 0xF0 && Lead <= 0xF4 ? 4 : Lead >= 0xE0 ? 3 : Lead >= 0xC2 ? 2 : 0;
    // A sequence cut off by the end of the text counts as none, which also keeps the reads below
    // inside the text.
    if (Length == 0 || At + Length > Text.size()) return 0;
    for (size_t I = 1; I < Length; I++)
        if ((Byte(At + I) & 0xC0) != 0x80) return 0;
    unsigned char Second = Byte(At + 1);
    // Some leads narrow the range of the second byte: below 0xA0 after 0xE0 and below 0x90 after
    // 0xF0 are overlong forms, 0xA0 and up after 0xED are surrogates, and 0x90 and up after 0xF4
    // lie beyond U+10FFFF.
    if ((Lead == 0xE0 && Second < 0xA0) || (Lead == 0xED && Second >= 0xA0) ||
        (Lead == 0xF0 && Second < 0x90) || (Lead == 0xF4 && Second >= 0x90))
        return 0;
    return Length;
}

// Digits is a minimum width: Hex(10, 2) gives "0a". Eight digits and the terminator fit the
// buffer.
std::string Hex(unsigned Value, int Digits) {
    char Text[12];
    std::snprintf(Text, sizeof Text, "%0*x", Digits, Value);
    return Text;
}

// The escapes that quoted text and JSON spell alike; false for any other character.
bool AppendNamedEscape(std::string& Out, char C) {
    switch (C) {
    case '"':
    case '\\':
        Out += {'\\', C};
        return true;
    case '\n':
        Out += "\\n";
        return true;
    case '\r':
        Out += "\\r";
        return true;
    case '\t':
        Out += "\\t";
        return true;
    default:
        return false;
    }
}

// An unquoted space or '=' would blur where a field ends in a "key=value" line, and an empty value
// would not show. Bytes from 0x80 up do not call for quotes.
bool NeedsQuotes(std::string_view Text) {
    return Text.empty() || std::any_of(Text.begin(), Text.end(), [](char C) {
               auto Byte = static_cast<unsigned char>(C);
               return Byte <= ' ' || Byte == 0x7F || C == '"' || C == '\\' || C == '=';
           });
}

// Control bytes escaped, nothing quoted: for a table's cells.
std::string Escaped(std::string_view Text) {
    // Quoted puts exactly one quote at each end, so cutting both off leaves the escaped text.
    // Quotes and backslashes inside it stay escaped as well.
    std::string Whole = Quoted(Text);
    return Whole.substr(1, Whole.size() - 2);
}

} // namespace

std::string Quoted(std::string_view Text) {
    std::string Out = "\"";
    for (char C : Text) {
        auto Byte = static_cast<unsigned char>(C);
        // The call appends the escape itself when it returns true; only the other characters are
        // handled here. The byte 0x1B becomes \x1b.
        if (!AppendNamedEscape(Out, C))
            Out += Byte < 0x20 || Byte == 0x7F ? "\\x" + Hex(Byte, 2) : std::string(1, C);
    }
    return Out + '"';
}

std::string JsonString(std::string_view Text) {
    std::string Out = "\"";
    // The body advances At, because one step may take several bytes.
    for (size_t At = 0; At < Text.size();) {
        char C = Text[At];
        auto Byte = static_cast<unsigned char>(C);
        if (Byte >= 0x80) {
            size_t Length = Utf8Length(Text, At);
            if (Length == 0) {
                // Latin-1: U+0080 to U+00FF in two bytes.
                Out += char(0xC0 | Byte >> 6);
                // For a lone 0xE9 the top two bits give 0xC3 above, and the low six give 0xA9
                // here.
                Out += char(0x80 | (Byte & 0x3F));
                At++;
            } else {
                Out.append(Text.substr(At, Length));
                At += Length;
            }
            continue;
        }
        if (!AppendNamedEscape(Out, C))
            Out += Byte < 0x20 ? "\\u" + Hex(Byte, 4) : std::string(1, C);
        At++;
    }
    return Out + '"';
}

std::string WindowText(desktop::HWND Window) {
    return "0x" + Hex(Window, 8);
}

Record& Record::Text(std::string_view Key, std::string_view Value) {
    // The values follow the order Key, Json, Text, Cell. The value "a b" is quoted in JSON and in
    // a text line but bare in a cell, where columns separate the fields; an empty one shows as ""
    // in a line and "-" in a cell.
    fields_.push_back({std::string(Key), JsonString(Value),
                       NeedsQuotes(Value) ? Quoted(Value) : std::string(Value),
                       Value.empty() ? "-" : Escaped(Value)});
    return *this;
}

Record& Record::Number(std::string_view Key, int64_t Value) {
    std::string Text = std::to_string(Value);
    fields_.push_back({std::string(Key), Text, Text, Text});
    return *this;
}

Record& Record::Window(std::string_view Key, desktop::HWND Window) {
    std::string Text = WindowText(Window);
    // JSON gets the handle in decimal: 0x0001002a is written as 65578.
    fields_.push_back({std::string(Key), std::to_string(Window), Text, Text});
    return *this;
}

Record& Record::Flag(std::string_view Key, bool Value) {
    std::string Text = Value ? "true" : "false";
    fields_.push_back({std::string(Key), Text, Text, Text});
    return *this;
}

Record& Record::Texts(std::string_view Key, const std::vector<std::string>& Values) {
    std::string Json = "[", Text = "[";
    for (size_t I = 0; I < Values.size(); I++) {
        Json += (I ? "," : "") + JsonString(Values[I]);
        // Items are separated by a space, so an item that contains one is quoted: the items a and
        // b c give [a "b c"].
        Text += (I ? " " : "") + (NeedsQuotes(Values[I]) ? Quoted(Values[I]) : Values[I]);
    }
    fields_.push_back({std::string(Key), Json + "]", Text + "]", Text + "]"});
    return *this;
}

Record& Record::Unknown(std::string_view Key) {
    fields_.push_back({std::string(Key), "null", "-", "-"});
    return *this;
}

std::string Record::TextLine() const {
    std::string Line = type_;
    // Keys go into the text line unescaped, so they should be plain words without spaces or '='.
    for (const Field& Field : fields_) Line += " " + Field.Key + "=" + Field.Text;
    return Line;
}

std::string Record::JsonLine() const {
    std::string Line = "{\"type\":" + JsonString(type_);
    for (const Field& Field : fields_) Line += "," + JsonString(Field.Key) + ":" + Field.Json;
    return Line + "}";
}

bool Output::Write(const std::string& Line) {
    return WriteOut(Line + "\n");
}

bool Output::Line(const Record& Line) {
    return Write(json_ ? Line.JsonLine() : Line.TextLine());
}

bool Output::Table(const std::vector<Record>& Rows) {
    // An empty table prints nothing, not even a header. The code below relies on this, since it
    // takes its columns from Rows[0].
    if (json_ || Rows.empty()) {
        for (const Record& Row : Rows)
            if (!Line(Row)) return false;
        return true;
    }
    std::vector<size_t> Widths;
    // The first row fixes the number of columns: further fields of a longer row are not printed,
    // and a shorter row gets blank cells.
    for (const Record::Field& Field : Rows[0].fields_) Widths.push_back(Field.Key.size());
    for (const Record& Row : Rows)
        for (size_t I = 0; I < Row.fields_.size() && I < Widths.size(); I++)
            Widths[I] = std::max(Widths[I], Row.fields_[I].Cell.size());
    auto Line = [&](auto Cell) {
        std::string Text;
        for (size_t I = 0; I < Widths.size(); I++) {
            std::string Value = Cell(I);
            // The subtraction cannot wrap, because each width is at least the size of every key
            // and cell printed in that column. The last column is not padded, so it adds no
            // trailing spaces.
            Text += I + 1 < Widths.size() ? Value + std::string(Widths[I] + 2 - Value.size(), ' ')
                                          : Value;
        }
        return Text;
    };
    std::string Header = Line([&](size_t I) {
        std::string Key = Rows[0].fields_[I].Key;
        std::transform(Key.begin(), Key.end(), Key.begin(), ::toupper);
        return Key;
    });
    if (!Write(Header)) return false;
    for (const Record& Row : Rows)
        if (!Write(
                Line([&](size_t I) { return I < Row.fields_.size() ? Row.fields_[I].Cell : ""; })))
            return false;
    return true;
}

} // namespace vesk::tool
