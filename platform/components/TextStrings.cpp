#include "TextStrings.h"

#include <algorithm>

namespace vesk {

namespace {

// One line's worth of units from Begin, as quoted parts and #nn codes.
void AppendQuotedLine(std::string& Out, const std::u16string& Units, size_t Begin) {
    size_t End = std::min(Units.size(), Begin + LineUnits);
    bool InQuotes = false;
    for (size_t I = Begin; I < End; ++I) {
        char16_t Unit = Units[I];
        bool Printable = Unit >= ' ' && Unit <= 0xFF;
        if (Printable != InQuotes) {
            Out += '\'';
            InQuotes = Printable;
        }
        if (!Printable)
            Out += '#' + std::to_string(Unit);
        else {
            Out += static_cast<char>(Unit);
            if (Unit == '\'') Out += '\'';
        }
    }
    if (InQuotes) Out += '\'';
}

} // namespace

void AppendQuotedString(std::string& Out, const std::u16string& Units,
                        const std::string& ContinuationIndent, bool BreakFirst) {
    if (Units.empty()) {
        Out += "''";
        return;
    }
    bool Long = Units.size() > LineUnits;
    if (Long && BreakFirst) Out += '\n' + ContinuationIndent;
    for (size_t Begin = 0; Begin < Units.size(); Begin += LineUnits) {
        if (Begin != 0) Out += " +\n" + ContinuationIndent;
        AppendQuotedLine(Out, Units, Begin);
    }
}

} // namespace vesk
