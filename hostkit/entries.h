// The filter's entry points as a host holds them, and one whole conversion
// driven exactly in the host's order.
#pragma once

#include <dbasefilter/dbasefilter.h>

#include <cstdint>

#include "output.h"

namespace hostkit {

struct Entries {
    VwStreamOpenFn StreamOpen = nullptr;
    VwStreamSectionFn StreamSection = nullptr;
    VwStreamReadFn StreamRead = nullptr;
    VwStreamTellFn StreamTell = nullptr;
    VwStreamSeekFn StreamSeek = nullptr;
    VwGetInfoFn GetInfo = nullptr;
    VwGetDataFn GetData = nullptr;
    VwSetDataFn SetData = nullptr;
    VwLocalUpFn LocalUp = nullptr;
    VwLocalDownFn LocalDown = nullptr;
    VwAllocProcFn AllocProc = nullptr;
    VwFreeProcFn FreeProc = nullptr;
    VwSetUserFn SetUser = nullptr;
    VwSetSoRtnFn SetSoRtn = nullptr;
    VwStreamCloseFn StreamClose = nullptr;
    VwStreamReadRecordFn StreamReadRecord = nullptr;
    VwDoSpecialFn DoSpecial = nullptr;
};

// Fills the entries from VwGetRtns at the given interface version.
Entries EntriesFrom(VwGetRtnsFn getRtns, uint16_t version = VwInterfaceVersion);

struct ConversionOptions {
    uint16_t fileId = FileIdDbase3;
    uint32_t charSet = 0;
    // After VwStreamRead returns 0: save (VwStreamTell, VwGetData), then
    // restore (VwSetData, VwStreamSeek) before reading on. Off: read on as is.
    bool saveAndRestore = true;
    // Called at every stop, after the save, before the restore; may disturb
    // the instance (a direct record read, say) since the restore follows.
    void (*onStop)(const Entries &, BufferedReader *, FilterInstance *, void *context) = nullptr;
    void *onStopContext = nullptr;
    // A bound on VwStreamRead calls, so that a faulty filter cannot hang a test.
    uint64_t maxReadCalls = UINT64_MAX;
};

struct ConversionResult {
    bool allocated = false;  // false: VwAllocProc or VwLocalUp gave null
    int16_t openResult = 0;
    uint64_t readCalls = 0;
    bool finished = false;  // VwStreamRead returned 1
};

// VwAllocProc, VwSetUser, VwLocalUp, VwSetSoRtn for the ten routines,
// VwStreamOpen, VwStreamSection, VwStreamRead until it returns 1,
// VwStreamClose, VwLocalDown, VwFreeProc. The sink's Open gets the open's
// result; nothing follows a failed open but the tear-down.
ConversionResult Convert(const Entries &entries, HostFile *file, OutputSink &sink,
                         const ConversionOptions &options = {});

}  // namespace hostkit
