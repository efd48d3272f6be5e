#include "linux/Failure.h"

#include "vesk/desktop/LastError.h"

#include <cerrno>
#include <cstring>

namespace vesk::desktop {

namespace {
thread_local std::string lastError;
}

bool Fail(std::string reason) {
    lastError = std::move(reason);
    return false;
}

bool FailErrno(std::string reason) {
    int error = errno;
    return Fail(reason + ": " + std::strerror(error));
}

std::string LastError() {
    return lastError;
}

} // namespace vesk::desktop
