#pragma once
// The component packages that the build made, and what a test reads from their resources.
#include <vesk/VESKUnit.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace vesk::test {

// The names of the packages built here, in the table's order (the C packages only when clang++
// was found).
std::vector<std::string> BuiltPackages();
std::filesystem::path PackagePath(const std::string& Name);

inline uint32_t Dword(std::span<const uint8_t> Bytes, size_t At) {
    return Bytes[At] | Bytes[At + 1] << 8 | Bytes[At + 2] << 16 | uint32_t(Bytes[At + 3]) << 24;
}
inline uint16_t Word(std::span<const uint8_t> Bytes, size_t At) {
    return uint16_t(Bytes[At] | Bytes[At + 1] << 8);
}

} // namespace vesk::test
