#pragma once
// The frames that travel over a window's connection: a request (one message) from sender to
// receiver, and a reply (its Result) back. One frame is one SOCK_SEQPACKET record. The decoder
// is a pure function of the bytes received, so it can be tested and fuzzed on its own.
#include "vesk/desktop/Types.h"

#include "linux/Clock.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace vesk::desktop::frame {

inline constexpr uint32_t kRequestMagic = 0x51'4B'53'56; // "VSKQ"
inline constexpr uint32_t kReplyMagic = 0x52'4B'53'56;   // "VSKR"

// WM_COPYDATA bytes beyond this travel in a memory file passed with the frame, because a
// socket record cannot be larger than the socket's buffer.
inline constexpr size_t kMaxInlineData = 64 * 1024;

// The most WM_COPYDATA bytes a message may carry: 16 MiB, some 500 times the largest message of
// the library, so that no peer can make a receiver hold much more. A sender refuses to send more;
// a frame that announces more is malformed.
inline constexpr size_t kMaxData = 16 * 1024 * 1024;

enum Flags : uint32_t {
    kCopyData = 1,       // a WM_COPYDATA: DwData and CbData hold the envelope; LParam is unused
    kNoEnvelope = 2,     // ... whose LParam was 0
    kNullData = 4,       // ... whose lpData was null (cbData 0)
    kDataInFile = 8,     // ... whose bytes are in the passed file, not in the frame
    kOffersMailbox = 32, // the passed file is the connection's mailbox (Mailbox.h), not data
    kDoorbell = 64,      // no message: the sender wrote one in the connection's mailbox
};

struct RequestHeader {
    uint32_t Magic;
    UINT Msg;
    uint64_t Seq;
    uint64_t WParam;
    int64_t LParam;
    int64_t Deadline; // CLOCK_MONOTONIC nanoseconds; 0 for none
    uint64_t DwData;
    uint32_t CbData;
    uint32_t Flags;
};
static_assert(sizeof(RequestHeader) == 56);

enum ReplyFlags : uint32_t {
    kClosing = 1, // the connection closes after this reply (its window is gone): forget it
    kRefused = 2, // not handled: no descriptor was free for the file that carried its data
};

struct Reply {
    uint32_t Magic;
    uint32_t Flags;
    uint64_t Seq;
    int64_t Result;
};
static_assert(sizeof(Reply) == 24);

// A deadline as a frame carries it: nanoseconds of the monotonic clock, 0 for none.
inline int64_t WireDeadline(TimePoint Deadline) {
    return Deadline == kNoDeadline ? 0 : Deadline.time_since_epoch().count();
}
inline TimePoint DeadlineOf(const RequestHeader& Head) {
    return Head.Deadline == 0 ? kNoDeadline : TimePoint(std::chrono::nanoseconds(Head.Deadline));
}

struct Request {
    RequestHeader Header;
    std::span<const std::byte> Data; // the inline WM_COPYDATA bytes
};

// A request frame as it arrived, with or without one passed file; nullopt when malformed.
std::optional<Request> DecodeRequest(std::span<const std::byte> Bytes, bool CarriesFile);

// A reply frame as it arrived; nullopt when malformed.
std::optional<Reply> DecodeReply(std::span<const std::byte> Bytes, bool CarriesFile);

} // namespace vesk::desktop::frame
