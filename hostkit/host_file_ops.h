// The operation table of a host file class: a class with the static members
// DoClose, DoRead, DoSeek, DoTell, DoGetInfo, DoOpen, DoSeek64 and DoTell64
// (friend of this template) gets its nine slots filled in slot order.
#pragma once

#include <dbasefilter/dbasefilter.h>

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
