/*
 * Keeps the icon as text, 32 rows of 32 characters, one for each pixel, and turns it into constant
 * arrays during compilation. The drawing feeds IconImage, while IconGroup supplies the second
 * array without looking at it. Every row must keep its full width when the picture is edited.
 */
#pragma once
// The package's main icon: two windows of two programs, and a message going each way.
#include "Pictures.h"

namespace vesk::packages {

namespace drawings {

// clang-format off
inline constexpr TDrawing<32> Icon = {
    "................................",
    "................................",
    ".kkkkkkkkkkkkkk.................",
    ".knnnnnnnnnnnnk.............r...",
    ".knnnnnnnnnnnnk............rrr..",
    ".knnnnnnnnnnnnk.rrrrrrrrrrrrrrr.",
    ".kwwwwwwwwwwwwk.rrrrrrrrrrrrrrr.",
    ".kwwwwwwwwwwwwk............rrr..",
    ".kwdddddddddwwk.............r...",
    ".kwwwwwwwwwwwwk.................",
    ".kwwwwwwwwwwwwk.................",
    ".kwdddddddddwwk.................",
    ".kwwwwwwwwwwwwk.................",
    ".kwwwwwwwwwwwwk.................",
    ".kwwwwwwwwwwwwk.................",
    ".kkkkkkkkkkkkkk.................",
    ".................kkkkkkkkkkkkkk.",
    ".................knnnnnnnnnnnnk.",
    ".................knnnnnnnnnnnnk.",
    ".................knnnnnnnnnnnnk.",
    ".................kwwwwwwwwwwwwk.",
    "....b............kwwwwwwwwwwwwk.",
    "...bb............kwdddddddddwwk.",
    "..bbb............kwwwwwwwwwwwwk.",
    ".bbbb............kwwwwwwwwwwwwk.",
    ".bbbbbbbbbbbbbbb.kwdddddddddwwk.",
    ".bbbbbbbbbbbbbbb.kwwwwwwwwwwwwk.",
    ".bbbb............kwwwwwwwwwwwwk.",
    "..bbb............kwwwwwwwwwwwwk.",
    "...bb............kkkkkkkkkkkkkk.",
    "....b...........................",
    "................................",
};
// clang-format on

} // namespace drawings

// The array's length is deduced from what IconImage returns, so no size has to be kept here by
// hand.
inline constexpr std::array MainIconImage = IconImage(drawings::Icon);
// The call takes no drawing, so editing the picture leaves this array unchanged.
inline constexpr std::array MainIconGroup = IconGroup();

} // namespace vesk::packages
