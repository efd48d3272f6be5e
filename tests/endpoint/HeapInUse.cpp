#include "HeapInUse.h"

#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

size_t vesk::test::HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#elif defined(_WIN32)
    // The C run-time's heap, block by block.
    size_t Used = 0;
    _HEAPINFO Entry{};
    while (_heapwalk(&Entry) == _HEAPOK)
        if (Entry._useflag == _USEDENTRY) Used += Entry._size;
    return Used;
#else
    // mallinfo, not mallinfo2: valgrind answers only the former, with the blocks of its own heap.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    struct mallinfo Info = mallinfo();
#pragma GCC diagnostic pop
    return static_cast<unsigned>(Info.uordblks);
#endif
}
