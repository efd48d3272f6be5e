#include "linux/Spin.h"

#include <gtest/gtest.h>
#include <sched.h>

namespace vesk::desktop {
namespace {

// Holds the calling thread to cpus for as long as it lives, then gives it back what it had.
class HeldTo {
public:
    explicit HeldTo(const cpu_set_t& Cpus) {
        sched_getaffinity(0, sizeof before_, &before_);
        held_ = sched_setaffinity(0, sizeof Cpus, &Cpus) == 0;
    }
    ~HeldTo() { sched_setaffinity(0, sizeof before_, &before_); }
    bool Held() const { return held_; }

private:
    cpu_set_t before_;
    bool held_ = false;
};

cpu_set_t Affinity() {
    cpu_set_t Cpus;
    CPU_ZERO(&Cpus);
    sched_getaffinity(0, sizeof Cpus, &Cpus);
    return Cpus;
}

// The first count CPUs this thread may run on; fewer when it may not run on that many.
cpu_set_t FirstAllowed(int Count) {
    cpu_set_t All = Affinity(), Some;
    CPU_ZERO(&Some);
    for (int Cpu = 0; Cpu < CPU_SETSIZE && CPU_COUNT(&Some) < Count; Cpu++)
        if (CPU_ISSET(Cpu, &All)) CPU_SET(Cpu, &Some);
    return Some;
}

TEST(Spin, MovingOffTheCpuLeavesTheAffinityAsItWas) {
    cpu_set_t Two = FirstAllowed(2);
    if (CPU_COUNT(&Two) < 2) GTEST_SKIP() << "this thread may run on one CPU only";
    HeldTo Held(Two);
    ASSERT_TRUE(Held.Held());
    EXPECT_TRUE(MoveOffThisCpu());
    cpu_set_t After = Affinity();
    EXPECT_TRUE(CPU_EQUAL(&After, &Two));
}

TEST(Spin, AThreadHeldToOneCpuStaysWhereItIs) {
    cpu_set_t One = FirstAllowed(1);
    HeldTo Held(One);
    ASSERT_TRUE(Held.Held());
    EXPECT_FALSE(MoveOffThisCpu());
    cpu_set_t After = Affinity();
    EXPECT_TRUE(CPU_EQUAL(&After, &One));
}

TEST(Spin, OnlyQuickWaitsAreQuick) {
    SpinEstimate Estimate;
    for (int I = 0; I < 64; I++) Estimate.Learn(2 * kQuick);
    EXPECT_FALSE(Estimate.Quick());
    for (int I = 0; I < 64; I++) Estimate.Learn(kQuick / 2);
    EXPECT_TRUE(Estimate.Quick());
}

// A pair that sleeps by turns on one CPU answers slowly there; what spins saw when the two ran
// apart still says the peer is quick, so that they part again.
TEST(Spin, QuickSpunWaitsKeepAKindQuickThatTakesLongWhenSlept) {
    SpinEstimate Estimate;
    for (int I = 0; I < 64; I++) Estimate.Learn(2 * kQuick);
    for (int I = 0; I < 64; I++) Estimate.Hit(kQuick / 2);
    EXPECT_TRUE(Estimate.Quick());
    for (int I = 0; I < 64; I++) Estimate.Hit(2 * kQuick);
    EXPECT_FALSE(Estimate.Quick());
}

// However a turn is spent, pausing or yielding, the spin runs out at its end and not before.
TEST(Spin, TurnsRunOutAtTheirEndAndNotBefore) {
    TimePoint End = MonotonicClock::now() + 2 * kYieldAfter;
    SpinTurns Turns(End);
    unsigned Taken = 0;
    while (Turns.Next()) Taken++;
    EXPECT_GE(MonotonicClock::now(), End);
    EXPECT_GE(Taken, 15u) << "the clock is read every 16th turn";
}

} // namespace
} // namespace vesk::desktop
