#pragma once
// Time on the system-wide monotonic clock: the one clock that every process of the machine reads
// alike, so that a deadline can travel in a frame.
#include <algorithm>
#include <chrono>
#include <climits>
#include <ctime>

namespace vesk::desktop {

// CLOCK_MONOTONIC as a std::chrono clock.
struct MonotonicClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<MonotonicClock>;
    static constexpr bool is_steady = true;

    static time_point now() noexcept {
        timespec Now;
        clock_gettime(CLOCK_MONOTONIC, &Now);
        return time_point(std::chrono::seconds(Now.tv_sec) + std::chrono::nanoseconds(Now.tv_nsec));
    }
};

using TimePoint = MonotonicClock::time_point;

// The deadline of a wait that no time ends.
inline constexpr TimePoint kNoDeadline = TimePoint::max();

inline TimePoint DeadlineAfter(std::chrono::milliseconds Timeout) {
    return MonotonicClock::now() + Timeout;
}

// What is left until deadline, never below zero.
inline std::chrono::nanoseconds TimeLeft(TimePoint Deadline) {
    return std::max(Deadline - MonotonicClock::now(), std::chrono::nanoseconds::zero());
}

// The time-out for poll and epoll_wait until deadline: -1 for none, else rounded up, so that a
// wait never ends before its deadline and spins.
inline int PollTimeout(TimePoint Deadline) {
    if (Deadline == kNoDeadline) return -1;
    auto Left = std::chrono::ceil<std::chrono::milliseconds>(TimeLeft(Deadline));
    return int(std::min<std::chrono::milliseconds::rep>(Left.count(), INT_MAX));
}

} // namespace vesk::desktop
