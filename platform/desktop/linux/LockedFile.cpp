/*
 * Opens a desktop file and takes an exclusive flock on it, kept until the object is destroyed. The
 * constructor polls for the lock until the time from LockWait is up, then looks in /proc for the
 * holder to name in LastError. Callers must check Fd() before using the file, since the
 * constructor does not throw to report these failures.
 */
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
    const char* Setting = std::getenv("VESK_LOCK_WAIT_MS");
    char* End = nullptr;
    long long Milliseconds = Setting && *Setting ? std::strtoll(Setting, &End, 10) : 0;
    // End stays null when the variable is unset or empty. "250" gives 250 ms; "2s" stops at the s
    // and, like 0 or more than an hour, gives the default.
    if (!End || *End || Milliseconds <= 0 || Milliseconds > 3'600'000) return kDefaultLockWait;
    return std::chrono::milliseconds(Milliseconds);
}

// The process holding a lock on the file open as fd, as /proc/locks tells; 0 when it cannot.
pid_t LockHolder(int Fd) {
    struct stat Info;
    if (fstat(Fd, &Info) != 0) return 0;
    char File[64];
    // The form /proc/locks uses, device in hexadecimal and inode in decimal: device 8:1, inode 42
    // gives 08:01:42.
    std::snprintf(File, sizeof File, "%02x:%02x:%llu", major(Info.st_dev), minor(Info.st_dev),
                  static_cast<unsigned long long>(Info.st_ino));
    std::ifstream Locks("/proc/locks");
    for (std::string Line; std::getline(Locks, Line);) {
        std::istringstream Words(Line);
        std::string Number, Kind, Mode, Access, LockedFile;
        pid_t Holder = 0;
        // Waiters are listed with "->" before the kind; they hold nothing.
        if (Words >> Number >> Kind >> Mode >> Access >> Holder >> LockedFile && Kind == "FLOCK" &&
            LockedFile == File)
            return Holder;
    }
    return 0;
}

std::string Holder(int Fd) {
    pid_t Holder = LockHolder(Fd);
    if (Holder <= 0) return "another process";
    std::ifstream Comm("/proc/" + std::to_string(Holder) + "/comm");
    std::string Name;
    std::getline(Comm, Name);
    return "process " + std::to_string(Holder) + (Name.empty() ? "" : " (" + Name + ")");
}

// A lock is held for microseconds; one held longer belongs to a process that has stopped.
bool LockWithin(int Fd, std::chrono::milliseconds Wait, const std::string& Path) {
    TimePoint Deadline = DeadlineAfter(Wait);
    std::chrono::nanoseconds Pause = 100us;
    for (;;) {
        // Not blocking, because a blocking flock has no time limit of its own.
        if (flock(Fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return FailErrno("cannot lock " + Path);
        // Tested after an attempt, so a free lock is taken however short the wait.
        if (MonotonicClock::now() >= Deadline)
            return Fail("cannot lock " + Path + ": " + Holder(Fd) + " has held it for over " +
                        std::to_string(Wait.count()) + " ms");
        std::this_thread::sleep_for(Pause);
        // The pauses run 100 us, 200 us, 400 us and so on, up to 10 ms.
        Pause = std::min<std::chrono::nanoseconds>(Pause * 2, 10ms);
    }
}

} // namespace

LockedFile::LockedFile(const std::string& FileName) {
    if (DesktopPath().empty()) return;
    std::string Path = DesktopFile(FileName);
    // O_CLOEXEC matters for the lock too: a program that inherited the descriptor would keep the
    // file locked after the close here.
    fd_ = open(Path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        FailErrno("cannot open " + Path);
        return;
    }
    if (!LockWithin(fd_, LockWait(), Path)) {
        close(fd_);
        // Marks the failure and keeps the destructor from closing the same number again.
        fd_ = -1;
    }
}

// Closing the descriptor releases the lock.
LockedFile::~LockedFile() {
    if (fd_ >= 0) close(fd_);
}

} // namespace vesk::desktop
