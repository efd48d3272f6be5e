#pragma once
// Counts the blocks that operator new has handed out and not yet had back, so a test can tell
// that an object was freed by the memory it gave back.
namespace vesk::test {
long LiveAllocations();
// False when another operator new has taken the place of ours (valgrind brings its own).
bool CountingAllocations();
} // namespace vesk::test
