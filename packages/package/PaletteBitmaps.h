#pragma once
// The two palette bitmaps, one for each component, the same in every package.
#include "Pictures.h"

namespace vesk::packages {

namespace drawings {

// A client: a screen with a conversation on it, on its stand.
// clang-format off
inline constexpr TDrawing<24> Client = {
    "........................",
    "........................",
    "..kkkkkkkkkkkkkkkkkkkk..",
    "..kssssssssssssssssssk..",
    "..kskkkkkkkkkkkkkkkksk..",
    "..kskwwwwwwwwwwwwwwksk..",
    "..kskwbbbbbbwwwwwwwksk..",
    "..kskwwwwwwwwwwwwwwksk..",
    "..kskwwwwwwwwggggwwksk..",
    "..kskwwwwwwwwwwwwwwksk..",
    "..kskwbbbbbbbbwwwwwksk..",
    "..kskwwwwwwwwwwwwwwksk..",
    "..kskwwwwwwwgggggwwksk..",
    "..kskwwwwwwwwwwwwwwksk..",
    "..kskkkkkkkkkkkkkkkksk..",
    "..ksssssssssssssssGssk..",
    "..kkkkkkkkkkkkkkkkkkkk..",
    ".........kddddk.........",
    ".........kddddk.........",
    "......kkkkkkkkkkkk......",
    "......kssssssssssk......",
    "......kkkkkkkkkkkk......",
    "........................",
    "........................",
};
// clang-format on

// A server: a tower with its drives and a light on each, and the power light below.
// clang-format off
inline constexpr TDrawing<24> Server = {
    "........................",
    "......kkkkkkkkkkkk......",
    "......kwwwwwwwwwdk......",
    "......kwkkkkkkkkdk......",
    "......kwkdddddGkdk......",
    "......kwkkkkkkkkdk......",
    "......kwkdddddGkdk......",
    "......kwkkkkkkkkdk......",
    "......kwkdddddGkdk......",
    "......kwkkkkkkkkdk......",
    "......kwssssssssdk......",
    "......kwsddddddsdk......",
    "......kwssssssssdk......",
    "......kwsddddddsdk......",
    "......kwssssssssdk......",
    "......kwsddddddsdk......",
    "......kwssssssssdk......",
    "......kwssssssssdk......",
    "......kwsssssrssdk......",
    "......kwssssssssdk......",
    "......kddddddddddk......",
    "......kkkkkkkkkkkk......",
    ".......kk......kk.......",
    "........................",
};
// clang-format on

} // namespace drawings

inline constexpr std::array ClientBitmap = PaletteBitmap(drawings::Client);
inline constexpr std::array ServerBitmap = PaletteBitmap(drawings::Server);

} // namespace vesk::packages
