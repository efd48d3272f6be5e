#pragma once
#include <string_view>

namespace vesk {

// The leading asterisk marks the labels that the library writes itself.
inline constexpr std::string_view KindSimpleText = "*SimpleText";
inline constexpr std::string_view KindStrings = "*Strings";
inline constexpr std::string_view KindComponent = "*Component";
inline constexpr std::string_view ServiceLogIn = "*VESKLogIn";

} // namespace vesk
