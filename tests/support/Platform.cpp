#include "Platform.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace vesk::test {

bool RunningUnderWine() {
#if defined(_WIN32)
    HMODULE Ntdll = GetModuleHandleA("ntdll.dll");
    return Ntdll != nullptr && GetProcAddress(Ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

} // namespace vesk::test
