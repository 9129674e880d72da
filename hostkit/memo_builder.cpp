#include "memo_builder.h"

#include <algorithm>
#include <iterator>

namespace hostkit {

namespace {

void PutLe(std::vector<uint8_t> &bytes, size_t at, uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

void PutBe(std::vector<uint8_t> &bytes, size_t at, uint32_t value, int size) {
    for (int i = 0; i < size; ++i) {
        bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * (size - 1 - i)));
    }
}

uint32_t UsualBlockSize(MemoLayout layout) {
    return layout == MemoLayout::FoxPro ? 64 : kDbaseIIIBlockBytes;
}

}  // namespace

MemoBuilder::MemoBuilder(MemoLayout layout, uint32_t blockSize)
    : layout_(layout),
      blockSize_(layout == MemoLayout::DbaseIII ? kDbaseIIIBlockBytes
                 : blockSize == 0               ? UsualBlockSize(layout)
                                                : blockSize) {
    // The header fills whole blocks: the first memo starts after it.
    const size_t headerBlocks = (kMemoHeaderBytes + blockSize_ - 1) / blockSize_;
    bytes_.assign(headerBlocks * blockSize_, 0);
    switch (layout_) {
    case MemoLayout::DbaseIII: bytes_[kDbtVersionAt] = 3; break;
    case MemoLayout::DbaseIV: PutLe(bytes_, kDbaseIVBlockSizeAt, blockSize_, 2); break;
    case MemoLayout::FoxPro: PutBe(bytes_, kFoxBlockSizeAt, blockSize_, 2); break;
    }
}

uint32_t MemoBuilder::Add(const std::string &data, uint32_t foxType) {
    const size_t at = bytes_.size();
    const auto block = static_cast<uint32_t>(at / blockSize_);
    const auto length = static_cast<uint32_t>(data.size());
    std::vector<uint8_t> head;
    switch (layout_) {
    case MemoLayout::DbaseIII: break;
    case MemoLayout::DbaseIV:
        head.assign(kMemoBlockHeaderBytes, 0);
        std::copy(std::begin(kDbaseIVBlockMark), std::end(kDbaseIVBlockMark), head.begin());
        PutLe(head, 4, length + kMemoBlockHeaderBytes, 4);
        break;
    case MemoLayout::FoxPro:
        head.assign(kMemoBlockHeaderBytes, 0);
        PutBe(head, 0, foxType, 4);
        PutBe(head, 4, length, 4);
        break;
    }
    bytes_.insert(bytes_.end(), head.begin(), head.end());
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    if (layout_ == MemoLayout::DbaseIII) bytes_.insert(bytes_.end(), 2, kMemoEnd);
    bytes_.resize((bytes_.size() + blockSize_ - 1) / blockSize_ * blockSize_, 0);
    return block;
}

std::vector<uint8_t> MemoBuilder::Bytes() const {
    std::vector<uint8_t> bytes = bytes_;
    const auto next = static_cast<uint32_t>(bytes.size() / blockSize_);
    if (layout_ == MemoLayout::FoxPro) {
        PutBe(bytes, 0, next, 4);
    } else {
        PutLe(bytes, 0, next, 4);
    }
    return bytes;
}

std::string MemoBuilder::ToString() const {
    const std::vector<uint8_t> bytes = Bytes();
    return std::string(bytes.begin(), bytes.end());
}

std::string MemoBuilder::AsciiPointer(uint32_t block) {
    const std::string digits = std::to_string(block);
    return std::string(10 - digits.size(), ' ') + digits;
}

std::string MemoBuilder::BinaryPointer(uint32_t block) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>(block >> (8 * i));
    return bytes;
}

}  // namespace hostkit
