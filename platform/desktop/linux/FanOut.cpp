#include "linux/FanOut.h"

#include "linux/Spin.h"
#include "linux/Wait.h"

#include <atomic>
#include <csignal>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vesk::desktop {

namespace {

// Below this many requests, waking a helper costs more than it saves.
constexpr size_t kFewest = 24;
constexpr int kMostHelpers = 2;

// The process's helpers and the list they take from. Each list is a round; a claim names its
// round, so that a helper that comes late to one never takes from the next. The list lives until
// every request claimed from it is written: the broadcasting thread waits for that.
class Crew {
public:
    // The process's crew, started at its first broadcast; null when no helper could be started.
    // A child of fork has its parent's crew without its threads, and writes alone.
    static Crew* Get();

    // Writes the requests with the helpers. One broadcasting thread at a time: false when
    // another has the crew.
    bool Write(std::span<PendingSend* const> Plain);

private:
    explicit Crew(int Helpers);
    void Serve();
    bool Claim(uint32_t Round, size_t& Index);
    void WriteClaimed(uint32_t Round);

    std::mutex busy_;
    std::atomic<uint32_t> round_{0};
    std::atomic<uint64_t> cursor_{0}; // the round, then the next index of its list
    std::atomic<PendingSend* const*> list_{nullptr};
    std::atomic<size_t> size_{0};
    std::atomic<size_t> written_{0}; // requests of the round claimed and done with
    int helpers_ = 0;
};

Crew* Crew::Get() {
    static Crew* const Started = []() -> Crew* {
        int Helpers = std::min(kMostHelpers, AllowedCpus() - 1);
        if (Helpers <= 0) return nullptr;
        auto* Made = new Crew(Helpers);
        if (Made->helpers_ > 0) return Made;
        delete Made;
        return nullptr;
    }();
    return Started;
}

// Signals are for the application's threads: a helper blocks them all.
Crew::Crew(int Helpers) {
    sigset_t All, Before;
    sigfillset(&All);
    pthread_sigmask(SIG_SETMASK, &All, &Before);
    try {
        for (; helpers_ < Helpers; helpers_++) std::thread([this] { Serve(); }).detach();
    } catch (const std::system_error&) {}
    pthread_sigmask(SIG_SETMASK, &Before, nullptr);
}

void Crew::Serve() {
    for (uint32_t Round = 0;;) {
        round_.wait(Round, std::memory_order_acquire);
        Round = round_.load(std::memory_order_acquire);
        WriteClaimed(Round);
    }
}

bool Crew::Claim(uint32_t Round, size_t& Index) {
    uint64_t Seen = cursor_.load(std::memory_order_acquire);
    for (;;) {
        if (uint32_t(Seen >> 32) != Round) return false;
        Index = size_t(uint32_t(Seen));
        if (Index >= size_.load(std::memory_order_relaxed)) return false;
        if (cursor_.compare_exchange_weak(Seen, Seen + 1, std::memory_order_acq_rel)) return true;
    }
}

void Crew::WriteClaimed(uint32_t Round) {
    for (size_t Index; Claim(Round, Index);) {
        WritePlainRequest(*list_.load(std::memory_order_relaxed)[Index]);
        written_.fetch_add(1, std::memory_order_release);
    }
}

bool Crew::Write(std::span<PendingSend* const> Plain) {
    std::unique_lock Lock(busy_, std::try_to_lock);
    if (!Lock) return false;
    uint32_t Round = round_.load(std::memory_order_relaxed) + 1;
    list_.store(Plain.data(), std::memory_order_relaxed);
    size_.store(Plain.size(), std::memory_order_relaxed);
    written_.store(0, std::memory_order_relaxed);
    cursor_.store(uint64_t(Round) << 32, std::memory_order_release);
    round_.store(Round, std::memory_order_release);
    round_.notify_all();
    WriteClaimed(Round);
    // What is left are writes under way, each a system call's time.
    while (written_.load(std::memory_order_acquire) < Plain.size()) std::this_thread::yield();
    return true;
}

} // namespace

void StartSends(ThreadState& Thread, std::span<PendingSend* const> Sends) {
    std::vector<PendingSend*> Plain;
    Crew* Helpers = nullptr;
    if (Sends.size() >= kFewest && MaySpin() && (Helpers = Crew::Get())) {
        for (PendingSend* Send : Sends)
            if (OnlyWrites(*Send)) Plain.push_back(Send);
    }
    if (Plain.size() < kFewest || !Helpers->Write(Plain)) {
        for (PendingSend* Send : Sends) StartSend(Thread, *Send);
        return;
    }
    for (PendingSend* Send : Sends)
        if (Send->State == SendState::Unsent) StartSend(Thread, *Send);
}

} // namespace vesk::desktop
