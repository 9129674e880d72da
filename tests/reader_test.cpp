#include <gtest/gtest.h>

#include <numeric>

#include "brindle.h"
#include "io/reader.h"
#include "memory_file.h"
#include "platform/heap.h"

namespace {

std::vector<uint8_t> Counting(size_t n) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    return bytes;
}

struct ReaderFixture : ::testing::Test {
    void TearDown() override { UTRemoveGlobalOption(OptionReaderBufferKb); }
};

TEST_F(ReaderFixture, ReadsAFileStraightThroughInBlocks) {
    hostkit::MemoryFile file(Counting(5000));
    BufferedReader *reader = CreateReader(file.Host());
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->BufferSize, 2048u);
    for (size_t i = 0; i < 5000; ++i) ASSERT_EQ(ReadByte(reader), file.Bytes()[i]) << i;
    EXPECT_EQ(ReadByte(reader), kEndOfData);
    EXPECT_EQ(ReaderPosition(reader), 5001u);
    EXPECT_EQ(ReadByte(reader), kEndOfData);
    EXPECT_EQ(ReaderPosition(reader), 5001u);
    std::vector<std::string> reads;
    for (const std::string &line : file.Log()) {
        if (line.rfind("Read", 0) == 0) reads.push_back(line);
        EXPECT_EQ(line.find("Seek"), std::string::npos) << line;
    }
    ASSERT_GE(reads.size(), 4u);
    EXPECT_EQ(reads[0], "Read 2048 at 0 -> 2048");
    EXPECT_EQ(reads[1], "Read 2048 at 2048 -> 2048");
    EXPECT_EQ(reads[2], "Read 2048 at 4096 -> 904");
    EXPECT_EQ(reads[3], "Read 2048 at 5000 -> 0");
    ReleaseReader(reader);
}

}  // namespace
