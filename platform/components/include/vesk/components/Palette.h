#pragma once
// The component palette that a designer tool reads: pages in order of first registration, each
// with its classes in order of registration.
#include "vesk/Export.h"
#include "vesk/components/Class.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace vesk {

struct TPaletteEntry {
    std::string Page;
    std::vector<const TClass*> Classes;
};

// Puts the classes on Page, after those already there (a class already on the page stays where
// it is), and registers each for creation by name.
VESK_API void RegisterComponents(std::string Page, std::initializer_list<const TClass*> Classes);
VESK_API const std::vector<TPaletteEntry>& Palette();
// Takes off the palette every class for which Which answers true; pages left empty go too.
VESK_API void UnRegisterComponents(const std::function<bool(const TClass&)>& Which);

} // namespace vesk
