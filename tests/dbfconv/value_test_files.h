// Files for the typed-value tests: a scratch folder of each test's own, and
// the real tables in tests/data read field by field.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "table_header.h"

namespace value_test {

namespace fs = std::filesystem;

// A folder for the running test, removed after it unless it failed.
class ScratchFolder {
public:
    // Must be constructed while a test is running, because GoogleTest has no current test info
    // outside one and the pointer would be null.
    ScratchFolder() {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = fs::temp_directory_path() / (std::string("dbfconv_values_") + info->test_suite_name() + "_" +
                                             info->name() + "_" +
                                             std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
        // The same suite, name and seed give the same path, so files kept from an earlier failed
        // run are cleared before the folder is made anew.
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~ScratchFolder() {
        // A failed test keeps its files for inspection. The overload with an error code is used
        // because an exception leaving a destructor would end the program.
        if (!::testing::Test::HasFailure()) {
            std::error_code ignored;
            fs::remove_all(path_, ignored);
        }
    }
    // A copy would remove the folder on its destruction while the other object still relied on it.
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    std::string Path(const std::string &name) const { return (path_ / name).string(); }
    void Write(const std::string &name, const std::vector<uint8_t> &bytes) const {
        // The stream is a temporary that closes at the end of the statement, so the data is
        // flushed before a caller opens the file again.
        std::ofstream(path_ / name, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void Write(const std::string &name, const std::string &bytes) const {
        Write(name, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }

private:
    fs::path path_;
};

inline std::string DataPath(const std::string &name) { return (fs::path(TEST_DATA_DIR) / name).string(); }

// A path that can't be opened yields an empty vector; nothing is reported here.
inline std::vector<uint8_t> ReadBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string text = bytes.str();
    return {text.begin(), text.end()};
}

// A table of tests/data, its fields found by name.
class RealTable {
public:
    // bytes_ is read from path_, which works because members are initialised in the order of their
    // declaration. Keep path_ declared first.
    explicit RealTable(const std::string &name) : path_(DataPath(name)), bytes_(ReadBytes(path_)) {
        std::string error;
        ok_ = hostkit::ParseTableHeader(bytes_.data(), bytes_.size(), static_cast<int64_t>(bytes_.size()), &header_,
                                        &error);
        EXPECT_TRUE(ok_) << path_ << ": " << error;
    }
    const std::string &Path() const { return path_; }
    const hostkit::TableHeader &Header() const { return header_; }
    const hostkit::FieldInfo &Field(const std::string &name) const {
        for (const hostkit::FieldInfo &f : header_.fields) {
            if (f.name == name) return f;
        }
        ADD_FAILURE() << "no field " << name << " in " << path_;
        // The failure is already recorded, so any field will do to let the test go on; at() throws
        // instead of reading out of bounds if the table has none.
        return header_.fields.at(0);
    }
    // The bytes of a field of a record (0-based).
    const uint8_t *At(uint32_t record, const std::string &name) const {
        // Fields start at 1, after the record's flag byte, and each lies directly behind the one
        // before it.
        size_t offset = 1;
        for (const hostkit::FieldInfo &f : header_.fields) {
            if (f.name == name) break;
            offset += f.length;
        }
        // Widening the record number first makes the multiplication run in size_t, not in 32 bits.
        const size_t at = header_.headerLength + static_cast<size_t>(record) * header_.recordLength + offset;
        if (record >= header_.RecordsPresent() || at + Field(name).length > bytes_.size()) {
            ADD_FAILURE() << "no record " << record << " in " << path_;
            // The zeros are static, so the pointer outlives the call, and a caller can read up to
            // 256 of them after the failure.
            static const uint8_t kBlank[256] = {};
            return kBlank;
        }
        return bytes_.data() + at;
    }

private:
    std::string path_;
    std::vector<uint8_t> bytes_;
    hostkit::TableHeader header_;
    bool ok_ = false;
};

}  // namespace value_test
