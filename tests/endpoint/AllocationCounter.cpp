#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> Live{0};
}

long vesk::test::LiveAllocations() {
    return Live.load();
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
