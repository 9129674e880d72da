// The host's own look at a table's bytes beside the filter's reads: from the
// file object's read-ahead block where it holds them, else read; never a
// byte the block held before it was refilled.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "os_file.h"
#include "record_bytes.h"

namespace {

constexpr int kFileBytes = 10000;

uint8_t ByteAt(int64_t offset) { return static_cast<uint8_t>(offset % 251); }

class RecordBytesTest : public ::testing::TestWithParam<uint32_t> {
protected:
    void SetUp() override {
        path_ = std::filesystem::temp_directory_path() /
                ("record_bytes_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                 std::to_string(GetParam()) + ".bin");
        std::ofstream out(path_, std::ios::binary);
        for (int i = 0; i < kFileBytes; ++i) out.put(static_cast<char>(ByteAt(i)));
    }
    void TearDown() override { std::filesystem::remove(path_); }

    // Whether the bytes given are the file's at that offset.
    static bool AreTheFiles(const uint8_t *bytes, int64_t offset, size_t length) {
        if (bytes == nullptr) return false;
        for (size_t i = 0; i < length; ++i) {
            if (bytes[i] != ByteAt(offset + static_cast<int64_t>(i))) return false;
        }
        return true;
    }
    std::unique_ptr<hostkit::OsFile> Opened() {
        std::string error;
        auto file = hostkit::OsFile::Open(path_.string(), &error, GetParam());
        EXPECT_NE(file, nullptr) << error;
        return file;
    }
    std::filesystem::path path_;
};

// The filter reads on in steps while the host asks for bytes around where
// it stands: in the block, across its end, behind it, ahead of it, and the
// same bytes again after the block moved.
TEST_P(RecordBytesTest, GivesTheFilesBytesWhereverTheFilterStands) {
    auto file = Opened();
    ASSERT_NE(file, nullptr);
    HostFile *h = file->Host();
    dbfconv::RecordBytes bytes(*file, 256);
    uint8_t step[100];
    for (int64_t at = 0; at < kFileBytes; at += sizeof step) {
        uint32_t count = 0;
        ASSERT_EQ(h->Read(h, step, sizeof step, &count), 0);
        const std::vector<std::pair<int64_t, size_t>> asks = {
            {at, 50}, {at + 60, 100}, {at - 300, 172}, {at + 2000, 40}, {at, 50}, {at + 90, 20},
        };
        for (const auto &[offset, length] : asks) {
            if (offset < 0 || offset + static_cast<int64_t>(length) > kFileBytes) continue;
            EXPECT_TRUE(AreTheFiles(bytes.At(offset, length), offset, length))
                << offset << "+" << length << " with the filter at " << at;
        }
    }
    EXPECT_EQ(bytes.At(kFileBytes - 10, 11), nullptr) << "past the end";
    EXPECT_EQ(bytes.At(-1, 2), nullptr);
    EXPECT_TRUE(AreTheFiles(bytes.At(kFileBytes - 10, 10), kFileBytes - 10, 10));
}

// Bytes taken from the block, asked for again after the filter's read moved
// it: the answer is the file's, not what the block now holds there.
TEST_P(RecordBytesTest, AnAnswerIsNotKeptPastTheBlocksRefill) {
    auto file = Opened();
    ASSERT_NE(file, nullptr);
    HostFile *h = file->Host();
    dbfconv::RecordBytes bytes(*file, 256);
    uint8_t step[40];
    uint32_t count = 0;
    ASSERT_EQ(h->Read(h, step, sizeof step, &count), 0);
    ASSERT_TRUE(AreTheFiles(bytes.At(10, 20), 10, 20));
    ASSERT_EQ(h->Seek(h, 0, 5000), 0);
    ASSERT_EQ(h->Read(h, step, sizeof step, &count), 0);
    EXPECT_TRUE(AreTheFiles(bytes.At(10, 20), 10, 20));
}

INSTANTIATE_TEST_SUITE_P(ReadAhead, RecordBytesTest, ::testing::Values(0u, 64u, 1000u, 256u * 1024u));

}  // namespace
