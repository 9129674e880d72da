// The section start: section kind and character set, one column definition
// per shown field, the column table, the hidden fields' byte total.
#include <gtest/gtest.h>

#include <cstring>

#include "filter/instance.h"
#include "support/session.h"
#include "table_builder.h"

namespace {

using hostkit::Table;
using support::Session;

std::string SectionTrace(const support::Bytes &bytes, uint32_t charSet = 0) {
    Session session(bytes, charSet);
    EXPECT_EQ(session.Open(), 0);
    EXPECT_EQ(VwStreamSection(session.reader, session.instance), 0);
    return session.Take();
}

TEST(Columns, DefinitionsByTypeInCallOrder) {
    const auto bytes = Table()
                           .Field("NAME", 'C', 20)
                           .Field("AGE", 'N', 3)
                           .Field("BORN", 'D', 8)
                           .Field("ACTIVE", 'L', 1)
                           .Field("NOTES", 'M', 10)
                           .Field("PIC", 'G', 10)
                           .Field("BLOB", 'B', 10)
                           .Field("RATE", 'F', 6)
                           .Field("ELEVENCHARS", 'C', 2)  // 11 bytes, no zero after them
                           .Field("", 'X', 0)
                           .Row({})
                           .Bytes();
    EXPECT_EQ(SectionTrace(bytes, 0x13A40000),
              "SectionKind 2 0 0\n"
              "SectionCharSet 0x13A40000\n"
              "BeginFieldDefs\n"
              "FieldDef 20 11 0 0 20 1 \"NAME\"\n"
              "FieldDef 3 11 0 0 3 2 \"AGE\"\n"
              "FieldDef 8 11 0 0 8 1 \"BORN\"\n"
              "FieldDef 6 11 0 0 7 1 \"ACTIVE\"\n"
              "FieldDef 10 11 0 0 11 1 \"NOTES\"\n"
              "FieldDef 10 11 0 0 11 1 \"PIC\"\n"
              "FieldDef 10 11 0 0 13 1 \"BLOB\"\n"
              "FieldDef 6 11 0 0 6 1 \"RATE\"\n"
              "FieldDef 11 11 0 0 2 1 \"ELEVENCHARS\"\n"
              "FieldDef 0 11 0 0 0 1 \"\"\n"
              "EndFieldDefs\n");
}

TEST(Columns, ColumnTableAndTheFieldDefRecord) {
    Session session(Table().Field("NAME", 'C', 20).Field("AGE", 'N', 3).Field("BORN", 'D', 8)
                        .Field("OK", 'L', 1).Row({}).Bytes());
    struct Grab : support::Recorder {
        void FieldDefOut(const FieldDef &def) override {
            EXPECT_EQ(def.DefSize, 68u);
            names.emplace_back(def.DefName);  // zero-terminated within its 40 bytes
            EXPECT_NE(std::memchr(def.DefName, 0, sizeof def.DefName), nullptr);
        }
        std::vector<std::string> names;
    } grab;
    VwSetUser(reinterpret_cast<uintptr_t>(&grab), grab.expectedUserData, session.instance);
    ASSERT_EQ(session.Open(), 0);
    VwStreamSection(session.reader, session.instance);
    EXPECT_EQ(grab.names, (std::vector<std::string>{"NAME", "AGE", "BORN", "OK"}));
    const FieldEntry expected[] = {{'C', 20, 20, 20}, {'N', 3, 3, 3}, {'D', 8, 8, 8}, {'L', 1, 2, 7}};
    for (int k = 0; k < 4; ++k) {
        const FieldEntry &e = session.instance->FieldTable[k];
        EXPECT_EQ(std::memcmp(&e, &expected[k], sizeof e), 0)
            << "entry " << k << ": " << e.FieldType << " " << +e.FieldLength << " "
            << +e.ColumnWidth << " " << +e.DisplayWidth;
    }
}

TEST(Columns, NoFieldsGiveAnEmptyDefinitionList) {
    // Header length 33: the header block and the terminator only.
    EXPECT_EQ(SectionTrace(Table().RawRow("x").RecordLength(2).Bytes()),
              "SectionKind 2 0 0\nSectionCharSet 0x00000000\nBeginFieldDefs\nEndFieldDefs\n");
}

TEST(Columns, FieldsBeyondTheFourHundredthAreHiddenAndTheirBytesSummed) {
    Table table;
    int hidden = 0;
    for (int k = 0; k < 450; ++k) {
        const auto length = static_cast<uint8_t>(k < 400 ? 1 : k % 7 + 1);
        if (k >= 400) hidden += length;
        table.Field("F" + std::to_string(k), 'C', length);
    }
    Session session(table.Row({}).Bytes());
    ASSERT_EQ(session.Open(), 0);
    VwStreamSection(session.reader, session.instance);
    const FilterInstance &i = *session.instance;
    EXPECT_EQ(i.FieldCount, 450);
    EXPECT_EQ(i.ShownFieldCount, 400);
    EXPECT_EQ(i.HiddenFieldBytes, hidden);
    const std::string trace = session.Take();
    EXPECT_EQ(support::CountLines(trace, "FieldDef "), 400u);
    EXPECT_NE(trace.find("FieldDef 4 11 0 0 1 1 \"F399\"\nEndFieldDefs\n"), std::string::npos);
    for (int k = 0; k < 400; ++k) ASSERT_EQ(i.FieldTable[k].FieldType, 'C') << "entry " << k;
}

// Descriptor bytes missing at the end of the data: a name byte reads as
// 0xFF, a type or length as 255, a hidden field's length adds -1.
TEST(Columns, DescriptorsCutByTheEndOfTheData) {
    // Header length 97 (two fields); the file ends 5 bytes into the second
    // descriptor's name.
    const auto shown =
        Table().Field("FIRST", 'C', 3).Field("SECONDNAME", 'N', 4).RecordCount(1).Truncated(64 + 5);
    EXPECT_EQ(SectionTrace(shown),
              "SectionKind 2 0 0\nSectionCharSet 0x00000000\nBeginFieldDefs\n"
              "FieldDef 5 11 0 0 3 1 \"FIRST\"\n"
              "FieldDef 255 11 0 0 255 1 \"SECON\\xFF\\xFF\\xFF\\xFF\\xFF\\xFF\"\n"
              "EndFieldDefs\n");

    Table table;
    table.RecordCount(1);
    for (int k = 0; k < 402; ++k) table.Field("F", 'C', 2);
    Session session(table.Truncated(32 + 32 * 401 + 10));  // the 402nd length is missing
    ASSERT_EQ(session.Open(), 0);
    VwStreamSection(session.reader, session.instance);
    EXPECT_EQ(session.instance->HiddenFieldBytes, 2 - 1);
}

// The column definitions give the reader back where the open left it, and
// when the header lies in the reader's block the section start needs no host
// file call at all.
TEST(Columns, SectionStartReadsTheHeaderFromTheBlock) {
    Session session(Table().Field("A", 'C', 3).Field("B", 'N', 2).Row({"x", "1"}).Bytes());
    ASSERT_EQ(session.Open(), 0);
    session.file.ClearLog();
    VwStreamSection(session.reader, session.instance);
    EXPECT_EQ(session.file.LogText(), "");
    EXPECT_EQ(session.instance->NextRecordPos, 98u);
    EXPECT_EQ(ReaderPosition(session.reader), 98u);
}

}  // namespace
