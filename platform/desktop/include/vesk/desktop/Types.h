#pragma once
// The vocabulary of window messaging: handles, message numbers, the message record a window
// procedure receives, and the envelope of WM_COPYDATA. WParam, LParam and Result are pointer-sized.
#include <cstdint>
#include <functional>

namespace vesk::desktop {

using HWND = uint32_t;
using UINT = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using DWORD_PTR = uintptr_t;
// A process, as the platform numbers it.
using ProcessId = uint32_t;

// As a target: every window of the desktop.
inline constexpr HWND HWND_BROADCAST = 0xFFFF;

inline constexpr UINT WM_QUERYENDSESSION = 0x0011;
inline constexpr UINT WM_COPYDATA = 0x004A;
inline constexpr UINT WM_USER = 0x0400;

// Flags of SendMessageTimeoutA.
inline constexpr UINT SMTO_NORMAL = 0;
inline constexpr UINT SMTO_BLOCK = 1;
inline constexpr UINT SMTO_ABORTIFHUNG = 2;

// WM_COPYDATA's LParam points at one of these. The receiver gets its own, whose lpData points at
// its own copy of the cbData bytes, valid while it handles the message.
struct COPYDATASTRUCT {
    uintptr_t dwData;
    uint32_t cbData;
    void* lpData;
};

// What a window procedure receives. Result starts at 0 and goes back to the sender.
struct TMessage {
    UINT Msg;
    WPARAM WParam;
    LPARAM LParam;
    LRESULT Result;
};

using TWndMethod = std::function<void(TMessage&)>;

} // namespace vesk::desktop
