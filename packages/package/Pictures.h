#pragma once
// The package's pictures, drawn as text so that a change to one reads in a diff: each character
// of a drawing is one pixel, in the colour its letter names (Colours). The builders turn a
// drawing into the platform's bitmap formats at compile time: a palette bitmap (a
// device-independent bitmap of 8 bits a pixel with a 256-entry colour table) and an icon (4 bits
// a pixel, 16 colours, with its mask).
#include <array>
#include <cstddef>
#include <cstdint>

namespace vesk::packages {

struct TColour {
    char Letter;
    uint8_t Red, Green, Blue;
};

// The first 16 entries of every colour table, in the platform's order of its 16 colours. The
// palette takes the colour of a bitmap's lower left pixel for transparent: '.' is the background.
inline constexpr TColour Colours[16] = {
    {'k', 0, 0, 0},       {'m', 128, 0, 0},   {'g', 0, 128, 0},   {'o', 128, 128, 0},
    {'n', 0, 0, 128},     {'p', 128, 0, 128}, {'t', 0, 128, 128}, {'s', 192, 192, 192},
    {'d', 128, 128, 128}, {'r', 255, 0, 0},   {'G', 0, 255, 0},   {'y', 255, 255, 0},
    {'b', 0, 0, 255},     {'.', 255, 0, 255}, {'c', 0, 255, 255}, {'w', 255, 255, 255}};

template <size_t Side>
using TDrawing = char[Side][Side + 1];

namespace detail {

consteval uint8_t ColourIndex(char Letter) {
    for (uint8_t I = 0; I < 16; ++I)
        if (Colours[I].Letter == Letter) return I;
    throw "a drawing uses a letter that names no colour";
}

template <size_t N>
struct TWriter {
    std::array<uint8_t, N> Bytes{};
    size_t At = 0;
    constexpr void Byte(uint8_t V) { Bytes[At++] = V; }
    constexpr void Word(uint16_t V) {
        Byte(uint8_t(V));
        Byte(uint8_t(V >> 8));
    }
    constexpr void Dword(uint32_t V) {
        Word(uint16_t(V));
        Word(uint16_t(V >> 16));
    }
};

// BITMAPINFOHEADER, uncompressed, and a colour table of Entries colours.
template <size_t N>
constexpr void WriteHeader(TWriter<N>& W, uint32_t Side, uint32_t Height, uint16_t BitCount,
                           uint32_t ImageSize, uint32_t Entries) {
    W.Dword(40);
    W.Dword(Side);
    W.Dword(Height);
    W.Word(1);
    W.Word(BitCount);
    W.Dword(0); // BI_RGB
    W.Dword(ImageSize);
    W.Dword(0);
    W.Dword(0);
    W.Dword(0); // every entry of the table is used
    W.Dword(0);
    for (uint32_t I = 0; I < Entries; ++I) {
        TColour C = I < 16 ? Colours[I] : TColour{' ', 0, 0, 0};
        W.Byte(C.Blue);
        W.Byte(C.Green);
        W.Byte(C.Red);
        W.Byte(0);
    }
}

} // namespace detail

inline constexpr size_t PaletteBitmapSide = 24;
inline constexpr size_t PaletteBitmapSize = 40 + 256 * 4 + 24 * 24;

// A palette bitmap: rows bottom up, 24 bytes each, a multiple of 4 as the format wants.
consteval std::array<uint8_t, PaletteBitmapSize>
PaletteBitmap(const TDrawing<PaletteBitmapSide>& Drawing) {
    detail::TWriter<PaletteBitmapSize> W;
    detail::WriteHeader(W, 24, 24, 8, 24 * 24, 256);
    for (size_t Row = 24; Row-- > 0;)
        for (size_t Column = 0; Column < 24; ++Column)
            W.Byte(detail::ColourIndex(Drawing[Row][Column]));
    return W.Bytes;
}

inline constexpr size_t IconSide = 32;
inline constexpr size_t IconImageSize = 40 + 16 * 4 + 32 * 16 + 32 * 4;

// An icon image: the header counts the colour rows and the mask rows in its height; the colour
// rows hold two pixels a byte, the high nibble first; in the mask a set bit is a transparent
// pixel, here every '.' of the drawing.
consteval std::array<uint8_t, IconImageSize> IconImage(const TDrawing<IconSide>& Drawing) {
    detail::TWriter<IconImageSize> W;
    detail::WriteHeader(W, 32, 64, 4, 32 * 16 + 32 * 4, 16);
    for (size_t Row = 32; Row-- > 0;)
        for (size_t Column = 0; Column < 32; Column += 2)
            W.Byte(uint8_t(detail::ColourIndex(Drawing[Row][Column]) << 4 |
                           detail::ColourIndex(Drawing[Row][Column + 1])));
    for (size_t Row = 32; Row-- > 0;)
        for (size_t Column = 0; Column < 32; Column += 8) {
            uint8_t Mask = 0;
            for (size_t Bit = 0; Bit < 8; ++Bit)
                if (Drawing[Row][Column + Bit] == '.') Mask |= uint8_t(0x80 >> Bit);
            W.Byte(Mask);
        }
    return W.Bytes;
}

// The icon group that names the image: one 32 x 32 image of 16 colours, resource #1.
consteval std::array<uint8_t, 20> IconGroup() {
    detail::TWriter<20> W;
    W.Word(0);
    W.Word(1); // an icon
    W.Word(1); // one image
    W.Byte(32);
    W.Byte(32);
    W.Byte(16);
    W.Byte(0);
    W.Word(1);
    W.Word(4);
    W.Dword(IconImageSize);
    W.Word(1);
    return W.Bytes;
}

} // namespace vesk::packages
