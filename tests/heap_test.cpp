// The process heap layer: what the filter's blocks and the tests' fault
// injection rely on.
#include <gtest/gtest.h>

#include "platform/heap.h"

// Our own layer only: the Windows build uses the real process heap.
#if DBF_HEAP_TEST_HOOKS
namespace {

TEST(Heap, ZeroByteRequestGivesABlockThatCanBeFreed) {
    const int64_t live = platform::LiveAllocations();
    void *block = HeapAlloc(GetProcessHeap(), 0, 0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(platform::LiveAllocations(), live + 1);
    EXPECT_NE(HeapFree(GetProcessHeap(), 0, block), 0);
    EXPECT_EQ(platform::LiveAllocations(), live);
}

TEST(Heap, TheNthAllocationFailsOnceAndOnlyIt) {
    HANDLE heap = GetProcessHeap();
    const int64_t live = platform::LiveAllocations();
    platform::FailNthAllocation(3);
    void *blocks[5];
    for (void *&block : blocks) block = HeapAlloc(heap, 0, 16);
    platform::FailNthAllocation(0);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(blocks[i] == nullptr, i == 2) << "allocation " << i + 1;
    EXPECT_EQ(platform::LiveAllocations(), live + 4);
    for (void *block : blocks) {
        if (block != nullptr) HeapFree(heap, 0, block);
    }
    EXPECT_EQ(platform::LiveAllocations(), live);

    // Turned off before it fires: nothing fails.
    platform::FailNthAllocation(1);
    platform::FailNthAllocation(0);
    void *block = HeapAlloc(heap, 0, 1);
    EXPECT_NE(block, nullptr);
    HeapFree(heap, 0, block);
}

}  // namespace
#endif
