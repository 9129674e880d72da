// Field lengths that add up to more than the record length less 1: the
// reader then stands past the place where the next record's flag should be.
// The scan for deleted records counts from where the reader stands, so it
// never sends the reader back over bytes already read: a record's bytes are
// read once, and a conversion's host calls grow with the file, not with the
// file times the record's extent.
#include <gtest/gtest.h>

#include "convert_check.h"
#include "entries.h"
#include "memory_file.h"
#include "output.h"
#include "table_builder.h"

namespace {

using hostkit::Table;

std::string Chars(const std::string &text) {
    std::string out = "BeginTextField\n";
    char line[32];
    for (unsigned char c : text) {
        std::snprintf(line, sizeof line, "Char 0x%04X\n", c);
        out += line;
    }
    return out + "Special 13\n";
}

// Field A (C 4) in records that claim 3 bytes: header 65, first record's data
// at 66-69, then a deleted record (flag 70, 3 bytes by the record length), the
// next live record's flag at 73 and its data at 74-77, the end-of-file marker.
TEST(RecordExtent, FieldsLongerThanTheRecordAreReadBackToBack) {
    Table table;
    table.Field("A", 'C', 4).RecordLength(3).RecordCount(100);
    table.RawRow("abcd").RawRow("xy").Deleted().RawRow("efgh");
    hostkit::MemoryFile file(table.Bytes());
    hostkit::TraceWriter trace;
    hostkit::ConversionOptions options;
    options.maxReadCalls = 100;
    ASSERT_TRUE(hostkit::Convert(hostkit::EntriesFrom(&VwGetRtns), file.Host(), trace, options).finished);
    const std::string records = trace.Text().substr(trace.Text().find("EndFieldDefs\n") + 13);
    EXPECT_EQ(records, Chars("abcd") + "Break 5 66\n" + Chars("efgh") + "Break 5 74\nBreak 2 0\n");
}

// The input that showed it: one C field of 252 bytes in records of 2, and the
// data "*AAA" over and over, so that the flag after every record's field is a
// '*' three bytes past the record's start. Each record read sent the reader
// back 250 bytes: with reads of one byte, 2.2 million host calls for 12 KB.
TEST(RecordExtent, DeletedFlagsAfterLongFieldsKeepTheHostCallsLinear) {
    Table table;
    table.Field("A", 'C', 252).RecordLength(2).RecordCount(100000);
    std::string data;
    for (int i = 0; i < 3000; ++i) data += "*AAA";
    table.RawRow(data);
    std::vector<uint8_t> input = {0, 4, 0, 0x20};  // 1201, no double-byte set, stop at every break, 1-byte reads
    const std::vector<uint8_t> bytes = table.Bytes();
    input.insert(input.end(), bytes.begin(), bytes.end());
    EXPECT_EQ(fuzz::CheckConversion(input.data(), input.size()), "");
}

}  // namespace
