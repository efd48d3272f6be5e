#include "linux/WindowTable.h"

#include "linux/DesktopFiles.h"
#include "linux/Failure.h"
#include "linux/HandleCounter.h"

#include <atomic>
#include <cstdint>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace vesk::desktop {

namespace {

constexpr char kTable[] = "windows";
// The table grows, and is mapped, a part at a time: 64 KiB, the slots of 16384 handles.
constexpr size_t kSlotsPerPart = 16384;
constexpr size_t kPartBytes = kSlotsPerPart * sizeof(uint32_t);

size_t SlotOf(HWND window) {
    return size_t(window - kFirstHandle);
}

int OpenTable(int flags) {
    std::string path = DesktopFile(kTable);
    int fd = open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) FailErrno("cannot open " + path);
    return fd;
}

// Parts are mapped once and never unmapped: a process keeps one desktop for its life.
class MappedParts {
public:
    const uint32_t* Part(size_t index) {
        std::lock_guard lock(mutex_);
        if (auto found = parts_.find(index); found != parts_.end()) return found->second;
        const uint32_t* part = Map(index);
        if (part) parts_.emplace(index, part);
        return part;
    }

private:
    // Null while the file does not reach that far: no handle of that part was drawn yet.
    static const uint32_t* Map(size_t index) {
        if (DesktopPath().empty()) return nullptr;
        int fd = OpenTable(O_RDONLY);
        if (fd < 0) return nullptr;
        struct stat info;
        void* mapped = MAP_FAILED;
        off_t end = off_t((index + 1) * kPartBytes);
        if (fstat(fd, &info) == 0 && info.st_size >= end)
            mapped = mmap(nullptr, kPartBytes, PROT_READ, MAP_SHARED, fd, end - off_t(kPartBytes));
        close(fd);
        return mapped == MAP_FAILED ? nullptr : static_cast<const uint32_t*>(mapped);
    }

    std::mutex mutex_;
    std::unordered_map<size_t, const uint32_t*> parts_;
};

const uint32_t* PartOf(size_t index) {
    // Most messages of a thread come from windows of one part: that one needs no lock.
    thread_local size_t lastIndex = SIZE_MAX;
    thread_local const uint32_t* lastPart = nullptr;
    if (index == lastIndex) return lastPart;
    static MappedParts& parts = *new MappedParts;
    const uint32_t* part = parts.Part(index);
    if (part) {
        lastIndex = index;
        lastPart = part;
    }
    return part;
}

} // namespace

bool GrowWindowTable(HWND window) {
    int fd = OpenTable(O_RDWR | O_CREAT);
    if (fd < 0) return false;
    struct stat info;
    off_t end = off_t((SlotOf(window) / kSlotsPerPart + 1) * kPartBytes);
    bool grown = fstat(fd, &info) == 0 && (info.st_size >= end || ftruncate(fd, end) == 0);
    if (!grown) FailErrno("cannot make room in the window table");
    close(fd);
    return grown;
}

bool RecordWindowOwner(HWND window, pid_t owner) {
    int fd = OpenTable(O_RDWR);
    if (fd < 0) return false;
    uint32_t slot = uint32_t(owner);
    bool written =
        pwrite(fd, &slot, sizeof slot, off_t(SlotOf(window) * sizeof slot)) == ssize_t(sizeof slot);
    if (!written) FailErrno("cannot write the window table");
    close(fd);
    return written;
}

pid_t RecordedWindowOwner(HWND window) {
    if (window < kFirstHandle || window >= kHandleLimit) return 0;
    size_t slot = SlotOf(window);
    const uint32_t* part = PartOf(slot / kSlotsPerPart);
    if (!part) return 0;
    auto& word = const_cast<uint32_t&>(part[slot % kSlotsPerPart]);
    return pid_t(std::atomic_ref(word).load(std::memory_order_relaxed));
}

} // namespace vesk::desktop
