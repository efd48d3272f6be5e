#include "Utf8.h"

#include <cstdint>

namespace vesk {

namespace {

bool IsHighSurrogate(char32_t C) {
    return C >= 0xD800 && C <= 0xDBFF;
}

bool IsLowSurrogate(char32_t C) {
    return C >= 0xDC00 && C <= 0xDFFF;
}

void AppendUtf16(std::u16string& Out, char32_t CodePoint) {
    if (CodePoint < 0x10000) {
        Out += static_cast<char16_t>(CodePoint);
        return;
    }
    CodePoint -= 0x10000;
    Out += static_cast<char16_t>(0xD800 + (CodePoint >> 10));
    Out += static_cast<char16_t>(0xDC00 + (CodePoint & 0x3FF));
}

// The length of the sequence that Lead starts and the smallest code point it may carry; 0 for a
// byte that starts none.
struct TLead {
    size_t Length;
    char32_t Min;
};
TLead LeadOf(uint8_t Lead) {
    if (Lead < 0x80) return {1, 0};
    if (Lead >= 0xC2 && Lead <= 0xDF) return {2, 0x80};
    if (Lead >= 0xE0 && Lead <= 0xEF) return {3, 0x800};
    if (Lead >= 0xF0 && Lead <= 0xF4) return {4, 0x10000};
    return {0, 0};
}

} // namespace

std::optional<std::u16string> FromUtf8(std::string_view Bytes) {
    std::u16string Units;
    Units.reserve(Bytes.size());
    for (size_t I = 0; I < Bytes.size();) {
        auto Lead = static_cast<uint8_t>(Bytes[I]);
        auto [Length, Min] = LeadOf(Lead);
        if (Length == 0 || Bytes.size() - I < Length) return std::nullopt;
        char32_t CodePoint = Length == 1 ? Lead : Lead & (0x7F >> Length);
        for (size_t K = 1; K < Length; ++K) {
            auto Next = static_cast<uint8_t>(Bytes[I + K]);
            if ((Next & 0xC0) != 0x80) return std::nullopt;
            CodePoint = CodePoint << 6 | (Next & 0x3F);
        }
        if (CodePoint < Min || CodePoint > 0x10FFFF || IsHighSurrogate(CodePoint) ||
            IsLowSurrogate(CodePoint))
            return std::nullopt;
        AppendUtf16(Units, CodePoint);
        I += Length;
    }
    return Units;
}

std::u16string FromLatin1(std::string_view Bytes) {
    std::u16string Units(Bytes.size(), u'\0');
    for (size_t I = 0; I < Bytes.size(); ++I) Units[I] = static_cast<uint8_t>(Bytes[I]);
    return Units;
}

std::u16string FromBytes(std::string_view Bytes) {
    std::optional<std::u16string> Units = FromUtf8(Bytes);
    return Units ? std::move(*Units) : FromLatin1(Bytes);
}

TCodePoint CodePointAt(std::u16string_view Units, size_t Index) {
    char32_t First = Units[Index];
    if (IsHighSurrogate(First) && Index + 1 < Units.size() && IsLowSurrogate(Units[Index + 1]))
        return {0x10000 + ((First - 0xD800) << 10) + (Units[Index + 1] - 0xDC00), 2};
    return {First, 1};
}

void AppendUtf8(std::string& Out, char32_t CodePoint) {
    auto Byte = [&](char32_t Bits) { Out += static_cast<char>(Bits); };
    if (CodePoint < 0x80) {
        Byte(CodePoint);
    } else if (CodePoint < 0x800) {
        Byte(0xC0 | CodePoint >> 6);
        Byte(0x80 | (CodePoint & 0x3F));
    } else if (CodePoint < 0x10000) {
        Byte(0xE0 | CodePoint >> 12);
        Byte(0x80 | (CodePoint >> 6 & 0x3F));
        Byte(0x80 | (CodePoint & 0x3F));
    } else {
        Byte(0xF0 | CodePoint >> 18);
        Byte(0x80 | (CodePoint >> 12 & 0x3F));
        Byte(0x80 | (CodePoint >> 6 & 0x3F));
        Byte(0x80 | (CodePoint & 0x3F));
    }
}

std::string ToUtf8(std::u16string_view Units) {
    std::string Out;
    Out.reserve(Units.size());
    for (size_t I = 0; I < Units.size();) {
        TCodePoint Point = CodePointAt(Units, I);
        bool Lone = IsHighSurrogate(Point.Value) || IsLowSurrogate(Point.Value);
        AppendUtf8(Out, Lone ? U'?' : Point.Value);
        I += Point.Units;
    }
    return Out;
}

bool IsWellFormed(std::u16string_view Units) {
    for (size_t I = 0; I < Units.size();) {
        TCodePoint Point = CodePointAt(Units, I);
        if (IsHighSurrogate(Point.Value) || IsLowSurrogate(Point.Value)) return false;
        I += Point.Units;
    }
    return true;
}

} // namespace vesk
