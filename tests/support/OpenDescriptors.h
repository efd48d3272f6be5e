#pragma once
// How many descriptors the calling process holds open, for tests of what the desktop keeps.
#include <filesystem>

namespace vesk::test {

inline int OpenDescriptors() {
    int Count = 0;
    for ([[maybe_unused]] const auto& Entry : std::filesystem::directory_iterator("/proc/self/fd"))
        Count++;
    return Count;
}

} // namespace vesk::test
