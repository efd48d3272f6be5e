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

std::string Lower(std::string_view Name) {
    std::string Lowered(Name);
    for (char& C : Lowered)
        if (C >= 'A' && C <= 'Z') C = char(C - 'A' + 'a');
    return Lowered;
}

// Reads the records appended since the cache last looked. A record cut short (a writer that died
// mid-write) ends the table; the next append overwrites it.
bool ReadNewRecords(int Fd, NameCache& Cache) {
    struct stat Info;
    if (fstat(Fd, &Info) != 0) return FailErrno("cannot inspect the name table");
    if (Info.st_size < Cache.ReadUpTo) return Fail("the name table " + TablePath() + " has shrunk");
    std::vector<char> Tail(size_t(Info.st_size - Cache.ReadUpTo));
    if (pread(Fd, Tail.data(), Tail.size(), Cache.ReadUpTo) != ssize_t(Tail.size()))
        return FailErrno("cannot read the name table");
    size_t At = 0;
    while (At < Tail.size() && Cache.Count < kCapacity) {
        size_t Length = static_cast<unsigned char>(Tail[At]);
        if (Length == 0)
            return Fail("the name table " + TablePath() + " is damaged at byte " +
                        std::to_string(Cache.ReadUpTo + off_t(At)));
        if (At + 1 + Length > Tail.size()) break;
        std::string_view Name(Tail.data() + At + 1, Length);
        Cache.Ids.emplace(Lower(Name), kFirstId + UINT(Cache.Count));
        Cache.Names.emplace_back(Name);
        Cache.Count++;
        At += 1 + Length;
    }
    Cache.ReadUpTo += off_t(At);
    return true;
}

UINT Append(int Fd, NameCache& Cache, std::string_view Name) {
    if (Cache.Count == kCapacity) return Fail("the name table " + TablePath() + " is full"), 0;
    std::string Record(1, char(Name.size()));
    Record.append(Name);
    if (pwrite(Fd, Record.data(), Record.size(), Cache.ReadUpTo) != ssize_t(Record.size()))
        return FailErrno("cannot write the name table"), 0;
    UINT Id = kFirstId + UINT(Cache.Count++);
    Cache.ReadUpTo += off_t(Record.size());
    Cache.Ids.emplace(Lower(Name), Id);
    Cache.Names.emplace_back(Name);
    return Id;
}

// Reads what other processes added to the table since the cache last looked.
bool CatchUp(NameCache& Cache) {
    LockedFile Table("names");
    return Table.Fd() >= 0 && ReadNewRecords(Table.Fd(), Cache);
}

std::mutex cacheMutex;

// The process's cache of the current desktop's table, under cacheMutex.
NameCache& CacheOf(const std::string& Desktop) {
    static NameCache& Cache = *new NameCache;
    if (Cache.Desktop != Desktop) Cache = NameCache{Desktop, 0, 0, {}, {}};
    return Cache;
}

} // namespace

UINT RegisterWindowMessageA(std::string_view Name) {
    Name = Name.substr(0, Name.find('\0'));
    if (Name.empty()) return Fail("empty message name"), 0;
    if (Name.size() > kLongestName)
        return Fail("message name of " + std::to_string(Name.size()) +
                    " bytes; at most 255 are allowed"),
               0;
    const std::string& Desktop = DesktopPath();
    if (Desktop.empty()) return 0;

    std::lock_guard Lock(cacheMutex);
    NameCache& Cache = CacheOf(Desktop);
    std::string Key = Lower(Name);
    if (auto Known = Cache.Ids.find(Key); Known != Cache.Ids.end()) return Known->second;

    LockedFile Table("names");
    if (Table.Fd() < 0 || !ReadNewRecords(Table.Fd(), Cache)) return 0;
    if (auto Known = Cache.Ids.find(Key); Known != Cache.Ids.end()) return Known->second;
    return Append(Table.Fd(), Cache, Name);
}

std::string RegisteredMessageName(UINT Id) {
    const std::string& Desktop = DesktopPath();
    if (Id < kFirstId || Id - kFirstId >= kCapacity || Desktop.empty()) return {};
    std::lock_guard Lock(cacheMutex);
    NameCache& Cache = CacheOf(Desktop);
    size_t Index = Id - kFirstId;
    // Ids are never taken back: one the cache holds is as the table holds it.
    if (Index >= Cache.Names.size() && !CatchUp(Cache)) return {};
    return Index < Cache.Names.size() ? Cache.Names[Index] : std::string();
}

std::optional<std::vector<RegisteredName>> RegisteredMessageNames() {
    const std::string& Desktop = DesktopPath();
    if (Desktop.empty()) return std::nullopt;
    std::lock_guard Lock(cacheMutex);
    NameCache& Cache = CacheOf(Desktop);
    if (!CatchUp(Cache)) return std::nullopt;
    std::vector<RegisteredName> Names;
    Names.reserve(Cache.Names.size());
    for (size_t I = 0; I < Cache.Names.size(); I++)
        Names.push_back({kFirstId + UINT(I), Cache.Names[I]});
    return Names;
}

} // namespace vesk::desktop
