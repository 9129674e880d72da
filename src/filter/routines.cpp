#include "filter/routines.h"

#include <array>

#include "io/reader.h"

extern "C" void NoOpRoutine() {}

namespace {

// The slots in block order, as runs of consecutive routine ids. Slots 120 and
// 121 (1-based) are reached by no id; ids 119 and 120 reach no slot.
struct SlotRun {
    int firstSlot;  // 1-based, as the block counts them
    int firstId;
    int count;
};
constexpr SlotRun kSlotRuns[] = {
    {1, 1, 30},    {31, 113, 1},  {32, 109, 4},  {36, 31, 5},   {41, 104, 1},
    {42, 36, 34},  {76, 122, 1},  {77, 70, 6},   {83, 114, 1},  {84, 76, 28},
    {112, 105, 4}, {116, 115, 4}, {122, 121, 1}, {123, 123, 1},
};

constexpr int kFirstId = 1;
constexpr int kLastId = 123;
constexpr int kIdAlsoInSlotOfId4 = 121;

constexpr std::array<int8_t, kLastId + 1> BuildSlotOfId() {
    std::array<int8_t, kLastId + 1> slotOf{};
    for (auto &slot : slotOf) slot = -1;
    for (const SlotRun &run : kSlotRuns) {
        for (int k = 0; k < run.count; ++k) {
            slotOf[run.firstId + k] = static_cast<int8_t>(run.firstSlot - 1 + k);
        }
    }
    return slotOf;
}

constexpr auto kSlotOfId = BuildSlotOfId();

constexpr bool SlotsReachedByIdsAre121() {
    int reached = 0;
    for (int id = kFirstId; id <= kLastId; ++id) reached += kSlotOfId[id] >= 0;
    return reached == 121 && kSlotOfId[119] < 0 && kSlotOfId[120] < 0;
}
static_assert(SlotsReachedByIdsAre121());
static_assert(kSlotOfId[SoIdCharOut] == routines::SlotIndex(SoIdCharOut));
static_assert(kSlotOfId[SoIdSpecialOut] == routines::SlotIndex(SoIdSpecialOut));
static_assert(kSlotOfId[SoIdBreakOut] == routines::SlotIndex(SoIdBreakOut));
static_assert(kSlotOfId[SoIdFieldTextOut] == routines::SlotIndex(SoIdFieldTextOut));
static_assert(kSlotOfId[SoIdBeginFieldDefs] == routines::SlotIndex(SoIdBeginFieldDefs));
static_assert(kSlotOfId[SoIdFieldDefOut] == routines::SlotIndex(SoIdFieldDefOut));
static_assert(kSlotOfId[SoIdEndFieldDefs] == routines::SlotIndex(SoIdEndFieldDefs));
static_assert(kSlotOfId[SoIdSectionKind] == routines::SlotIndex(SoIdSectionKind));
static_assert(kSlotOfId[SoIdSectionCharSet] == routines::SlotIndex(SoIdSectionCharSet));
static_assert(kSlotOfId[SoIdBeginTextField] == routines::SlotIndex(SoIdBeginTextField));

// The two slots that no id reaches (0-based).
constexpr int kUnreachedSlots[] = {119, 120};

}  // namespace

int SlotOfRoutine(int16_t id) {
    if (id < kFirstId || id > kLastId) return -1;
    return kSlotOfId[static_cast<size_t>(id)];
}

extern "C" DBF_API void VwSetSoRtn(int16_t id, SoRoutine routine, FilterInstance *instance) {
    if (routine == nullptr) routine = &NoOpRoutine;
    const int slot = SlotOfRoutine(id);
    if (slot < 0) return;
    instance->Routines[slot] = routine;
    if (id == kIdAlsoInSlotOfId4) instance->Routines[kSlotOfId[4]] = routine;
}

extern "C" DBF_API void VwLocalUp(HostFile *file, BufferedReader **reader,
                                  FilterInstance *instance) {
    *reader = CreateReader(file);
    for (int slot = 0; slot < kRoutineSlots; ++slot) {
        if (slot == kUnreachedSlots[0] || slot == kUnreachedSlots[1]) continue;
        instance->Routines[slot] = &NoOpRoutine;
    }
}

extern "C" DBF_API void VwLocalDown(BufferedReader *reader, HostFile **file) {
    *file = ReleaseReader(reader);
}
