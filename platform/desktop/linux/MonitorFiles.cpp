#include "linux/MonitorFiles.h"

#include "linux/Clock.h"
#include "linux/DesktopFiles.h"
#include "linux/Failure.h"
#include "linux/LockedFile.h"

#include <atomic>
#include <charconv>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::desktop {

namespace {

constexpr char kPageFile[] = "monitors";
constexpr char kSocketPrefix[] = "monitor-";
constexpr off_t kPageSize = 4096;

struct Page {
    uint32_t Count;
    uint32_t Generation;
};

// A desktop that cannot be mapped is never watched.
const Page kUnwatched{};

// Mapped once and never unmapped: a process keeps one desktop for its life. Made if missing, so
// that a monitor that attaches later is seen.
const Page* MapPage() {
    if (DesktopPath().empty()) return &kUnwatched;
    std::string Path = DesktopFile(kPageFile);
    int Fd = open(Path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (Fd < 0) return &kUnwatched;
    struct stat Info;
    void* Mapped = MAP_FAILED;
    if (fstat(Fd, &Info) == 0 && (Info.st_size >= kPageSize || ftruncate(Fd, kPageSize) == 0))
        Mapped = mmap(nullptr, kPageSize, PROT_READ, MAP_SHARED, Fd, 0);
    close(Fd);
    return Mapped == MAP_FAILED ? &kUnwatched : static_cast<const Page*>(Mapped);
}

uint32_t Load(const uint32_t& Word) {
    return std::atomic_ref(const_cast<uint32_t&>(Word)).load(std::memory_order_relaxed);
}

const Page& ThePage() {
    static const Page* Mapped = MapPage();
    return *Mapped;
}

} // namespace

const uint32_t& MonitorCount() {
    return ThePage().Count;
}

uint32_t MonitorsGeneration() {
    return Load(ThePage().Generation);
}

bool CountMonitor(int Change) {
    LockedFile File(kPageFile);
    if (File.Fd() < 0) return false;
    Page Current{};
    struct stat Info;
    if (fstat(File.Fd(), &Info) != 0 ||
        (Info.st_size < kPageSize && ftruncate(File.Fd(), kPageSize) != 0) ||
        pread(File.Fd(), &Current, sizeof Current, 0) != ssize_t(sizeof Current))
        return FailErrno("cannot read the desktop's monitors");
    Current.Count = Change < 0 && Current.Count == 0 ? 0 : Current.Count + uint32_t(Change);
    Current.Generation++;
    if (pwrite(File.Fd(), &Current, sizeof Current, 0) != ssize_t(sizeof Current))
        return FailErrno("cannot write the desktop's monitors");
    return true;
}

std::string NewMonitorFileName(size_t DataBytes) {
    char Name[64];
    std::snprintf(Name, sizeof Name, "%s%d-%llx-%zu", kSocketPrefix, int(getpid()),
                  static_cast<unsigned long long>(MonotonicClock::now().time_since_epoch().count()),
                  DataBytes);
    return Name;
}

std::optional<size_t> MonitorOfFileName(std::string_view Name) {
    if (!Name.starts_with(kSocketPrefix)) return std::nullopt;
    size_t Dash = Name.rfind('-');
    size_t Bytes = 0;
    std::string_view Digits = Name.substr(Dash + 1);
    auto [End, Error] = std::from_chars(Digits.data(), Digits.data() + Digits.size(), Bytes);
    if (Digits.empty() || Error != std::errc() || End != Digits.data() + Digits.size())
        return std::nullopt;
    return Bytes;
}

std::vector<std::string> ListMonitorFiles() {
    std::vector<std::string> Names;
    DIR* Directory = DesktopPath().empty() ? nullptr : opendir(DesktopPath().c_str());
    if (!Directory) return Names;
    while (dirent* Entry = readdir(Directory))
        if ((Entry->d_type == DT_SOCK || Entry->d_type == DT_UNKNOWN) &&
            MonitorOfFileName(Entry->d_name))
            Names.emplace_back(Entry->d_name);
    closedir(Directory);
    return Names;
}

// Only the process whose unlink takes the name away counts the monitor out. A monitor's name is
// never given twice (its process and a time), so no live monitor can have taken it meanwhile.
void RemoveStaleMonitor(const std::string& Name) {
    if (unlink(DesktopFile(Name).c_str()) == 0) CountMonitor(-1);
}

} // namespace vesk::desktop
