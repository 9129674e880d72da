// The instance block: allocation, release, the host's two values.
#include <gtest/gtest.h>

#include <cstring>

#include "filter/instance.h"
#include "output.h"
#include "platform/heap.h"
#include "support/session.h"
#include "table_builder.h"

namespace {

// The live count is compared with a starting value, because blocks from elsewhere may already
// exist when the test begins.
TEST(Instance, FreshBlockIsZeroButItsOwnAddress) {
    const int64_t live = platform::LiveAllocations();
    FilterInstance *instance = VwAllocProc();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(platform::LiveAllocations(), live + 1);
    EXPECT_EQ(instance->Self, instance);

    // memcmp compares padding too, so the expected block is cleared with memset; an initializer
    // need not zero the padding.
    FilterInstance expected;
    std::memset(&expected, 0, sizeof expected);
    expected.Self = instance;
    EXPECT_EQ(std::memcmp(instance, &expected, sizeof expected), 0);

    // Any of the 12 bytes that VwGetData left unwritten would still read 0xAB.
    uint8_t saved[12];
    std::memset(saved, 0xAB, sizeof saved);
    VwGetData(saved, instance);
    EXPECT_EQ(std::memcmp(saved, "\0\0\0\0\0\0\0\0\0\0\0\0", 12), 0);

    VwFreeProc(instance);
    EXPECT_EQ(platform::LiveAllocations(), live);
}

TEST(Instance, HeapRefusingTheBlockGivesNull) {
    const int64_t live = platform::LiveAllocations();
    // 1 fails the very next allocation; the 0 afterwards disarms the hook, so it cannot leak into
    // a later test.
    platform::FailNthAllocation(1);
    EXPECT_EQ(VwAllocProc(), nullptr);
    platform::FailNthAllocation(0);
    EXPECT_EQ(platform::LiveAllocations(), live);
}

TEST(Instance, FreeingABlockWithoutSelfFreesNothing) {
    FilterInstance *instance = VwAllocProc();
    ASSERT_NE(instance, nullptr);
    // Counted after the allocation, so the release at the end must give live - 1.
    const int64_t live = platform::LiveAllocations();
    instance->Self = nullptr;
    VwFreeProc(instance);
    EXPECT_EQ(platform::LiveAllocations(), live);
    // The memory is released through Self, not through the argument.
    instance->Self = instance;
    VwFreeProc(instance);
    EXPECT_EQ(platform::LiveAllocations(), live - 1);
}

TEST(Instance, SetUserTwiceLaterOutputCarriesTheSecondPair) {
    support::Session session(hostkit::Table().Field("A", 'C', 1).Row({"x"}).Bytes());
    ASSERT_EQ(session.Open(), 0);
    VwStreamSection(session.reader, session.instance);
    // Must be above zero, or the equality below would hold even if the first pair had never been
    // called.
    const uint64_t callsBefore = session.trace.routineCalls;
    EXPECT_GT(callsBefore, 0u);

    support::Recorder second;
    second.expectedUserData = 0x8000000000000001ull;
    VwSetUser(reinterpret_cast<uintptr_t>(&second), second.expectedUserData, session.instance);
    EXPECT_EQ(session.instance->User, reinterpret_cast<uintptr_t>(&second));
    EXPECT_EQ(session.instance->UserData, 0x8000000000000001ull);
    EXPECT_EQ(session.Read(), 1);

    EXPECT_EQ(session.trace.routineCalls, callsBefore);  // nothing more to the first pair
    // 0x0078 is 'x'. The header takes 32 + 32 + 1 = 65 bytes and the record's flag byte sits at
    // 65, so its data, and the number in Break 5, is 66.
    EXPECT_EQ(second.Text(), "BeginTextField\nChar 0x0078\nSpecial 13\nBreak 5 66\nBreak 2 0\n");
    EXPECT_EQ(second.userDataMismatches, 0u);
}

}  // namespace
