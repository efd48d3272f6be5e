/*
 * Keeps one exception hook for the whole process and hands it what leaves a window procedure, or
 * prints to stderr when none is set.
 */
#include "vesk/desktop/ExceptionHook.h"

#include "shared/ExceptionHook.h"

#include <cstdio>
#include <mutex>

namespace vesk::desktop {

namespace {

std::mutex hookMutex;
TUnhandledExceptionHook& ProcessHook() {
    static TUnhandledExceptionHook& Hook = *new TUnhandledExceptionHook;
    return Hook;
}

void PrintException(std::exception_ptr Error) {
    try {
        std::rethrow_exception(Error);
    } catch (const std::exception& E) {
        std::fprintf(stderr, "vesk: exception in a window procedure: %s\n", E.what());
    } catch (...) {
        std::fprintf(stderr, "vesk: exception in a window procedure\n");
    }
}

} // namespace

void SetUnhandledExceptionHook(TUnhandledExceptionHook Hook) {
    std::lock_guard Lock(hookMutex);
    ProcessHook() = std::move(Hook);
}

void ReportUnhandledException(std::exception_ptr Error) noexcept {
    TUnhandledExceptionHook Hook;
    {
        // Copied under the lock but called after its release, so that the hook may itself call
        // SetUnhandledExceptionHook without deadlock.
        std::lock_guard Lock(hookMutex);
        Hook = ProcessHook();
    }
    try {
        if (Hook)
            Hook(Error);
        else
            PrintException(Error);
    } catch (...) {
        // Prints what the hook itself threw: an exception leaving this noexcept function would end
        // the process.
        PrintException(std::current_exception());
    }
}

} // namespace vesk::desktop
