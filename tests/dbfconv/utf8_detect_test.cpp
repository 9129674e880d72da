// Whether a table's text is UTF-8: the byte sequences UTF-8 allows, the
// character fields of records, the sample a table's verdict is drawn from.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "os_file.h"
#include "table_builder.h"
#include "utf8_detect.h"
#include "value_test_files.h"

namespace {

using dbfconv::FieldRange;
using dbfconv::Utf8Finding;
using hostkit::Table;

// The result has three meanings: -1 for bytes that are not UTF-8, 0 for plain ASCII or nothing at
// all, and otherwise the number of sequences longer than one byte. The size is passed along, so a
// NUL would not end the count.
int64_t Sequences(const std::string &bytes) {
    return dbfconv::CountUtf8Sequences(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
}

TEST(Utf8Sequences, WhatUtf8Allows) {
    // The valid cases sit at the edges of each sequence length and on both sides of the
    // surrogates; the invalid ones lie just beyond those edges. E0 A0 80 is the lowest three-byte
    // form allowed, for example, and E0 9F BF the highest overlong one.
    const std::vector<std::pair<std::string, int64_t>> cases = {
        {"", 0},
        {"plain ASCII text, longer than a word", 0},
        {"\xC3\xA9", 1},                          // é
        {"caf\xC3\xA9 cr\xC3\xA8me", 2},
        {"\xE2\x82\xAC", 1},                      // €
        {"\xF0\x9F\x98\x80", 1},                  // U+1F600
        {"\xC2\x80", 1},                          // U+0080, the first two-byte one
        {"\xDF\xBF", 1},
        {"\xE0\xA0\x80", 1},                      // U+0800
        {"\xED\x9F\xBF", 1},                      // U+D7FF, just below the surrogates
        {"\xEE\x80\x80", 1},                      // U+E000, just above them
        {"\xF0\x90\x80\x80", 1},                  // U+10000
        {"\xF4\x8F\xBF\xBF", 1},                  // U+10FFFF
        {"0123456789abcdef\xC3\xA9", 1},          // after the eight-byte steps
        {"\xC0\x80", -1},                         // overlong
        {"\xC1\xBF", -1},
        {"\xE0\x9F\xBF", -1},
        {"\xF0\x8F\xBF\xBF", -1},
        {"\xED\xA0\x80", -1},                     // surrogate U+D800
        {"\xED\xBF\xBF", -1},
        {"\xF4\x90\x80\x80", -1},                 // above U+10FFFF
        {"\xF5\x80\x80\x80", -1},
        {"\xFF", -1},
        {"\x80", -1},                             // a continuation byte alone
        {"abc\xBF", -1},
        {"\xC3", -1},                             // cut by the end
        {"\xE2\x82", -1},
        {"\xF0\x9F\x98", -1},
        {"\xC3(", -1},
        {"\xE2\x28\xA1", -1},
        {"Zo\xEB", -1},                           // code page 1252
    };
    for (const auto &[bytes, expected] : cases) {
        std::string hex;
        // Shows each byte as a decimal number, "195 169 " for é, since broken UTF-8 would not
        // print legibly. The cast keeps bytes from 0x80 up from appearing negative where char is
        // signed.
        for (const char c : bytes) hex += std::to_string(static_cast<uint8_t>(c)) + " ";
        EXPECT_EQ(Sequences(bytes), expected) << hex;
    }
}

TEST(Utf8Records, OnlyCharacterFieldsCount) {
    // With the flag byte at 0, NAME starts at 1, COUNT at 5, CITY at 8 and NOTES at 12, and the
    // record is 22 bytes long. The expected offsets 1 and 8 and the record literals below all rest
    // on these widths.
    const Table table = Table()
                            .Field("NAME", 'C', 4)
                            .Field("COUNT", 'N', 3)
                            .Field("CITY", 'C', 4)
                            .Field("NOTES", 'M', 10);
    const std::vector<uint8_t> bytes = table.Bytes();
    hostkit::TableHeader header;
    std::string error;
    ASSERT_TRUE(hostkit::ParseTableHeader(bytes.data(), bytes.size(), static_cast<int64_t>(bytes.size()), &header,
                                          &error))
        << error;
    const std::vector<FieldRange> ranges = dbfconv::CharacterFieldRanges(header);
    // The assertion has to stop the test here, because the lines below index both ranges.
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0].offset, 1u);
    EXPECT_EQ(ranges[0].length, 4u);
    EXPECT_EQ(ranges[1].offset, 8u);
    EXPECT_EQ(ranges[1].length, 4u);

    // A record shorter than its fields: the last one cut to it.
    header.recordLength = 10;
    const std::vector<FieldRange> cut = dbfconv::CharacterFieldRanges(header);
    ASSERT_EQ(cut.size(), 2u);
    // CITY starts at 8, so a record of 10 bytes leaves it 2 of its 4. The earlier ranges were
    // taken before the header was changed and still cover the full width for the scans below.
    EXPECT_EQ(cut[1].length, 2u);

    struct Case {
        const char *what;
        std::string record;  // flag, NAME, COUNT, CITY, NOTES
        bool utf8;
        bool invalid;
    };
    // A hex escape takes in every hex digit that follows, so "\xAB" is closed before "42" and the
    // literal resumed. In that case NAME holds "Ana" and the first byte of ë, while the second
    // byte falls into COUNT: a sequence must end within its own field.
    const std::vector<Case> cases = {
        {"ASCII", " Ana  42Oslo         7", false, false},
        {"UTF-8", " Zo\xC3\xAB 42Oslo         7", true, false},
        {"UTF-8 in the second", " Ana  42\xC3\x85l " "         7", true, false},
        {"code page 1252", " Zo\xEB  42Oslo         7", false, true},
        {"cut by the field's end", " Ana\xC3\xAB" "42Oslo         7", false, true},
        {"a high byte outside the character fields", " Ana \xFF\xFE\xFDOslo\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", false,
         false},
    };
    for (const Case &c : cases) {
        // Guards against a miscounted literal: with any other size the scan, which is given 22 as
        // the record length, would not see exactly one record.
        ASSERT_EQ(c.record.size(), 22u) << c.what;
        Utf8Finding finding;
        dbfconv::ScanRecords(reinterpret_cast<const uint8_t *>(c.record.data()), c.record.size(), 22, ranges,
                             &finding);
        // The two answers are separate, because a record of plain ASCII is neither: it holds no
        // UTF-8 sequence and nothing that contradicts UTF-8.
        EXPECT_EQ(finding.Utf8(), c.utf8) << c.what;
        EXPECT_EQ(finding.invalid, c.invalid) << c.what;
        EXPECT_EQ(finding.recordsLooked, 1u) << c.what;
    }
}

Utf8Finding DetectInFile(const value_test::ScratchFolder &folder, const std::string &name,
                         const std::vector<uint8_t> &bytes) {
    folder.Write(name, bytes);
    std::string error;
    const std::unique_ptr<hostkit::OsFile> file = hostkit::OsFile::Open(folder.Path(name), &error);
    // An ASSERT macro returns without a value and can't be used in a function that returns one.
    // The failure is therefore recorded here, and an empty finding is returned before the null
    // file could be used.
    EXPECT_NE(file, nullptr) << error;
    if (file == nullptr) return {};
    hostkit::TableHeader header;
    EXPECT_TRUE(hostkit::ReadTableHeader(*file, &header, &error)) << error;
    return dbfconv::DetectUtf8(*file, header);
}

TEST(Utf8Table, TheVerdictComesFromTheFirstMebibyteOfRecords) {
    value_test::ScratchFolder folder;
    Table utf8 = Table().Field("NAME", 'C', 20).Field("N", 'N', 5);
    // One row with a sequence is enough for the verdict; the plain ASCII row beside it doesn't
    // count against it.
    utf8.Row({"M\xC3\xBCller", "1"}).Row({"plain", "2"});
    EXPECT_TRUE(DetectInFile(folder, "utf8.dbf", utf8.Bytes()).Utf8());

    Table ascii = Table().Field("NAME", 'C', 20);
    ascii.Row({"plain"});
    const Utf8Finding asciiFinding = DetectInFile(folder, "ascii.dbf", ascii.Bytes());
    EXPECT_FALSE(asciiFinding.Utf8());
    EXPECT_FALSE(asciiFinding.invalid);

    // A table without records gives no evidence for UTF-8, so the answer is the same as for ASCII.
    Table empty = Table().Field("NAME", 'C', 20);
    EXPECT_FALSE(DetectInFile(folder, "empty.dbf", empty.Bytes()).Utf8());

    // Records of 1,001 bytes: 1,047 fit in the sample, and what comes after
    // them does not count.
    Table large = Table().Field("TEXT", 'C', 250).Field("MORE", 'C', 250).Field("REST", 'C', 250).Field("END", 'C', 250);
    // A record is the flag byte and four fields of 250. A mebibyte is 1,048,576 bytes, which holds
    // 1,047 such records with 529 bytes left over; the integer division drops that remainder.
    const uint32_t fit = dbfconv::kUtf8SampleBytes / 1001;
    for (uint32_t i = 0; i < fit; ++i) large.Row({"\xC3\xA9t\xC3\xA9"});
    // The lone 0xEB is not UTF-8, and it stands at the start of the record that straddles the
    // sample's end. A scan that also took in the partial record would meet it, so the count of
    // records looked at is checked below.
    large.Row({"Zo\xEB"});
    const Utf8Finding largeFinding = DetectInFile(folder, "large.dbf", large.Bytes());
    EXPECT_TRUE(largeFinding.Utf8());
    EXPECT_EQ(largeFinding.recordsLooked, fit);
}

TEST(Utf8Table, TablesWrittenByOtherPrograms) {
    struct Case {
        const char *table;
        bool utf8;
        bool invalid;
    };
    // biblio's character fields are ASCII (its memos are UTF-8);
    // pydbf_fox2 holds "Zoë" in code page 1252.
    const std::vector<Case> cases = {
        {"biblio.dbf", false, false},
        {"pydbf_fox2.dbf", false, true},
        {"perl_xbase_db4.dbf", false, false},
    };
    for (const Case &c : cases) {
        std::string error;
        const std::unique_ptr<hostkit::OsFile> file = hostkit::OsFile::Open(value_test::DataPath(c.table), &error);
        // Without a file there is nothing to read a header from, so a missing table ends the whole
        // test and the cases after it are not run.
        ASSERT_NE(file, nullptr) << error;
        hostkit::TableHeader header;
        ASSERT_TRUE(hostkit::ReadTableHeader(*file, &header, &error)) << error;
        const Utf8Finding finding = dbfconv::DetectUtf8(*file, header);
        EXPECT_EQ(finding.Utf8(), c.utf8) << c.table;
        EXPECT_EQ(finding.invalid, c.invalid) << c.table;
    }
}

}  // namespace
