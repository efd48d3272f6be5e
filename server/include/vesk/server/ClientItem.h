#pragma once
// One logged-in client as the server sees it: the three lines of its log-in and the window that
// every reply and notice to it is addressed to.
#include "vesk/desktop/Desktop.h"

#include <string>

namespace vesk {

struct TVESKClientItem {
    std::string ClientName;
    std::string LogInText;
    std::string Kind;
    desktop::HWND Handle = 0;
};

} // namespace vesk
