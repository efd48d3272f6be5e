#pragma once
// A picture in memory, 8-bit RGB, that the designer draws its palette pages into and writes as
// a PNG file.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vesk::designer {

struct TRgb {
    uint8_t Red, Green, Blue;
    bool operator==(const TRgb&) const = default;
};

class TImage {
public:
    TImage(int Width, int Height, TRgb Background);
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    TRgb At(int X, int Y) const { return FPixels[size_t(Y) * FWidth + X]; }
    // Pixels outside the picture are left out.
    void Set(int X, int Y, TRgb Colour);
    // Another picture with its top left corner at X, Y, each pixel Scale times over; pixels of
    // the colour Transparent, when given, are not drawn.
    void Draw(const TImage& Picture, int X, int Y, int Scale, std::optional<TRgb> Transparent);
    // Text in the designer's font, Scale times over, its top left corner at X, Y.
    void Write(std::string_view Text, int X, int Y, int Scale, TRgb Colour);
    // Raises an Exception naming the file and libpng's reason when it cannot be written.
    void SavePng(const std::filesystem::path& Path) const;

private:
    int FWidth, FHeight;
    std::vector<TRgb> FPixels;
};

// The width in pixels of Text written at Scale.
int TextWidth(std::string_view Text, int Scale);

// A device-independent bitmap of 8 bits a pixel with its colour table and uncompressed rows, as
// a palette bitmap is; nullopt for anything else, or for bytes that end too soon.
std::optional<TImage> DecodeBitmap(std::span<const uint8_t> Bytes);

} // namespace vesk::designer
