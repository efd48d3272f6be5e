// What a thread can ask about any window of the desktop.
#include "desktop/Window.h"

#include "desktop/linux/Connection.h"
#include "desktop/linux/WindowFiles.h"

#include <unistd.h>

namespace vesk::desktop {

bool IsWindow(HWND window) {
    if (Thread().Windows.contains(window)) return true;
    return ConnectionTo(window, true) != nullptr;
}

pid_t WindowProcess(HWND window) {
    if (Thread().Windows.contains(window)) return getpid();
    auto connection = ConnectionTo(window, true);
    return connection ? connection->Owner : 0;
}

std::vector<HWND> EnumWindows() {
    std::vector<HWND> files, live;
    ListWindowFiles(files);
    for (HWND window : files)
        if (IsWindow(window)) live.push_back(window);
    return live;
}

} // namespace vesk::desktop
