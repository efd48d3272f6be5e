#pragma once
// Responsiveness: whether a thread is taking its messages. Every thread that owns windows keeps
// one shared word, its pulse: the time it last took or waited for messages, or kWaiting while it
// waits for them inside the desktop. Each of its windows has a hard link to the pulse's file, so
// a sender finds the pulse of a window's thread by name without the thread's help, which is the
// point: a hung thread cannot answer. This is apart from time-outs; only SMTO_ABORTIFHUNG reads it.
//
// A pulse older than kHungAfter is not proof of a hang: a thread that waits in a poll of its own
// on MessageFd looks the same as one that sleeps. So a stale pulse is only a suspicion, settled by
// the message itself (Wait.h): the receiver gets kProbeGrace to take it up, which a waiting thread
// does at once and a hung one cannot; one that cannot has the message dropped, never handled.
#include "desktop/Types.h"

#include "desktop/linux/Clock.h"

#include <atomic>

namespace vesk::desktop {

inline constexpr Nanoseconds kHungAfter = 5'000'000'000;
inline constexpr Nanoseconds kProbeGrace = 500'000'000;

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

    // The pulse of the thread owning window; false when it cannot be read.
    bool Read(HWND window, Nanoseconds& pulse);

    // Whether a pulse read now says the thread has gone kHungAfter neither waiting for nor
    // taking its messages.
    static bool Stale(Nanoseconds pulse) {
        return pulse != Pulse::kWaiting && MonotonicNow() - pulse > kHungAfter;
    }

private:
    const Nanoseconds* word_ = nullptr;
};

} // namespace vesk::desktop
