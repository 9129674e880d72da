// The host file object over an operating-system file: the operations as the
// filter calls them, with and without the read-ahead block.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "os_file.h"

namespace {

class OsFileTest : public ::testing::TestWithParam<uint32_t> {
protected:
    void SetUp() override {
        path_ = std::filesystem::temp_directory_path() /
                ("os_file_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                 std::to_string(GetParam()) + ".bin");
        std::ofstream out(path_, std::ios::binary);
        for (int i = 0; i < 10000; ++i) out.put(static_cast<char>(i % 251));
    }
    void TearDown() override { std::filesystem::remove(path_); }
    std::filesystem::path path_;
};

TEST_P(OsFileTest, ReadsSeeksAndTellsAsTheFilterExpects) {
    std::string error;
    auto file = hostkit::OsFile::Open(path_.string(), &error, GetParam());
    ASSERT_NE(file, nullptr) << error;
    HostFile *h = file->Host();
    EXPECT_EQ(file->Size(), 10000);
    EXPECT_EQ(h->GetInfo(h, HostFileInfoPositioning, nullptr), 0) << "24 answers 0: use Seek64/Tell64";
    EXPECT_NE(h->GetInfo(h, 7, nullptr), 0);

    uint8_t buffer[3000];
    uint32_t count = 0;
    ASSERT_EQ(h->Read(h, buffer, 2048, &count), 0);
    EXPECT_EQ(count, 2048u);
    EXPECT_EQ(buffer[300], 300 % 251);
    int64_t at = 0;
    ASSERT_EQ(h->Tell64(h, &at), 0);
    EXPECT_EQ(at, 2048);

    // Backwards and forwards, across the read-ahead block's edge.
    ASSERT_EQ(h->Seek(h, 0, 9000), 0);
    ASSERT_EQ(h->Read(h, buffer, 3000, &count), 0);
    EXPECT_EQ(count, 1000u) << "a read up to the end gives what is there";
    EXPECT_EQ(buffer[0], 9000 % 251);
    EXPECT_EQ(buffer[999], 9999 % 251);
    ASSERT_EQ(h->Read(h, buffer, 10, &count), 0);
    EXPECT_EQ(count, 0u) << "status 0 and no bytes: the end";
    ASSERT_EQ(h->Seek64(h, 0, 5), 0);
    ASSERT_EQ(h->Read(h, buffer, 1, &count), 0);
    EXPECT_EQ(buffer[0], 5);

    // Past the end: the seek succeeds, a read there gives no bytes.
    ASSERT_EQ(h->Seek(h, 0, 50000), 0);
    uint32_t position = 0;
    ASSERT_EQ(h->Tell(h, &position), 0);
    EXPECT_EQ(position, 50000u);
    ASSERT_EQ(h->Read(h, buffer, 100, &count), 0);
    EXPECT_EQ(count, 0u);

    // The 32-bit offset is unsigned: 0xFFFF8000 is far past the end, not -32768.
    ASSERT_EQ(h->Seek(h, 0, 0xFFFF8000u), 0);
    ASSERT_EQ(h->Tell64(h, &at), 0);
    EXPECT_EQ(at, 0xFFFF8000ll);
    ASSERT_EQ(h->Read(h, buffer, 100, &count), 0);
    EXPECT_EQ(count, 0u);

    // A position beyond 32 bits cannot be told in 32 bits.
    ASSERT_EQ(h->Seek64(h, 0, int64_t{1} << 33), 0);
    EXPECT_NE(h->Tell(h, &position), 0);
    EXPECT_NE(h->Seek64(h, 0, -1), 0) << "before the start";
}

INSTANTIATE_TEST_SUITE_P(ReadAhead, OsFileTest, ::testing::Values(0u, 1024u, 256u * 1024u),
                         [](const ::testing::TestParamInfo<uint32_t> &p) { return "block" + std::to_string(p.param); });

TEST(OsFileOpen, NamesWhyAFileCannotBeRead) {
    std::string error;
    EXPECT_EQ(hostkit::OsFile::Open("/nonexistent/table.dbf", &error), nullptr);
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    EXPECT_EQ(hostkit::OsFile::Open(std::filesystem::temp_directory_path().string(), &error), nullptr);
    EXPECT_EQ(error, "is a directory");
}

}  // namespace
