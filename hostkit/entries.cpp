/*
 * Copies the filter's table of untyped entries into a struct of typed function pointers, one index
 * per member, so that later calls are checked against their signatures.
 */
#include "entries.h"

namespace hostkit {

namespace {

// The cast changes the type alone, so each index below has to be paired with its own function
// type; a wrong pair compiles and is undefined behaviour when called.
template <typename Fn>
Fn As(VwEntry entry) {
    return reinterpret_cast<Fn>(entry);
}

}  // namespace

Entries EntriesFrom(VwGetRtnsFn getRtns, uint16_t version) {
    // Zeroed first, so an entry that getRtns leaves unset becomes a null member.
    VwEntry table[VwEntryTableSize] = {};
    getRtns(table, version);
    Entries e;
    e.StreamOpen = As<VwStreamOpenFn>(table[VwEntryStreamOpen]);
    e.StreamSection = As<VwStreamSectionFn>(table[VwEntryStreamSection]);
    e.StreamRead = As<VwStreamReadFn>(table[VwEntryStreamRead]);
    e.StreamTell = As<VwStreamTellFn>(table[VwEntryStreamTell]);
    e.StreamSeek = As<VwStreamSeekFn>(table[VwEntryStreamSeek]);
    e.GetInfo = As<VwGetInfoFn>(table[VwEntryGetInfo]);
    e.GetData = As<VwGetDataFn>(table[VwEntryGetData]);
    e.SetData = As<VwSetDataFn>(table[VwEntrySetData]);
    e.LocalUp = As<VwLocalUpFn>(table[VwEntryLocalUp]);
    e.LocalDown = As<VwLocalDownFn>(table[VwEntryLocalDown]);
    e.AllocProc = As<VwAllocProcFn>(table[VwEntryAllocProc]);
    e.FreeProc = As<VwFreeProcFn>(table[VwEntryFreeProc]);
    e.SetUser = As<VwSetUserFn>(table[VwEntrySetUser]);
    e.SetSoRtn = As<VwSetSoRtnFn>(table[VwEntrySetSoRtn]);
    e.StreamClose = As<VwStreamCloseFn>(table[VwEntryStreamClose]);
    e.StreamReadRecord = As<VwStreamReadRecordFn>(table[VwEntryStreamReadRecord]);
    e.DoSpecial = As<VwDoSpecialFn>(table[VwEntryDoSpecial]);
    return e;
}

}  // namespace hostkit
