/*
 * Keeps a thread's heartbeat in a shared page and lets senders judge from it whether the thread
 * hangs. The first Link starts the timer, creates the file and maps the page; later ones only add
 * names for the same file. A PulseReader opens the page through such a name, and Hung compares the
 * last beat with HungAfter, which also sets the pace of the timer.
 */
#include "linux/Pulse.h"

#include "linux/DesktopFiles.h"
#include "linux/Failure.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace vesk::desktop {

namespace {

using namespace std::chrono_literals;

constexpr size_t kPageSize = sizeof(PulsePage);
constexpr std::chrono::nanoseconds kDefaultHungAfter = 5s;

// Sets first expiry and interval alike. A third of 5 s, 1,666,666,666 ns, splits into 1 s and
// 666,666,666 ns, since timespec wants the nanoseconds below one second. A zero period would
// disarm the timer.
bool SetTick(int Tick, std::chrono::nanoseconds Every) {
    auto Seconds = std::chrono::floor<std::chrono::seconds>(Every);
    timespec Period{time_t(Seconds.count()), long((Every - Seconds).count())};
    itimerspec Timer{Period, Period};
    return timerfd_settime(Tick, 0, &Timer, nullptr) == 0;
}

int StartTick() {
    int Tick = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (Tick < 0) return FailErrno("cannot make the thread's tick"), -1;
    if (!SetTick(Tick, HungAfter() / 3)) {
        FailErrno("cannot start the thread's tick");
        close(Tick);
        return -1;
    }
    return Tick;
}

} // namespace

std::chrono::nanoseconds HungAfter() {
    const char* Setting = std::getenv("VESK_HUNG_AFTER_MS");
    if (!Setting || !*Setting) return kDefaultHungAfter;
    char* End = nullptr;
    long long Milliseconds = std::strtoll(Setting, &End, 10);
    // Trailing text, zero, negatives and anything over an hour fall back to the default; a number
    // too large for strtoll comes back as its maximum and is caught by the upper bound.
    if (*End || Milliseconds <= 0 || Milliseconds > 3'600'000) return kDefaultHungAfter;
    return std::chrono::milliseconds(Milliseconds);
}

bool Pulse::Link(HWND Window, HWND Sibling) {
    std::string Path = DesktopFile(PulseFileName(Window));
    if (page_) {
        if (link(DesktopFile(PulseFileName(Sibling)).c_str(), Path.c_str()) != 0)
            return FailErrno("cannot link " + Path);
        return true;
    }
    if ((tick_ = StartTick()) < 0) return false;
    // O_EXCL makes an existing file of that name a failure instead of sharing its page.
    int Fd = open(Path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (Fd < 0) {
        FailErrno("cannot create " + Path);
        Stop();
        return false;
    }
    void* Mapped = MAP_FAILED;
    if (ftruncate(Fd, kPageSize) == 0)
        Mapped = mmap(nullptr, kPageSize, PROT_READ | PROT_WRITE, MAP_SHARED, Fd, 0);
    // The mapping outlives the descriptor.
    close(Fd);
    if (Mapped == MAP_FAILED) {
        // Recorded before the cleanup, whose own calls may change errno.
        FailErrno("cannot map " + Path);
        unlink(Path.c_str());
        Stop();
        return false;
    }
    page_ = static_cast<PulsePage*>(Mapped);
    // The new page is all zero, which would read as a beat at the clock's origin, so it gets a
    // real one at once.
    Beat();
    return true;
}

void Pulse::Stop() {
    if (page_) munmap(page_, kPageSize);
    page_ = nullptr;
    if (tick_ >= 0) close(tick_); // which takes it out of the epoll set
    tick_ = -1;
}

void Pulse::TickEvery(std::chrono::nanoseconds Period) {
    std::chrono::nanoseconds Usual = HungAfter() / 3;
    // With the usual 1.67 s, a period of 200 ms is taken, while 0 or 3 s gives the usual.
    if (tick_ >= 0) SetTick(tick_, Period > Period.zero() && Period < Usual ? Period : Usual);
}

void Pulse::DrainTick() {
    uint64_t Expirations;
    // The tick is non-blocking, so with no expiry pending the read fails with EAGAIN and the loop
    // ends.
    while (read(tick_, &Expirations, sizeof Expirations) < 0 && errno == EINTR) {}
}

PulseReader::~PulseReader() {
    if (page_) munmap(page_, kPageSize);
}

bool PulseReader::Map(HWND Window) {
    if (page_) return true;
    // Opened for writing too, because senders count their requests in the page.
    int Fd = open(DesktopFile(PulseFileName(Window)).c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (Fd < 0) return false;
    struct stat Info;
    void* Mapped = MAP_FAILED;
    // Touching a mapped page beyond the end of a shorter file would raise SIGBUS.
    if (fstat(Fd, &Info) == 0 && size_t(Info.st_size) >= kPageSize)
        Mapped = mmap(nullptr, kPageSize, PROT_READ | PROT_WRITE, MAP_SHARED, Fd, 0);
    close(Fd);
    if (Mapped == MAP_FAILED) return false;
    page_ = static_cast<PulsePage*>(Mapped);
    return true;
}

bool PulseReader::Hung(HWND Window) {
    if (!Map(Window)) return false;
    Pulse::Word Pulse = std::atomic_ref(page_->Pulse).load(std::memory_order_relaxed);
    // Tested before the arithmetic, since kWaiting is a marker and not a time.
    if (Pulse == Pulse::kWaiting) return false;
    TimePoint Beat{std::chrono::nanoseconds(Pulse)};
    return MonotonicClock::now() - Beat > HungAfter();
}

} // namespace vesk::desktop
