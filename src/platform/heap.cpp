#include "platform/heap.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <cstdlib>
#endif

#if DBF_HEAP_TEST_HOOKS
#include <atomic>
#endif

namespace {

void *SystemAllocate(size_t bytes) {
#if defined(_WIN32)
    return HeapAlloc(GetProcessHeap(), 0, bytes);
#else
    // malloc(0) may give null; a 0-byte heap block is a valid block.
    return std::malloc(bytes == 0 ? 1 : bytes);
#endif
}

void SystemFree(void *block) {
#if defined(_WIN32)
    HeapFree(GetProcessHeap(), 0, block);
#else
    std::free(block);
#endif
}

#if DBF_HEAP_TEST_HOOKS
std::atomic<uint64_t> allocations{0};
std::atomic<int64_t> liveBlocks{0};
std::atomic<uint64_t> failingAllocation{0};  // absolute number, 0: none
#endif

}  // namespace

namespace platform {

#if DBF_HEAP_TEST_HOOKS

void *AllocateBlock(size_t bytes) {
    const uint64_t number = ++allocations;
    if (number == failingAllocation.load()) return nullptr;
    void *block = SystemAllocate(bytes);
    if (block != nullptr) ++liveBlocks;
    return block;
}

void FreeBlock(void *block) {
    if (block == nullptr) return;
    --liveBlocks;
    SystemFree(block);
}

void FailNthAllocation(uint64_t failAt) {
    failingAllocation.store(failAt == 0 ? 0 : allocations.load() + failAt);
}

uint64_t AllocationCount() { return allocations.load(); }

int64_t LiveAllocations() { return liveBlocks.load(); }

#else

void *AllocateBlock(size_t bytes) { return SystemAllocate(bytes); }

void FreeBlock(void *block) {
    if (block != nullptr) SystemFree(block);
}

#endif

}  // namespace platform
