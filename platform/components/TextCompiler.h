#pragma once
// The compiler of the text form, for readers that report faults by line: it notes where in the
// binary each object, property and value of the text begins.
#include "vesk/components/Stream.h"

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk {

// (offset in the binary, line of the text) pairs in rising order of offset.
using TLineMarks = std::vector<std::pair<int64_t, int>>;

// ObjectTextToBinary of Text; Lines, when given, receives the marks.
void CompileText(std::string_view Text, TStream& Output, TLineMarks* Lines);
// The line of the last mark at or before Offset; 1 before the first.
int LineAt(const TLineMarks& Lines, int64_t Offset);

} // namespace vesk
