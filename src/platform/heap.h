// The process heap: where the instance block, the reader and its buffer live.
//
// On Windows these are the real GetProcessHeap/HeapAlloc/HeapFree. Elsewhere a
// small layer of ours behaves the same way for the calls the filter makes (no
// flags; a 0-byte request succeeds) and lets tests make the N-th allocation
// fail and count what is still allocated.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else

using HANDLE = void *;
using DWORD = uint32_t;
using BOOL = int;
using LPVOID = void *;
using SIZE_T = size_t;

HANDLE GetProcessHeap();
LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID memory);

#endif

// The test hooks exist only in our own layer: the Windows build uses the real
// process heap, so tests that need them are compiled under this condition.
#if defined(_WIN32)
#define DBF_HEAP_TEST_HOOKS 0
#else
#define DBF_HEAP_TEST_HOOKS 1

namespace platform {

// Test hooks. failAt = N makes the N-th allocation from now on fail (once);
// 0 turns the fault off. Not available in the Windows build.
void FailNthAllocation(uint64_t failAt);
// Allocations made since the process started, and blocks not yet freed.
uint64_t AllocationCount();
int64_t LiveAllocations();

}  // namespace platform

#endif
