// Field lengths that add up to more than the record length less 1: the
// reader then stands past the place where the next record's flag should be.
// The scan for deleted records counts from where the reader stands, so it
// never sends the reader back over bytes already read: a record's bytes are
// read once, and a conversion's host calls grow with the file, not with the
// file times the record's extent (the input that showed it is in
// fuzz_regression_test.cpp).
#include <gtest/gtest.h>

#include <cstdio>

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

}  // namespace
