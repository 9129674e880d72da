// A host file object over another one (a MemoryFile, an OsFile, a TableView,
// any HostFile): it passes each of the nine operations on, counts the calls
// by kind, and does wrong as its fault plan (fault_plan.h) says.
//
// A call that fails never reaches the wrapped file. The wrapper keeps no log
// of its own: the calls passed on are in the wrapped file's log, if it keeps
// one. Around the filter's calls the wrapper reaches the wrapped file as
// another party would, to move it and to learn where it stands (for reads
// that fail from an offset on, and for the log line of a failing Read):
//
//   over any HostFile   through the file's own Seek64 and Tell64, which it
//                       sees as calls; the failing calls are written nowhere
//   over a MemoryFile   through its position directly, unseen; the failing
//                       calls are written in its log in their place, so that
//                       the log reads as every call the filter made
#pragma once

#include <dbasefilter/dbasefilter.h>

#include <cstdint>
#include <functional>
#include <string>

#include "fault_plan.h"
#include "host_file_ops.h"

namespace hostkit {

class MemoryFile;

class FaultyFile {
public:
    explicit FaultyFile(HostFile *file, FaultPlan plan = {});
    explicit FaultyFile(MemoryFile &file, FaultPlan plan = {});
    FaultyFile(const FaultyFile &) = delete;
    FaultyFile &operator=(const FaultyFile &) = delete;

    HostFile *Host() { return &handle_.ops; }

    // May be changed between calls; the counts go on.
    FaultPlan plan;

    // The calls made through the wrapper, failed ones included, counted as
    // the plan counts them.
    uint64_t Reads() const { return reads_; }
    uint64_t Seeks() const { return seeks_; }  // Seek and Seek64
    uint64_t Tells() const { return tells_; }  // Tell and Tell64
    uint64_t Infos() const { return infos_; }
    uint64_t Calls() const { return reads_ + seeks_ + tells_ + infos_; }
    // The calls the plan made fail.
    uint64_t Failures() const { return failures_; }

private:
    // The other party's ways to the wrapped file.
    struct Party {
        std::function<int64_t()> position;  // -1: not known
        std::function<void(int64_t)> move;
        std::function<void(const std::string &)> note;  // may be empty
    };
    FaultyFile(HostFile *file, Party party, FaultPlan plan);

    static FaultyFile &From(HostFile *file);
    HOSTKIT_HOST_FILE_OPERATIONS;

    // What the plan makes of one call.
    struct Verdict {
        const Fault *failure = nullptr;  // the first failure that hits it
        uint32_t readLimit = UINT32_MAX;  // the most bytes a Read may give
    };
    // Goes through the faults that hit the call in the plan's order, making
    // the moves and judging the rest.
    Verdict Prepare(HostCallKind kind, uint64_t number);
    // Counts the failure, notes the line, gives the fault's status.
    int32_t Fail(const Fault &fault, const std::string &line);

    // The filter sees only the operations at the start of the handle.
    struct Handle {
        HostFile ops;
        FaultyFile *owner;
    } handle_{};
    HostFile *inner_;
    Party party_;
    uint64_t reads_ = 0, seeks_ = 0, tells_ = 0, infos_ = 0, failures_ = 0;
};

}  // namespace hostkit
