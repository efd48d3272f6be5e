#pragma once
// A window of the desktop that is only a listening socket under a fresh handle, answered by hand:
// the desktop connects and writes its requests as to any window, and the replies are whatever the
// fuzzer says, right or wrong. Every request it reads must be well formed and carry exactly the
// bytes that its sender composed (see Pattern).
#include "vesk/desktop/Types.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vesk::fuzz {

// The bytes a sender composes for the message numbered n, which travels as its WParam.
void FillPattern(std::span<std::byte> Bytes, uint64_t N);

enum class Answer : uint8_t {
    Newest,     // the request read last, rightly
    Oldest,     // the request read first, rightly: an outer wait's, while an inner one waits
    All,        // every request read, newest first
    UnknownSeq, // a reply no request asked for
    Truncated,  // a reply cut short
    Closing,    // the newest, with the flag that says the window is gone
    WithFile,   // the newest, with a descriptor that has no place in a reply
    HangUp,     // the newest request's connection closed instead
    Count
};

class FakeWindow {
public:
    FakeWindow();
    ~FakeWindow();
    FakeWindow(const FakeWindow&) = delete;
    FakeWindow& operator=(const FakeWindow&) = delete;

    desktop::HWND Handle() const { return handle_; }
    // Takes up new connections and every request now waiting, checking each.
    void ReadRequests();
    void Reply(Answer How, uint8_t Detail);

private:
    struct Unanswered {
        int Fd;
        uint64_t Seq;
    };
    void Check(std::span<const std::byte> Frame, std::span<const int> Files) const;
    void Write(int Fd, uint64_t Seq, uint32_t Flags, size_t Size, bool WithFile);
    void HangUp(int Fd);

    desktop::HWND handle_ = 0;
    int listener_ = -1;
    std::vector<int> connections_;
    std::vector<Unanswered> unanswered_;
};

} // namespace vesk::fuzz
