/*
 * Holds a picture as one row-by-row array of RGB pixels, draws pictures and text into it, writes
 * it out through libpng and decodes palette bitmaps into it. Drawing, text and decoding go through
 * Set, which does the clipping, so a shape may hang over an edge. Saving hands libpng pointers
 * straight into the array. Decoding checks the size of the bytes before it reads pixels and gives
 * nullopt for a bitmap it does not take.
 */
#include "Image.h"

#include "Font.h"
#include "vesk/components/Exception.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

namespace vesk::designer {

// Width is widened to size_t before the multiplication, so the pixel count is not worked out in
// int.
TImage::TImage(int Width, int Height, TRgb Background)
    : FWidth(Width), FHeight(Height), FPixels(size_t(Width) * Height, Background) {}

void TImage::Set(int X, int Y, TRgb Colour) {
    if (X >= 0 && Y >= 0 && X < FWidth && Y < FHeight) FPixels[size_t(Y) * FWidth + X] = Colour;
}

// Dividing by Scale maps target pixels back to the source: at Scale 2, columns 0 and 1 both read
// source column 0. An empty Transparent equals no colour, so then every pixel is drawn.
void TImage::Draw(const TImage& Picture, int X, int Y, int Scale, std::optional<TRgb> Transparent) {
    for (int Row = 0; Row < Picture.Height() * Scale; ++Row)
        for (int Column = 0; Column < Picture.Width() * Scale; ++Column) {
            TRgb Colour = Picture.At(Column / Scale, Row / Scale);
            if (Colour != Transparent) Set(X + Column, Y + Row, Colour);
        }
}

void TImage::Write(std::string_view Text, int X, int Y, int Scale, TRgb Colour) {
    for (char Letter : Text) {
        const char* const* Rows = GlyphRows(Letter);
        for (int Row = 0; Row < GlyphHeight * Scale; ++Row)
            for (int Column = 0; Column < GlyphWidth * Scale; ++Column)
                if (Rows[Row / Scale][Column / Scale] == '#') Set(X + Column, Y + Row, Colour);
        // X is the method's own copy and serves as the pen, moving one glyph cell per letter.
        X += GlyphAdvance * Scale;
    }
}

// The last letter's cell counts one column less, since no letter follows it; the empty case is
// split off because the formula would give -Scale.
int TextWidth(std::string_view Text, int Scale) {
    return Text.empty() ? 0 : (int(Text.size()) * GlyphAdvance - 1) * Scale;
}

namespace {

struct TFileCloser {
    void operator()(FILE* File) const { std::fclose(File); }
};

// The message is copied into the caller's string before the jump. libpng requires that an error
// handler never returns.
[[noreturn]] void PngError(png_structp Png, png_const_charp Message) {
    *static_cast<std::string*>(png_get_error_ptr(Png)) = Message;
    png_longjmp(Png, 1);
}

// Reads four bytes, lowest first: 28 00 00 00 in hexadecimal gives 40. The top byte is widened
// before its shift to keep it out of the sign bit of an int. The caller makes sure that At + 3 is
// inside Bytes.
uint32_t Dword(std::span<const uint8_t> Bytes, size_t At) {
    return Bytes[At] | Bytes[At + 1] << 8 | Bytes[At + 2] << 16 | uint32_t(Bytes[At + 3]) << 24;
}

// libpng reports its failures by a long jump back to the setjmp, which nothing with a
// destructor may cross: what lives longer is made by the caller.
bool WritePng(png_structp Png, png_infop Info, FILE* File, png_bytepp Rows, int Width, int Height) {
    // A second arrival here, with a value other than 0, comes from PngError and ends the write as
    // a failure.
    if (setjmp(png_jmpbuf(Png)) != 0) return false;
    png_init_io(Png, File);
    png_set_IHDR(Png, Info, uint32_t(Width), uint32_t(Height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(Png, Info, Rows);
    png_write_png(Png, Info, PNG_TRANSFORM_IDENTITY, nullptr);
    return true;
}

} // namespace

void TImage::SavePng(const std::filesystem::path& Path) const {
    std::unique_ptr<FILE, TFileCloser> File(std::fopen(Path.c_str(), "wb"));
    if (!File) throw Exception("Cannot write " + Path.string() + ": " + std::strerror(errno));
    std::vector<png_bytep> Rows;
    // The row pointers lead into FPixels without a copy, which relies on TRgb being three packed
    // bytes. The const_cast is there for libpng's signature; writing only reads the rows.
    for (int Y = 0; Y < FHeight; ++Y)
        Rows.push_back(
            const_cast<png_bytep>(reinterpret_cast<const png_byte*>(&FPixels[size_t(Y) * FWidth])));
    // Reason is made before the libpng structures because PngError writes to it through the
    // pointer given here.
    std::string Reason;
    png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &Reason, PngError, nullptr);
    png_infop Info = Png ? png_create_info_struct(Png) : nullptr;
    bool Written = Info != nullptr && WritePng(Png, Info, File.get(), Rows.data(), FWidth, FHeight);
    // Reached after success and failure alike, and it accepts the null pointers left by a failed
    // creation.
    png_destroy_write_struct(&Png, &Info);
    // Flushing brings out errors of buffered bytes, such as a full disk, while they can still be
    // reported; the closer drops the result of fclose.
    if (!Written || std::fflush(File.get()) != 0)
        throw Exception("Cannot write " + Path.string() + ": " +
                        (Reason.empty() ? std::string(std::strerror(errno)) : Reason));
}

std::optional<TImage> DecodeBitmap(std::span<const uint8_t> Bytes) {
    constexpr size_t Header = 40, Table = 256 * 4;
    if (Bytes.size() < Header || Dword(Bytes, 0) != Header) return std::nullopt;
    uint32_t Width = Dword(Bytes, 4), Height = Dword(Bytes, 8);
    uint32_t Planes = Bytes[12] | Bytes[13] << 8, BitCount = Bytes[14] | Bytes[15] << 8;
    // The limit of 256 a side also keeps the size sums below small and the later casts to int
    // exact.
    if (Width == 0 || Height == 0 || Width > 256 || Height > 256 || Planes != 1 || BitCount != 8 ||
        Dword(Bytes, 16) != 0)
        return std::nullopt;
    // Rows are padded to a multiple of 4 bytes: a width of 24 stays 24, a width of 25 takes 28.
    size_t Stride = (Width + 3) / 4 * 4;
    if (Bytes.size() < Header + Table + Stride * Height) return std::nullopt;
    TImage Picture(int(Width), int(Height), {0, 0, 0});
    for (uint32_t Row = 0; Row < Height; ++Row)
        for (uint32_t Column = 0; Column < Width; ++Column) {
            // Table entries are 4 bytes, blue first: index 3 starts at 40 + 12 = 52, with its red
            // at 54. Any index a byte can hold stays inside the table of 256.
            size_t Entry = Header + 4 * Bytes[Header + Table + Row * Stride + Column];
            // Rows are stored bottom first, so with a height of 24 row 0 lands at Y 23.
            Picture.Set(int(Column), int(Height - 1 - Row),
                        {Bytes[Entry + 2], Bytes[Entry + 1], Bytes[Entry]});
        }
    return Picture;
}

} // namespace vesk::designer
