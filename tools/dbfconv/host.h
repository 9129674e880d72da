// The host side of the interface, as every host drives it: the library is
// loaded at run time, its entry points come from VwGetRtns, its information
// items are checked, and one conversion is exactly the host's sequence of
// calls (RunConversion).
#pragma once

#include <dbasefilter/dbasefilter.h>

#include <memory>
#include <string>
#include <vector>

#include "entries.h"
#include "library.h"
#include "sinks.h"

namespace dbfconv {

struct LoadedFilter {
    std::unique_ptr<hostkit::FilterLibrary> library;
    std::string path;
};

// The library at explicitPath, or else the first that loads of: the one next
// to the executable, the one in ../lib beside it, and the installed one (the
// system loader's search). The library must answer VwGetInfo as this host
// expects (a 12-byte save block, file ids 1201 and 1202) and fill the entries
// this host calls.
bool LoadFilter(const std::string &explicitPath, LoadedFilter *filter, std::string *error);

// The directory of the running executable ("" when unknown).
std::string ExecutableDir();

struct RunOptions {
    uint16_t fileId = FileIdDbase3;
    uint32_t charSet = 0;
    // Resume here right after the section start (VwSetData, VwStreamSeek):
    // how a range of a table converted in parallel begins.
    const SaveBlock *resumeAt = nullptr;
};

struct RunResult {
    bool started = false;       // false: VwAllocProc or VwLocalUp gave nothing
    int16_t openResult = 0;
    bool finished = false;      // VwStreamRead returned 1
    bool seekFailed = false;    // a VwStreamSeek returned -1
    uint64_t stops = 0;         // VwStreamRead returned 0
    std::string typeName;       // FileInfo's type name after the open
};

// VwAllocProc, VwSetUser, VwLocalUp, VwSetSoRtn for the ten routines,
// VwStreamOpen, VwStreamSection, VwStreamRead until it returns 1 (at a stop:
// VwStreamTell, VwGetData, then VwSetData, VwStreamSeek and read on), then
// VwStreamClose, VwLocalDown, VwFreeProc. It ends early, after a stop, when
// the control says the range is done or the output failed.
RunResult RunConversion(const hostkit::Entries &entries, HostFile *file, HostSink &sink,
                        StopControl &control, const RunOptions &options);

// The information items 1 to 13, one "name: value" line each.
std::vector<std::string> InfoItems(const hostkit::Entries &entries);

}  // namespace dbfconv
