#include "desktop/linux/WindowFiles.h"

#include "desktop/linux/DesktopFiles.h"
#include "desktop/linux/Failure.h"

#include <dirent.h>
#include <unistd.h>

namespace vesk::desktop {

// Safe to remove by name: a refused name belongs to a process that has ended, and its handle is
// never given again, so no live window can have taken the name meanwhile (see ListenAt).
void RemoveStaleWindow(HWND window) {
    unlink(DesktopFile(WindowFileName(window)).c_str());
    unlink(DesktopFile(PulseFileName(window)).c_str());
}

bool ListWindowFiles(std::vector<HWND>& windows) {
    const std::string& desktop = DesktopPath();
    if (desktop.empty()) return false;
    DIR* directory = opendir(desktop.c_str());
    if (!directory) return FailErrno("cannot list the desktop " + desktop);
    while (dirent* entry = readdir(directory)) {
        if (entry->d_type != DT_SOCK && entry->d_type != DT_UNKNOWN) continue;
        if (auto window = WindowOfFileName(entry->d_name)) windows.push_back(*window);
    }
    closedir(directory);
    return true;
}

} // namespace vesk::desktop
