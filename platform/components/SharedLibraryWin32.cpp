#include "SharedLibrary.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace vesk {

namespace {

// The system's text for Error on one line, with its number, which names the fault whatever the
// system's language.
std::string Reason(const std::filesystem::path& Path, DWORD Error) {
    char* Text = nullptr;
    DWORD Flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                  FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK;
    DWORD Length =
        FormatMessageA(Flags, nullptr, Error, 0, reinterpret_cast<char*>(&Text), 0, nullptr);
    std::string Said(Text ? Text : "", Length);
    LocalFree(Text);
    while (!Said.empty() && (Said.back() == ' ' || Said.back() == '.')) Said.pop_back();
    // "%1 is not a valid Win32 application"
    if (size_t Insert = Said.find("%1"); Insert != std::string::npos)
        Said.replace(Insert, 2, Path.string());
    if (Said.empty()) Said = "the system gives no reason";
    return Said + " (error " + std::to_string(Error) + ")";
}

} // namespace

// No dialog box asks a person about a library that cannot be loaded: the caller is told.
void* OpenLibrary(const std::filesystem::path& Path, std::string& Error) {
    DWORD Before = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &Before);
    HMODULE Library = LoadLibraryA(Path.string().c_str());
    DWORD Failure = GetLastError();
    SetThreadErrorMode(Before, nullptr);
    if (Library == nullptr) Error = Reason(Path, Failure);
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
