// Builds memo files in each of the three layouts (memo_layout.h), for tests:
//
//   MemoBuilder memo(MemoLayout::FoxPro);
//   const uint32_t block = memo.Add("first memo");
//   Table(0xF5).Field("NOTES", 'M', 10).Row({MemoBuilder::AsciiPointer(block)});
//
// Each memo starts in a block of its own, after the header. Bytes() can be
// edited afterwards to build broken files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "memo_layout.h"

namespace hostkit {

class MemoBuilder {
public:
    // blockSize 0: the layout's usual (512 for .dbt, 64 for .fpt); dBase III
    // always has 512.
    explicit MemoBuilder(MemoLayout layout, uint32_t blockSize = 0);

    // Adds a memo and returns the block it starts in. foxType: the FoxPro
    // block type (the other layouts have none).
    uint32_t Add(const std::string &data, uint32_t foxType = kFoxText);

    uint32_t BlockSize() const { return blockSize_; }
    std::vector<uint8_t> Bytes() const;
    std::string ToString() const;

    // A block number as a record holds it: 10 ASCII digits, blank-padded on
    // the left (dBase, FoxPro 2.x), or 4 bytes little-endian (Visual FoxPro).
    static std::string AsciiPointer(uint32_t block);
    static std::string BinaryPointer(uint32_t block);

private:
    MemoLayout layout_;
    uint32_t blockSize_;
    std::vector<uint8_t> bytes_;  // the header and every block so far
};

}  // namespace hostkit
