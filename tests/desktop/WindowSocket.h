#pragma once
// Where a window's socket is on the Linux desktop, for tests that reach a window, or play one,
// with bare sockets.
#include "vesk/desktop/DesktopDirectory.h"
#include "vesk/desktop/Types.h"

#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>

namespace vesk::test {

inline sockaddr_un WindowAddress(desktop::HWND Window) {
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    char Name[16];
    std::snprintf(Name, sizeof Name, "%08x", Window);
    std::strncpy(Address.sun_path, (desktop::DesktopDirectory() / Name).c_str(),
                 sizeof Address.sun_path - 1);
    return Address;
}

} // namespace vesk::test
