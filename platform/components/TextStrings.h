#pragma once

// String values as the text form spells them: printable bytes in single quotes with the quote
// doubled, control bytes and codes above 255 as #nn. A value longer than one line holds is split
// into lines of at most LineUnits code units, joined with " +" at each line's end.

#include <string>

namespace vesk {

inline constexpr size_t LineUnits = 64;

// Appends the whole value; continuation lines start with ContinuationIndent. With BreakFirst, a
// value of more than one line starts on a continuation line itself.
void AppendQuotedString(std::string& Out, const std::u16string& Units,
                        const std::string& ContinuationIndent, bool BreakFirst);

} // namespace vesk
