// What a thread can ask about any window of the desktop.
#include "vesk/desktop/MessageLoop.h"
#include "vesk/desktop/Window.h"

#include "linux/Connection.h"
#include "linux/WindowFiles.h"
#include "linux/WindowTable.h"

#include <unistd.h>

namespace vesk::desktop {

bool IsWindow(HWND window) {
    if (Thread().Windows.contains(window)) return true;
    return OwnerOf(window) != 0;
}

pid_t WindowProcess(HWND window) {
    if (Thread().Windows.contains(window)) return getpid();
    return OwnerOf(window);
}

bool MessageSentByOwnerOf(HWND window) {
    pid_t sender = Thread().CurrentSender;
    // A sender of 0 is ruled out first, because RecordedWindowOwner gives 0 for a window that is
    // gone and the two zeros would match.
    return sender != 0 && RecordedWindowOwner(window) == sender;
}

std::vector<HWND> EnumWindows() {
    std::vector<HWND> files, live;
    // A failed listing leaves files empty, so the result is then empty as well.
    ListWindowFiles(files);
    for (HWND window : files)
        if (IsWindow(window)) live.push_back(window);
    return live;
}

} // namespace vesk::desktop
