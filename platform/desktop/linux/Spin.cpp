#include "linux/Spin.h"

#include "linux/Clock.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sched.h>

namespace vesk::desktop {

namespace {

enum class Mode { Adaptive, Always, Never };

Mode SpinMode() {
    static const Mode Setting = [] {
        const char* Value = std::getenv("VESK_SPIN");
        if (Value && std::strcmp(Value, "always") == 0) return Mode::Always;
        if (Value && std::strcmp(Value, "never") == 0) return Mode::Never;
        return Mode::Adaptive;
    }();
    return Setting;
}

// A single wait that took very long says little about the next; this keeps one from silencing
// the spin for long.
constexpr int64_t kLongestLearnt = 4 * kMaxSpin.count();

// Misses in a row that lengthen the back-off: at most 64 waits without a spin.
constexpr unsigned kMostMisses = 6;

// What a spin adds to four times the average, for the noise of a short wait.
constexpr std::chrono::nanoseconds kSpinMargin = std::chrono::microseconds(5);

bool SeveralCpus() {
    cpu_set_t Cpus;
    return sched_getaffinity(0, sizeof Cpus, &Cpus) == 0 && CPU_COUNT(&Cpus) > 1;
}

} // namespace

std::chrono::nanoseconds SpinEstimate::Budget() {
    if (SpinMode() == Mode::Always) return kMaxSpin;
    if (skip_ > 0) return skip_--, std::chrono::nanoseconds::zero();
    if (average_ > kMaxSpin.count()) return std::chrono::nanoseconds::zero();
    return std::min(std::chrono::nanoseconds(4 * average_) + kSpinMargin, kMaxSpin);
}

void SpinEstimate::Learn(std::chrono::nanoseconds Took) {
    average_ += (std::min(int64_t(Took.count()), kLongestLearnt) - average_) / 8;
}

void SpinEstimate::Missed() {
    misses_ = std::min(misses_ + 1, kMostMisses);
    skip_ = 1u << misses_;
}

bool MaySpin() {
    Mode Setting = SpinMode();
    if (Setting != Mode::Adaptive) return Setting == Mode::Always;
    thread_local bool Allowed = false;
    thread_local TimePoint AskedAt{};
    TimePoint Now = MonotonicClock::now();
    if (AskedAt == TimePoint{} || Now - AskedAt > std::chrono::seconds(1)) {
        Allowed = SeveralCpus();
        AskedAt = Now;
    }
    return Allowed;
}

} // namespace vesk::desktop
