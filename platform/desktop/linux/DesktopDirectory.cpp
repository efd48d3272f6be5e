/*
 * Returns the checked desktop path by value as a filesystem path.
 */
#include "vesk/desktop/DesktopDirectory.h"

#include "linux/DesktopFiles.h"

namespace vesk::desktop {

std::filesystem::path DesktopDirectory() {
    return DesktopPath();
}

} // namespace vesk::desktop
