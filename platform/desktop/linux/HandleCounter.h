#pragma once
// Window handles: drawn from a counter that every process of the desktop shares, so a handle is
// never given twice in the desktop's life.
#include "vesk/desktop/Types.h"

#include <cstdint>

namespace vesk::desktop {

// Above HWND_BROADCAST, so neither it nor 0 can ever be drawn.
inline constexpr uint32_t kFirstHandle = 0x00010000;
inline constexpr uint32_t kHandleLimit = 0x80000000;

// The next handle, recorded in the window table as the calling process's (WindowTable.h); 0 on
// failure (LastError says why).
HWND NextWindowHandle();

} // namespace vesk::desktop
