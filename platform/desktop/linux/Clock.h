#pragma once
// Points in time on the system-wide monotonic clock, in nanoseconds: the one clock that every
// process of the machine reads alike, so a deadline can travel in a frame.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <ctime>

namespace vesk::desktop {

using Nanoseconds = int64_t;

// A deadline of 0 means none.
inline constexpr Nanoseconds kNoDeadline = 0;

inline Nanoseconds MonotonicNow() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return Nanoseconds(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

inline Nanoseconds DeadlineAfter(uint32_t milliseconds) {
    return MonotonicNow() + Nanoseconds(milliseconds) * 1'000'000;
}

// The time-out for poll and epoll_wait until wake: -1 for no deadline, else rounded up, so that a
// wait never ends before its deadline and spins.
inline int PollTimeout(Nanoseconds wake) {
    if (wake == kNoDeadline) return -1;
    Nanoseconds rest = std::max<Nanoseconds>(0, wake - MonotonicNow());
    return int(std::min<Nanoseconds>((rest + 999'999) / 1'000'000, INT_MAX));
}

} // namespace vesk::desktop
