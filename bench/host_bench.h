// Bench-side host pieces: a lean host file over bytes in memory, routines
// that only count, and one whole conversion through hostkit's driver.
//
// The lean file does what hostkit::MemoryFile does for a clean read (a
// memcpy per Read, the position kept) without its log and fault switches,
// so that what is timed is the filter, not the test double.
#pragma once

#include <dbasefilter/dbasefilter.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "driver.h"

namespace bench {

struct LeanFile {
    HostFile ops;  // first: the filter sees only these
    const uint8_t *data;
    uint64_t size;
    uint64_t position;

    LeanFile(const uint8_t *bytes, uint64_t length);
    HostFile *Host() { return &ops; }
};

// The routine kinds a conversion calls, as the call floor replays them.
enum RoutineKind : uint8_t {
    kCharOut,
    kSpecialOut,
    kBreakOut,
    kFieldTextOut,
    kBeginTextField,
    kBeginFieldDefs,
    kFieldDefOut,
    kEndFieldDefs,
    kSectionKind,
    kSectionCharSet,
    kRoutineKinds
};

// What the counting routines touch: one counter per kind.
struct Counts {
    uint64_t calls[kRoutineKinds];
    uint64_t Total() const;
};

// Consecutive calls of one kind, in call order: the call floor's script.
struct Run {
    uint8_t kind;
    uint32_t count;
};

// One conversion from VwAllocProc to VwFreeProc, with the counting routines
// installed and User pointing at `counts`. Returns false when the table did
// not open.
bool ConvertCounting(const hostkit::Entries &entries, HostFile *file, Counts *counts);

// The same conversion, writing down every routine call as runs.
std::vector<Run> RecordCalls(const hostkit::Entries &entries, HostFile *file);

// Makes exactly the calls of `runs`, through the same counting routines
// reached through function pointers, with no reading and no decoding.
void ReplayCalls(const std::vector<Run> &runs, Counts *counts);

}  // namespace bench
