// Hidden top-level windows of one class, whose procedure hands every message to the window's
// method. Not message-only windows: broadcasts reach top-level windows alone.
#include "vesk/desktop/Window.h"
#include "shared/ExceptionHook.h"
#include "win32/Native.h"
#include "win32/ThreadState.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <string_view>

namespace vesk::desktop {

namespace {

constexpr char kClassName[] = "VESKWindow";

static_assert(sizeof(desktop::COPYDATASTRUCT) == sizeof(::COPYDATASTRUCT));
static_assert(offsetof(desktop::COPYDATASTRUCT, cbData) == offsetof(::COPYDATASTRUCT, cbData));
static_assert(offsetof(desktop::COPYDATASTRUCT, lpData) == offsetof(::COPYDATASTRUCT, lpData));

// Held by the window's user data. A running call keeps its own reference to the method, so a
// procedure may destroy its window.
struct WindowRecord {
    std::shared_ptr<TWndMethod> Method;
};

WindowRecord* RecordOf(::HWND Window) {
    return reinterpret_cast<WindowRecord*>(GetWindowLongPtrA(Window, GWLP_USERDATA));
}

LRESULT CALLBACK WindowProcedure(::HWND Window, ::UINT Msg, ::WPARAM WParam, ::LPARAM LParam) {
    WindowRecord* Record = RecordOf(Window);
    if (Record == nullptr) return DefWindowProcA(Window, Msg, WParam, LParam);
    std::shared_ptr<TWndMethod> Method = Record->Method;
    TMessage Message{Msg, WParam, LParam, 0};
    ThreadState& Thread = ThisThread();
    ++Thread.Depth;
    ++Thread.Handled;
    try {
        (*Method)(Message);
    } catch (...) {
        ReportUnhandledException(std::current_exception());
    }
    --Thread.Depth;
    return Message.Result;
}

bool RegisterWindowClass() {
    static std::once_flag Once;
    static bool Registered = false;
    std::call_once(Once, [] {
        WNDCLASSA Class{};
        Class.lpfnWndProc = WindowProcedure;
        Class.hInstance = GetModuleHandleA(nullptr);
        Class.lpszClassName = kClassName;
        Registered = RegisterClassA(&Class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
        if (!Registered) FailLastError("RegisterClassA");
    });
    return Registered;
}

} // namespace

ThreadState& ThisThread() {
    thread_local ThreadState State;
    return State;
}

HWND AllocateHWnd(TWndMethod Method) {
    if (!RegisterWindowClass()) return 0;
    ::HWND Window = CreateWindowExA(WS_EX_TOOLWINDOW, kClassName, "", WS_POPUP, 0, 0, 0, 0, nullptr,
                                    nullptr, GetModuleHandleA(nullptr), nullptr);
    if (Window == nullptr) return FailLastError("CreateWindowExA"), 0;
    auto* Record = new WindowRecord{std::make_shared<TWndMethod>(std::move(Method))};
    SetWindowLongPtrA(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(Record));
    return Handle(Window);
}

void DeallocateHWnd(HWND Window) {
    ::HWND Own = Native(Window);
    if (Window == 0 || GetWindowThreadProcessId(Own, nullptr) != GetCurrentThreadId()) return;
    WindowRecord* Record = RecordOf(Own);
    if (Record == nullptr) return;
    SetWindowLongPtrA(Own, GWLP_USERDATA, 0);
    delete Record;
    DestroyWindow(Own);
}

bool IsWindow(HWND Window) {
    return Window != 0 && ::IsWindow(Native(Window));
}

ProcessId WindowProcess(HWND Window) {
    DWORD Process = 0;
    if (!IsWindow(Window) || GetWindowThreadProcessId(Native(Window), &Process) == 0) return 0;
    return Process;
}

// But the input-method windows that user32 makes for every thread with windows: no application
// made them, and none answers for them.
std::vector<HWND> EnumWindows() {
    std::vector<HWND> Windows;
    ::EnumWindows(
        [](::HWND Window, ::LPARAM List) -> BOOL {
            char Class[8] = "";
            GetClassNameA(Window, Class, sizeof Class);
            if (std::string_view(Class) != "IME")
                reinterpret_cast<std::vector<HWND>*>(List)->push_back(Handle(Window));
            return TRUE;
        },
        reinterpret_cast<::LPARAM>(&Windows));
    return Windows;
}

// user32 tells no window of another's end: the method is never called, and a send to a window
// that has gone fails as ever.
void SetWindowGoneHandler(HWND, TWindowGoneMethod) {}

} // namespace vesk::desktop
