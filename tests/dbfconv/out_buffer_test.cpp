// The output block: a record being written when the block fills is kept
// back, so that a record that must not be written can still be dropped.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "out_buffer.h"

namespace {

std::string Contents(std::FILE *file) {
    std::string bytes;
    std::rewind(file);
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, n);
    return bytes;
}

TEST(OutBuffer, ADroppedRecordNeverReachesTheFileEvenAcrossABlock) {
    const std::string whole(300 << 10, 'a');
    const std::string cut(900 << 10, 'b');  // fills the block while it is written
    for (const bool drop : {true, false}) {
        SCOPED_TRACE(drop ? "dropped" : "kept");
        std::FILE *file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        {
            dbfconv::OutBuffer out(file);
            for (int i = 0; i < 2; ++i) {
                out.Append(whole);
                out.MarkRecord();
            }
            out.Append(cut.data(), cut.size() / 2);
            out.Append(cut.data() + cut.size() / 2, cut.size() - cut.size() / 2);
            if (drop) out.DropRecord();
            ASSERT_TRUE(out.Flush());
        }
        EXPECT_EQ(Contents(file), whole + whole + (drop ? "" : cut));
        std::fclose(file);
    }
}

}  // namespace
