// The output path: one large block filled in place and written out with one
// fwrite when full, or (for one range of a table converted in parallel) a
// memory area that grows and is handed over whole.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace dbfconv {

class OutBuffer {
public:
    static constexpr size_t kBlock = 1 << 20;

    // To a file (stdout or one the caller opened); null: to memory.
    explicit OutBuffer(std::FILE *file) : file_(file), data_(kBlock) {}
    OutBuffer(const OutBuffer &) = delete;
    OutBuffer &operator=(const OutBuffer &) = delete;
    ~OutBuffer() { Flush(); }

    void Append(const char *bytes, size_t count) {
        if (count > data_.size() - used_) {
            MakeRoom(count);
            if (count > data_.size() - used_) return;  // failed: nothing more is kept
        }
        std::memcpy(data_.data() + used_, bytes, count);
        used_ += count;
    }
    void Append(const std::string &text) { Append(text.data(), text.size()); }
    void Put(char c) {
        if (used_ == data_.size()) {
            MakeRoom(1);
            if (used_ == data_.size()) return;
        }
        data_[used_++] = c;
    }
    // Room for count bytes written in place, then Commit with how many were.
    char *Reserve(size_t count) {
        if (count > data_.size() - used_) MakeRoom(count);
        return count > data_.size() - used_ ? nullptr : data_.data() + used_;
    }
    void Commit(size_t count) { used_ += count; }

    // Writes what is held; false (and Error()) when the file refused it.
    bool Flush() {
        if (file_ == nullptr || failed_) return !failed_;
        if (used_ > 0 && std::fwrite(data_.data(), 1, used_, file_) != used_) Fail();
        used_ = 0;
        if (!failed_ && std::fflush(file_) != 0) Fail();
        return !failed_;
    }
    // Memory mode: the bytes so far, taken out.
    std::vector<char> Take() {
        data_.resize(used_);
        std::vector<char> bytes;
        bytes.swap(data_);
        data_.resize(kBlock);
        used_ = 0;
        return bytes;
    }

    bool Failed() const { return failed_; }
    const std::string &Error() const { return error_; }

private:
    void MakeRoom(size_t count) {
        if (failed_) return;
        if (file_ == nullptr) {
            data_.resize(std::max(data_.size() * 2, used_ + count));
            return;
        }
        if (used_ > 0 && std::fwrite(data_.data(), 1, used_, file_) != used_) Fail();
        used_ = 0;
        if (count > data_.size()) data_.resize(count);
    }
    void Fail() {
        failed_ = true;
        error_ = std::strerror(errno);
        used_ = 0;
    }

    std::FILE *file_;
    std::vector<char> data_;
    size_t used_ = 0;
    bool failed_ = false;
    std::string error_;
};

}  // namespace dbfconv
