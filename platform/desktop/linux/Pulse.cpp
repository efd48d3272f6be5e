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

constexpr size_t kPulseSize = sizeof(Pulse::Word);
constexpr std::chrono::nanoseconds kDefaultHungAfter = 5s;

bool SetTick(int tick, std::chrono::nanoseconds every) {
    auto seconds = std::chrono::floor<std::chrono::seconds>(every);
    timespec period{time_t(seconds.count()), long((every - seconds).count())};
    itimerspec timer{period, period};
    return timerfd_settime(tick, 0, &timer, nullptr) == 0;
}

int StartTick() {
    int tick = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (tick < 0) return FailErrno("cannot make the thread's tick"), -1;
    if (!SetTick(tick, HungAfter() / 3)) {
        FailErrno("cannot start the thread's tick");
        close(tick);
        return -1;
    }
    return tick;
}

} // namespace

std::chrono::nanoseconds HungAfter() {
    const char* setting = std::getenv("VESK_HUNG_AFTER_MS");
    if (!setting || !*setting) return kDefaultHungAfter;
    char* end = nullptr;
    long long milliseconds = std::strtoll(setting, &end, 10);
    if (*end || milliseconds <= 0 || milliseconds > 3'600'000) return kDefaultHungAfter;
    return std::chrono::milliseconds(milliseconds);
}

bool Pulse::Link(HWND window, HWND sibling) {
    std::string path = DesktopFile(PulseFileName(window));
    if (word_) {
        if (link(DesktopFile(PulseFileName(sibling)).c_str(), path.c_str()) != 0)
            return FailErrno("cannot link " + path);
        return true;
    }
    if ((tick_ = StartTick()) < 0) return false;
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        FailErrno("cannot create " + path);
        Stop();
        return false;
    }
    void* mapped = MAP_FAILED;
    if (ftruncate(fd, kPulseSize) == 0)
        mapped = mmap(nullptr, kPulseSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (mapped == MAP_FAILED) {
        FailErrno("cannot map " + path);
        unlink(path.c_str());
        Stop();
        return false;
    }
    word_ = static_cast<Word*>(mapped);
    Beat();
    return true;
}

void Pulse::Stop() {
    if (word_) munmap(word_, kPulseSize);
    word_ = nullptr;
    if (tick_ >= 0) close(tick_); // which takes it out of the epoll set
    tick_ = -1;
}

void Pulse::TickEvery(std::chrono::nanoseconds period) {
    std::chrono::nanoseconds usual = HungAfter() / 3;
    if (tick_ >= 0) SetTick(tick_, period > period.zero() && period < usual ? period : usual);
}

void Pulse::DrainTick() {
    uint64_t expirations;
    while (read(tick_, &expirations, sizeof expirations) < 0 && errno == EINTR) {}
}

PulseReader::~PulseReader() {
    if (word_) munmap(const_cast<Pulse::Word*>(word_), kPulseSize);
}

bool PulseReader::Hung(HWND window) {
    if (!word_) {
        int fd =
            open(DesktopFile(PulseFileName(window)).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return false;
        struct stat info;
        void* mapped = MAP_FAILED;
        if (fstat(fd, &info) == 0 && size_t(info.st_size) >= kPulseSize)
            mapped = mmap(nullptr, kPulseSize, PROT_READ, MAP_SHARED, fd, 0);
        close(fd);
        if (mapped == MAP_FAILED) return false;
        word_ = static_cast<const Pulse::Word*>(mapped);
    }
    Pulse::Word pulse =
        std::atomic_ref(*const_cast<Pulse::Word*>(word_)).load(std::memory_order_relaxed);
    if (pulse == Pulse::kWaiting) return false;
    TimePoint beat{std::chrono::nanoseconds(pulse)};
    return MonotonicClock::now() - beat > HungAfter();
}

} // namespace vesk::desktop
