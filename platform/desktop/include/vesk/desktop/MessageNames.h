#pragma once
// Registered message names: one table per desktop, shared by all its processes.
#include "vesk/Export.h"
#include "vesk/desktop/Types.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::desktop {

// The id of a name, the same in every process of the desktop: ids run from 0xC000 in order of first
// registration and outlive the registering process. (user32's are atoms, shared with class names:
// they leave gaps where such atoms were freed, and fill them again.) Names compare without regard
// to ASCII letter case; a name ends at its first NUL byte. Returns 0 for an empty name, a name over
// 255 bytes, a full table, or a table that another process has kept locked for 2 s (LastError says
// which, and names that process).
VESK_API UINT RegisterWindowMessageA(std::string_view Name);

struct RegisteredName {
    UINT Id;
    std::string Name; // as first registered, its letter case kept
};

// The name registered under id, as first written; empty when none is, or when the table cannot be
// read. One look, where the list below reads every name.
VESK_API std::string RegisteredMessageName(UINT Id);

// Every name registered on the desktop so far, in the order of their ids, which is the order of
// first registration; nullopt when the table cannot be read (LastError says why).
VESK_API std::optional<std::vector<RegisteredName>> RegisteredMessageNames();

} // namespace vesk::desktop
