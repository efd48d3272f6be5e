#include "vesk/components/Palette.h"

#include "TextCase.h"

#include <algorithm>

namespace vesk {

namespace {
std::vector<TPaletteEntry>& Pages() {
    static std::vector<TPaletteEntry> Entries;
    return Entries;
}
} // namespace

void RegisterComponents(std::string Page, std::initializer_list<const TClass*> Classes) {
    auto& Entries = Pages();
    auto It = std::find_if(Entries.begin(), Entries.end(),
                           [&](const TPaletteEntry& E) { return SameText(E.Page, Page); });
    if (It == Entries.end()) It = Entries.insert(Entries.end(), {std::move(Page), {}});
    for (const TClass* Class : Classes) {
        RegisterClass(*Class);
        if (std::find(It->Classes.begin(), It->Classes.end(), Class) == It->Classes.end())
            It->Classes.push_back(Class);
    }
}

const std::vector<TPaletteEntry>& Palette() {
    return Pages();
}

void UnRegisterComponents(const std::function<bool(const TClass&)>& Which) {
    auto& Entries = Pages();
    for (TPaletteEntry& Entry : Entries)
        std::erase_if(Entry.Classes, [&](const TClass* Class) { return Which(*Class); });
    std::erase_if(Entries, [](const TPaletteEntry& E) { return E.Classes.empty(); });
}

} // namespace vesk
