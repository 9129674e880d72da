// Field value decoding: each type's bytes in, the host calls out, and the
// early returns of a record read.
#include <gtest/gtest.h>

#include "filter/instance.h"
#include "support/session.h"
#include "table_builder.h"

namespace {

using hostkit::Table;
using support::Session;

using support::Chars;
using support::Text;
const std::string &kNull = support::kNullText;

TEST(Fields, DecodingByTypeLetter) {
    struct Case {
        char type;
        uint8_t length;
        std::string bytes;
        std::string expected;
    };
    const Case cases[] = {
        // Character: trailing blanks dropped, the rest as codes.
        {'C', 6, "  A B ", Chars("  A B")},
        {'C', 4, "    ", kNull},
        {'C', 0, "", kNull},
        {'C', 3, std::string("A\0B", 3), Chars(std::string("A\0B", 3))},
        {'C', 3, "\xE9\t ", Chars("\xE9\t")},
        {'C', 10, "  AB      ", Chars("  AB")},
        {'C', 16, "abcdefghijklmno ", Chars("abcdefghijklmno")},
        {'C', 20, "Hello, world        ", Chars("Hello, world")},
        {'C', 24, "x                      y", Chars("x                      y")},
        {'C', 17, "                 ", kNull},
        // Numeric and float: leading blanks dropped, only 0x20 is a blank.
        {'N', 8, "   12.50", Text("12.50")},
        {'N', 8, "12.50   ", Text("12.50   ")},
        {'N', 6, "  -3 4", Text("-3 4")},
        {'N', 5, "     ", kNull},
        {'N', 0, "", kNull},
        {'N', 3, "\t 1", Text("\\x09 1")},
        {'N', 4, std::string("1\0 2", 4), Text("1")},  // the text ends at a zero byte
        {'N', 255, std::string(255, '9'), Text(std::string(255, '9'))},
        {'N', 12, "          12", Text("12")},
        {'N', 20, "        1234567.25  ", Text("1234567.25  ")},
        {'N', 16, "                ", kNull},
        {'F', 5, "  1.5", Text("1.5")},
        {'F', 3, "   ", kNull},
        {'F', 0, "", kNull},
        // Date: YYYYMMDD as MM/DD/YY; positions a short field leaves are blanks.
        {'D', 8, "19991231", Text("12/31/99")},
        {'D', 9, "199912319", Text("12/31/99")},
        {'D', 10, "1999123188", Text("12/31/99")},
        {'D', 8, "        ", Text("  /  /  ")},
        {'D', 8, "ABCDEFGH", Text("EF/GH/CD")},
        {'D', 6, "199912", Text("12/  /99")},
        {'D', 1, "7", Text("  /  /  ")},
        {'D', 0, "", Text("  /  /  ")},
        // Logical: the first non-blank byte decides.
        {'L', 2, " T", Text("TRUE")},
        {'L', 1, "t", Text("TRUE")},
        {'L', 3, " TF", Text("TRUE")},
        {'L', 1, "F", Text("FALSE")},
        {'L', 1, "f", Text("FALSE")},
        {'L', 3, "   ", Text("FALSE")},
        {'L', 0, "", Text("FALSE")},
        {'L', 2, "y ", Text("YES")},
        {'L', 1, "Y", Text("YES")},
        {'L', 1, "n", Text("NO")},
        {'L', 1, "N", Text("NO")},
        {'L', 1, "?", Text("UNKNOWN")},
        {'L', 1, "X", Text("UNKNOWN")},
        {'L', 2, "\tT", Text("UNKNOWN")},
        {'L', 12, "         y  ", Text("YES")},
        // Memo, general, binary: labels, the bytes passed over.
        {'M', 10, "0000000012", Text("(Memo File)")},
        {'M', 0, "", Text("(Memo File)")},
        {'G', 10, "          ", Text("(OLE Field)")},
        {'B', 10, "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A", Text("(Binary Data)")},
        // Every other letter, lower case included: the bytes as stored.
        {'I', 4, "  7 ", Text("  7 ")},
        {'c', 4, " ab ", Text(" ab ")},
        {'n', 3, "  5", Text("  5")},
        {'d', 8, "19991231", Text("19991231")},
        {'l', 1, "T", Text("T")},
        {'m', 3, "abc", Text("abc")},
        {'\0', 2, "ok", Text("ok")},
        {'I', 4, "    ", Text("    ")},
        {'X', 0, "", kNull},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("type ") + c.type + " length " + std::to_string(c.length) +
                     " bytes \"" + c.bytes + "\"");
        Session session(Table().Field("F", c.type, c.length).RawRow(c.bytes).Bytes());
        session.Start();
        const uint32_t position = session.instance->NextRecordPos;
        session.ReadRecord(position);
        EXPECT_EQ(session.Take(), c.expected + "Break 5 " + std::to_string(position) + "\n");
        // Every field consumes exactly its bytes, labels and length 0 included.
        EXPECT_EQ(ReaderPosition(session.reader), position + c.length);
    }
}

TEST(Fields, DateLongerThanTenBytesEndsTheRecordReadBeforeIt) {
    Session session(Table().Field("A", 'C', 2).Field("B", 'N', 2).Field("D", 'D', 11).Field("E", 'C', 1)
                        .Row({"ab", "12", "19991231000", "e"}).Bytes());
    session.Start();
    const uint32_t position = session.instance->NextRecordPos;
    session.ReadRecord(position);
    EXPECT_EQ(session.Take(), Chars("ab") + Text("12"));
    EXPECT_EQ(session.instance->FieldIndex, 2);
    EXPECT_EQ(session.instance->RecordsDone, 0u);
    EXPECT_EQ(ReaderPosition(session.reader), position + 4);  // on the date's first byte
}

TEST(Fields, DataEndingBetweenFieldsEndsTheRecordRead) {
    Table table;
    for (const char *name : {"A", "B", "C", "D", "E"}) table.Field(name, 'N', 2);
    table.Row({"1", "2", "3", "4", "5"});
    const uint32_t first = table.NaturalHeaderLength() + 1u;
    Session session(table.Truncated(first + 6));  // the data ends right after the third field
    session.Start();
    session.ReadRecord(first);
    EXPECT_EQ(session.Take(), Text("1") + Text("2") + Text("3"));
    EXPECT_EQ(session.instance->FieldIndex, 3);
    EXPECT_EQ(session.instance->RecordsDone, 0u);
}

}  // namespace
