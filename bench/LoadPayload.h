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

inline char PayloadByte(PayloadId Id, size_t At) {
    return char((Id.Client * 31 + Id.Seq * 17 + At * 7) ^ (At >> 8));
}

inline std::string MakePayload(PayloadId Id, size_t Size) {
    std::string Bytes(Size, '\0');
    std::memcpy(Bytes.data(), &Id, sizeof Id);
    for (size_t At = sizeof Id; At < Size; At++) Bytes[At] = PayloadByte(Id, At);
    return Bytes;
}

// The message's numbers when every byte is as its sender made it.
inline std::optional<PayloadId> ReadPayload(std::string_view Bytes, size_t Size) {
    PayloadId Id;
    if (Bytes.size() != Size) return std::nullopt;
    std::memcpy(&Id, Bytes.data(), sizeof Id);
    for (size_t At = sizeof Id; At < Size; At++)
        if (Bytes[At] != PayloadByte(Id, At)) return std::nullopt;
    return Id;
}

} // namespace vesk::bench
