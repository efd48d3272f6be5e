#pragma once
// The backend's side of the process's hook for exceptions that leave a window procedure
// (vesk/desktop/ExceptionHook.h).
#include <exception>

namespace vesk::desktop {

// Hands an exception that left a window procedure to the hook, or prints it when none is set.
void ReportUnhandledException(std::exception_ptr Error) noexcept;

} // namespace vesk::desktop
