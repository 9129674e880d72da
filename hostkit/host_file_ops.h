// The operation table of a host file class: a class with the static members
// DoClose, DoRead, DoSeek, DoTell, DoGetInfo, DoOpen, DoSeek64 and DoTell64
// (friend of this template) gets its nine slots filled in slot order.
#pragma once

#include <dbasefilter/dbasefilter.h>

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
