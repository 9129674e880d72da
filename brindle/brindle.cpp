#include "brindle.h"

#include <atomic>
#include <cstring>

namespace {

constexpr int32_t kReaderBufferOption = 112;
constexpr int32_t kStatusUnavailable = 1;
constexpr int32_t kStatusUnknownOption = -1;

// Set and read from any thread; a process has one value of each option.
std::atomic<bool> bufferOptionSet{false};
std::atomic<uint32_t> bufferOptionValue{0};

}  // namespace

extern "C" int32_t UTGetGlobalOption(int32_t id, void *result, uint32_t *size) {
    if (id != kReaderBufferOption || !bufferOptionSet.load()) return kStatusUnavailable;
    if (result == nullptr || size == nullptr || *size < sizeof(uint32_t)) return kStatusUnavailable;
    const uint32_t value = bufferOptionValue.load();
    std::memcpy(result, &value, sizeof value);
    return 0;
}

extern "C" int32_t UTSetGlobalOption(int32_t id, uint32_t value) {
    if (id != kReaderBufferOption) return kStatusUnknownOption;
    bufferOptionValue.store(value);
    bufferOptionSet.store(true);
    return 0;
}

extern "C" int32_t UTRemoveGlobalOption(int32_t id) {
    if (id != kReaderBufferOption) return kStatusUnknownOption;
    bufferOptionSet.store(false);
    return 0;
}
