/*
 * Takes one table through the filter's entry points, from allocating the instance to freeing it. A
 * Session holds the entry points, the instance and the reader that its steps pass on, and a null
 * reader marks a session that is not running. Convert keeps a Session on its stack and reads in a
 * loop that may save and restore at stops; its early returns tear down through the destructor.
 */
#include "driver.h"

#include <cstring>

namespace hostkit {

namespace {

// One slot type carries ten different signatures, so the type is erased here and the id passed
// beside it must name the matching routine; the compiler cannot check the pair.
template <typename Fn>
SoRoutine Slot(Fn fn) {
    return reinterpret_cast<SoRoutine>(fn);
}

void InstallRoutines(const Entries &e, FilterInstance *instance, const RoutineSet &set) {
    e.SetSoRtn(SoIdCharOut, Slot(set.CharOut), instance);
    e.SetSoRtn(SoIdSpecialOut, Slot(set.SpecialOut), instance);
    e.SetSoRtn(SoIdBreakOut, Slot(set.BreakOut), instance);
    e.SetSoRtn(SoIdFieldTextOut, Slot(set.FieldTextOut), instance);
    e.SetSoRtn(SoIdBeginFieldDefs, Slot(set.BeginFieldDefs), instance);
    e.SetSoRtn(SoIdFieldDefOut, Slot(set.FieldDefOut), instance);
    e.SetSoRtn(SoIdEndFieldDefs, Slot(set.EndFieldDefs), instance);
    e.SetSoRtn(SoIdSectionKind, Slot(set.SectionKind), instance);
    e.SetSoRtn(SoIdSectionCharSet, Slot(set.SectionCharSet), instance);
    e.SetSoRtn(SoIdBeginTextField, Slot(set.BeginTextField), instance);
}

}  // namespace

void Bind(const Entries &e, FilterInstance *instance, const RoutineBinding &binding) {
    e.SetUser(binding.user, binding.userData, instance);
    InstallRoutines(e, instance, binding.routines);
}

Session::Session(const Entries &entries, HostFile *file, const RoutineBinding &binding)
    : entries_(entries), binding_(binding) {
    instance_ = entries_.AllocProc();
    if (instance_ == nullptr) return;
    entries_.SetUser(binding.user, binding.userData, instance_);
    entries_.LocalUp(file, &reader_, instance_);
    if (reader_ == nullptr) {
        // Close returns early on a null reader, so the instance has to be freed here or it would
        // leak.
        entries_.FreeProc(instance_);
        instance_ = nullptr;
        return;
    }
    // Not before: VwLocalUp resets every routine slot.
    InstallRoutines(entries_, instance_, binding.routines);
}

int16_t Session::Open(uint16_t fileId, FileInfo *info) {
    const int16_t result = entries_.StreamOpen(reader_, fileId, nullptr, info, instance_);
    if (binding_.opened != nullptr) binding_.opened(result, binding_.user);
    return result;
}

int16_t Session::Section() { return entries_.StreamSection(reader_, instance_); }

int16_t Session::Read() { return entries_.StreamRead(reader_, instance_); }

void Session::ReadRecord(uint32_t position) { entries_.StreamReadRecord(reader_, position, instance_); }

SaveBlock Session::Save() {
    SaveBlock block{};
    // Neither this tell nor the seek in Resume takes the block: the position passes through the
    // instance, so the tell must come before GetData, and SetData before the seek.
    entries_.StreamTell(reader_, instance_);
    entries_.GetData(&block, instance_);
    return block;
}

int16_t Session::Resume(const SaveBlock &block) {
    entries_.SetData(&block, instance_);
    return entries_.StreamSeek(reader_, instance_);
}

void Session::Rebind(const RoutineBinding &binding) {
    binding_ = binding;
    Bind(entries_, instance_, binding);
}

HostFile *Session::Close() {
    // Makes a second call harmless, such as the destructor's after an explicit Close.
    if (reader_ == nullptr) return nullptr;
    entries_.StreamClose(reader_, instance_);
    HostFile *returned = nullptr;
    entries_.LocalDown(reader_, &returned);
    entries_.FreeProc(instance_);
    reader_ = nullptr;
    instance_ = nullptr;
    return returned;
}

ConversionResult Convert(const Entries &entries, HostFile *file, const RoutineBinding &binding,
                         const ConversionOptions &options) {
    ConversionResult result;
    Session session(entries, file, binding);
    if (!session.Started()) return result;
    result.allocated = true;

    FileInfo info{};
    info.CharSetId = options.charSet;
    result.openResult = session.Open(options.fileId, &info);
    // Taken even when the open failed; info starts zeroed, so an unwritten name is empty, and
    // strnlen stops at the array's end if no null byte is there.
    result.typeName.assign(info.TypeName, strnlen(info.TypeName, sizeof info.TypeName));
    if (result.openResult != DbfOk || !options.readRecords) return result;

    session.Section();
    // Records the failure in either case but asks for an end only under endWhenSeekFails: with -1
    // and the option off, result.seekFailed is true and the reading goes on.
    const auto seekFailed = [&](int16_t seek) {
        if (seek != 0) result.seekFailed = true;
        return seek != 0 && options.endWhenSeekFails;
    };
    if (options.resumeAt != nullptr && seekFailed(session.Resume(*options.resumeAt))) return result;
    // Running out of calls leaves finished false, as an early end does; a bound of 0 makes no
    // read.
    for (uint64_t calls = 0; calls < options.maxReadCalls; ++calls) {
        if (session.Read() == VwStreamReadFinished) {
            result.finished = true;
            break;
        }
        if (options.endsAtStop != nullptr && options.endsAtStop(options.endsAtStopContext)) break;
        if (!options.saveAndRestore) continue;
        const SaveBlock saved = session.Save();
        if (options.onStop != nullptr) {
            options.onStop(entries, session.Reader(), session.Instance(), options.onStopContext);
        }
        if (seekFailed(session.Resume(saved))) break;
    }
    return result;
}

SaveBlock SaveBlockForRecord(uint32_t position, uint32_t recordsCounted) {
    SaveBlock block{};
    block.SavedPos = position;
    block.NextRecordPos = position;
    block.RecordsDone = recordsCounted;
    return block;
}

}  // namespace hostkit
