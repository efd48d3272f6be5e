// Registered message names are user32's own atoms, shared by every process of the window station.
#include "vesk/desktop/MessageNames.h"
#include "win32/Native.h"

namespace vesk::desktop {

namespace {
constexpr size_t kLongestName = 255;
constexpr UINT kFirstId = 0xC000;
constexpr UINT kLastId = 0xFFFF;
} // namespace

UINT RegisterWindowMessageA(std::string_view Name) {
    std::string Text(Name.substr(0, Name.find('\0')));
    // An atom holds 255 bytes: a longer name is refused here rather than left to user32.
    if (Text.empty()) return Fail("an empty name cannot be registered"), 0;
    if (Text.size() > kLongestName)
        return Fail("the name is " + std::to_string(Text.size()) + " bytes; at most " +
                    std::to_string(kLongestName) + " are allowed"),
               0;
    UINT Id = ::RegisterWindowMessageA(Text.c_str());
    if (Id == 0) FailLastError("RegisterWindowMessageA(" + Text + ")");
    return Id;
}

std::string RegisteredMessageName(UINT Id) {
    if (Id < kFirstId || Id > kLastId) return {};
    char Text[kLongestName + 1];
    int Length = GetClipboardFormatNameA(Id, Text, sizeof Text);
    return Length > 0 ? std::string(Text, size_t(Length)) : std::string();
}

std::optional<std::vector<RegisteredName>> RegisteredMessageNames() {
    std::vector<RegisteredName> Names;
    char Text[kLongestName + 1];
    for (UINT Id = kFirstId; Id <= kLastId; ++Id) {
        int Length = GetClipboardFormatNameA(Id, Text, sizeof Text);
        if (Length > 0) Names.push_back({Id, std::string(Text, size_t(Length))});
    }
    return Names;
}

} // namespace vesk::desktop
