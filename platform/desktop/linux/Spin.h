#pragma once
// Spinning before sleeping. A thread that sleeps until its reply or its next message takes most
// of a short round trip just to be woken; a wait that expects its event within microseconds
// watches the peer's counts on the pulse page (Pulse.h) for a bounded time first, and sleeps only
// then. How long it spins follows how long the same kind of wait took lately; nothing spins where
// no other CPU can run the peer.
//
// A pair that sleeps by turns ends up on one CPU: the kernel wakes a thread where its waker is
// about to sleep. There a spin would only hold the peer off, and the pair stays where it is: a
// wake-up on another CPU costs more than the switch. A sender whose replies come quickly
// therefore moves to another CPU before it spins, and so does a receiver whose messages come
// quickly from a sender on its CPU, which parts the pair for as long as both spin.
//
// VESK_SPIN=always makes every wait that may spin do so for the longest bound, even on one CPU;
// VESK_SPIN=never makes none spin. Read once per process, so that tests can run every guarantee
// of the waits both ways.
#include "linux/Clock.h"

#include <chrono>
#include <cstdint>
#include <sched.h>

namespace vesk::desktop {

// The longest a wait spins before it sleeps.
inline constexpr std::chrono::nanoseconds kMaxSpin = std::chrono::microseconds(100);

// What a quick wait takes at most.
inline constexpr std::chrono::nanoseconds kQuick = std::chrono::microseconds(25);

// How long one kind of wait took lately, and so how long the next one may spin.
class SpinEstimate {
public:
    // Well beyond the recent average, within kMaxSpin, for a spin that ends just before its event
    // costs a wake-up on top. Nothing when the average is beyond kMaxSpin (a peer that takes that
    // long is not worth a CPU), nor for a while after spins that came to nothing: 2, 4, ... 64
    // waits after as many misses in a row (the peer may not have had a CPU to answer on).
    std::chrono::nanoseconds Budget();
    // The time a wait of this kind took, spun or slept.
    void Learn(std::chrono::nanoseconds Took);
    // A spin ran out without its event.
    void Missed();
    // A spin saw its event, this long after it began.
    void Hit(std::chrono::nanoseconds Took);
    // Whether this kind of wait took at most kQuick lately, or did when a spin saw it end: quick
    // enough that a spin would see its event even when it is slowed by a wake-up. The second,
    // for a pair that sleeps by turns on one CPU takes longer there than it would apart. Every
    // wait is quick under VESK_SPIN=always.
    bool Quick() const;

private:
    int64_t average_ = kMaxSpin.count() / 2; // nanoseconds
    int64_t spun_ = kMaxSpin.count() / 2;    // of the waits that a spin saw end
    unsigned misses_ = 0;                    // in a row
    unsigned skip_ = 0;                      // waits left that do not spin
};

// The CPUs the calling thread may run on; 1 when the kernel does not say.
int AllowedCpus();

// Whether the calling thread may spin at all, asked again every 20 ms: it may run on more than one
// CPU, and when it may run on every CPU of the machine, fewer threads than CPUs are ready to run
// (the kernel's count of them, /proc/loadavg). Or VESK_SPIN says always.
bool MaySpin();

// Moves the calling thread to another CPU that it may run on, leaving its affinity as it was.
// False when it may run on this CPU alone, or the kernel refuses.
bool MoveOffThisCpu();

// Eases one turn of a spin for the CPU and its sibling thread.
inline void SpinPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// How long a spin runs before it also yields the CPU now and then.
inline constexpr std::chrono::nanoseconds kYieldAfter = std::chrono::microseconds(20);

// The turns of one spin until its end. Every 16th looks at the clock; from kYieldAfter on, each
// such look also yields the CPU: a peer that the kernel has put on this CPU meanwhile would else
// wait for the spin's end to answer.
class SpinTurns {
public:
    explicit SpinTurns(TimePoint End)
        : end_(End), yieldFrom_(MonotonicClock::now() + kYieldAfter) {}
    // One more turn; false once the spin has run out.
    bool Next() {
        if (++turn_ % 16 != 0) return SpinPause(), true;
        TimePoint Now = MonotonicClock::now();
        if (Now >= end_) return false;
        if (Now >= yieldFrom_)
            sched_yield();
        else
            SpinPause();
        return true;
    }

private:
    TimePoint end_, yieldFrom_;
    unsigned turn_ = 0;
};

} // namespace vesk::desktop
