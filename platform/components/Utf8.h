#pragma once

// How the streams turn bytes into characters and back. Wide strings are UTF-16 code units; byte
// strings are taken as UTF-8 when they are well-formed UTF-8 and as Latin-1 otherwise, so that
// every byte string has a reading and none is lost.

#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// Well-formed UTF-8 (no overlong forms, no surrogates, nothing beyond U+10FFFF, no cut
// sequence) as UTF-16; nullopt for anything else.
std::optional<std::u16string> FromUtf8(std::string_view Bytes);
// Each byte as the code unit of the same number.
std::u16string FromLatin1(std::string_view Bytes);
// FromUtf8 when the bytes are well-formed, FromLatin1 otherwise.
std::u16string FromBytes(std::string_view Bytes);

// UTF-16 as UTF-8; a lone surrogate becomes '?'.
std::string ToUtf8(std::u16string_view Units);
// No lone surrogate among the units.
bool IsWellFormed(std::u16string_view Units);

// The code point that starts at Units[Index] and how many units it takes: a surrogate pair is
// one code point of two units, a lone surrogate stands for itself.
struct TCodePoint {
    char32_t Value;
    size_t Units;
};
TCodePoint CodePointAt(std::u16string_view Units, size_t Index);
void AppendUtf8(std::string& Out, char32_t CodePoint);

} // namespace vesk
