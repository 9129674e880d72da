/*
 * Runs the filter over a table held in memory and either counts its routine calls or writes them
 * down for a later replay. Drive binds a routine set and a user value to one hostkit::Convert
 * call; the user value is the address of the Counts or of the run list that the routines update.
 * ConvertCounting and RecordCalls differ only in the set and the target they pass. ReplayCalls
 * then walks the recorded runs and makes the same calls through g_replayRoutines, without a file.
 * LeanFile supplies the host side, with its position as the only state that changes.
 */
#include "host_bench.h"

#include <algorithm>
#include <cstring>

namespace bench {

namespace {

// The cast back from HostFile works only because ops is the first member of LeanFile, so both
// share one address. A member placed before it would break each of the file callbacks.
LeanFile &Self(HostFile *file) { return *reinterpret_cast<LeanFile *>(file); }

// Delivers what is left when less than the requested size remains: with 100 bytes, position 90 and
// a request for 64, the count is 10 and the position becomes 100. The next read returns 0 with a
// count of 0, which is how the end shows.
int32_t LeanRead(HostFile *file, void *buffer, uint32_t size, uint32_t *count) {
    LeanFile &self = Self(file);
    uint64_t n = 0;
    // A seek may leave the position beyond the end. The test keeps the unsigned subtraction from
    // wrapping to a huge length.
    if (self.position < self.size) n = std::min<uint64_t>(size, self.size - self.position);
    std::memcpy(buffer, self.data + self.position, n);
    self.position += n;
    *count = static_cast<uint32_t>(n);
    return 0;
}
// Only absolute seeks are served; another whence fails and leaves the position alone. The offset
// is not compared with the size, since the read handles a position past the end.
int32_t LeanSeek(HostFile *file, int16_t whence, uint32_t offset) {
    if (whence != 0) return -1;
    Self(file).position = offset;
    return 0;
}
int32_t LeanTell(HostFile *file, uint32_t *position) {
    *position = static_cast<uint32_t>(Self(file).position);
    return 0;
}
int32_t LeanGetInfo(HostFile *, uint32_t, void *) { return 1; }  // Seek and Tell
// A negative offset is refused because the position is unsigned and would turn it into an enormous
// value.
int32_t LeanSeek64(HostFile *file, int16_t whence, int64_t offset) {
    if (whence != 0 || offset < 0) return -1;
    Self(file).position = static_cast<uint64_t>(offset);
    return 0;
}
int32_t LeanTell64(HostFile *file, int64_t *position) {
    *position = static_cast<int64_t>(Self(file).position);
    return 0;
}
// Stands in for both Open and Close: the object owns nothing, so there is nothing to acquire or
// give back.
int32_t LeanNothing(HostFile *) { return 0; }

// The user value carries a pointer as an integer. It must be the address of a live Counts, so this
// set may only be bound by callers that pass one.
Counts &CountsOf(uint64_t user) { return *reinterpret_cast<Counts *>(static_cast<uintptr_t>(user)); }

// The counting routines: each only adds one to its kind's counter.
struct Counting {
    static void CharOut(uint16_t, uint64_t user, uint64_t) { ++CountsOf(user).calls[kCharOut]; }
    static void SpecialOut(int16_t, uint64_t user, uint64_t) { ++CountsOf(user).calls[kSpecialOut]; }
    // Returns 0 here and in the recording set alike, so the filter gets the same answer in both
    // kinds of run.
    static int16_t BreakOut(int16_t, int32_t, uint64_t user, uint64_t) {
        ++CountsOf(user).calls[kBreakOut];
        return 0;
    }
    static void FieldTextOut(const char *, uint64_t user, uint64_t) { ++CountsOf(user).calls[kFieldTextOut]; }
    static void BeginTextField(uint64_t user, uint64_t) { ++CountsOf(user).calls[kBeginTextField]; }
    static void BeginFieldDefs(uint64_t user, uint64_t) { ++CountsOf(user).calls[kBeginFieldDefs]; }
    static void FieldDefOut(const FieldDef *, uint64_t user, uint64_t) { ++CountsOf(user).calls[kFieldDefOut]; }
    static void EndFieldDefs(uint64_t user, uint64_t) { ++CountsOf(user).calls[kEndFieldDefs]; }
    static void SectionKind(int32_t, int32_t, int32_t, uint64_t user, uint64_t) {
        ++CountsOf(user).calls[kSectionKind];
    }
    static void SectionCharSet(uint32_t, uint64_t user, uint64_t) { ++CountsOf(user).calls[kSectionCharSet]; }
};

// The recording routines: the kinds in call order, as runs.
std::vector<Run> &RunsOf(uint64_t user) {
    // Counterpart of CountsOf for the recording set, where the same user value holds the address
    // of a run vector instead.
    return *reinterpret_cast<std::vector<Run> *>(static_cast<uintptr_t>(user));
}
// Extends the last run or opens a new one, so order is kept while memory stays small. Three
// CharOut calls, a BreakOut and another CharOut give the runs CharOut 3, BreakOut 1, CharOut 1.
void Note(uint64_t user, RoutineKind kind) {
    std::vector<Run> &runs = RunsOf(user);
    if (!runs.empty() && runs.back().kind == kind) {
        ++runs.back().count;
    } else {
        runs.push_back({kind, 1});
    }
}
struct Noting {
    static void CharOut(uint16_t, uint64_t user, uint64_t) { Note(user, kCharOut); }
    static void SpecialOut(int16_t, uint64_t user, uint64_t) { Note(user, kSpecialOut); }
    static int16_t BreakOut(int16_t, int32_t, uint64_t user, uint64_t) {
        Note(user, kBreakOut);
        return 0;
    }
    static void FieldTextOut(const char *, uint64_t user, uint64_t) { Note(user, kFieldTextOut); }
    static void BeginTextField(uint64_t user, uint64_t) { Note(user, kBeginTextField); }
    static void BeginFieldDefs(uint64_t user, uint64_t) { Note(user, kBeginFieldDefs); }
    static void FieldDefOut(const FieldDef *, uint64_t user, uint64_t) { Note(user, kFieldDefOut); }
    static void EndFieldDefs(uint64_t user, uint64_t) { Note(user, kEndFieldDefs); }
    static void SectionKind(int32_t, int32_t, int32_t, uint64_t user, uint64_t) { Note(user, kSectionKind); }
    static void SectionCharSet(uint32_t, uint64_t user, uint64_t) { Note(user, kSectionCharSet); }
};

constexpr hostkit::RoutineSet kCounting = hostkit::RoutineSetOf<Counting>();
constexpr hostkit::RoutineSet kNoting = hostkit::RoutineSetOf<Noting>();

// Routine set and user value must match: Counting needs a Counts, Noting a vector of runs. The
// result tells only whether the filter was allocated and the table opened.
bool Drive(const hostkit::Entries &e, HostFile *file, const hostkit::RoutineSet &set, uint64_t user) {
    hostkit::RoutineBinding binding;
    binding.routines = set;
    binding.user = user;
    const hostkit::ConversionResult result = hostkit::Convert(e, file, binding);
    return result.allocated && result.openResult == DbfOk;
}

}  // namespace

// Not const and not local: the replay must reach its routines through
// pointers the compiler cannot see through, as the filter reaches its slots.
hostkit::RoutineSet g_replayRoutines = kCounting;

// Keeps the pointer without copying, so the bytes have to outlive the file object.
LeanFile::LeanFile(const uint8_t *bytes, uint64_t length) : data(bytes), size(length), position(0) {
    ops.Close = &LeanNothing;
    ops.Read = &LeanRead;
    ops.Unused2 = nullptr;
    ops.Seek = &LeanSeek;
    ops.Tell = &LeanTell;
    ops.GetInfo = &LeanGetInfo;
    ops.Open = &LeanNothing;
    ops.Seek64 = &LeanSeek64;
    ops.Tell64 = &LeanTell64;
}

uint64_t Counts::Total() const {
    uint64_t total = 0;
    for (uint64_t n : calls) total += n;
    return total;
}

// The routines add to what is already in the counters, so the caller clears them first.
bool ConvertCounting(const hostkit::Entries &entries, HostFile *file, Counts *counts) {
    return Drive(entries, file, kCounting, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(counts)));
}

// The vector's address is used only while Drive runs, so returning the vector afterwards is no
// problem.
std::vector<Run> RecordCalls(const hostkit::Entries &entries, HostFile *file) {
    std::vector<Run> runs;
    Drive(entries, file, kNoting, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&runs)));
    return runs;
}

// The switch runs once per run and the calls sit in inner loops, so a run of 5000 characters costs
// one dispatch and 5000 indirect calls. The arguments are fixed, because the counting routines
// look at nothing but the user value.
void ReplayCalls(const std::vector<Run> &runs, Counts *counts) {
    const auto user = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(counts));
    static const char kText[] = "1";
    static const FieldDef kDef{};
    for (const Run &run : runs) {
        const uint32_t n = run.count;
        switch (run.kind) {
            case kCharOut:
                for (uint32_t i = 0; i < n; ++i) g_replayRoutines.CharOut(0x41, user, 0);
                break;
            case kSpecialOut:
                for (uint32_t i = 0; i < n; ++i) g_replayRoutines.SpecialOut(13, user, 0);
                break;
            case kBreakOut:
                for (uint32_t i = 0; i < n; ++i) g_replayRoutines.BreakOut(5, 0, user, 0);
                break;
            case kFieldTextOut:
                for (uint32_t i = 0; i < n; ++i) g_replayRoutines.FieldTextOut(kText, user, 0);
                break;
            case kBeginTextField:
                for (uint32_t i = 0; i < n; ++i) g_replayRoutines.BeginTextField(user, 0);
                break;
            case kBeginFieldDefs:
                for (uint32_t i = 0; i < n; ++i) g_replayRoutines.BeginFieldDefs(user, 0);
                break;
            case kFieldDefOut:
                for (uint32_t i = 0; i < n; ++i) g_replayRoutines.FieldDefOut(&kDef, user, 0);
                break;
            case kEndFieldDefs:
                for (uint32_t i = 0; i < n; ++i) g_replayRoutines.EndFieldDefs(user, 0);
                break;
            case kSectionKind:
                for (uint32_t i = 0; i < n; ++i) g_replayRoutines.SectionKind(2, 0, 0, user, 0);
                break;
            case kSectionCharSet:
                for (uint32_t i = 0; i < n; ++i) g_replayRoutines.SectionCharSet(0, user, 0);
                break;
            default: break;
        }
    }
}

}  // namespace bench
