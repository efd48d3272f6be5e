#pragma once
// Window handles: drawn from a counter that every process of the desktop shares, so a handle is
// never given twice in the desktop's life.
#include "desktop/Types.h"

namespace vesk::desktop {

// The next handle; 0 on failure (LastError says why).
HWND NextWindowHandle();

} // namespace vesk::desktop
