#include "record_bytes.h"

#include <algorithm>

namespace dbfconv {

RecordBytes::RecordBytes(hostkit::OsFile &file, size_t blockBytes) : file_(file), blockBytes_(blockBytes) {}

const uint8_t *RecordBytes::Refill(int64_t offset, size_t length) {
    // Made at the first miss: most tables never miss the file's own block.
    // Reads stop at the size at open: past it there is nothing of the table.
    if (block_.size() < std::max(length, blockBytes_)) block_.resize(std::max(length, blockBytes_));
    const auto want =
        static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(block_.size()), file_.Size() - offset));
    blockStart_ = offset;
    filled_ = file_.ReadAt(offset, block_.data(), want);
    if (filled_ < length) return nullptr;
    return block_.data();
}

}  // namespace dbfconv
