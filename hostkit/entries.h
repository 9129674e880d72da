// The filter's entry points as a host holds them: taken from VwGetRtns of a
// loaded library, or of the filter linked in. driver.h drives them.
#pragma once

#include <dbasefilter/dbasefilter.h>

#include <cstdint>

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

}  // namespace hostkit
