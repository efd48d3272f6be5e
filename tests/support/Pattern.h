#pragma once
// The bytes that WM_COPYDATA tests send, so either side can tell that they arrived intact. The
// seed (a message's dwData, by convention) makes the bytes of two messages differ at every offset,
// so one written over the other shows.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vesk::test {

inline uint8_t PatternByte(size_t at, uintptr_t seed) {
    return uint8_t(at * 7 + 3 + at / 251 + seed);
}

inline std::vector<uint8_t> Pattern(size_t size, uintptr_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; i++) bytes[i] = PatternByte(i, seed);
    return bytes;
}

inline bool IsPattern(const void* data, size_t size, uintptr_t seed) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; i++)
        if (bytes[i] != PatternByte(i, seed)) return false;
    return true;
}

} // namespace vesk::test
