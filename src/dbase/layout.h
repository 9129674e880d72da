// The dBase table layout, as far as the filter reads it.
//
// A 32-byte header block (record count at 4, header length at 8, record
// length at 10, all little-endian), then one 32-byte descriptor per field
// (name at 0, up to 11 bytes; type letter at 11; length at 16), then a
// terminator byte that is never read: the number of descriptors comes from
// the header length, not from the terminator. Records start at the header
// length: a deletion flag ('*' for deleted) and the field values back to
// back. dBase III and IV/V tables are read the same way; the version byte is
// not looked at.
#pragma once

#include <cstdint>

namespace dbase {

constexpr uint32_t kRecordCountOffset = 4;
constexpr uint32_t kHeaderBlockSize = 32;
constexpr uint32_t kFirstDescriptorOffset = 32;
constexpr uint32_t kDescriptorSize = 32;
constexpr uint32_t kDescriptorTypeOffset = 11;
constexpr uint32_t kDescriptorLengthOffset = 16;
constexpr int kFieldNameMax = 11;

constexpr uint8_t kDeletedFlag = '*';
constexpr uint8_t kBlank = 0x20;

constexpr uint32_t DescriptorOffset(int index) {
    return kFirstDescriptorOffset + kDescriptorSize * static_cast<uint32_t>(index);
}

// HeaderLength / 32 - 1, the division truncating toward zero.
constexpr int16_t FieldCountOf(int16_t headerLength) {
    return static_cast<int16_t>(headerLength / static_cast<int>(kDescriptorSize) - 1);
}

enum FieldTypeLetter : uint8_t {
    kTypeCharacter = 'C',
    kTypeNumeric = 'N',
    kTypeFloat = 'F',
    kTypeDate = 'D',
    kTypeLogical = 'L',
    kTypeMemo = 'M',
    kTypeGeneral = 'G',
    kTypeBinary = 'B',
};

// Dates are stored YYYYMMDD; a date field longer than this is not read.
constexpr int kDateBufferSize = 10;

}  // namespace dbase
