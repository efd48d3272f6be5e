/*
 * Escape and Unescape are inverses, so a value holding spaces, '=' or newlines travels as one
 * word: "a b" becomes "a%20b".
 */
#include "PercentCode.h"

#include <cstdio>

namespace vesk::test {

std::string Escape(std::string_view Value) {
    std::string Out;
    for (unsigned char C : Value) {
        if (C > ' ' && C < 0x7F && C != '%' && C != '=') {
            Out += static_cast<char>(C);
        } else {
            char Hex[4];
            std::snprintf(Hex, sizeof Hex, "%%%02X", C);
            Out += Hex;
        }
    }
    return Out;
}

std::string Unescape(std::string_view Text) {
    std::string Out;
    for (size_t I = 0; I < Text.size(); ++I) {
        // A '%' with fewer than two characters after it is kept as it stands; stoi throws when no
        // hex digit follows.
        if (Text[I] == '%' && I + 2 < Text.size()) {
            Out += static_cast<char>(std::stoi(std::string(Text.substr(I + 1, 2)), nullptr, 16));
            I += 2;
        } else {
            Out += Text[I];
        }
    }
    return Out;
}

} // namespace vesk::test
