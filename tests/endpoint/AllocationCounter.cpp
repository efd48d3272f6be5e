#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {
std::atomic<long> Live{0};
// Where the probe's block escapes to, so the compiler cannot leave its allocation out.
int* volatile Probe = nullptr;
} // namespace

long vesk::test::LiveAllocations() {
    return Live.load();
}

bool vesk::test::CountingAllocations() {
    // Valgrind takes over some allocations and not others, so the count does not add up there.
    const char* preload = std::getenv("LD_PRELOAD");
    if (preload != nullptr && std::strstr(preload, "vgpreload") != nullptr) return false;
    long before = Live.load();
    Probe = new int(0);
    bool counted = Live.load() == before + 1;
    delete Probe;
    return counted;
}

void* operator new(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (p == nullptr) throw std::bad_alloc();
    ++Live;
    return p;
}
void operator delete(void* p) noexcept {
    if (p == nullptr) return;
    --Live;
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}
