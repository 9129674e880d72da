// The host settings at the start of a fuzz_convert input, shared by the
// target, the seed generator and the regression tests that replay inputs.
#pragma once

#include <dbasefilter/dbasefilter.h>

#include <cstddef>
#include <cstdint>

#include "brindle.h"

namespace fuzz {

constexpr size_t kSettingsBytes = 4;

struct HostSettings {
    uint16_t fileId = FileIdDbase3;
    uint32_t charSet = 0;
    bool bufferOptionSet = false;
    uint32_t bufferOptionKb = 0;
    uint64_t stopEvery = 1;
    bool directReads = false;
    bool directReadsAtFileStart = false;  // at offset 1 instead of the next record
    bool use64 = false;
    uint32_t maxReadSize = 0;  // 0: as many bytes as asked
};

constexpr uint16_t kFileIds[] = {FileIdDbase3, FileIdDbase4, 1203};
constexpr uint32_t kCharSets[] = {CharSetShiftJis, CharSetGb2312, CharSetKsc5601, CharSetBig5,
                                  0, CharSetShiftJis | CharSetSingleByteBit};
constexpr int64_t kBufferOptions[] = {-1, 0, 1, 2, 64};  // -1: option unset
constexpr uint32_t kShortReads[] = {0, 1, 7, 300};

template <typename T, size_t N>
constexpr T Pick(const T (&choices)[N], uint8_t byte) {
    return choices[byte % N];
}

inline HostSettings DecodeSettings(const uint8_t *bytes) {
    HostSettings s;
    s.fileId = Pick(kFileIds, bytes[0]);
    s.charSet = Pick(kCharSets, bytes[1]);
    const int64_t option = Pick(kBufferOptions, bytes[2]);
    s.bufferOptionSet = option >= 0;
    s.bufferOptionKb = option >= 0 ? static_cast<uint32_t>(option) : 0;
    s.stopEvery = (bytes[3] & 7u) + 1;
    s.directReads = (bytes[3] & 8u) != 0;
    s.use64 = (bytes[3] & 16u) != 0;
    s.maxReadSize = kShortReads[(bytes[3] >> 5) & 3u];
    s.directReadsAtFileStart = (bytes[3] & 0x80u) != 0;
    return s;
}

inline void ApplyBufferOption(const HostSettings &s) {
    if (s.bufferOptionSet) {
        UTSetGlobalOption(OptionReaderBufferKb, s.bufferOptionKb);
    } else {
        UTRemoveGlobalOption(OptionReaderBufferKb);
    }
}

// Host file calls a conversion of a file of this size may make. Every call
// moves through the file or answers a byte the filter asked for: a few calls
// per byte (each read of a byte past the end costs a refill), plus the column
// definitions of up to 400 fields whose descriptors lie past the end.
constexpr uint64_t kHostCallsPerByte = 64;
constexpr uint64_t kHostCallsFixed = 1u << 16;

constexpr uint64_t HostCallBound(size_t tableBytes) {
    return kHostCallsFixed + kHostCallsPerByte * static_cast<uint64_t>(tableBytes);
}

}  // namespace fuzz
