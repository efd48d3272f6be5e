#pragma once
// Exceptions that leave a window procedure. The desktop never lets one unwind through its own
// frames (that would tear a nested wait apart): it catches it at the procedure's boundary, answers
// the message with the Result the record holds, and hands the exception to this per-process hook.
#include "vesk/Export.h"
#include <exception>
#include <functional>

namespace vesk::desktop {

using TUnhandledExceptionHook = std::function<void(std::exception_ptr)>;

// An empty hook restores the default, which prints what() to stderr and goes on.
VESK_API void SetUnhandledExceptionHook(TUnhandledExceptionHook Hook);

} // namespace vesk::desktop
