// Bytes appended a value at a time, for blocks that are filled, taken and
// filled again: the storage grows to the largest block once and stays, and
// an append is a bound check and a copy (std::string's out-of-line append
// cost more than the copy of a short value).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace dbfconv {

class AppendedBytes {
public:
    // Never null, so that an empty text is a text (SQLite binds a null
    // pointer as NULL).
    const char *data() const { return bytes_.empty() ? "" : bytes_.data(); }
    size_t size() const { return used_; }
    void clear() { used_ = 0; }
    // Forgets what was appended after the first `size` bytes.
    void truncate(size_t size) { used_ = std::min(used_, size); }
    void append(const char *text, size_t length) {
        if (bytes_.size() - used_ < length) Grow(length);
        if (length != 0) std::memcpy(bytes_.data() + used_, text, length);
        used_ += length;
    }

private:
    // Out of line: the appends' own code stays small.
    [[gnu::noinline, gnu::cold]] void Grow(size_t length) {
        bytes_.resize(std::max(bytes_.size() * 2, used_ + length + 256));
    }

    std::vector<char> bytes_;
    size_t used_ = 0;
};

}  // namespace dbfconv
