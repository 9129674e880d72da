// The operation table of a host file class: a class with the static members
// DoClose, DoRead, DoSeek, DoTell, DoGetInfo, DoOpen, DoSeek64 and DoTell64
// (friend of this template) gets its nine slots filled in slot order.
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

}  // namespace hostkit
