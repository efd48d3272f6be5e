/*
 * Formats a handle as 0x and eight zero-padded hexadecimal digits.
 */
#include "linux/HandleText.h"

#include <cstdio>

namespace vesk::desktop {

std::string HandleText(uint32_t Handle) {
    char Text[16];
    std::snprintf(Text, sizeof Text, "0x%08x", Handle);
    return Text;
}

} // namespace vesk::desktop
