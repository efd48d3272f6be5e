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
//
// The pulse's page also holds what peers read and write without a system call, so that a wait can
// spin instead of sleeping (Spin.h): the count of requests peers have written to the thread's
// windows and the CPU the last of them was written on, the count of replies the thread has
// written, and the CPU it last began to wait on. They are hints: the sockets stay the truth.
#include "vesk/desktop/Types.h"

#include "linux/Clock.h"

#include <atomic>
#include <chrono>
#include <limits>
#include <sched.h>

namespace vesk::desktop {

// How long a thread may go neither waiting for its messages nor taking them before it is hung.
std::chrono::nanoseconds HungAfter();

// The shared page of a thread, each word on a cache line of its own.
struct PulsePage {
    using Word = MonotonicClock::rep;
    alignas(64) Word Pulse;    // the clock at the last beat, or kWaiting
    alignas(64) Word Arrived;  // requests peers have written to the thread's windows
    Word SenderCpu;            // the CPU the last of them was written on
    alignas(64) Word Answered; // replies the thread has written
    Word Cpu;                  // the CPU it last began to wait on
};

// The pulse and the tick of the calling thread; writing the pulse costs a clock read and a store.
class Pulse {
public:
    // The word: the nanoseconds of the clock at the last beat, or kWaiting.
    using Word = PulsePage::Word;
    static constexpr Word kWaiting = std::numeric_limits<Word>::max();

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
    void Waiting() {
        Store(kWaiting);
        if (page_) std::atomic_ref(page_->Cpu).store(sched_getcpu(), std::memory_order_relaxed);
    }

    // The count of requests peers have written to this thread's windows; 0 without a page.
    Word Arrived() const {
        return page_ ? std::atomic_ref(page_->Arrived).load(std::memory_order_acquire) : 0;
    }
    // The CPU the last request to this thread's windows was written on; -1 without a page.
    Word SenderCpu() const {
        return page_ ? std::atomic_ref(page_->SenderCpu).load(std::memory_order_relaxed) : -1;
    }
    // After each reply written.
    void Answered() {
        if (page_) std::atomic_ref(page_->Answered).fetch_add(1, std::memory_order_release);
    }

    // The timer descriptor that ticks while the thread has windows, for its epoll set; -1 without.
    int TickFd() const { return tick_; }
    // Reads the ticks that went off, so the tick is not ready until the next.
    void DrainTick();
    // Ticks every period when that is sooner than the usual third of the hung threshold; 0 goes
    // back to the usual.
    void TickEvery(std::chrono::nanoseconds Period);

private:
    void Store(Word Value) {
        if (page_) std::atomic_ref(page_->Pulse).store(Value, std::memory_order_relaxed);
    }

    PulsePage* page_ = nullptr;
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

    // Maps the page of window's thread, once; false when it cannot be.
    bool Map(HWND Window);
    // After each request written to window's socket: one more for its thread to take, from this
    // CPU.
    void Arrive() {
        if (!page_) return;
        Sending();
        std::atomic_ref(page_->Arrived).fetch_add(1, std::memory_order_release);
    }
    // Before each request written to window's mailbox (Mailbox.h): from this CPU.
    void Sending() {
        if (page_)
            std::atomic_ref(page_->SenderCpu).store(sched_getcpu(), std::memory_order_relaxed);
    }
    // The CPU window's thread last began to wait on; -1 when not known.
    Pulse::Word Cpu() const {
        return page_ ? std::atomic_ref(page_->Cpu).load(std::memory_order_relaxed) : -1;
    }
    // The count of replies window's thread has written; 0 without a page.
    Pulse::Word Answers() const {
        return page_ ? std::atomic_ref(page_->Answered).load(std::memory_order_acquire) : 0;
    }

private:
    PulsePage* page_ = nullptr;
};

} // namespace vesk::desktop
