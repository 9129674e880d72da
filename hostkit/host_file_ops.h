// The operation table of a host file class: a class with the static members
// DoClose, DoRead, DoSeek, DoTell, DoGetInfo, DoOpen, DoSeek64 and DoTell64
// (friend of this template) gets its nine slots filled in slot order. A
// class that keeps its own position and only reads its own way declares
// DoRead alone and takes the rest from KeptPosition.
#pragma once

#include <dbasefilter/dbasefilter.h>

#include <cstdint>

// Declares a host file class's operations and lets HostFileOperations
// reach them: one line in the class's private part.
#define HOSTKIT_HOST_FILE_OPERATIONS                                                   \
    template <typename File>                                                         \
    friend HostFile HostFileOperations();                                            \
    static int32_t DoClose(HostFile *file);                                          \
    static int32_t DoRead(HostFile *file, void *buffer, uint32_t size, uint32_t *count); \
    static int32_t DoSeek(HostFile *file, int16_t whence, uint32_t offset);          \
    static int32_t DoTell(HostFile *file, uint32_t *position);                       \
    static int32_t DoGetInfo(HostFile *file, uint32_t id, void *buffer);             \
    static int32_t DoOpen(HostFile *file);                                           \
    static int32_t DoSeek64(HostFile *file, int16_t whence, int64_t offset);         \
    static int32_t DoTell64(HostFile *file, int64_t *position)

// The same for a class whose operations but Read are KeptPosition's.
#define HOSTKIT_KEPT_POSITION_FILE_OPERATIONS                                          \
    template <typename File>                                                         \
    friend struct KeptPosition;                                                      \
    static int32_t DoRead(HostFile *file, void *buffer, uint32_t size, uint32_t *count)

namespace hostkit {

// Where a seek lands for a host file that keeps its own position: from the
// start (whence 0), from `position` (1) or from `end` (2). -1 for another
// whence or a place before the start; past the end is allowed, and a read
// there gives nothing.
inline int64_t SeekTarget(int16_t whence, int64_t offset, int64_t position, int64_t end) {
    int64_t base = 0;
    switch (whence) {
    case 0: base = 0; break;
    case 1: base = position; break;
    case 2: base = end; break;
    default: return -1;
    }
    const int64_t target = base + offset;
    return target < 0 ? -1 : target;
}

// Tell in 32 bits: fails when the position does not fit.
inline int32_t TellIn32(int64_t position, uint32_t *out) {
    if (position > static_cast<int64_t>(UINT32_MAX)) return -1;
    *out = static_cast<uint32_t>(position);
    return 0;
}

template <typename File>
HostFile HostFileOperations() {
    HostFile ops{};
    ops.Close = &File::DoClose;
    ops.Read = &File::DoRead;
    ops.Unused2 = nullptr;
    ops.Seek = &File::DoSeek;
    ops.Tell = &File::DoTell;
    ops.GetInfo = &File::DoGetInfo;
    ops.Open = &File::DoOpen;
    ops.Seek64 = &File::DoSeek64;
    ops.Tell64 = &File::DoTell64;
    return ops;
}

// The operations of a host file that keeps its own position (a member
// position_, a Size() and a static From(HostFile *)): a seek may land
// anywhere from 0 on, a tell gives the position, it says it positions
// itself, and Close and Open do nothing (the object owns the file).
template <typename File>
struct KeptPosition {
    static int32_t DoRead(HostFile *file, void *buffer, uint32_t size, uint32_t *count) {
        return File::DoRead(file, buffer, size, count);
    }
    static int32_t DoSeek64(HostFile *file, int16_t whence, int64_t offset) {
        File &self = *File::From(file);
        const int64_t target = SeekTarget(whence, offset, self.position_, self.Size());
        if (target < 0) return -1;
        self.position_ = target;
        return 0;
    }
    // The 32-bit offset is unsigned: 0xFFFF8000 is 4 GiB less 32 KiB, not -32768.
    static int32_t DoSeek(HostFile *file, int16_t whence, uint32_t offset) {
        return DoSeek64(file, whence, static_cast<int64_t>(offset));
    }
    static int32_t DoTell(HostFile *file, uint32_t *position) { return TellIn32(File::From(file)->position_, position); }
    static int32_t DoTell64(HostFile *file, int64_t *position) {
        *position = File::From(file)->position_;
        return 0;
    }
    static int32_t DoGetInfo(HostFile *, uint32_t id, void *) { return id == HostFileInfoPositioning ? 0 : 1; }
    static int32_t DoClose(HostFile *) { return 0; }
    static int32_t DoOpen(HostFile *) { return 0; }
};

template <typename File>
HostFile KeptPositionOperations() {
    return HostFileOperations<KeptPosition<File>>();
}

}  // namespace hostkit
