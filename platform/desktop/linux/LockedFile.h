#pragma once
// A file of the desktop held under an exclusive lock, for the tables that every process shares.
#include <string>

namespace vesk::desktop {

class LockedFile {
public:
    // Opens (creating it, mode 0600) and locks desktop/fileName; Fd() < 0 on failure (LastError).
    explicit LockedFile(const std::string& fileName);
    ~LockedFile();
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;

    int Fd() const { return fd_; }

private:
    int fd_ = -1;
};

} // namespace vesk::desktop
