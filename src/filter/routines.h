// The output routine table: the map from routine id to slot, the routine that
// does nothing, and the typed calls through the slots.
#pragma once

#include "filter/instance.h"

// Stands in every slot the host has not filled since the last VwLocalUp.
extern "C" void NoOpRoutine();

// Slot index (0-based) of a routine id, or -1 for an id without a slot.
int SlotOfRoutine(int16_t id);

namespace routines {

constexpr int SlotIndex(int id) {
    // The ten ids the filter calls, with their slots in the block's order.
    switch (id) {
        case SoIdCharOut: return 0;
        case SoIdSpecialOut: return 1;
        case SoIdBreakOut: return 4;
        case SoIdFieldTextOut: return 8;
        case SoIdBeginFieldDefs: return 12;
        case SoIdFieldDefOut: return 14;
        case SoIdEndFieldDefs: return 16;
        case SoIdSectionKind: return 17;
        case SoIdSectionCharSet: return 97;
        case SoIdBeginTextField: return 110;
        default: return -1;
    }
}

// Calls the routine of an id through the type of that id. A slot still
// holding NoOpRoutine is not called at all: the routine has no type of its
// own, and doing nothing with an answer of 0 is exactly what it stands for.
template <int Id, typename... Args>
inline auto Call(const FilterInstance *instance, Args... args) {
    using Fn = typename host::Routine<Id>::Fn;
    constexpr int slot = SlotIndex(Id);
    static_assert(slot >= 0);
    const SoRoutine routine = instance->Routines[slot];
    using Result = decltype(reinterpret_cast<Fn>(routine)(args..., uint64_t{}, uint64_t{}));
    if (routine == &NoOpRoutine) return Result();
    return reinterpret_cast<Fn>(routine)(args..., instance->User, instance->UserData);
}

}  // namespace routines
