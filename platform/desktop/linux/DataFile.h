#pragma once
// The memory file that carries WM_COPYDATA bytes too many for a frame: filled and sealed by the
// sender, taken by the receiver. Sealed against writing and resizing, the file's pages cannot
// change under the receiver, so it may map them instead of copying them, which is cheaper from
// kMapFrom bytes on; a file that is not sealed so is copied.
#include <cstddef>
#include <memory>

namespace vesk::desktop {

inline constexpr size_t kMapFrom = 2 * 1024 * 1024;

// A sealed memory file holding the size bytes at data; -1 on failure (LastError).
int WriteDataFile(const void* Data, size_t Size);

// The bytes of a data file, as the receiver's own: a private mapping or a copy.
class FileData {
public:
    FileData() = default;
    ~FileData();
    FileData(const FileData&) = delete;
    FileData& operator=(const FileData&) = delete;

    // Takes the bytes of file, which must be a regular file of exactly size bytes; false when it
    // is not, checked before anything is read, or when they cannot be read.
    bool Take(int File, size_t Size);

    std::byte* Bytes() const { return bytes_; }

private:
    std::byte* bytes_ = nullptr;
    size_t mapped_ = 0; // the length of the mapping at bytes_; 0 for a copy
    std::unique_ptr<std::byte[]> copy_;
};

} // namespace vesk::desktop
