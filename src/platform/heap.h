// The process heap: where the instance block, the reader and its buffer live.
//
// On Windows the blocks come from the real process heap (GetProcessHeap,
// HeapAlloc, HeapFree); elsewhere from malloc and free, which behave the same
// way for the requests the filter makes (a 0-byte request gives a block).
//
// Builds for the tests (DBF_TEST_SEAMS, set on the static library the unit,
// reliability and fuzz programs link, never on the shared library hosts load)
// pass every block through a seam that counts them and can make the N-th
// allocation fail, on every platform.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Null when the heap has no room.
void *AllocateBlock(size_t bytes);
// A block from AllocateBlock; null frees nothing.
void FreeBlock(void *block);

}  // namespace platform

// 1 where the seam's hooks below exist: tests that need them are compiled
// under this condition.
#if defined(DBF_TEST_SEAMS)
#define DBF_HEAP_TEST_HOOKS 1

namespace platform {

// failAt = N makes the N-th allocation from now on fail (once); 0 turns the
// fault off.
void FailNthAllocation(uint64_t failAt);
// Allocations made since the process started, and blocks not yet freed.
uint64_t AllocationCount();
int64_t LiveAllocations();

}  // namespace platform

#else
#define DBF_HEAP_TEST_HOOKS 0
#endif
