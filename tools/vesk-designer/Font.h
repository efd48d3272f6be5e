#pragma once
// A small bitmap font for the names under the pictures of a palette page.
namespace vesk::designer {

inline constexpr int GlyphWidth = 5;
inline constexpr int GlyphHeight = 7;
inline constexpr int GlyphAdvance = GlyphWidth + 1;

// The rows of a letter's glyph, top down, '#' for a pixel that is set; a letter the font lacks
// is drawn as '?'.
const char* const* GlyphRows(char Letter);

} // namespace vesk::designer
