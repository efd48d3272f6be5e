#include "PercentCode.h"

#include <cstdio>

namespace vesk::test {

std::string Escape(std::string_view Value) {
    std::string Out;
    for (unsigned char c : Value) {
        if (c > ' ' && c < 0x7F && c != '%' && c != '=') {
            Out += static_cast<char>(c);
        } else {
            char Hex[4];
            std::snprintf(Hex, sizeof Hex, "%%%02X", c);
            Out += Hex;
        }
    }
    return Out;
}

std::string Unescape(std::string_view Text) {
    std::string Out;
    for (size_t i = 0; i < Text.size(); ++i) {
        if (Text[i] == '%' && i + 2 < Text.size()) {
            Out += static_cast<char>(std::stoi(std::string(Text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            Out += Text[i];
        }
    }
    return Out;
}

} // namespace vesk::test
