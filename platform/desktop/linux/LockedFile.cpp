#include "linux/LockedFile.h"

#include "linux/Clock.h"
#include "linux/DesktopFiles.h"
#include "linux/Failure.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace vesk::desktop {

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kDefaultLockWait = 2s;

std::chrono::milliseconds LockWait() {
    const char* setting = std::getenv("VESK_LOCK_WAIT_MS");
    char* end = nullptr;
    long long milliseconds = setting && *setting ? std::strtoll(setting, &end, 10) : 0;
    if (!end || *end || milliseconds <= 0 || milliseconds > 3'600'000) return kDefaultLockWait;
    return std::chrono::milliseconds(milliseconds);
}

// The process holding a lock on the file open as fd, as /proc/locks tells; 0 when it cannot.
pid_t LockHolder(int fd) {
    struct stat info;
    if (fstat(fd, &info) != 0) return 0;
    char file[64];
    std::snprintf(file, sizeof file, "%02x:%02x:%llu", major(info.st_dev), minor(info.st_dev),
                  static_cast<unsigned long long>(info.st_ino));
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream words(line);
        std::string number, kind, mode, access, lockedFile;
        pid_t holder = 0;
        // Waiters are listed with "->" before the kind; they hold nothing.
        if (words >> number >> kind >> mode >> access >> holder >> lockedFile && kind == "FLOCK" &&
            lockedFile == file)
            return holder;
    }
    return 0;
}

std::string Holder(int fd) {
    pid_t holder = LockHolder(fd);
    if (holder <= 0) return "another process";
    std::ifstream comm("/proc/" + std::to_string(holder) + "/comm");
    std::string name;
    std::getline(comm, name);
    return "process " + std::to_string(holder) + (name.empty() ? "" : " (" + name + ")");
}

// A lock is held for microseconds; one held longer belongs to a process that has stopped.
bool LockWithin(int fd, std::chrono::milliseconds wait, const std::string& path) {
    TimePoint deadline = DeadlineAfter(wait);
    std::chrono::nanoseconds pause = 100us;
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return FailErrno("cannot lock " + path);
        if (MonotonicClock::now() >= deadline)
            return Fail("cannot lock " + path + ": " + Holder(fd) + " has held it for over " +
                        std::to_string(wait.count()) + " ms");
        std::this_thread::sleep_for(pause);
        pause = std::min<std::chrono::nanoseconds>(pause * 2, 10ms);
    }
}

} // namespace

LockedFile::LockedFile(const std::string& fileName) {
    if (DesktopPath().empty()) return;
    std::string path = DesktopFile(fileName);
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        FailErrno("cannot open " + path);
        return;
    }
    if (!LockWithin(fd_, LockWait(), path)) {
        close(fd_);
        fd_ = -1;
    }
}

// Closing the descriptor releases the lock.
LockedFile::~LockedFile() {
    if (fd_ >= 0) close(fd_);
}

} // namespace vesk::desktop
