// The module's load entry: notes the module's handle when the process
// attaches (its base address off Windows, its HMODULE on Windows).
#include <cstdint>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {
void *moduleHandle = nullptr;
}

#if defined(_WIN32)

#if defined(__MINGW32__)
// The stack guard of GCC's -fstack-protector, which MinGW otherwise takes from
// libssp; libssp seeds it through ADVAPI32, and the DLL is to import nothing
// but KERNEL32, the C runtime and brindle. An archive's copy, if any, is not
// pulled in once these are defined.
extern "C" {
uintptr_t __stack_chk_guard = static_cast<uintptr_t>(0x2B992DDFA232ull);

// An overwritten guard. The host's core library, when the host has it loaded,
// decides how the process ends: a nonzero answer of its handler query raises
// the non-continuable STATUS_STACK_BUFFER_OVERRUN for the host to see; zero,
// or no such library (it is looked up, never loaded or imported), takes the
// platform's own path, a fail-fast exception that reaches no handler.
[[noreturn]] void __stack_chk_fail() {
    using UseNewHandlerFn = int (*)();
    if (HMODULE core = GetModuleHandleA("corvid.dll")) {
        auto query = reinterpret_cast<UseNewHandlerFn>(
            reinterpret_cast<void *>(GetProcAddress(core, "Win32VGetUseNewSBOHandler")));
        if (query != nullptr && query() != 0) {
            RaiseException(static_cast<DWORD>(STATUS_STACK_BUFFER_OVERRUN),
                           EXCEPTION_NONCONTINUABLE, 0, nullptr);
        }
    }
    EXCEPTION_RECORD record{};
    record.ExceptionCode = static_cast<DWORD>(STATUS_STACK_BUFFER_OVERRUN);
    record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
    RaiseFailFastException(&record, nullptr, 0);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_STACK_BUFFER_OVERRUN));
    for (;;) {
    }
}
}

namespace {
LARGE_INTEGER loadCounter;  // static, so that the seeding frame has nothing to guard

// Called on process attach, before any guarded frame of this module is live.
void SeedStackGuard(HINSTANCE instance) {
    QueryPerformanceCounter(&loadCounter);
    uintptr_t seed = static_cast<uintptr_t>(loadCounter.QuadPart);
    seed ^= static_cast<uintptr_t>(GetCurrentProcessId()) << 32;
    seed ^= static_cast<uintptr_t>(GetCurrentThreadId());
    seed ^= static_cast<uintptr_t>(GetTickCount64()) << 16;
    seed ^= reinterpret_cast<uintptr_t>(instance);  // the load address varies too
    if (seed != 0) __stack_chk_guard = seed;
}
}  // namespace
#endif

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        moduleHandle = instance;
#if defined(__MINGW32__)
        SeedStackGuard(instance);
#endif
    }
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
