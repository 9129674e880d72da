// The conformance suite drives the built shared library exactly as a host
// does: loaded at run time, every entry point taken from VwGetRtns (and the
// three name-only ones by name). main.cpp loads it from --library PATH.
#pragma once

#include <dbasefilter/dbasefilter.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "driver.h"
#include "library.h"
#include "memory_file.h"
#include "output.h"

namespace conformance {

const hostkit::FilterLibrary &Library();
inline const hostkit::Entries &Entries() { return Library().entries; }

// The build date and time the library must report (from --build-date and
// --build-time, given when the build was configured with SOURCE_DATE_EPOCH);
// empty when not known.
const std::string &ExpectedBuildDate();
const std::string &ExpectedBuildTime();

// One table as a host converts it: hostkit's session over a memory file,
// with a trace of every routine call. The steps are separate so that tests
// can stop, save, tear down and resume anywhere.
class Session {
public:
    explicit Session(std::vector<uint8_t> bytes);
    ~Session();  // VwStreamClose, VwLocalDown, VwFreeProc
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    int16_t Open(uint16_t fileId = FileIdDbase3, uint32_t charSet = 0);
    void Section();
    int16_t Read();
    // VwStreamRead until it returns 1 (bounded, so a faulty filter fails
    // instead of hanging); false when the bound was hit.
    bool ReadToEnd(uint64_t maxCalls = 1000000);
    SaveBlock Save();                     // VwStreamTell, VwGetData
    int16_t Restore(const SaveBlock &b);  // VwSetData, VwStreamSeek
    FilterInstance *Instance() const { return session_.Instance(); }

    hostkit::MemoryFile file;
    hostkit::TraceWriter trace;
    FileInfo info{};

private:
    hostkit::Session session_;  // after the file and trace it is bound to
};

// The trace lines of a character value: BeginTextField, one Char per code,
// Special 13.
std::string Chars(std::initializer_list<uint16_t> codes);

// The trace of a whole conversion through hostkit::Convert.
std::string TraceOf(const std::vector<uint8_t> &bytes, const hostkit::ConversionOptions &options = {},
                    uint64_t stopEvery = 0);

}  // namespace conformance
