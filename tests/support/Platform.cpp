/*
 * Detects Wine at run time and picks the folder for a test's files.
 */
#include "Platform.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace vesk::test {

bool RunningUnderWine() {
#if defined(_WIN32)
    // Wine's ntdll exports wine_get_version and Windows' does not.
    HMODULE Ntdll = GetModuleHandleA("ntdll.dll");
    return Ntdll != nullptr && GetProcAddress(Ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

std::filesystem::path ScratchDirectory() {
    // VESK_DESKTOP must be set by now, since a path cannot be built from null.
    std::filesystem::path Desktop = std::getenv("VESK_DESKTOP");
#if defined(_WIN32)
    std::filesystem::path Folder = std::filesystem::temp_directory_path() / Desktop;
    std::filesystem::create_directories(Folder);
    return Folder;
#else
    return Desktop;
#endif
}

} // namespace vesk::test
