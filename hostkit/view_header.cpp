#include "view_header.h"

#include <algorithm>

namespace hostkit {

namespace {

constexpr size_t kBlockSize = 32;  // the header block, and each descriptor
constexpr uint8_t kTerminator = 0x0D;

void PutLe16(uint8_t *at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

uint32_t PaddingOf(const TableHeader &h) {
    const uint32_t used = h.FieldBytes() + 1;
    return h.recordLength > used ? h.recordLength - used : 0;
}

bool NeedsBuiltHeader(const TableHeader &h) {
    return h.headerLength > kLongestHeader || PaddingOf(h) > 0 || h.descriptorsEndEarly;
}

std::vector<uint8_t> ViewHeaderOf(const TableHeader &h) {
    if (!NeedsBuiltHeader(h)) return h.bytes;
    const size_t shown = std::min(h.fields.size(), kShownFieldCap);
    uint32_t rest = PaddingOf(h);
    for (size_t i = shown; i < h.fields.size(); ++i) rest += h.fields[i].length;
    const size_t fillers = (rest + kLongestFiller - 1) / kLongestFiller;

    const size_t length = kBlockSize * (1 + shown + fillers) + 1;
    std::vector<uint8_t> bytes(length, 0);
    std::copy_n(h.bytes.begin(), kBlockSize * (1 + shown), bytes.begin());
    PutLe16(&bytes[8], static_cast<uint32_t>(length));
    for (size_t k = 0; k < fillers; ++k) {
        uint8_t *d = &bytes[kBlockSize * (1 + shown + k)];
        d[11] = static_cast<uint8_t>(kFillerType);
        d[16] = static_cast<uint8_t>(std::min<uint32_t>(rest, kLongestFiller));
        rest -= d[16];
    }
    bytes[length - 1] = kTerminator;
    return bytes;
}

void SetRecordCount(std::vector<uint8_t> &header, uint32_t count) {
    for (int i = 0; i < 4; ++i) header[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(count >> (8 * i));
}

}  // namespace hostkit
