/*
 * Holds one process-wide hook for exceptions and hands them to it, or prints them to stderr when
 * none is set.
 */
#include "vesk/desktop/ExceptionHook.h"

#include "linux/ExceptionHook.h"

#include <cstdio>
#include <mutex>

namespace vesk::desktop {

namespace {

std::mutex hookMutex;
TUnhandledExceptionHook& Hook() {
    // Not destroyed at exit, so a thread still reporting then finds a live hook.
    static TUnhandledExceptionHook& hook = *new TUnhandledExceptionHook;
    return hook;
}

void PrintException(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vesk: exception in a window procedure: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "vesk: exception in a window procedure\n");
    }
}

} // namespace

void SetUnhandledExceptionHook(TUnhandledExceptionHook hook) {
    std::lock_guard lock(hookMutex);
    Hook() = std::move(hook);
}

void ReportUnhandledException(std::exception_ptr error) noexcept {
    TUnhandledExceptionHook hook;
    {
        std::lock_guard lock(hookMutex);
        // Copied under the lock but called after it, so a hook may itself call
        // SetUnhandledExceptionHook without deadlock.
        hook = Hook();
    }
    try {
        if (hook)
            hook(error);
        else
            PrintException(error);
    } catch (...) {
        // The hook's own exception ends here: let out of a noexcept function, it would end the
        // process.
        PrintException(std::current_exception());
    }
}

} // namespace vesk::desktop
