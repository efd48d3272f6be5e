/*
 * Implements the library loader on dlopen and its companions.
 */
#include "SharedLibrary.h"

#include <dlfcn.h>

namespace vesk {

void* OpenLibrary(const std::filesystem::path& Path, std::string& Error) {
    // RTLD_NOW makes unresolved functions fail here, with a reason, and not at their first call;
    // RTLD_LOCAL keeps the library's symbols from resolving those of others.
    void* Library = dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (Library == nullptr) Error = dlerror();
    return Library;
}

void* LibrarySymbol(void* Library, const char* Name) {
    return dlsym(Library, Name);
}

void CloseLibrary(void* Library) {
    dlclose(Library);
}

const void* ModuleBase(const void* Address) {
    Dl_info Info{};
    return dladdr(Address, &Info) != 0 ? Info.dli_fbase : nullptr;
}

} // namespace vesk
