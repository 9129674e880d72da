#include <cstring>

#include "filter/instance.h"
#include "platform/heap.h"

extern "C" DBF_API FilterInstance *VwAllocProc() {
    void *memory = platform::AllocateBlock(sizeof(FilterInstance));
    if (memory == nullptr) return nullptr;
    std::memset(memory, 0, sizeof(FilterInstance));
    auto *instance = static_cast<FilterInstance *>(memory);
    instance->Self = instance;
    return instance;
}

extern "C" DBF_API void VwFreeProc(FilterInstance *instance) {
    if (instance->Self != nullptr) platform::FreeBlock(instance->Self);
}

extern "C" DBF_API void VwSetUser(uint64_t user, uint64_t userData, FilterInstance *instance) {
    instance->User = user;
    instance->UserData = userData;
}
