#pragma once
// The desktop: a directory private to its user that holds the name table and every window.
#include "vesk/Export.h"
#include <filesystem>

namespace vesk::desktop {

// $VESK_DESKTOP if set, else $XDG_RUNTIME_DIR/vesk, else /tmp/vesk-<uid>; created with mode 0700.
// A directory owned by another user or open to group or others is refused: the result is then
// empty and LastError says why. Throws nothing.
VESK_API std::filesystem::path DesktopDirectory();

} // namespace vesk::desktop
