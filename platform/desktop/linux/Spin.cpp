#include "linux/Spin.h"

#include "linux/Clock.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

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

// What a spin adds to eight times the average, for the noise of a short wait: a spin that ends
// just before its event costs a wake-up on top, one that ends later only the CPU meanwhile.
constexpr std::chrono::nanoseconds kSpinMargin = std::chrono::microseconds(10);

// Threads running or ready to run on the machine now, this one included; a large number when the
// kernel does not say.
int Runnable() {
    int Fd = open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    if (Fd < 0) return INT_MAX;
    char Text[128];
    ssize_t Size = read(Fd, Text, sizeof Text - 1);
    close(Fd);
    if (Size <= 0) return INT_MAX;
    Text[Size] = 0;
    // "0.52 0.58 0.59 3/455 12345": the fourth field counts them before its slash.
    const char* Field = Text;
    for (int Spaces = 0; Spaces < 3 && Field; Spaces++)
        if ((Field = std::strchr(Field, ' '))) Field++;
    return Field ? std::atoi(Field) : INT_MAX;
}

// Another CPU can run the peer: this thread may run on more than one, and, when it may run on
// all of them, they are not all taken by threads that are ready to run.
bool SpareCpu() {
    static const long Online = sysconf(_SC_NPROCESSORS_ONLN);
    int Allowed = AllowedCpus();
    return Allowed > 1 && (Allowed < Online || Runnable() <= Allowed);
}

// How often a thread asks again whether it may spin.
constexpr std::chrono::milliseconds kAskEvery{20};

} // namespace

int AllowedCpus() {
    cpu_set_t Cpus;
    return sched_getaffinity(0, sizeof Cpus, &Cpus) == 0 ? CPU_COUNT(&Cpus) : 1;
}

std::chrono::nanoseconds SpinEstimate::Budget() {
    if (SpinMode() == Mode::Always) return kMaxSpin;
    if (skip_ > 0) return skip_--, std::chrono::nanoseconds::zero();
    if (average_ > kMaxSpin.count()) return std::chrono::nanoseconds::zero();
    return std::min(std::chrono::nanoseconds(8 * average_) + kSpinMargin, kMaxSpin);
}

void SpinEstimate::Learn(std::chrono::nanoseconds Took) {
    average_ += (std::min(int64_t(Took.count()), kLongestLearnt) - average_) / 8;
}

bool SpinEstimate::Quick() const {
    return SpinMode() == Mode::Always || std::min(average_, spun_) <= kQuick.count();
}

void SpinEstimate::Hit(std::chrono::nanoseconds Took) {
    misses_ = 0;
    spun_ += (std::min(int64_t(Took.count()), kLongestLearnt) - spun_) / 8;
}

void SpinEstimate::Missed() {
    misses_ = std::min(misses_ + 1, kMostMisses);
    skip_ = 1u << misses_;
}

// The kernel moves a thread off a CPU that its affinity no longer allows before the call returns;
// given back its affinity, the thread stays where it is until the kernel has cause to move it.
bool MoveOffThisCpu() {
    cpu_set_t Allowed;
    if (sched_getaffinity(0, sizeof Allowed, &Allowed) != 0) return false;
    cpu_set_t Elsewhere = Allowed;
    CPU_CLR(sched_getcpu(), &Elsewhere);
    if (CPU_COUNT(&Elsewhere) == 0 || sched_setaffinity(0, sizeof Elsewhere, &Elsewhere) != 0)
        return false;
    sched_setaffinity(0, sizeof Allowed, &Allowed);
    return true;
}

bool MaySpin() {
    Mode Setting = SpinMode();
    if (Setting != Mode::Adaptive) return Setting == Mode::Always;
    thread_local bool Allowed = false;
    thread_local TimePoint AskedAt{};
    TimePoint Now = MonotonicClock::now();
    if (AskedAt == TimePoint{} || Now - AskedAt > kAskEvery) {
        Allowed = SpareCpu();
        AskedAt = Now;
    }
    return Allowed;
}

} // namespace vesk::desktop
