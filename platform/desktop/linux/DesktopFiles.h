#pragma once
// What lives in a desktop directory, and under which names:
//   names            the registered message names (NameTable.cpp)
//   handles          the next window handle (HandleCounter.cpp)
//   windows          the process that owns each window (WindowTable.h)
//   0001002a         the socket of window 0x0001002a
//   0001002a.pulse   the responsiveness of the thread that owns it (Pulse.h)
//   .new-0001002a    that socket while it is being set up
//   monitors         how many monitors are attached (MonitorFiles.h)
//   monitor-...      the socket of a monitor
#include "vesk/desktop/Types.h"

#include <optional>
#include <string>
#include <string_view>
#include <sys/un.h>

namespace vesk::desktop {

// The desktop's path, checked; "" when it is refused (LastError says why).
const std::string& DesktopPath();

std::string WindowFileName(HWND Window);
std::string PulseFileName(HWND Window);
std::string NewWindowFileName(HWND Window);

// The handle a directory entry names, if it is a window's socket.
std::optional<HWND> WindowOfFileName(std::string_view Name);

// The address of a file of the desktop; false when the path does not fit a socket address.
bool DesktopAddress(const std::string& FileName, sockaddr_un& Address);

// The path of FileName in the desktop.
std::string DesktopFile(const std::string& FileName);

} // namespace vesk::desktop
