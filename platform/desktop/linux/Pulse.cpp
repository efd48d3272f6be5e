#include "desktop/linux/Pulse.h"

#include "desktop/linux/DesktopFiles.h"
#include "desktop/linux/Failure.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::desktop {

namespace {
constexpr size_t kPulseSize = sizeof(Nanoseconds);
}

bool Pulse::Link(HWND window, HWND sibling) {
    std::string path = DesktopFile(PulseFileName(window));
    if (word_) {
        if (link(DesktopFile(PulseFileName(sibling)).c_str(), path.c_str()) != 0)
            return FailErrno("cannot link " + path);
        return true;
    }
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return FailErrno("cannot create " + path);
    void* mapped = MAP_FAILED;
    if (ftruncate(fd, kPulseSize) == 0)
        mapped = mmap(nullptr, kPulseSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (mapped == MAP_FAILED) {
        unlink(path.c_str());
        return FailErrno("cannot map " + path);
    }
    word_ = static_cast<Nanoseconds*>(mapped);
    Beat();
    return true;
}

void Pulse::Stop() {
    if (word_) munmap(word_, kPulseSize);
    word_ = nullptr;
}

PulseReader::~PulseReader() {
    if (word_) munmap(const_cast<Nanoseconds*>(word_), kPulseSize);
}

bool PulseReader::Read(HWND window, Nanoseconds& pulse) {
    if (!word_) {
        int fd =
            open(DesktopFile(PulseFileName(window)).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return false;
        struct stat info;
        void* mapped = MAP_FAILED;
        if (fstat(fd, &info) == 0 && size_t(info.st_size) >= kPulseSize)
            mapped = mmap(nullptr, kPulseSize, PROT_READ, MAP_SHARED, fd, 0);
        close(fd);
        if (mapped == MAP_FAILED) return false;
        word_ = static_cast<const Nanoseconds*>(mapped);
    }
    pulse = std::atomic_ref(*const_cast<Nanoseconds*>(word_)).load(std::memory_order_relaxed);
    return true;
}

} // namespace vesk::desktop
