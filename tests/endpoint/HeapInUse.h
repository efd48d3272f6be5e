#pragma once
// The bytes of heap in use now, as the allocator in charge counts them, so that a test can tell
// that an object was freed by the memory it gave back: AddressSanitizer's allocator under it,
// else malloc, which valgrind answers for when it runs the test.
#include <cstddef>

namespace vesk::test {
size_t HeapInUse();
} // namespace vesk::test
