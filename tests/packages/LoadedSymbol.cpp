/*
 * Looks up an export in a library only if the process already holds it, so that asking never loads
 * one.
 */
#include "LoadedSymbol.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace vesk::test {

void* LoadedSymbol(const std::filesystem::path& Path, const char* Name) {
#if defined(_WIN32)
    HMODULE Library = GetModuleHandleA(Path.string().c_str());
    return Library ? reinterpret_cast<void*>(GetProcAddress(Library, Name)) : nullptr;
#else
    void* Library = dlopen(Path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (Library == nullptr) return nullptr;
    void* Symbol = dlsym(Library, Name);
    // RTLD_NOLOAD still counts a reference when it succeeds; this gives it back.
    dlclose(Library);
    return Symbol;
#endif
}

} // namespace vesk::test
