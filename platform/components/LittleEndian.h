#pragma once

// Fixed-width little-endian numbers, the byte order of the component stream on every host.

#include <cstddef>
#include <cstdint>

namespace vesk {

template <typename T>
void StoreLittleEndian(T Value, uint8_t* Bytes) {
    auto Bits = static_cast<uint64_t>(Value);
    for (size_t I = 0; I < sizeof(T); ++I) Bytes[I] = static_cast<uint8_t>(Bits >> (8 * I));
}

template <typename T>
T LoadLittleEndian(const uint8_t* Bytes) {
    uint64_t Bits = 0;
    for (size_t I = 0; I < sizeof(T); ++I) Bits |= uint64_t{Bytes[I]} << (8 * I);
    return static_cast<T>(Bits);
}

} // namespace vesk
