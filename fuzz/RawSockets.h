#pragma once
// The other end of a window's socket, written by hand: records of any shape with any descriptors
// attached, and a fake window (a bare listening socket under a fresh handle) that answers the
// desktop however it is told. For the fuzzers that drive a real window through its socket.
#include "vesk/desktop/Types.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vesk::fuzz {

[[noreturn]] void Fault(const char* What);

// What travels with a record besides its bytes.
enum class Attachment : uint8_t {
    None,
    DataFile,    // a memory file holding given bytes
    SparseFile,  // a memory file of a given size that holds nothing
    Pipe,        // the read end of an empty pipe
    Socket,      // one end of a socket pair
    DevNull,     // /dev/null
    Directory,   // the root directory
    TwoFiles,    // two memory files
    Credentials, // no descriptor, but credentials as ancillary data
    Count
};

// Descriptors made for one record; closed once it has been written.
class Attached {
public:
    Attached(Attachment Kind, std::span<const std::byte> Data, uint64_t Size);
    ~Attached();
    Attached(const Attached&) = delete;
    Attached& operator=(const Attached&) = delete;

    std::span<const int> Files() const { return {files_.data(), files_.size()}; }
    bool Credentials() const { return credentials_; }

private:
    std::vector<int> files_;
    bool credentials_ = false;
};

// Writes one record without blocking; false when the peer's buffer is full or it is gone.
bool WriteRecord(int Fd, std::span<const std::byte> Bytes, const Attached& Attached);

// One record read without blocking, with the descriptors that came along (the caller closes
// them); nullopt when none waits, and an empty record with Ended when the peer has closed.
struct Record {
    std::vector<std::byte> Bytes;
    std::vector<int> Files;
    bool Ended = false;
    bool Truncated = false;
};
std::optional<Record> ReadRecord(int Fd, size_t Capacity);

// A connected socket to window; -1 on failure.
int ConnectTo(desktop::HWND Window);

// The number of descriptors this process has open.
size_t OpenDescriptors();

} // namespace vesk::fuzz
