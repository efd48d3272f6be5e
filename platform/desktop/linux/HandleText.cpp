#include "linux/HandleText.h"

#include <cstdio>

namespace vesk::desktop {

std::string HandleText(uint32_t handle) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", handle);
    return text;
}

} // namespace vesk::desktop
