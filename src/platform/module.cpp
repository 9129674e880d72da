#include "platform/module.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {
void *moduleHandle = nullptr;
}

namespace platform {
void *ModuleHandle() { return moduleHandle; }
}  // namespace platform

#if defined(_WIN32)

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) moduleHandle = instance;
    return TRUE;
}

#else

namespace {

const char moduleAnchor = 0;  // any object of this module names the module

// The shared object's equivalent of process attach. In the static library it
// runs when the program starts and notes the program's own base.
__attribute__((constructor)) void NoteModuleHandle() {
    Dl_info info{};
    if (dladdr(&moduleAnchor, &info) != 0) {
        moduleHandle = info.dli_fbase;
    }
}

}  // namespace

#endif
