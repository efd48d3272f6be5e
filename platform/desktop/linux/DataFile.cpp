/*
 * Passes a block of bytes between processes in an anonymous memory file. WriteDataFile fills the
 * file and then seals it; FileData::Take checks type and size, then maps a large sealed file or
 * copies the bytes. The destructor unmaps a mapping, while a copy is freed by its own pointer.
 */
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

// A write may take fewer bytes than asked, so each round goes on from where the last one ended.
bool Fill(int File, const void* Data, size_t Size) {
    const char* Bytes = static_cast<const char*>(Data);
    for (size_t At = 0; At < Size;) {
        ssize_t Wrote = write(File, Bytes + At, Size - At);
        if (Wrote < 0 && errno == EINTR) continue;
        if (Wrote <= 0) return false;
        At += size_t(Wrote);
    }
    return true;
}

// Reads at explicit offsets, because the writing left the file's own offset at its end, and a
// passed descriptor shares that offset. Null when memory runs out or the file ends early.
std::unique_ptr<std::byte[]> Copy(int File, size_t Size) {
    std::unique_ptr<std::byte[]> Data(new (std::nothrow) std::byte[Size]);
    for (size_t At = 0; Data && At < Size;) {
        ssize_t Got = pread(File, Data.get() + At, Size - At, off_t(At));
        if (Got <= 0 && !(Got < 0 && errno == EINTR)) return nullptr;
        if (Got > 0) At += size_t(Got);
    }
    return Data;
}

} // namespace

int WriteDataFile(const void* Data, size_t Size) {
    int File = memfd_create("vesk-copydata", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (File < 0) return FailErrno("cannot make a memory file for WM_COPYDATA"), -1;
    // Sealing has to follow filling, since F_SEAL_WRITE forbids further writes; F_SEAL_SEAL then
    // makes the set of seals final.
    if (!Fill(File, Data, Size) || fcntl(File, F_ADD_SEALS, kSealed | F_SEAL_SEAL) != 0) {
        FailErrno("cannot fill a memory file for WM_COPYDATA");
        close(File);
        return -1;
    }
    return File;
}

FileData::~FileData() {
    if (mapped_) munmap(bytes_, mapped_);
}

bool FileData::Take(int File, size_t Size) {
    struct stat Info;
    if (fstat(File, &Info) != 0 || !S_ISREG(Info.st_mode) || size_t(Info.st_size) != Size)
        return false;
    int Seals = fcntl(File, F_GET_SEALS);
    // The sign test matters: a failed query gives -1, which has all seal bits set.
    if (Size >= kMapFrom && Seals >= 0 && (Seals & kSealed) == kSealed) {
        // Private: what the receiver writes stays its own, as in a copy.
        void* Mapped = mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE, File, 0);
        if (Mapped != MAP_FAILED) {
            bytes_ = static_cast<std::byte*>(Mapped);
            mapped_ = Size;
            return true;
        }
    }
    // Small, unsealed and unmappable files all end up here.
    copy_ = Copy(File, Size);
    bytes_ = copy_.get();
    return bytes_ != nullptr;
}

} // namespace vesk::desktop
