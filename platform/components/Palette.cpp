#include "vesk/components/Palette.h"

#include "PaletteOwners.h"
#include "TextCase.h"

#include <algorithm>

namespace vesk {

namespace {

// A class on a page, with the packages that put it there; the host is the null package, which
// is never forgotten.
struct TPlacement {
    std::string Page;
    const TClass* Class;
    std::vector<const void*> Owners;
};

// A class that a package made known to the registry, with the packages that registered it.
struct TOwnedClass {
    const TClass* Class;
    std::vector<const void*> Owners;
};

struct TPaletteState {
    std::vector<TPlacement> Placements; // in order of first registration
    std::vector<TOwnedClass> OwnedClasses;
    std::vector<TPaletteEntry> Pages; // what Placements say, by page
    const void* Registrant = nullptr;
};

TPaletteState& State() {
    static TPaletteState Palette;
    return Palette;
}

void AddOwner(std::vector<const void*>& Owners, const void* Owner) {
    if (std::find(Owners.begin(), Owners.end(), Owner) == Owners.end()) Owners.push_back(Owner);
}

void RebuildPages(TPaletteState& S) {
    S.Pages.clear();
    for (const TPlacement& P : S.Placements) {
        auto It = std::find_if(S.Pages.begin(), S.Pages.end(),
                               [&](const TPaletteEntry& E) { return SameText(E.Page, P.Page); });
        if (It == S.Pages.end()) It = S.Pages.insert(S.Pages.end(), {P.Page, {}});
        It->Classes.push_back(P.Class);
    }
}

void RegisterOwnedClass(TPaletteState& S, const TClass& Class) {
    auto Owned = std::find_if(S.OwnedClasses.begin(), S.OwnedClasses.end(),
                              [&](const TOwnedClass& O) { return O.Class == &Class; });
    bool Known = GetClass(Class.Name()) != nullptr;
    RegisterClass(Class);
    if (S.Registrant == nullptr) return;
    if (Owned != S.OwnedClasses.end())
        AddOwner(Owned->Owners, S.Registrant);
    else if (!Known)
        S.OwnedClasses.push_back({&Class, {S.Registrant}});
}

} // namespace

void RegisterComponents(std::string Page, std::initializer_list<const TClass*> Classes) {
    TPaletteState& S = State();
    for (const TClass* Class : Classes) {
        RegisterOwnedClass(S, *Class);
        auto It = std::find_if(S.Placements.begin(), S.Placements.end(), [&](const TPlacement& P) {
            return P.Class == Class && SameText(P.Page, Page);
        });
        if (It == S.Placements.end())
            S.Placements.push_back({Page, Class, {S.Registrant}});
        else
            AddOwner(It->Owners, S.Registrant);
        // A later class whose name is taken raises; the pages hold what was placed till then.
        RebuildPages(S);
    }
}

const std::vector<TPaletteEntry>& Palette() {
    return State().Pages;
}

void UnRegisterComponents(const std::function<bool(const TClass&)>& Which) {
    TPaletteState& S = State();
    std::erase_if(S.Placements, [&](const TPlacement& P) { return Which(*P.Class); });
    std::erase_if(S.OwnedClasses, [&](const TOwnedClass& O) { return Which(*O.Class); });
    RebuildPages(S);
}

TRegistrationScope::TRegistrationScope(const void* Package) {
    State().Registrant = Package;
}

TRegistrationScope::~TRegistrationScope() {
    State().Registrant = nullptr;
}

void ForgetRegistrations(const void* Package) noexcept {
    TPaletteState& S = State();
    for (TPlacement& P : S.Placements) std::erase(P.Owners, Package);
    std::erase_if(S.Placements, [](const TPlacement& P) { return P.Owners.empty(); });
    for (TOwnedClass& O : S.OwnedClasses) {
        std::erase(O.Owners, Package);
        if (O.Owners.empty()) UnRegisterClass(*O.Class);
    }
    std::erase_if(S.OwnedClasses, [](const TOwnedClass& O) { return O.Owners.empty(); });
    RebuildPages(S);
}

} // namespace vesk
