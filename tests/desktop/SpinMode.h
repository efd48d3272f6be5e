#pragma once
// What the desktop suite's run was told of spinning (VESK_SPIN), and how many CPUs it may use:
// what some cases expect depends on both.
#include <cstdlib>
#include <cstring>
#if !defined(_WIN32)
#include <sched.h>
#endif

namespace vesk::test {

inline bool SpinsAlways() {
    const char* Spin = std::getenv("VESK_SPIN");
    return Spin != nullptr && std::strcmp(Spin, "always") == 0;
}

#if !defined(_WIN32)
inline int AllowedCpus() {
    cpu_set_t Cpus;
    return sched_getaffinity(0, sizeof Cpus, &Cpus) == 0 ? CPU_COUNT(&Cpus) : 1;
}
#endif

} // namespace vesk::test
