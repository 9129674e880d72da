#include "entries.h"

namespace hostkit {

namespace {

template <typename Fn>
Fn As(VwEntry entry) {
    return reinterpret_cast<Fn>(entry);
}

}  // namespace

Entries EntriesFrom(VwGetRtnsFn getRtns, uint16_t version) {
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

ConversionResult Convert(const Entries &e, HostFile *file, OutputSink &sink,
                         const ConversionOptions &options) {
    ConversionResult result;
    FilterInstance *instance = e.AllocProc();
    if (instance == nullptr) return result;
    e.SetUser(UserOf(&sink), sink.expectedUserData, instance);
    BufferedReader *reader = nullptr;
    e.LocalUp(file, &reader, instance);
    if (reader == nullptr) {
        e.FreeProc(instance);
        return result;
    }
    result.allocated = true;
    InstallSinkRoutines(e.SetSoRtn, instance);

    FileInfo info{};
    info.CharSetId = options.charSet;
    result.openResult = e.StreamOpen(reader, options.fileId, nullptr, &info, instance);
    sink.Open(result.openResult);
    if (result.openResult == 0) {
        e.StreamSection(reader, instance);
        while (result.readCalls < options.maxReadCalls) {
            ++result.readCalls;
            if (e.StreamRead(reader, instance) == VwStreamReadFinished) {
                result.finished = true;
                break;
            }
            if (!options.saveAndRestore) continue;
            SaveBlock saved{};
            e.StreamTell(reader, instance);
            e.GetData(&saved, instance);
            if (options.onStop != nullptr) options.onStop(e, reader, instance, options.onStopContext);
            e.SetData(&saved, instance);
            e.StreamSeek(reader, instance);
        }
    }
    e.StreamClose(reader, instance);
    HostFile *returned = nullptr;
    e.LocalDown(reader, &returned);
    e.FreeProc(instance);
    return result;
}

}  // namespace hostkit
