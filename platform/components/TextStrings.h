#pragma once

// String values as the text form spells them. A byte string prints its bytes from 32 up in single
// quotes, the quote doubled, and its control bytes as #nn codes; a wide string prints what is
// printable as UTF-8 in quotes and the rest as #nnnn codes of its UTF-16 units. A value longer
// than one line holds is split into lines of LineUnits code units, joined with " +" at each
// line's end; a line that would end inside a surrogate pair takes the whole pair.
//
// Read back, quoted bytes that are all well-formed UTF-8 and not all ASCII make a wide string;
// so do codes above 255. Anything else is a byte string, quoted bytes and codes as they stand.

#include <string>
#include <variant>
#include <vector>

namespace vesk {

inline constexpr size_t LineUnits = 64;

// Appends the whole value; continuation lines start with ContinuationIndent. With BreakFirst, a
// value of more than one line starts on a continuation line itself.
void AppendQuotedBytes(std::string& Out, const std::string& Bytes,
                       const std::string& ContinuationIndent, bool BreakFirst);
void AppendQuotedWide(std::string& Out, const std::u16string& Units,
                      const std::string& ContinuationIndent, bool BreakFirst);

// One piece of a spelt string: the bytes between a pair of quotes, or one #nn code.
using TStringPart = std::variant<std::string, char16_t>;

struct TSpeltString {
    std::u16string Units;
    bool Wide = false;
};
// What the pieces of a string, in order, stand for.
TSpeltString ReadSpelling(const std::vector<TStringPart>& Parts);

} // namespace vesk
