#pragma once
// Responsiveness: whether a thread is taking its messages. Every thread that owns windows keeps
// one shared word, its pulse: the time it last took or waited for messages, or kWaiting while it
// waits for them inside the desktop. Each of its windows has a hard link to the pulse's file, so
// a sender finds the pulse of a window's thread by name without the thread's help, which is the
// point: a hung thread cannot answer. This is apart from time-outs; only SMTO_ABORTIFHUNG reads it.
//
// A thread that waits in a poll of its own on MessageFd never tells the desktop that it waits. So
// that it does not look like one that never comes back, the thread's tick, a timer in its epoll
// set, makes MessageFd readable every third of the hung threshold; the ProcessMessages that this
// calls for beats the pulse. A pulse older than the threshold is then proof: the thread has not
// looked at its messages for that long, and a sender under SMTO_ABORTIFHUNG fails at once.
//
// The threshold is 5 s. VESK_HUNG_AFTER_MS, read by senders and receivers alike, sets another,
// so that tests of hung receivers need not wait 5 s.
#include "vesk/desktop/Types.h"

#include "linux/Clock.h"

#include <atomic>
#include <chrono>
#include <limits>

namespace vesk::desktop {

// How long a thread may go neither waiting for its messages nor taking them before it is hung.
std::chrono::nanoseconds HungAfter();

// The pulse and the tick of the calling thread; writing the pulse costs a clock read and a store.
class Pulse {
public:
    Pulse() = default;
    ~Pulse() { Stop(); }
    Pulse(const Pulse&) = delete;
    Pulse& operator=(const Pulse&) = delete;

    // Gives window a link to this thread's pulse, creating the pulse and the tick when the thread
    // has no other window (sibling 0) or linking to a sibling's. False on failure (LastError).
    bool Link(HWND Window, HWND Sibling);
    // Once the thread's last window is gone.
    void Stop();

    void Beat() { Store(MonotonicClock::now().time_since_epoch().count()); }
    void Waiting() { Store(kWaiting); }

    // The timer descriptor that ticks while the thread has windows, for its epoll set; -1 without.
    int TickFd() const { return tick_; }
    // Reads the ticks that went off, so the tick is not ready until the next.
    void DrainTick();
    // Ticks every period when that is sooner than the usual third of the hung threshold; 0 goes
    // back to the usual.
    void TickEvery(std::chrono::nanoseconds Period);

    // The word: the nanoseconds of the clock at the last beat, or kWaiting.
    using Word = MonotonicClock::rep;
    static constexpr Word kWaiting = std::numeric_limits<Word>::max();

private:
    void Store(Word Value) {
        if (word_) std::atomic_ref(*word_).store(Value, std::memory_order_relaxed);
    }

    Word* word_ = nullptr;
    int tick_ = -1;
};

// The pulse of another thread's window, read through its link; mapped on first use.
class PulseReader {
public:
    PulseReader() = default;
    ~PulseReader();
    PulseReader(const PulseReader&) = delete;
    PulseReader& operator=(const PulseReader&) = delete;

    // Whether the thread owning window has gone HungAfter() neither waiting for nor taking its
    // messages; false when its pulse cannot be read.
    bool Hung(HWND Window);

private:
    const Pulse::Word* word_ = nullptr;
};

} // namespace vesk::desktop
