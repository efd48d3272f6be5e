#pragma once

// String values as the text form spells them. A wide string prints what is printable as UTF-8 in
// quotes and the rest as #nnnn codes of its UTF-16 units. A byte string that reads back as UTF-8
// prints as the characters it spells; any other prints its printable ASCII in quotes and every
// other byte as a #nn code, so that the text stays UTF-8 and reads back to the same bytes. A
// quote is doubled. A value longer than one line holds is split into lines of LineUnits code
// units, joined with " +" at each line's end; a line that would end inside a surrogate pair takes
// the whole pair.
//
// Read back, quoted bytes that are all well-formed UTF-8 and not all ASCII make a wide string;
// so do codes above 255. Anything else is a byte string, quoted bytes and codes as they stand.

#include <optional>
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

// The characters that Bytes spell when their printed form reads back as UTF-8: they are
// well-formed UTF-8 and at least one printable character beyond ASCII prints in its quotes.
std::optional<std::u16string> SpeltInUtf8(const std::string& Bytes);

// One piece of a spelt string: the bytes between a pair of quotes, or one #nn code.
using TStringPart = std::variant<std::string, char16_t>;

struct TSpeltString {
    std::u16string Units;
    bool Wide = false;
};
// What the pieces of a string, in order, stand for.
TSpeltString ReadSpelling(const std::vector<TStringPart>& Parts);

} // namespace vesk
