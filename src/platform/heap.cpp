#include "platform/heap.h"

// On Windows the real process heap is used and nothing here is compiled.
#if !defined(_WIN32)

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<uint64_t> allocations{0};
std::atomic<int64_t> liveBlocks{0};
std::atomic<uint64_t> failingAllocation{0};  // absolute number, 0: none

int processHeap;  // its address is the heap's handle

}  // namespace

HANDLE GetProcessHeap() { return &processHeap; }

LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
    if (heap != &processHeap || flags != 0) return nullptr;
    const uint64_t number = ++allocations;
    if (number == failingAllocation.load()) return nullptr;
    // malloc(0) may give null; a 0-byte heap block is a valid block.
    void *block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block != nullptr) ++liveBlocks;
    return block;
}

BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID memory) {
    if (heap != &processHeap || flags != 0) return 0;
    if (memory == nullptr) return 1;
    --liveBlocks;
    std::free(memory);
    return 1;
}

namespace platform {

void FailNthAllocation(uint64_t failAt) {
    failingAllocation.store(failAt == 0 ? 0 : allocations.load() + failAt);
}

uint64_t AllocationCount() { return allocations.load(); }

int64_t LiveAllocations() { return liveBlocks.load(); }

}  // namespace platform

#endif
