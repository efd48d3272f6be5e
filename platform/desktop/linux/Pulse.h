#pragma once
// Responsiveness: whether a thread is taking its messages. Every thread that owns windows keeps
// one shared word, its pulse: the time it last took or waited for messages, or kWaiting while it
// waits for them. Each of its windows has a hard link to the pulse's file, so a sender finds the
// pulse of a window's thread by name without the thread's help, which is the point: a hung thread
// cannot answer. This is apart from time-outs; only SMTO_ABORTIFHUNG reads it.
#include "desktop/Types.h"

#include "desktop/linux/Clock.h"

#include <atomic>

namespace vesk::desktop {

inline constexpr Nanoseconds kHungAfter = 5'000'000'000;

// The pulse of the calling thread; writing it costs a clock read and a store.
class Pulse {
public:
    Pulse() = default;
    ~Pulse() { Stop(); }
    Pulse(const Pulse&) = delete;
    Pulse& operator=(const Pulse&) = delete;

    // Gives window a link to this thread's pulse, creating the pulse when the thread has no other
    // window (sibling 0) or linking to a sibling's. False on failure (LastError).
    bool Link(HWND window, HWND sibling);
    // Once the thread's last window is gone.
    void Stop();

    void Beat() {
        if (word_) std::atomic_ref(*word_).store(MonotonicNow(), std::memory_order_relaxed);
    }
    void Waiting() {
        if (word_) std::atomic_ref(*word_).store(kWaiting, std::memory_order_relaxed);
    }

    static constexpr Nanoseconds kWaiting = INT64_MAX;

private:
    Nanoseconds* word_ = nullptr;
};

// The pulse of another thread's window, read through its link; mapped on first use.
class PulseReader {
public:
    PulseReader() = default;
    ~PulseReader();
    PulseReader(const PulseReader&) = delete;
    PulseReader& operator=(const PulseReader&) = delete;

    // Whether the thread owning window has gone kHungAfter neither waiting for nor taking its
    // messages. A window whose pulse cannot be read is not taken for hung.
    bool IsHung(HWND window);

private:
    const Nanoseconds* word_ = nullptr;
};

} // namespace vesk::desktop
