// What a FaultyFile (faulty_file.h) does wrong: a list of faults, each hitting
// some of the host file calls of one kind (the N-th, every one, or for reads
// those that start from an offset on) in one way (fail with a status, give
// short reads, or have the file moved first, as another party would).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hostkit {

// The kinds of call a fault hits and counts: Seek and Seek64 are one kind,
// Tell and Tell64 another.
enum class HostCallKind { Read, Seek, Tell, GetInfo };

const char *NameOf(HostCallKind kind);

struct Fault {
    enum class Effect {
        // The call is not passed on and answers `value` as its status. A
        // failing Read writes kBogusReadCount as its count, or with status 0
        // the count 0: a Read that finds the end. A failing Tell writes no
        // position. GetInfo "fails" with its answer: 0 asks for Seek64/Tell64,
        // anything else for Seek/Tell.
        Fail,
        // Reads give at most `value` bytes (at least 1).
        ShortReads,
        // Before the call the file is moved to offset `value`.
        MoveBefore,
    };
    HostCallKind call = HostCallKind::Read;
    Effect effect = Effect::Fail;
    uint64_t nth = 0;        // only the N-th call of the kind, counting from 1; 0: every one
    int64_t readsFrom = -1;  // Reads only: only those that start at or beyond this offset; -1: any
    int64_t value = -1;

    bool operator==(const Fault &) const = default;
};

// The count a failing Read writes: not 0, so that a reader that trusts it
// shows.
constexpr uint32_t kBogusReadCount = 0xDEAD;

struct FaultPlan {
    // The faults that hit a call act in this order: a move before a failure
    // from an offset on is where that failure looks. The first failure is
    // the call's answer; of several read limits the smallest holds.
    std::vector<Fault> faults;

    // Adders for plans written out in tests and fuzz set-ups. A count of 0
    // or an offset of -1 adds nothing, so that a table's "none" reads as no
    // fault.
    FaultPlan &FailNth(HostCallKind call, uint64_t nth, int32_t status = -1);
    FaultPlan &FailEvery(HostCallKind call, int32_t status = -1);
    FaultPlan &FailReadsFrom(int64_t offset, int32_t status = -1);
    FaultPlan &ShortReads(uint32_t most);
    FaultPlan &MoveBefore(HostCallKind call, int64_t offset);

    bool operator==(const FaultPlan &) const = default;
    // For test messages: "no faults", or each fault, separated by ", ".
    std::string Describe() const;
};

}  // namespace hostkit
