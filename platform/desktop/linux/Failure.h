#pragma once
// Recording why a call failed, for LastError.
#include <string>

namespace vesk::desktop {

// Sets this thread's LastError; returns false so that a failing path reads `return Fail(...)`.
bool Fail(std::string Reason);

// reason followed by ": " and the text of errno.
bool FailErrno(std::string Reason);

} // namespace vesk::desktop
