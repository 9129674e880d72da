// The process heap layer: what the filter's blocks and the tests' fault
// injection rely on.
#include <gtest/gtest.h>

#include "platform/heap.h"

// The test build of the filter has the seam on every platform; these tests
// fail to compile without it rather than pass without checking.
static_assert(DBF_HEAP_TEST_HOOKS, "the unit tests link the filter built with DBF_TEST_SEAMS");

namespace {

TEST(Heap, ZeroByteRequestGivesABlockThatCanBeFreed) {
    const int64_t live = platform::LiveAllocations();
    void *block = platform::AllocateBlock(0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(platform::LiveAllocations(), live + 1);
    platform::FreeBlock(block);
    EXPECT_EQ(platform::LiveAllocations(), live);
    platform::FreeBlock(nullptr);
    EXPECT_EQ(platform::LiveAllocations(), live);
}

TEST(Heap, TheNthAllocationFailsOnceAndOnlyIt) {
    const int64_t live = platform::LiveAllocations();
    platform::FailNthAllocation(3);
    void *blocks[5];
    for (void *&block : blocks) block = platform::AllocateBlock(16);
    platform::FailNthAllocation(0);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(blocks[i] == nullptr, i == 2) << "allocation " << i + 1;
    EXPECT_EQ(platform::LiveAllocations(), live + 4);
    for (void *block : blocks) platform::FreeBlock(block);
    EXPECT_EQ(platform::LiveAllocations(), live);

    // Turned off before it fires: nothing fails.
    platform::FailNthAllocation(1);
    platform::FailNthAllocation(0);
    void *block = platform::AllocateBlock(1);
    EXPECT_NE(block, nullptr);
    platform::FreeBlock(block);
}

}  // namespace
