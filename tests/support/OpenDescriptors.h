#pragma once
// How many descriptors the calling process holds open, for tests of what the desktop keeps.
#include <filesystem>

namespace vesk::test {

inline int OpenDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        count++;
    return count;
}

} // namespace vesk::test
