// The output routine slots: the id-to-slot map, the routine that does
// nothing, and the local set-up and tear-down.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "filter/instance.h"
#include "filter/routines.h"
#include "memory_file.h"
#include "output.h"
#include "platform/heap.h"
#include "support/session.h"
#include "table_builder.h"

namespace {

// A distinct marker per id; slots are only compared, never called.
SoRoutine Marker(int id) { return reinterpret_cast<SoRoutine>(static_cast<uintptr_t>(0x1000 + id)); }

// The slot (1-based) of every id, written out from the map's rows; 0: none.
std::vector<int> ExpectedSlots() {
    // A row maps a run of consecutive ids to a run of consecutive slots, so an id's slot is
    // firstSlot + (id - firstId). With {36, 40, 31}, ids 31 to 35 go to slots 36 to 40, and id 33
    // to slot 38.
    struct Row {
        int firstSlot, lastSlot, firstId;
    };
    // Slots 120 and 121 are in no row, and neither are ids 119 and 120, which therefore keep the 0
    // that means no slot.
    const Row rows[] = {{1, 30, 1},     {31, 31, 113},   {32, 35, 109},   {36, 40, 31},
                        {41, 41, 104},  {42, 75, 36},    {76, 76, 122},   {77, 82, 70},
                        {83, 83, 114},  {84, 111, 76},   {112, 115, 105}, {116, 119, 115},
                        {122, 122, 121}, {123, 123, 123}};
    std::vector<int> slotOf(124, 0);
    for (const Row &row : rows) {
        for (int slot = row.firstSlot; slot <= row.lastSlot; ++slot) {
            slotOf[static_cast<size_t>(row.firstId + slot - row.firstSlot)] = slot;
        }
    }
    return slotOf;
}

// A block after VwLocalUp, with the slots open to inspection.
struct Slots : ::testing::Test {
    // Installs must come after this, since VwLocalUp resets the slots.
    void SetUp() override {
        instance = VwAllocProc();
        VwLocalUp(file.Host(), &reader, instance);
        ASSERT_NE(reader, nullptr);
    }
    void TearDown() override {
        HostFile *returned = nullptr;
        VwLocalDown(reader, &returned);
        VwFreeProc(instance);
    }
    // Slots (1-based) that differ from the snapshot.
    std::vector<int> Changed(const std::vector<SoRoutine> &before) const {
        // A slot rewritten with the value it already held does not show here, so callers must
        // install a marker that differs from the slot's content. The result is in ascending slot
        // order.
        std::vector<int> changed;
        for (int slot = 0; slot < kRoutineSlots; ++slot) {
            if (instance->Routines[slot] != before[static_cast<size_t>(slot)]) changed.push_back(slot + 1);
        }
        return changed;
    }
    std::vector<SoRoutine> Snapshot() const {
        return std::vector<SoRoutine>(instance->Routines, instance->Routines + kRoutineSlots);
    }

    hostkit::MemoryFile file{std::vector<uint8_t>(10, 0)};
    FilterInstance *instance = nullptr;
    BufferedReader *reader = nullptr;
};

TEST_F(Slots, EveryIdReachesItsSlotAndNoOther) {
    const std::vector<int> expected = ExpectedSlots();
    // The instance keeps the markers of earlier ids. By id 121, slot 4 holds Marker(4), so the
    // second write of 121 shows up as a change.
    for (int id = 1; id <= 123; ++id) {
        SCOPED_TRACE("id " + std::to_string(id));
        const auto before = Snapshot();
        VwSetSoRtn(static_cast<int16_t>(id), Marker(id), instance);
        std::vector<int> slots;
        if (expected[static_cast<size_t>(id)] != 0) slots.push_back(expected[static_cast<size_t>(id)]);
        if (id == 121) slots.insert(slots.begin(), 4);  // 121 also goes to id 4's slot
        EXPECT_EQ(Changed(before), slots);
        for (int slot : slots) EXPECT_EQ(instance->Routines[slot - 1], Marker(id));
    }
}

TEST_F(Slots, IdsWithoutASlotChangeNothing) {
    const auto before = Snapshot();
    // 0, -1 and 124 lie just outside the id range, 119 and 120 are the gaps within it. The low
    // byte of -134 is 122, a valid id, so a map that looked at that byte alone would change slot
    // 76.
    for (int16_t id : {int16_t{0}, int16_t{-1}, int16_t{124}, int16_t{119}, int16_t{120},
                       int16_t{-32768}, int16_t{32767}, int16_t{-134}}) {
        VwSetSoRtn(id, Marker(1), instance);
        EXPECT_EQ(Changed(before), std::vector<int>{}) << "id " << id;
    }
}

// The order matters: id 121 writes slots 4 and 122, then id 4 takes back slot 4 only. Installed
// the other way round, 121 would end up in both.
TEST_F(Slots, Id121SharesSlot4UntilId4IsInstalled) {
    VwSetSoRtn(121, Marker(121), instance);
    VwSetSoRtn(4, Marker(4), instance);
    EXPECT_EQ(instance->Routines[3], Marker(4));
    EXPECT_EQ(instance->Routines[121], Marker(121));
}

TEST_F(Slots, NullRoutineInstallsTheRoutineThatDoesNothing) {
    // VwLocalUp has already put NoOpRoutine in this slot; without a marker in between, a null
    // install that did nothing would pass.
    VwSetSoRtn(SoIdBreakOut, Marker(5), instance);
    VwSetSoRtn(SoIdBreakOut, nullptr, instance);
    EXPECT_EQ(instance->Routines[4], reinterpret_cast<SoRoutine>(&NoOpRoutine));
}

TEST(LocalUp, ResetsTheReachableSlotsAndLeavesTheOtherTwoZero) {
    hostkit::MemoryFile file(std::vector<uint8_t>(10, 0));
    // 0 lets every allocation succeed. The fault is set after VwAllocProc, so the count starts at
    // the allocations of VwLocalUp.
    for (uint64_t failing : {0, 1, 2}) {  // the reader refused, its buffer refused
        SCOPED_TRACE("failing allocation " + std::to_string(failing));
        FilterInstance *instance = VwAllocProc();
        ASSERT_NE(instance, nullptr);
        VwSetSoRtn(SoIdBreakOut, Marker(5), instance);  // lost at VwLocalUp
        const int64_t live = platform::LiveAllocations();
        // A non-null start value proves that a failing VwLocalUp stores null itself.
        BufferedReader *reader = reinterpret_cast<BufferedReader *>(instance);  // overwritten
        platform::FailNthAllocation(failing);
        VwLocalUp(file.Host(), &reader, instance);
        platform::FailNthAllocation(0);

        EXPECT_EQ(reader == nullptr, failing != 0);
        // The two blocks are the reader and its buffer. When the buffer is refused, the reader
        // already allocated must be released again.
        EXPECT_EQ(platform::LiveAllocations(), failing != 0 ? live : live + 2);
        for (int slot = 1; slot <= kRoutineSlots; ++slot) {
            const SoRoutine expected =
                slot == 120 || slot == 121 ? nullptr : reinterpret_cast<SoRoutine>(&NoOpRoutine);
            EXPECT_EQ(instance->Routines[slot - 1], expected) << "slot " << slot;
        }
        if (reader != nullptr) {
            HostFile *returned = nullptr;
            VwLocalDown(reader, &returned);
            EXPECT_EQ(returned, file.Host());
            EXPECT_EQ(platform::LiveAllocations(), live);
        }
        VwFreeProc(instance);
    }
    EXPECT_TRUE(file.Log().empty());  // set-up and tear-down never touch the file
}

// Without a host SoBreakOut every record break is answered 0: go on.
TEST(LocalUp, ConversionWithoutBreakRoutineRunsToTheEnd) {
    support::Session session(
        hostkit::Table().Field("A", 'C', 1).Row({"x"}).Row({"y"}).Row({"z"}).Bytes());
    VwSetSoRtn(SoIdBreakOut, nullptr, session.instance);
    session.Start();
    // No break stops the conversion, so a single call runs through all three records to the end.
    EXPECT_EQ(session.Read(), 1);
    EXPECT_EQ(session.Take(),
              "BeginTextField\nChar 0x0078\nSpecial 13\n"
              "BeginTextField\nChar 0x0079\nSpecial 13\n"
              "BeginTextField\nChar 0x007A\nSpecial 13\n");
    // Records are counted even when no host routine hears of their breaks.
    EXPECT_EQ(session.instance->RecordsDone, 3u);
}

}  // namespace
