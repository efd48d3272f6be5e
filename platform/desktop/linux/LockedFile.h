#pragma once
// A file of the desktop held under an exclusive lock, for the tables that every process shares.
// The lock is waited for 2 s at most (VESK_LOCK_WAIT_MS sets another bound, for tests): it is
// held for microseconds, so a holder that keeps it longer has stopped, and the failure names it.
#include <string>

namespace vesk::desktop {

class LockedFile {
public:
    // Opens (creating it, mode 0600) and locks the desktop's FileName; Fd() < 0 on failure
    // (LastError, which names the process that holds the lock when that is why).
    explicit LockedFile(const std::string& FileName);
    ~LockedFile();
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;

    int Fd() const { return fd_; }

private:
    int fd_ = -1;
};

} // namespace vesk::desktop
