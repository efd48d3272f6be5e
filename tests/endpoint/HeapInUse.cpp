#include "HeapInUse.h"

#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

size_t vesk::test::HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    // mallinfo, not mallinfo2: valgrind answers only the former, with the blocks of its own heap.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    struct mallinfo Info = mallinfo();
#pragma GCC diagnostic pop
    return static_cast<unsigned>(Info.uordblks);
#endif
}
