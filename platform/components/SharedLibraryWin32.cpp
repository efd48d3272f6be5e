#include "SharedLibrary.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace vesk {

void* OpenLibrary(const std::filesystem::path& Path, std::string& Error) {
    HMODULE Library = LoadLibraryA(Path.string().c_str());
    if (Library == nullptr)
        Error = "LoadLibraryA failed with error " + std::to_string(GetLastError());
    return Library;
}

void* LibrarySymbol(void* Library, const char* Name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(Library), Name));
}

void CloseLibrary(void* Library) {
    FreeLibrary(static_cast<HMODULE>(Library));
}

const void* ModuleBase(const void* Address) {
    HMODULE Module = nullptr;
    DWORD Flags =
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    return GetModuleHandleExA(Flags, static_cast<LPCSTR>(Address), &Module) ? Module : nullptr;
}

} // namespace vesk
