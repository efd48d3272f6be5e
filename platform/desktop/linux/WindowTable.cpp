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

size_t SlotOf(HWND Window) {
    return size_t(Window - kFirstHandle);
}

int OpenTable(int Flags) {
    std::string Path = DesktopFile(kTable);
    int Fd = open(Path.c_str(), Flags | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (Fd < 0) FailErrno("cannot open " + Path);
    return Fd;
}

// Parts are mapped once and never unmapped: a process keeps one desktop for its life.
class MappedParts {
public:
    const uint32_t* Part(size_t Index) {
        std::lock_guard Lock(mutex_);
        if (auto Found = parts_.find(Index); Found != parts_.end()) return Found->second;
        const uint32_t* Part = Map(Index);
        if (Part) parts_.emplace(Index, Part);
        return Part;
    }

private:
    // Null while the file does not reach that far: no handle of that part was drawn yet.
    static const uint32_t* Map(size_t Index) {
        if (DesktopPath().empty()) return nullptr;
        int Fd = OpenTable(O_RDONLY);
        if (Fd < 0) return nullptr;
        struct stat Info;
        void* Mapped = MAP_FAILED;
        off_t End = off_t((Index + 1) * kPartBytes);
        if (fstat(Fd, &Info) == 0 && Info.st_size >= End)
            Mapped = mmap(nullptr, kPartBytes, PROT_READ, MAP_SHARED, Fd, End - off_t(kPartBytes));
        close(Fd);
        return Mapped == MAP_FAILED ? nullptr : static_cast<const uint32_t*>(Mapped);
    }

    std::mutex mutex_;
    std::unordered_map<size_t, const uint32_t*> parts_;
};

const uint32_t* PartOf(size_t Index) {
    // Most messages of a thread come from windows of one part: that one needs no lock.
    thread_local size_t LastIndex = SIZE_MAX;
    thread_local const uint32_t* LastPart = nullptr;
    if (Index == LastIndex) return LastPart;
    static MappedParts& Parts = *new MappedParts;
    const uint32_t* Part = Parts.Part(Index);
    if (Part) {
        LastIndex = Index;
        LastPart = Part;
    }
    return Part;
}

} // namespace

bool GrowWindowTable(HWND Window) {
    int Fd = OpenTable(O_RDWR | O_CREAT);
    if (Fd < 0) return false;
    struct stat Info;
    off_t End = off_t((SlotOf(Window) / kSlotsPerPart + 1) * kPartBytes);
    bool Grown = fstat(Fd, &Info) == 0 && (Info.st_size >= End || ftruncate(Fd, End) == 0);
    if (!Grown) FailErrno("cannot make room in the window table");
    close(Fd);
    return Grown;
}

bool RecordWindowOwner(HWND Window, pid_t Owner) {
    int Fd = OpenTable(O_RDWR);
    if (Fd < 0) return false;
    uint32_t Slot = uint32_t(Owner);
    bool Written =
        pwrite(Fd, &Slot, sizeof Slot, off_t(SlotOf(Window) * sizeof Slot)) == ssize_t(sizeof Slot);
    if (!Written) FailErrno("cannot write the window table");
    close(Fd);
    return Written;
}

pid_t RecordedWindowOwner(HWND Window) {
    if (Window < kFirstHandle || Window >= kHandleLimit) return 0;
    size_t Slot = SlotOf(Window);
    const uint32_t* Part = PartOf(Slot / kSlotsPerPart);
    if (!Part) return 0;
    auto& Word = const_cast<uint32_t&>(Part[Slot % kSlotsPerPart]);
    return pid_t(std::atomic_ref(Word).load(std::memory_order_relaxed));
}

} // namespace vesk::desktop
