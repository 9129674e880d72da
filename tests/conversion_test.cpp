#include <gtest/gtest.h>

#include "entries.h"
#include "memory_file.h"
#include "output.h"
#include "table_builder.h"

namespace {

using hostkit::Table;

std::string TraceOf(const std::vector<uint8_t> &bytes, hostkit::ConversionOptions options = {},
                    uint64_t stopEvery = 0) {
    hostkit::MemoryFile file(bytes);
    hostkit::TraceWriter trace;
    trace.stopEvery = stopEvery;
    hostkit::Convert(hostkit::EntriesFrom(&VwGetRtns), file.Host(), trace, options);
    EXPECT_EQ(trace.userDataMismatches, 0u);
    return trace.Text();
}

TEST(Conversion, SmallTableGivesTheWholeCallSequence) {
    const auto bytes = Table()
                           .Field("NAME", 'C', 6)
                           .Field("AGE", 'N', 3)
                           .Field("BORN", 'D', 8)
                           .Field("OK", 'L', 1)
                           .Row({"Ann", "42", "19991231", "T"})
                           .Row({"Bob", "7", "20240229", "?"})
                           .Deleted()
                           .Row({"", "", "", " "})
                           .Bytes();
    // Header 32 + 4 * 32 + 1 = 161; records of 19 bytes.
    EXPECT_EQ(TraceOf(bytes),
              "Open 0\n"
              "SectionKind 2 0 0\n"
              "SectionCharSet 0x00000000\n"
              "BeginFieldDefs\n"
              "FieldDef 6 11 0 0 6 1 \"NAME\"\n"
              "FieldDef 3 11 0 0 3 2 \"AGE\"\n"
              "FieldDef 8 11 0 0 8 1 \"BORN\"\n"
              "FieldDef 2 11 0 0 7 1 \"OK\"\n"
              "EndFieldDefs\n"
              "BeginTextField\n"
              "Char 0x0041\n"
              "Char 0x006E\n"
              "Char 0x006E\n"
              "Special 13\n"
              "FieldText \"42\"\n"
              "FieldText \"12/31/99\"\n"
              "FieldText \"TRUE\"\n"
              "Break 5 162\n"
              "FieldText null\n"
              "FieldText null\n"
              "FieldText \"  /  /  \"\n"
              "FieldText \"FALSE\"\n"
              "Break 5 200\n"
              "Break 2 0\n");
}

TEST(Conversion, StopsAndResumesGiveTheSameTrace) {
    Table table;
    table.Field("ID", 'N', 4).Field("TEXT", 'C', 10);
    for (int i = 0; i < 40; ++i) {
        table.Row({std::to_string(i), "row " + std::to_string(i)});
        if (i % 7 == 3) table.Deleted();
    }
    const std::string plain = TraceOf(table.Bytes());
    for (uint64_t every : {1, 2, 3, 39}) {
        EXPECT_EQ(TraceOf(table.Bytes(), {}, every), plain) << "stop every " << every;
    }
}

}  // namespace
