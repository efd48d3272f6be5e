// The table of registered message names: a file of records [length byte][name bytes], appended
// under the file lock; a name's id is 0xC000 plus its record's index. Ids never change, so each
// process keeps what it has read and, under the lock, reads only what others appended since.
#include "vesk/desktop/MessageNames.h"

#include "linux/DesktopFiles.h"
#include "linux/Failure.h"
#include "linux/LockedFile.h"

#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace vesk::desktop {

namespace {

constexpr UINT kFirstId = 0xC000;
constexpr size_t kCapacity = 0x10000 - kFirstId;
constexpr size_t kLongestName = 255;

struct NameCache {
    std::string Desktop;
    off_t ReadUpTo = 0;
    size_t Count = 0;
    std::unordered_map<std::string, UINT> Ids; // by lower-case name
    std::vector<std::string> Names;            // by id, as first registered
};

// Failures name the table's file, so that the one to repair or remove is plain.
std::string TablePath() {
    return DesktopFile("names");
}

std::string Lower(std::string_view name) {
    std::string lower(name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return lower;
}

// Reads the records appended since the cache last looked. A record cut short (a writer that died
// mid-write) ends the table; the next append overwrites it.
bool ReadNewRecords(int fd, NameCache& cache) {
    struct stat info;
    if (fstat(fd, &info) != 0) return FailErrno("cannot inspect the name table");
    if (info.st_size < cache.ReadUpTo) return Fail("the name table " + TablePath() + " has shrunk");
    std::vector<char> tail(size_t(info.st_size - cache.ReadUpTo));
    if (pread(fd, tail.data(), tail.size(), cache.ReadUpTo) != ssize_t(tail.size()))
        return FailErrno("cannot read the name table");
    size_t at = 0;
    while (at < tail.size() && cache.Count < kCapacity) {
        size_t length = static_cast<unsigned char>(tail[at]);
        if (length == 0)
            return Fail("the name table " + TablePath() + " is damaged at byte " +
                        std::to_string(cache.ReadUpTo + off_t(at)));
        if (at + 1 + length > tail.size()) break;
        std::string_view name(tail.data() + at + 1, length);
        cache.Ids.emplace(Lower(name), kFirstId + UINT(cache.Count));
        cache.Names.emplace_back(name);
        cache.Count++;
        at += 1 + length;
    }
    cache.ReadUpTo += off_t(at);
    return true;
}

UINT Append(int fd, NameCache& cache, std::string_view name) {
    if (cache.Count == kCapacity) return Fail("the name table " + TablePath() + " is full"), 0;
    std::string record(1, char(name.size()));
    record.append(name);
    if (pwrite(fd, record.data(), record.size(), cache.ReadUpTo) != ssize_t(record.size()))
        return FailErrno("cannot write the name table"), 0;
    UINT id = kFirstId + UINT(cache.Count++);
    cache.ReadUpTo += off_t(record.size());
    cache.Ids.emplace(Lower(name), id);
    cache.Names.emplace_back(name);
    return id;
}

std::mutex cacheMutex;

// The process's cache of the current desktop's table, under cacheMutex.
NameCache& CacheOf(const std::string& desktop) {
    static NameCache& cache = *new NameCache;
    if (cache.Desktop != desktop) cache = NameCache{desktop, 0, 0, {}, {}};
    return cache;
}

} // namespace

UINT RegisterWindowMessageA(std::string_view name) {
    name = name.substr(0, name.find('\0'));
    if (name.empty()) return Fail("empty message name"), 0;
    if (name.size() > kLongestName)
        return Fail("message name of " + std::to_string(name.size()) +
                    " bytes; at most 255 are allowed"),
               0;
    const std::string& desktop = DesktopPath();
    if (desktop.empty()) return 0;

    std::lock_guard lock(cacheMutex);
    NameCache& cache = CacheOf(desktop);
    std::string key = Lower(name);
    if (auto known = cache.Ids.find(key); known != cache.Ids.end()) return known->second;

    LockedFile table("names");
    if (table.Fd() < 0 || !ReadNewRecords(table.Fd(), cache)) return 0;
    if (auto known = cache.Ids.find(key); known != cache.Ids.end()) return known->second;
    return Append(table.Fd(), cache, name);
}

std::optional<std::vector<RegisteredName>> RegisteredMessageNames() {
    const std::string& desktop = DesktopPath();
    if (desktop.empty()) return std::nullopt;
    std::lock_guard lock(cacheMutex);
    NameCache& cache = CacheOf(desktop);
    LockedFile table("names");
    if (table.Fd() < 0 || !ReadNewRecords(table.Fd(), cache)) return std::nullopt;
    std::vector<RegisteredName> names;
    names.reserve(cache.Names.size());
    for (size_t i = 0; i < cache.Names.size(); i++)
        names.push_back({kFirstId + UINT(i), cache.Names[i]});
    return names;
}

} // namespace vesk::desktop
