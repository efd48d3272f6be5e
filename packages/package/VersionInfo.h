#pragma once
// The version resource: file and product version 1.0.0.0, every descriptive string empty, in the
// platform's layout: nodes of a length, a value length, a type, a UTF-16 key and a value, each
// node and each value starting on a 4-byte boundary.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vesk::packages {

namespace version {

inline constexpr size_t Capacity = 1024;

struct TVersionWriter {
    std::array<uint8_t, Capacity> Bytes{};
    size_t At = 0;

    constexpr void Word(uint16_t V) {
        Bytes[At++] = uint8_t(V);
        Bytes[At++] = uint8_t(V >> 8);
    }
    constexpr void Dword(uint32_t V) {
        Word(uint16_t(V));
        Word(uint16_t(V >> 16));
    }
    constexpr void Text(std::string_view S) {
        for (char C : S) Word(uint16_t(C));
        Word(0);
    }
    constexpr void Align() {
        while (At % 4 != 0) Bytes[At++] = 0;
    }
    // Type 1 marks a text value, 0 a binary one; the length is set by End.
    constexpr size_t Begin(std::string_view Key, uint16_t ValueLength, uint16_t Type) {
        Align();
        size_t Start = At;
        Word(0);
        Word(ValueLength);
        Word(Type);
        Text(Key);
        Align();
        return Start;
    }
    constexpr void End(size_t Start) {
        size_t Length = At - Start;
        Bytes[Start] = uint8_t(Length);
        Bytes[Start + 1] = uint8_t(Length >> 8);
    }
    constexpr void String(std::string_view Key, std::string_view Value) {
        size_t Start = Begin(Key, uint16_t(Value.size() + 1), 1);
        Text(Value);
        End(Start);
    }
};

inline constexpr uint32_t Version1000 = 0x00010000; // 1.0 in the high word, 0.0 in the low one

constexpr void WriteFixedFileInfo(TVersionWriter& W) {
    W.Dword(0xFEEF04BD); // signature
    W.Dword(0x00010000); // structure version
    W.Dword(Version1000);
    W.Dword(0);
    W.Dword(Version1000);
    W.Dword(0);
    W.Dword(0x3F); // flags mask
    W.Dword(0);    // flags
    W.Dword(4);    // for 32-bit Windows
    W.Dword(2);    // a library
    W.Dword(0);
    W.Dword(0);
    W.Dword(0);
}

struct TVersionResource {
    std::array<uint8_t, Capacity> Bytes;
    size_t Size;
};

consteval TVersionResource Compose() {
    TVersionWriter W;
    size_t Root = W.Begin("VS_VERSION_INFO", 52, 0);
    WriteFixedFileInfo(W);
    size_t Strings = W.Begin("StringFileInfo", 0, 1);
    size_t Table = W.Begin("040904E4", 0, 1); // U.S. English, Windows Latin-1
    for (std::string_view Key : {"CompanyName", "FileDescription"}) W.String(Key, "");
    W.String("FileVersion", "1.0.0.0");
    for (std::string_view Key :
         {"InternalName", "LegalCopyright", "LegalTrademarks", "OriginalFilename", "ProductName"})
        W.String(Key, "");
    W.String("ProductVersion", "1.0.0.0");
    W.String("Comments", "");
    W.End(Table);
    W.End(Strings);
    size_t Variables = W.Begin("VarFileInfo", 0, 1);
    size_t Translation = W.Begin("Translation", 4, 0);
    W.Word(0x0409);
    W.Word(0x04E4);
    W.End(Translation);
    W.End(Variables);
    W.End(Root);
    return {W.Bytes, W.At};
}

} // namespace version

inline constexpr version::TVersionResource VersionInfo = version::Compose();

} // namespace vesk::packages
