// The module's load entry: notes the module's handle when the process attaches.
#pragma once

namespace platform {

// The handle noted at load: the module's base address off Windows, its HMODULE
// on Windows. Null only before the load entry ran.
void *ModuleHandle();

}  // namespace platform
