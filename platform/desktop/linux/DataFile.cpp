#include "linux/DataFile.h"

#include "linux/Failure.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::desktop {

namespace {

constexpr int kSealed = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;

bool Fill(int file, const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    for (size_t at = 0; at < size;) {
        ssize_t wrote = write(file, bytes + at, size - at);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        at += size_t(wrote);
    }
    return true;
}

std::unique_ptr<std::byte[]> Copy(int file, size_t size) {
    std::unique_ptr<std::byte[]> data(new (std::nothrow) std::byte[size]);
    for (size_t at = 0; data && at < size;) {
        ssize_t got = pread(file, data.get() + at, size - at, off_t(at));
        if (got <= 0 && !(got < 0 && errno == EINTR)) return nullptr;
        if (got > 0) at += size_t(got);
    }
    return data;
}

} // namespace

int WriteDataFile(const void* data, size_t size) {
    int file = memfd_create("vesk-copydata", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (file < 0) return FailErrno("cannot make a memory file for WM_COPYDATA"), -1;
    if (!Fill(file, data, size) || fcntl(file, F_ADD_SEALS, kSealed | F_SEAL_SEAL) != 0) {
        FailErrno("cannot fill a memory file for WM_COPYDATA");
        close(file);
        return -1;
    }
    return file;
}

FileData::~FileData() {
    if (mapped_) munmap(bytes_, mapped_);
}

bool FileData::Take(int file, size_t size) {
    struct stat info;
    if (fstat(file, &info) != 0 || !S_ISREG(info.st_mode) || size_t(info.st_size) != size)
        return false;
    int seals = fcntl(file, F_GET_SEALS);
    if (size >= kMapFrom && seals >= 0 && (seals & kSealed) == kSealed) {
        // Private: what the receiver writes stays its own, as in a copy.
        void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, file, 0);
        if (mapped != MAP_FAILED) {
            bytes_ = static_cast<std::byte*>(mapped);
            mapped_ = size;
            return true;
        }
    }
    copy_ = Copy(file, size);
    bytes_ = copy_.get();
    return bytes_ != nullptr;
}

} // namespace vesk::desktop
