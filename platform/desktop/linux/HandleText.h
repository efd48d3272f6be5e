#pragma once
// How a window handle appears in messages and file names.
#include <cstdint>
#include <string>

namespace vesk::desktop {

// "0x0001002a".
std::string HandleText(uint32_t Handle);

} // namespace vesk::desktop
