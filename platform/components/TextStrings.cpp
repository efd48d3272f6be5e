/*
 * Spells string values as quoted text and interprets such text when it is read back. AppendQuoted
 * does the line splitting and the last closing quote; the two public Append functions hand it a
 * callback that writes one character and returns the units it used. Both sides share the
 * open-quote state by reference, so a run of printable characters gets one pair of quotes.
 * ReadSpelling works the other way and judges all parts of a value together.
 */
#include "TextStrings.h"

#include "Utf8.h"

#include <algorithm>

namespace vesk {

namespace {

// Line separators would break the line in an editor; the rest are controls.
bool IsPrintable(char32_t CodePoint) {
    bool Control = CodePoint < 0x20 || (CodePoint >= 0x7F && CodePoint <= 0x9F);
    bool Surrogate = CodePoint >= 0xD800 && CodePoint <= 0xDFFF;
    return !Control && !Surrogate && CodePoint != 0x2028 && CodePoint != 0x2029;
}

// Lays out a value of Count units in lines. AppendChar(I, InQuotes) appends the character that
// starts at unit I, opening or closing the quotes as it needs, and returns how many units it took.
template <class F>
void AppendQuoted(std::string& Out, size_t Count, const std::string& ContinuationIndent,
                  bool BreakFirst, F AppendChar) {
    if (Count == 0) {
        Out += "''";
        return;
    }
    if (Count > LineUnits && BreakFirst) Out += '\n' + ContinuationIndent;
    bool InQuotes = false;
    for (size_t I = 0, LineStart = 0; I < Count;) {
        // Counts units of the value, not printed characters, so 130 units give lines of 64, 64 and
        // 2. The check runs between characters, so a pair that starts at unit 63 stays whole and
        // the next line starts at unit 65.
        if (I - LineStart >= LineUnits) {
            if (InQuotes) Out += '\'';
            Out += " +\n" + ContinuationIndent;
            InQuotes = false;
            LineStart = I;
        }
        I += AppendChar(I, InQuotes);
    }
    if (InQuotes) Out += '\'';
}

void Quote(std::string& Out, bool& InQuotes, bool Printable) {
    // A quote is written only when the state changes, so "ab", a line feed and "c" come out as
    // 'ab'#10'c'.
    if (Printable != InQuotes) {
        Out += '\'';
        InQuotes = Printable;
    }
}

} // namespace

void AppendQuotedBytes(std::string& Out, const std::string& Bytes,
                       const std::string& ContinuationIndent, bool BreakFirst) {
    AppendQuoted(Out, Bytes.size(), ContinuationIndent, BreakFirst, [&](size_t I, bool& InQuotes) {
        auto Byte = static_cast<uint8_t>(Bytes[I]);
        bool Printable = Byte >= ' ' && Byte < 0x7F;
        Quote(Out, InQuotes, Printable);
        if (!Printable)
            Out += '#' + std::to_string(Byte);
        else
            Out += Byte == '\'' ? "''" : std::string(1, static_cast<char>(Byte));
        return size_t{1};
    });
}

void AppendQuotedWide(std::string& Out, const std::u16string& Units,
                      const std::string& ContinuationIndent, bool BreakFirst) {
    AppendQuoted(Out, Units.size(), ContinuationIndent, BreakFirst, [&](size_t I, bool& InQuotes) {
        TCodePoint Point = CodePointAt(Units, I);
        bool Printable = IsPrintable(Point.Value);
        Quote(Out, InQuotes, Printable);
        if (!Printable)
            Out += '#' + std::to_string(Units[I]);
        else if (Point.Value == '\'')
            Out += "''";
        else
            AppendUtf8(Out, Point.Value);
        // A code stands for a single unit, so the step after it is always one.
        return Printable ? Point.Units : size_t{1};
    });
}

std::optional<std::u16string> SpeltInUtf8(const std::string& Bytes) {
    std::optional<std::u16string> Units = FromUtf8(Bytes);
    if (!Units) return std::nullopt;
    for (size_t I = 0; I < Units->size();) {
        TCodePoint Point = CodePointAt(*Units, I);
        // One such character is enough: inside quotes it supplies the bytes above 0x7F by which
        // ReadSpelling recognises UTF-8.
        if (Point.Value >= 0x80 && IsPrintable(Point.Value)) return Units;
        I += Point.Units;
    }
    return std::nullopt;
}

TSpeltString ReadSpelling(const std::vector<TStringPart>& Parts) {
    bool Utf8 = false, WellFormed = true;
    // This pass must finish before any part is converted, because one malformed quoted part makes
    // all of them read byte for byte.
    for (const TStringPart& Part : Parts) {
        const auto* Quoted = std::get_if<std::string>(&Part);
        if (Quoted == nullptr) continue;
        Utf8 = Utf8 || std::any_of(Quoted->begin(), Quoted->end(),
                                   [](char C) { return static_cast<uint8_t>(C) >= 0x80; });
        WellFormed = WellFormed && FromUtf8(*Quoted).has_value();
    }
    TSpeltString Spelt;
    Spelt.Wide = Utf8 && WellFormed;
    for (const TStringPart& Part : Parts) {
        if (const auto* Code = std::get_if<char16_t>(&Part)) {
            Spelt.Units += *Code;
            // A code above 0xFF makes the value wide by itself. If Wide stays false, every unit is
            // at most 0xFF and the caller can narrow it to a byte.
            Spelt.Wide = Spelt.Wide || *Code > 0xFF;
        } else {
            const auto& Quoted = std::get<std::string>(Part);
            Spelt.Units += Utf8 && WellFormed ? *FromUtf8(Quoted) : FromLatin1(Quoted);
        }
    }
    return Spelt;
}

} // namespace vesk
