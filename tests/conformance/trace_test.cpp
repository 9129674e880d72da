// Whole conversions through the loaded library, compared line by line with
// the expected trace: every field type, deleted records, double-byte text,
// more than 400 fields, and what comes of malformed tables.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "conformance.h"
#include "table_builder.h"

namespace {

using conformance::Chars;
using conformance::Session;
using conformance::TraceOf;
using hostkit::Table;

// A record's field bytes from one piece per field, each exactly its length.
std::string Raw(const Table &table, const std::vector<std::string> &pieces,
                const std::vector<uint8_t> &lengths) {
    EXPECT_EQ(pieces.size(), lengths.size());
    EXPECT_EQ(pieces.size(), table.FieldTotal());
    std::string bytes;
    for (size_t i = 0; i < pieces.size(); ++i) {
        EXPECT_EQ(pieces[i].size(), lengths[i]) << "piece " << i << " \"" << pieces[i] << "\"";
        bytes += pieces[i];
    }
    return bytes;
}

const char kSectionStart[] = "Open 0\nSectionKind 2 0 0\nSectionCharSet 0x00000000\nBeginFieldDefs\n";

TEST(Trace, EveryFieldTypeInADbaseFourTable) {
    const std::vector<uint8_t> lengths = {8, 6, 7, 8, 10, 1, 10, 10, 10, 4, 3, 2};
    Table table(0x8B);
    table.Field("NAME", 'C', 8)
        .Field("QTY", 'N', 6)
        .Field("PRICE", 'F', 7)
        .Field("BORN", 'D', 8)
        .Field("DUE", 'D', 10)
        .Field("OK", 'L', 1)
        .Field("NOTES", 'M', 10)
        .Field("PICTURE", 'G', 10)
        .Field("BLOB", 'B', 10)
        .Field("CODE", 'I', 4)      // a letter the filter does not know: bytes as stored
        .Field("LOWER", 'c', 3)     // not 'C'
        .Field("ELEVENCHARS", 'C', 2);  // a name of 11 bytes has no terminator
    const std::string refs = "0000000001";
    table.RawRow(Raw(table, {"  AB    ", "  12.5", "1.5    ", "19991231", "1999123188", "T", refs, refs,
                             refs, "  7 ", " x ", "ok"}, lengths));
    table.RawRow(Raw(table, {"        ", "      ", "       ", "        ", "          ", " ",
                             "          ", "          ", "          ", "    ", "   ", "  "}, lengths));
    table.RawRow(Raw(table, {"Zo\xEB     ", "  -3 4", "-0.25  ", "20240229", "2024022900", "?", refs,
                             refs, refs, "\x01" "a\"\\", "  7", "a "}, lengths));
    table.RawRow(Raw(table, {std::string("a\0b     ", 8), "000042", "     1.", "1999    ", "abcdefghij",
                             "y", refs, refs, refs, std::string("\0abc", 4), "abc", "zz"}, lengths));
    table.RawRow(Raw(table, {"last    ", "     1", "1234567", "20000101", "20000101  ", "n", refs, refs,
                             refs, "ABCD", "c  ", "  "}, lengths));

    hostkit::ConversionOptions options;
    options.fileId = FileIdDbase4;
    // Header 32 + 12 * 32 + 1 = 417; records of 80 bytes from offset 417.
    EXPECT_EQ(TraceOf(table.Bytes(), options),
              std::string(kSectionStart) +
                  "FieldDef 8 11 0 0 8 1 \"NAME\"\n"
                  "FieldDef 6 11 0 0 6 2 \"QTY\"\n"
                  "FieldDef 7 11 0 0 7 1 \"PRICE\"\n"
                  "FieldDef 8 11 0 0 8 1 \"BORN\"\n"
                  "FieldDef 10 11 0 0 10 1 \"DUE\"\n"
                  "FieldDef 2 11 0 0 7 1 \"OK\"\n"
                  "FieldDef 10 11 0 0 11 1 \"NOTES\"\n"
                  "FieldDef 10 11 0 0 11 1 \"PICTURE\"\n"
                  "FieldDef 10 11 0 0 13 1 \"BLOB\"\n"
                  "FieldDef 4 11 0 0 4 1 \"CODE\"\n"
                  "FieldDef 5 11 0 0 3 1 \"LOWER\"\n"
                  "FieldDef 11 11 0 0 2 1 \"ELEVENCHARS\"\n"
                  "EndFieldDefs\n" +
                  // 1: leading blanks of C kept, of N dropped; trailing blanks of F kept
                  Chars({0x20, 0x20, 0x41, 0x42}) +
                  "FieldText \"12.5\"\n"
                  "FieldText \"1.5    \"\n"
                  "FieldText \"12/31/99\"\n"
                  "FieldText \"12/31/99\"\n"
                  "FieldText \"TRUE\"\n"
                  "FieldText \"(Memo File)\"\n"
                  "FieldText \"(OLE Field)\"\n"
                  "FieldText \"(Binary Data)\"\n"
                  "FieldText \"  7 \"\n"
                  "FieldText \" x \"\n" +
                  Chars({0x6F, 0x6B}) +
                  "Break 5 418\n"
                  // 2: all blanks
                  "FieldText null\n"
                  "FieldText null\n"
                  "FieldText null\n"
                  "FieldText \"  /  /  \"\n"
                  "FieldText \"  /  /  \"\n"
                  "FieldText \"FALSE\"\n"
                  "FieldText \"(Memo File)\"\n"
                  "FieldText \"(OLE Field)\"\n"
                  "FieldText \"(Binary Data)\"\n"
                  "FieldText \"    \"\n"
                  "FieldText \"   \"\n"
                  "FieldText null\n"
                  "Break 5 498\n" +
                  // 3: an 8-bit character, inner blanks of N, a leap day
                  Chars({0x5A, 0x6F, 0xEB}) +
                  "FieldText \"-3 4\"\n"
                  "FieldText \"-0.25  \"\n"
                  "FieldText \"02/29/24\"\n"
                  "FieldText \"02/29/24\"\n"
                  "FieldText \"UNKNOWN\"\n"
                  "FieldText \"(Memo File)\"\n"
                  "FieldText \"(OLE Field)\"\n"
                  "FieldText \"(Binary Data)\"\n"
                  "FieldText \"\\x01a\\x22\\x5C\"\n"
                  "FieldText \"  7\"\n" +
                  Chars({0x61}) +
                  "Break 5 578\n" +
                  // 4: a zero byte goes out as code 0 in C and cuts other text;
                  // dates are not validated
                  Chars({0x61, 0x00, 0x62}) +
                  "FieldText \"000042\"\n"
                  "FieldText \"1.\"\n"
                  "FieldText \"  /  /99\"\n"
                  "FieldText \"ef/gh/cd\"\n"
                  "FieldText \"YES\"\n"
                  "FieldText \"(Memo File)\"\n"
                  "FieldText \"(OLE Field)\"\n"
                  "FieldText \"(Binary Data)\"\n"
                  "FieldText \"\"\n"
                  "FieldText \"abc\"\n" +
                  Chars({0x7A, 0x7A}) +
                  "Break 5 658\n" +
                  // 5
                  Chars({0x6C, 0x61, 0x73, 0x74}) +
                  "FieldText \"1\"\n"
                  "FieldText \"1234567\"\n"
                  "FieldText \"01/01/00\"\n"
                  "FieldText \"01/01/00\"\n"
                  "FieldText \"NO\"\n"
                  "FieldText \"(Memo File)\"\n"
                  "FieldText \"(OLE Field)\"\n"
                  "FieldText \"(Binary Data)\"\n"
                  "FieldText \"ABCD\"\n"
                  "FieldText \"c  \"\n"
                  "FieldText null\n"
                  "Break 5 738\n"
                  "Break 2 0\n");
}

TEST(Trace, FileInfoGetsTheTypeAndNothingElse) {
    const auto bytes = Table().Field("A", 'C', 1).Row({"x"}).Bytes();
    struct Case {
        uint16_t fileId;
        const char *name;
    };
    for (const Case &c : {Case{FileIdDbase3, "DBase III"}, Case{FileIdDbase4, "DBase IV/V"}}) {
        Session s(bytes);
        std::memset(&s.info, 0xCC, sizeof s.info);
        ASSERT_EQ(s.Open(c.fileId, 0xCCCCCCCC), 0);
        EXPECT_EQ(s.info.TypeCode, 122u);
        EXPECT_EQ(s.info.CharSetId, 0xCCCCCCCCu);
        EXPECT_EQ(s.info.HostOwned, 0xCCCCCCCCu);
        const size_t used = std::strlen(c.name) + 1;
        EXPECT_EQ(0, std::memcmp(s.info.TypeName, c.name, used)) << c.name;
        for (size_t i = used; i < sizeof s.info.TypeName; ++i) {
            EXPECT_EQ(static_cast<uint8_t>(s.info.TypeName[i]), 0xCC) << c.name << " byte " << 12 + i;
        }
    }
    Session refused(bytes);
    std::memset(&refused.info, 0xCC, sizeof refused.info);
    EXPECT_EQ(refused.Open(1203), ErrUnknownFileId);
    EXPECT_EQ(refused.info.TypeCode, 0xCCCCCCCCu) << "a refused open writes nothing";
}

TEST(Trace, FieldDefRecordsCarryTheirSize) {
    // The trace line leaves out DefSize; every record must carry 68.
    struct Defs : hostkit::TraceWriter {
        std::vector<FieldDef> defs;
        void FieldDefOut(const FieldDef &def) override { defs.push_back(def); }
    } sink;
    hostkit::MemoryFile file(Table().Field("A", 'C', 3).Field("NUMBER", 'N', 2).Row({"x", "1"}).Bytes());
    file.logging = false;
    hostkit::Convert(conformance::Entries(), file.Host(), sink);
    ASSERT_EQ(sink.defs.size(), 2u);
    for (const FieldDef &def : sink.defs) {
        EXPECT_EQ(def.DefSize, 68u) << def.DefName;
        EXPECT_NE(std::memchr(def.DefName, 0, sizeof def.DefName), nullptr) << "no terminating zero";
    }
}

TEST(Trace, DeletedRecordsAreNeverDecoded) {
    // Rows 1, 2, 4, 6, 7 and 9 of 9 deleted: at the start, alone, in a run and
    // at the end. Header 97, records of 8 bytes: row r's data at 98 + 8 r.
    for (bool eofMarker : {true, false}) {
        Table table;
        table.Field("ID", 'N', 3).Field("T", 'C', 4).EofMarker(eofMarker);
        for (int r = 1; r <= 9; ++r) {
            table.Row({std::to_string(r), "r" + std::to_string(r)});
            if (r == 1 || r == 2 || r == 4 || r == 6 || r == 7 || r == 9) table.Deleted();
        }
        EXPECT_EQ(TraceOf(table.Bytes()),
                  std::string(kSectionStart) +
                      "FieldDef 3 11 0 0 3 2 \"ID\"\n"
                      "FieldDef 4 11 0 0 4 1 \"T\"\n"
                      "EndFieldDefs\n"
                      "FieldText \"3\"\n" + Chars({'r', '3'}) + "Break 5 114\n"
                      "FieldText \"5\"\n" + Chars({'r', '5'}) + "Break 5 130\n"
                      "FieldText \"8\"\n" + Chars({'r', '8'}) + "Break 5 154\n"
                      "Break 2 0\n")
            << (eofMarker ? "with" : "without") << " the end-of-file marker";
    }
}

// Character fields of 6 bytes and a numeric field of 1 in the same records.
const std::vector<std::string> kDoubleByteRows = {
    "\x93\xFA\x41   ",          // a pair, then a single byte
    "\x41\x81    ",             // a lead byte at the end goes alone
    "\x81\x20\x41   ",          // a blank as trail byte
    "\x81\x81\x81   ",          // the scan decides: a pair, then a lone lead byte
    "\x82     ",                // a lead byte followed only by blanks goes alone
    "\xE0\x40\xFC\xFC\x9F\x41", // the upper range, trail bytes not tested
    "\xA0\xE0    ",             // 0xA0 lies between the ranges
};

std::string DoubleByteTrace(uint32_t charSet, const std::vector<std::string> &recordChars) {
    char line[64];
    std::snprintf(line, sizeof line, "SectionCharSet 0x%08X\n", charSet);
    std::string out = std::string("Open 0\nSectionKind 2 0 0\n") + line +
                      "BeginFieldDefs\n"
                      "FieldDef 6 11 0 0 6 1 \"TEXT\"\n"
                      "FieldDef 1 11 0 0 1 2 \"N\"\n"
                      "EndFieldDefs\n";
    for (size_t r = 0; r < recordChars.size(); ++r) {
        out += recordChars[r] + "FieldText \"" + std::to_string(r) + "\"\nBreak 5 " +
               std::to_string(98 + 8 * r) + "\n";  // header 97, records of 8 bytes
    }
    return out + "Break 2 0\n";
}

TEST(Trace, DoubleByteTextUnderShiftJis) {
    Table table;
    table.Field("TEXT", 'C', 6).Field("N", 'N', 1);
    for (size_t r = 0; r < kDoubleByteRows.size(); ++r) {
        table.RawRow(kDoubleByteRows[r] + std::to_string(r));
    }
    hostkit::ConversionOptions options;
    options.charSet = CharSetShiftJis;
    EXPECT_EQ(TraceOf(table.Bytes(), options),
              DoubleByteTrace(CharSetShiftJis, {
                                                   Chars({0x93FA, 0x41}),
                                                   Chars({0x41, 0x81}),
                                                   Chars({0x8120, 0x41}),
                                                   Chars({0x8181, 0x81}),
                                                   Chars({0x82}),
                                                   Chars({0xE040, 0xFCFC, 0x9F41}),
                                                   Chars({0xA0, 0xE0}),
                                               }));

    // Character sets without lead bytes, or with the single-byte bit: one code
    // per byte, trailing blanks removed.
    for (uint32_t charSet : {0u, CharSetShiftJis | CharSetSingleByteBit, 0x13A40001u}) {
        std::vector<std::string> single;
        for (const std::string &row : kDoubleByteRows) {
            std::string chars = "BeginTextField\n";
            const size_t end = row.find_last_not_of(' ') + 1;
            for (size_t i = 0; i < end; ++i) {
                char code[32];
                std::snprintf(code, sizeof code, "Char 0x%04X\n", static_cast<uint8_t>(row[i]));
                chars += code;
            }
            single.push_back(chars + "Special 13\n");
        }
        options.charSet = charSet;
        EXPECT_EQ(TraceOf(table.Bytes(), options), DoubleByteTrace(charSet, single))
            << "character set " << charSet;
    }
}

TEST(Trace, FieldsBeyondTheFourHundredthAreNotShownButPassedOver) {
    // 400 shown one-byte fields, then 50 hidden two-byte fields whose bytes
    // look like deletion flags: a record read that did not pass over them
    // would take them for deleted records.
    Table table;
    for (int i = 1; i <= 400; ++i) table.Field("F" + std::to_string(i), 'C', 1);
    for (int i = 401; i <= 450; ++i) table.Field("H" + std::to_string(i), 'C', 2);
    const int rows = 3;
    for (int r = 0; r < rows; ++r) {
        std::string bytes;
        for (int i = 0; i < 400; ++i) bytes += static_cast<char>('A' + (i + r) % 26);
        bytes += std::string(100, '*');
        table.RawRow(bytes);
    }
    // Header 32 + 450 * 32 + 1 = 14433; records of 1 + 400 + 100 = 501 bytes.
    std::string expected = kSectionStart;
    for (int i = 1; i <= 400; ++i) {
        const std::string name = "F" + std::to_string(i);
        expected += "FieldDef " + std::to_string(name.size()) + " 11 0 0 1 1 \"" + name + "\"\n";
    }
    expected += "EndFieldDefs\n";
    for (int r = 0; r < rows; ++r) {
        for (int i = 0; i < 400; ++i) expected += Chars({static_cast<uint16_t>('A' + (i + r) % 26)});
        expected += "Break 5 " + std::to_string(14434 + 501 * r) + "\n";
    }
    expected += "Break 2 0\n";
    EXPECT_EQ(TraceOf(table.Bytes()), expected);
}

// ---- Malformed tables: a clear end, never a hang or a crash -------------------

struct BadCase {
    const char *name;
    std::vector<uint8_t> bytes;
    std::string expected;
    uint16_t fileId = FileIdDbase3;
};

Table TwoFieldTable() {
    // Header 97, records of 7 bytes: data of row r at 98 + 7 r.
    Table table;
    table.Field("A", 'C', 3).Field("B", 'N', 3).Row({"abc", "1"}).Row({"def", "2"});
    return table;
}

const std::string kTwoFieldStart = std::string(kSectionStart) +
                                   "FieldDef 3 11 0 0 3 1 \"A\"\n"
                                   "FieldDef 3 11 0 0 3 2 \"B\"\n"
                                   "EndFieldDefs\n";

TEST(Trace, MalformedTablesEndCleanly) {
    const std::string firstRecord = Chars({'a', 'b', 'c'}) + "FieldText \"1\"\nBreak 5 98\n";
    const BadCase cases[] = {
        {"UnknownFileId", TwoFieldTable().Bytes(), "Open -2\n", 1203},
        {"NoRecords", TwoFieldTable().RecordCount(0).Bytes(), "Open -3\n"},
        // Cut inside the second record's last field: the missing bytes read as
        // 0xFF, the record is finished, then the end of the data.
        {"CutInsideALastField", TwoFieldTable().Truncated(110),
         kTwoFieldStart + firstRecord + Chars({'d', 'e', 'f'}) + "FieldText \"\\xFF\"\n" +
             "Break 5 105\nBreak 2 0\n"},
        // Cut before a field: no break for the unfinished record.
        {"CutBeforeAField", TwoFieldTable().Truncated(108),
         kTwoFieldStart + firstRecord + Chars({'d', 'e', 'f'}) + "Break 2 0\n"},
        {"CutInTheHeader", TwoFieldTable().Truncated(50),
         std::string(kSectionStart) + "FieldDef 3 11 0 0 3 1 \"A\"\n"
                                      "FieldDef 255 11 0 0 255 1 \"\\xFF\\xFF\\xFF\\xFF\\xFF\\xFF\\xFF\\xFF\\xFF\\xFF\\xFF\"\n"
                                      "EndFieldDefs\nBreak 2 0\n"},
        // The header values come from missing bytes (-1 each): header length
        // -257, so no columns; the one record read has no fields to probe and
        // ends with its break at 0xFFFFFF00, where the end of the data is met.
        {"FourBytesOnly", TwoFieldTable().Truncated(4),
         std::string(kSectionStart) + "EndFieldDefs\nBreak 5 4294967040\nBreak 2 0\n"},
        // No descriptors: the record read consumes only the next flag, and
        // the consumed test ends the conversion after one break.
        {"HeaderWithoutDescriptors", TwoFieldTable().HeaderLength(33).Bytes(),
         std::string(kSectionStart) + "EndFieldDefs\nBreak 5 34\nBreak 2 0\n"},
        {"RecordLengthOne", TwoFieldTable().RecordLength(1).Bytes(), kTwoFieldStart + "Break 2 0\n"},
        {"RecordLengthZero", TwoFieldTable().RecordLength(0).Bytes(), kTwoFieldStart + "Break 2 0\n"},
        {"RecordCountTooLarge", TwoFieldTable().RecordCount(1000000).Bytes(),
         kTwoFieldStart + firstRecord + Chars({'d', 'e', 'f'}) + "FieldText \"2\"\nBreak 5 105\nBreak 2 0\n"},
        {"DateLongerThanTenBytes",
         Table().Field("A", 'C', 1).Field("D", 'D', 11).Row({"x", "19991231"}).Row({"y", "19991231"}).Bytes(),
         std::string(kSectionStart) + "FieldDef 1 11 0 0 1 1 \"A\"\nFieldDef 11 11 0 0 11 1 \"D\"\n"
                                      "EndFieldDefs\n" + Chars({'x'}) + "Break 2 0\n"},
        {"ShortDateFilledWithBlanks", Table().Field("D", 'D', 6).Row({"199912"}).Bytes(),
         std::string(kSectionStart) + "FieldDef 6 11 0 0 6 1 \"D\"\nEndFieldDefs\n"
                                      "FieldText \"12/  /99\"\nBreak 5 66\nBreak 2 0\n"},
        {"AllRecordsDeleted",
         Table().Field("A", 'C', 3).Field("B", 'N', 3).Row({"abc", "1"}).Deleted().Row({"def", "2"})
             .Deleted().Bytes(),
         kTwoFieldStart + "Break 2 0\n"},
    };
    for (const BadCase &c : cases) {
        hostkit::ConversionOptions options;
        options.fileId = c.fileId;
        EXPECT_EQ(TraceOf(c.bytes, options), c.expected) << c.name;
    }
}

}  // namespace
