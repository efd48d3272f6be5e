/*
 * Compares and checks names byte by byte against fixed ASCII ranges, so the current locale has no
 * effect.
 */
#include "TextCase.h"

#include <algorithm>

namespace vesk {

namespace {
char LowerAscii(char C) {
    return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C;
}
bool IsAlpha(char C) {
    return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_';
}
bool IsAlnum(char C) {
    return IsAlpha(C) || (C >= '0' && C <= '9');
}
} // namespace

bool SameText(std::string_view A, std::string_view B) {
    // Sizes are compared first because std::equal reads B for the full length of A.
    return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
               return LowerAscii(X) == LowerAscii(Y);
           });
}

bool IsValidIdent(std::string_view Name) {
    return !Name.empty() && IsAlpha(Name.front()) && std::all_of(Name.begin(), Name.end(), IsAlnum);
}

} // namespace vesk
