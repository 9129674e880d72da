// The host call sequence, written once: every conversion that dbfconv, the
// tests, the benchmarks and the fuzz targets make goes through here, over the
// entry points of a loaded library or of the filter linked in (Entries).
//
//   VwAllocProc, VwSetUser, VwLocalUp, the routines    Session's construction
//   VwStreamOpen, VwStreamSection, VwStreamRead ...     Session's steps
//   VwStreamClose, VwLocalDown, VwFreeProc              Session::Close
//
// Convert makes the steps in the host's order, with a stop policy; a
// conversion may begin at a record (SaveBlockForRecord).
#pragma once

#include <dbasefilter/dbasefilter.h>

#include <cstdint>
#include <string>

#include "entries.h"

namespace hostkit {

// The ten output routines the filter calls. A null one installs the filter's
// do-nothing routine: its calls are simply not made.
struct RoutineSet {
    SoCharOutFn CharOut = nullptr;
    SoSpecialOutFn SpecialOut = nullptr;
    SoBreakOutFn BreakOut = nullptr;
    SoFieldTextOutFn FieldTextOut = nullptr;
    SoBeginFieldDefsFn BeginFieldDefs = nullptr;
    SoFieldDefOutFn FieldDefOut = nullptr;
    SoEndFieldDefsFn EndFieldDefs = nullptr;
    SoSectionKindFn SectionKind = nullptr;
    SoSectionCharSetFn SectionCharSet = nullptr;
    SoBeginTextFieldFn BeginTextField = nullptr;
};

// The routines of a type whose static members CharOut ... BeginTextField have
// exactly the types of their routine ids.
template <typename Set>
constexpr RoutineSet RoutineSetOf() {
    return {&Set::CharOut,      &Set::SpecialOut,  &Set::BreakOut,    &Set::FieldTextOut,   &Set::BeginFieldDefs,
            &Set::FieldDefOut,  &Set::EndFieldDefs, &Set::SectionKind, &Set::SectionCharSet, &Set::BeginTextField};
}

// Where a conversion's output goes: the routines and the two values that
// every routine call gets back (VwSetUser).
struct RoutineBinding {
    RoutineSet routines;
    uint64_t user = 0;
    uint64_t userData = 0;
    // The host's own note of VwStreamOpen's result, before any routine call
    // (a trace's first line); null: none.
    void (*opened)(int16_t result, uint64_t user) = nullptr;
};

// VwSetUser and VwSetSoRtn for the ten routines: from now on the output goes
// to this binding. Only after VwLocalUp, which resets every routine slot.
void Bind(const Entries &entries, FilterInstance *instance, const RoutineBinding &binding);

// One table's instance block and reader. Construction makes VwAllocProc,
// VwSetUser, VwLocalUp and installs the routines; Close (or destruction)
// makes VwStreamClose, VwLocalDown and VwFreeProc. The steps between are
// the caller's, one entry point each.
class Session {
public:
    Session(const Entries &entries, HostFile *file, const RoutineBinding &binding);
    ~Session() { Close(); }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // False when VwAllocProc or VwLocalUp gave null; nothing is left
    // allocated then, and no step may be made.
    bool Started() const { return reader_ != nullptr; }

    // VwStreamOpen with the host's FileInfo (CharSetId set), then the
    // binding's note of the result.
    int16_t Open(uint16_t fileId, FileInfo *info);
    int16_t Section();
    int16_t Read();
    void ReadRecord(uint32_t position);
    SaveBlock Save();                        // VwStreamTell, VwGetData
    int16_t Resume(const SaveBlock &block);  // VwSetData, VwStreamSeek: -1 when the host's Seek failed
    void Rebind(const RoutineBinding &binding);

    // The tear-down, once; the file VwLocalDown gave back (null when the
    // session never started or was closed before).
    HostFile *Close();

    const Entries &EntryPoints() const { return entries_; }
    FilterInstance *Instance() const { return instance_; }
    BufferedReader *Reader() const { return reader_; }

private:
    Entries entries_;
    RoutineBinding binding_;
    FilterInstance *instance_ = nullptr;
    BufferedReader *reader_ = nullptr;
};

struct ConversionOptions {
    uint16_t fileId = FileIdDbase3;
    uint32_t charSet = 0;
    // False: the open only, then the tear-down (for the type name).
    bool readRecords = true;
    // Given back right after the section start (VwSetData, VwStreamSeek): the
    // conversion begins there, at a record (SaveBlockForRecord).
    const SaveBlock *resumeAt = nullptr;

    // The stop policy. The routines decide where to stop: a record break
    // answered with a stop makes VwStreamRead return 0. At each such stop,
    // endsAtStop (when set) may end the conversion there; else, with
    // saveAndRestore, the position is saved (VwStreamTell, VwGetData), onStop
    // called, the position restored (VwSetData, VwStreamSeek) and the
    // reading goes on, which must change nothing in the output; without
    // saveAndRestore the reading goes on as it stands.
    bool (*endsAtStop)(void *context) = nullptr;
    void *endsAtStopContext = nullptr;
    bool saveAndRestore = true;
    // Between the save and the restore; may disturb the instance (a direct
    // record read, say) since the restore follows.
    void (*onStop)(const Entries &, BufferedReader *, FilterInstance *, void *context) = nullptr;
    void *onStopContext = nullptr;
    // A resume or restore whose VwStreamSeek fails ends the conversion. Off,
    // the reading goes on: the reader positions the file again at its next
    // refill.
    bool endWhenSeekFails = false;
    // A bound on VwStreamRead calls, so that a faulty filter cannot hang a test.
    uint64_t maxReadCalls = UINT64_MAX;
};

struct ConversionResult {
    bool allocated = false;  // false: VwAllocProc or VwLocalUp gave null
    int16_t openResult = 0;
    std::string typeName;     // FileInfo's, after the open
    bool finished = false;    // VwStreamRead returned 1
    bool seekFailed = false;  // a resume's or restore's VwStreamSeek returned -1
};

// A whole conversion: the session, VwStreamOpen (a failed open goes straight
// to the tear-down), VwStreamSection, the resume if any, VwStreamRead until
// it returns 1 (or the stop policy ends it), the tear-down.
ConversionResult Convert(const Entries &entries, HostFile *file, const RoutineBinding &binding,
                         const ConversionOptions &options = {});

// The save block that a straight conversion holds when the live record at
// `position` (its first data byte, as its record break gives it) is the next
// it reads: SavedPos and NextRecordPos are that position, RecordsDone is
// `recordsCounted`, the records from the table's first live record up to
// this one, deleted ones included (the deleted records before the first live
// one are not counted). Given back after the section start, in the same
// block or a new one (ConversionOptions::resumeAt), the conversion goes on
// exactly as the straight one does from that record. For a table whose
// field lengths add up to the record length less its flag, so that record i
// starts at header length + i × record length; docs/host-interface.md,
// section 10.
SaveBlock SaveBlockForRecord(uint32_t position, uint32_t recordsCounted);

}  // namespace hostkit
