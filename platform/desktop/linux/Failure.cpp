/*
 * Keeps the reason of the last failure, one string per thread, so threads do not overwrite each
 * other's.
 */
#include "linux/Failure.h"

#include "vesk/desktop/LastError.h"

#include <cerrno>
#include <cstring>

namespace vesk::desktop {

namespace {
thread_local std::string lastError;
}

bool Fail(std::string Reason) {
    lastError = std::move(Reason);
    return false;
}

bool FailErrno(std::string Reason) {
    // Saved first: building the string may allocate and change errno.
    int Error = errno;
    return Fail(Reason + ": " + std::strerror(Error));
}

std::string LastError() {
    return lastError;
}

} // namespace vesk::desktop
