#pragma once
// The bytes that WM_COPYDATA tests send, so either side can tell that they arrived intact. The
// seed (a message's dwData, by convention) makes the bytes of two messages differ at every offset,
// so one written over the other shows.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vesk::test {

inline uint8_t PatternByte(size_t At, uintptr_t Seed) {
    return uint8_t(At * 7 + 3 + At / 251 + Seed);
}

inline std::vector<uint8_t> Pattern(size_t Size, uintptr_t Seed) {
    std::vector<uint8_t> Bytes(Size);
    for (size_t I = 0; I < Size; I++) Bytes[I] = PatternByte(I, Seed);
    return Bytes;
}

inline bool IsPattern(const void* Data, size_t Size, uintptr_t Seed) {
    const auto* Bytes = static_cast<const uint8_t*>(Data);
    for (size_t I = 0; I < Size; I++)
        if (Bytes[I] != PatternByte(I, Seed)) return false;
    return true;
}

} // namespace vesk::test
