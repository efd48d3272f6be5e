#pragma once
// What the load benchmark's clients send, so that its server can tell every message apart and
// see whether it arrived whole: the sender's number and the message's own, then bytes that follow
// from the two.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::bench {

inline constexpr size_t kTextSize = 64;
inline constexpr size_t kBlockSize = 32768;

struct PayloadId {
    uint32_t Client;
    uint32_t Seq;
};

inline char PayloadByte(PayloadId id, size_t at) {
    return char((id.Client * 31 + id.Seq * 17 + at * 7) ^ (at >> 8));
}

inline std::string MakePayload(PayloadId id, size_t size) {
    std::string bytes(size, '\0');
    std::memcpy(bytes.data(), &id, sizeof id);
    for (size_t at = sizeof id; at < size; at++) bytes[at] = PayloadByte(id, at);
    return bytes;
}

// The message's numbers when every byte is as its sender made it.
inline std::optional<PayloadId> ReadPayload(std::string_view bytes, size_t size) {
    PayloadId id;
    if (bytes.size() != size) return std::nullopt;
    std::memcpy(&id, bytes.data(), sizeof id);
    for (size_t at = sizeof id; at < size; at++)
        if (bytes[at] != PayloadByte(id, at)) return std::nullopt;
    return id;
}

} // namespace vesk::bench
