// The three layouts of the memo file beside a table, as the memo reader
// (dbfconv) and the memo builder (tests) both see them. Every layout starts
// with a 512-byte header whose first four bytes give the next free block; a
// record's memo field gives the number of the block its memo starts in.
//
//   dBase III .dbt   512-byte blocks; a memo is its bytes up to the first
//                    0x1A (the writers put two).
//   dBase IV  .dbt   block size little-endian at header bytes 20-21; a memo
//                    block starts FF FF 08 00 and a little-endian 4-byte
//                    length that counts those 8 bytes too.
//   FoxPro    .fpt   block size big-endian at header bytes 6-7; a memo block
//                    starts with a big-endian 4-byte type and a big-endian
//                    4-byte length of the data alone.
#pragma once

#include <cstdint>

namespace hostkit {

enum class MemoLayout : uint8_t { DbaseIII, DbaseIV, FoxPro };

constexpr uint32_t kMemoHeaderBytes = 512;
constexpr uint32_t kDbaseIIIBlockBytes = 512;
constexpr uint8_t kMemoEnd = 0x1A;  // ends a dBase III memo
constexpr uint32_t kMemoBlockHeaderBytes = 8;  // dBase IV and FoxPro blocks
constexpr uint8_t kDbaseIVBlockMark[4] = {0xFF, 0xFF, 0x08, 0x00};
// Header byte 16: 3 in a dBase III memo file.
constexpr uint32_t kDbtVersionAt = 16;
constexpr uint32_t kDbaseIVBlockSizeAt = 20;
constexpr uint32_t kFoxBlockSizeAt = 6;

// FoxPro block types.
constexpr uint32_t kFoxPicture = 0;
constexpr uint32_t kFoxText = 1;
constexpr uint32_t kFoxObject = 2;

}  // namespace hostkit
