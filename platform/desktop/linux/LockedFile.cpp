#include "desktop/linux/LockedFile.h"

#include "desktop/linux/DesktopFiles.h"
#include "desktop/linux/Failure.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vesk::desktop {

LockedFile::LockedFile(const std::string& fileName) {
    if (DesktopPath().empty()) return;
    std::string path = DesktopFile(fileName);
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        FailErrno("cannot open " + path);
        return;
    }
    int rc;
    while ((rc = flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {}
    if (rc != 0) {
        FailErrno("cannot lock " + path);
        close(fd_);
        fd_ = -1;
    }
}

// Closing the descriptor releases the lock.
LockedFile::~LockedFile() {
    if (fd_ >= 0) close(fd_);
}

} // namespace vesk::desktop
