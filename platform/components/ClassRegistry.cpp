/*
 * Finds classes by name in one shared list, which starts with the built-in classes and holds
 * pointers without owning them. A registered class must therefore be unregistered before its
 * TClass goes away.
 */
#include "vesk/components/Class.h"

#include "BuiltInClasses.h"
#include "TextCase.h"
#include "vesk/components/Exception.h"

#include <algorithm>
#include <vector>

namespace vesk {

namespace {

// Few classes, looked up rarely: a list searched by name is all it takes.
std::vector<const TClass*>& Registry() {
    // Filled on the first call, so that registering from a static initialiser works in whatever
    // order those run.
    static std::vector<const TClass*> Classes = BuiltInClasses();
    return Classes;
}

} // namespace

void RegisterClass(const TClass& Class) {
    if (const TClass* Known = GetClass(Class.Name())) {
        // Registering the same class again does nothing; another class of that name is an error.
        if (Known == &Class) return;
        throw EFilerError("A class named " + Class.Name() + " already exists");
    }
    Registry().push_back(&Class);
}

void UnRegisterClass(const TClass& Class) {
    UnRegisterClasses([&](const TClass& C) { return &C == &Class; });
}

void UnRegisterClasses(const std::function<bool(const TClass&)>& Which) {
    std::erase_if(Registry(), [&](const TClass* C) { return Which(*C); });
}

// Returns a copy, which later registrations leave unchanged.
std::vector<const TClass*> RegisteredClasses() {
    return Registry();
}

const TClass* GetClass(std::string_view Name) {
    for (const TClass* Class : Registry())
        if (SameText(Class->Name(), Name)) return Class;
    return nullptr;
}

const TClass& FindClass(std::string_view Name) {
    if (const TClass* Class = GetClass(Name)) return *Class;
    throw EClassNotFound(Name);
}

} // namespace vesk
