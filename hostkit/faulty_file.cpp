/*
 * Passes host file calls on to a wrapped file, or fails them as the plan says. From leads from the
 * pointer that the filter holds back to the wrapper. A counted operation raises its kind's count
 * and hands the number to Prepare, which makes the moves and gives a verdict; the operation then
 * answers through Fail or calls the wrapped file. That file is not owned and must outlive the
 * wrapper.
 */
#include "faulty_file.h"

#include <algorithm>

#include "call_log.h"
#include "memory_file.h"

namespace hostkit {

FaultyFile::FaultyFile(HostFile *file, Party party, FaultPlan faults)
    : plan(std::move(faults)), inner_(file), party_(std::move(party)) {
    handle_.ops = HostFileOperations<FaultyFile>();
    handle_.owner = this;
}

// The note stays empty, and a Tell64 that fails gives -1. Both lambdas call the wrapped file
// itself, so they do not raise the wrapper's counts.
FaultyFile::FaultyFile(HostFile *file, FaultPlan faults)
    : FaultyFile(file,
                 Party{[file] {
                           int64_t position = -1;
                           return file->Tell64(file, &position) == 0 ? position : -1;
                       },
                       [file](int64_t offset) { file->Seek64(file, 0, offset); }, {}},
                 std::move(faults)) {}

FaultyFile::FaultyFile(MemoryFile &file, FaultPlan faults)
    : FaultyFile(file.Host(),
                 Party{[&file] { return file.Position(); }, [&file](int64_t offset) { file.SetPosition(offset); },
                       [&file](const std::string &line) { file.Note(line); }},
                 std::move(faults)) {}

// The cast works because ops is the first member of Handle and so shares its address; file must
// come from Host().
FaultyFile &FaultyFile::From(HostFile *file) { return *reinterpret_cast<Handle *>(file)->owner; }

FaultyFile::Verdict FaultyFile::Prepare(HostCallKind kind, uint64_t number) {
    Verdict verdict;
    // -2 means not asked yet, apart from -1, not known; a move resets it. With the file at 1000, a
    // move to 5000 followed by a failure from 4096 on fails the Read; in the other order the test
    // sees 1000 and the Read is passed on.
    int64_t position = -2;  // asked for once, when a failure from an offset on needs it
    for (const Fault &fault : plan.faults) {
        if (fault.call != kind || (fault.nth != 0 && fault.nth != number)) continue;
        switch (fault.effect) {
            case Fault::Effect::MoveBefore:
                party_.move(fault.value);
                position = -2;
                break;
            case Fault::Effect::ShortReads:
                // The floor of 1 also catches a negative value, which the cast would turn into a
                // huge limit.
                verdict.readLimit =
                    std::min(verdict.readLimit, static_cast<uint32_t>(std::max<int64_t>(fault.value, 1)));
                break;
            case Fault::Effect::Fail:
                if (verdict.failure != nullptr) break;
                if (kind == HostCallKind::Read && fault.readsFrom >= 0) {
                    if (position == -2) position = party_.position();
                    // An unknown position, -1, is below any offset tested here, so the failure
                    // does not hit.
                    if (position < fault.readsFrom) break;
                }
                verdict.failure = &fault;
                break;
        }
    }
    return verdict;
}

int32_t FaultyFile::Fail(const Fault &fault, const std::string &line) {
    ++failures_;
    if (party_.note) party_.note(line);
    return static_cast<int32_t>(fault.value);
}

int32_t FaultyFile::DoRead(HostFile *file, void *buffer, uint32_t size, uint32_t *count) {
    FaultyFile &self = From(file);
    const Verdict verdict = self.Prepare(HostCallKind::Read, ++self.reads_);
    if (const Fault *fault = verdict.failure) {
        const bool atEnd = fault->value == 0;
        *count = atEnd ? 0 : kBogusReadCount;
        const std::string answer = atEnd ? "0" : kFailedCall;
        // The position is asked for after the moves, and only when a line will be kept: over a
        // plain HostFile the question would be another Tell64 that file sees.
        return self.Fail(*fault, self.party_.note ? ReadLine(size, self.party_.position(), answer) : "");
    }
    return self.inner_->Read(self.inner_, buffer, std::min(size, verdict.readLimit), count);
}

int32_t FaultyFile::DoSeek(HostFile *file, int16_t whence, uint32_t offset) {
    FaultyFile &self = From(file);
    if (const Fault *fault = self.Prepare(HostCallKind::Seek, ++self.seeks_).failure) {
        // With status 0 the caller and the line both report a seek that worked, though the wrapped
        // file has not moved.
        return self.Fail(*fault, SeekLine("Seek", whence, offset, fault->value != 0));
    }
    return self.inner_->Seek(self.inner_, whence, offset);
}

int32_t FaultyFile::DoSeek64(HostFile *file, int16_t whence, int64_t offset) {
    FaultyFile &self = From(file);
    if (const Fault *fault = self.Prepare(HostCallKind::Seek, ++self.seeks_).failure) {
        return self.Fail(*fault, SeekLine("Seek64", whence, offset, fault->value != 0));
    }
    return self.inner_->Seek64(self.inner_, whence, offset);
}

int32_t FaultyFile::DoTell(HostFile *file, uint32_t *position) {
    FaultyFile &self = From(file);
    if (const Fault *fault = self.Prepare(HostCallKind::Tell, ++self.tells_).failure) {
        return self.Fail(*fault, TellLine("Tell", kFailedCall));
    }
    return self.inner_->Tell(self.inner_, position);
}

int32_t FaultyFile::DoTell64(HostFile *file, int64_t *position) {
    FaultyFile &self = From(file);
    if (const Fault *fault = self.Prepare(HostCallKind::Tell, ++self.tells_).failure) {
        return self.Fail(*fault, TellLine("Tell64", kFailedCall));
    }
    return self.inner_->Tell64(self.inner_, position);
}

int32_t FaultyFile::DoGetInfo(HostFile *file, uint32_t id, void *buffer) {
    FaultyFile &self = From(file);
    if (const Fault *fault = self.Prepare(HostCallKind::GetInfo, ++self.infos_).failure) {
        return self.Fail(*fault, GetInfoLine(id, static_cast<int32_t>(fault->value)));
    }
    return self.inner_->GetInfo(self.inner_, id, buffer);
}

int32_t FaultyFile::DoClose(HostFile *file) {
    // Neither counted nor open to faults; the wrapped file gets its own pointer, not the
    // wrapper's.
    HostFile *inner = From(file).inner_;
    return inner->Close(inner);
}

int32_t FaultyFile::DoOpen(HostFile *file) {
    HostFile *inner = From(file).inner_;
    return inner->Open(inner);
}

}  // namespace hostkit
