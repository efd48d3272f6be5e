#pragma once
// The bytes that WM_COPYDATA tests send, so either side can tell that they arrived intact.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vesk::test {

inline uint8_t PatternByte(size_t at) {
    return uint8_t(at * 7 + 3 + at / 251);
}

inline std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; i++) bytes[i] = PatternByte(i);
    return bytes;
}

inline bool IsPattern(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; i++)
        if (bytes[i] != PatternByte(i)) return false;
    return true;
}

} // namespace vesk::test
