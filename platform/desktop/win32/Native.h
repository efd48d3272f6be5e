#pragma once
// user32 as the backend sees it. Include this after the desktop's own headers: <windows.h> makes
// macros of the names that those headers declare as constants (WM_COPYDATA, HWND_BROADCAST, ...),
// and after it those names mean the platform's values, which are the same.
#include "vesk/desktop/Types.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdint>
#include <string>

namespace vesk::desktop {

// A handle's significant bits are its low 32, sign-extended on 64-bit Windows.
inline ::HWND Native(HWND Window) {
    return reinterpret_cast<::HWND>(static_cast<intptr_t>(static_cast<int32_t>(Window)));
}

inline HWND Handle(::HWND Window) {
    return static_cast<HWND>(reinterpret_cast<uintptr_t>(Window));
}

// Sets this thread's LastError to reason and the text of GetLastError; returns false.
bool FailLastError(const std::string& Reason);

// Sets this thread's LastError to reason alone; returns false.
bool Fail(std::string Reason);

} // namespace vesk::desktop
