// Writes the built tables on which the Windows and the Linux dbfconv must give
// the same trace: every field type, deleted records at the start, middle and
// end, empty values, long values, a dBase IV table, a cut-off table, header
// counts that disagree with the data, and more than 400 fields.
//
//   trace_tables OUT-DIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "table_builder.h"

namespace {

namespace fs = std::filesystem;
using hostkit::Table;
using Bytes = std::vector<uint8_t>;

// Each entry pairs a file name with a table's finished bytes. add copies them at once, so changing
// a builder afterwards leaves an earlier entry as it was.
std::vector<std::pair<std::string, Bytes>> Tables() {
    std::vector<std::pair<std::string, Bytes>> tables;
    const auto add = [&](const std::string &name, const Bytes &bytes) { tables.emplace_back(name, bytes); };

    Table types;
    types.Field("NAME", 'C', 12).Field("AGE", 'N', 3).Field("PRICE", 'F', 9, 2).Field("BORN", 'D', 8)
        .Field("OK", 'L', 1).Field("NOTES", 'M', 10).Field("PIC", 'G', 10).Field("BLOB", 'B', 10)
        .Field("CODE", 'I', 4).Field("low", 'c', 3);
    // The second row is empty in every field. The others mix usable and odd values: a leap day
    // against a seven-digit date and one of letters, an exponent in PRICE, a number that fills
    // AGE's three places.
    types.Row({"Smith", "42", "12.50", "19991231", "T", "1", "2", "3", "abcd", "xyz"})
        .Row({"", "", "", "", "", "", "", "", "", ""})
        .Row({"  lead", "-7", "-0.01", "20000229", "?", "          ", "0", "", "\x01\x02\x03\x04", ""})
        .Row({"Y", "999", "1e3", "2024013", "y", "", "", "", "", "  "})
        .Row({"N", "0", " ", "abcdefgh", "N", "", "", "", "", "a"});
    add("types.dbf", types.Bytes());

    Table logicals;
    logicals.Field("L", 'L', 1);
    // Both cases of T, Y, F and N come first, then the question mark and the blank, then two
    // characters that are none of these.
    for (const char *v : {"T", "t", "Y", "y", "F", "f", "N", "n", "?", " ", "x", "1"}) logicals.Row({v});
    add("logicals.dbf", logicals.Bytes());

    Table deleted;
    deleted.Field("ID", 'N', 4).Field("WHO", 'C', 8);
    // Deleted marks the row just before it, so 1, 2, 4 and 6 are deleted and only 3 and 5 stay
    // live.
    deleted.Row({"1", "first"}).Deleted().Row({"2", "second"}).Deleted().Row({"3", "third"})
        .Row({"4", "fourth"}).Deleted().Row({"5", "fifth"}).Row({"6", "sixth"}).Deleted();
    add("deleted.dbf", deleted.Bytes());

    Table allDeleted;
    allDeleted.Field("ID", 'N', 4).Row({"1"}).Deleted().Row({"2"}).Deleted();
    add("all_deleted.dbf", allDeleted.Bytes());

    Table flags;
    // Flag follows its row as Deleted does: aa gets a question mark, bb a zero byte, cc the
    // asterisk of a deleted record, and dd keeps the builder's default.
    flags.Field("A", 'C', 2).Row({"aa"}).Flag('?').Row({"bb"}).Flag(0).Row({"cc"}).Flag('*').Row({"dd"});
    add("odd_flags.dbf", flags.Bytes());

    Table dbase4(0x8B);
    dbase4.Field("TITLE", 'C', 20).Field("WHEN", 'D', 8).Field("AMOUNT", 'N', 10, 3);
    dbase4.Row({"dBase IV row", "20010911", "1234.567"}).Row({"second", "", "-0.5"});
    add("dbase4.dbf", dbase4.Bytes());

    Table longText;
    longText.Field("BIG", 'C', 254).Field("MORE", 'C', 254);
    // The first value fills its field to the last byte. The second has blanks inside it as well as
    // after it, so trimming must stop at "end".
    longText.Row({std::string(254, 'x'), std::string(200, 'y') + "  end"})
        .Row({"\xE9t\xE9 \x80\xFF", std::string(254, ' ')});
    add("long_text.dbf", longText.Bytes());

    Table highBytes;
    highBytes.Field("T", 'C', 16).LanguageDriver(0x57);
    // The second value ends on an 0x83 with no byte of its own after it, where the two earlier
    // ones are each followed by another byte.
    highBytes.Row({"\x81\x40\x82\xA0 \x88\x9F"}).Row({"\x83\x41\x83\x42\x83"}).Row({"ascii only"});
    add("high_bytes.dbf", highBytes.Bytes());

    Table wide;
    // Types alternate, C in even columns and N in odd ones, so a column shifted by one shows in
    // the trace.
    for (int i = 0; i < 410; ++i) wide.Field("F" + std::to_string(i), i % 2 == 0 ? 'C' : 'N', 2);
    std::vector<std::string> row;
    // The remainder keeps each value within the two-character width: field 399 holds 99 and field
    // 400 starts again at 0.
    for (int i = 0; i < 410; ++i) row.push_back(std::to_string(i % 100));
    wide.Row(row).Row(row);
    add("wide_410_fields.dbf", wide.Bytes());

    Table many;
    many.Field("N", 'N', 6).Field("S", 'C', 5);
    for (int i = 0; i < 3000; ++i) {
        many.Row({std::to_string(i), std::to_string(i * 7 % 1000)});
        // Deletes rows 0, 97, 194 and so on up to 2910, 31 in all, so the first record is deleted
        // and the last one is live.
        if (i % 97 == 0) many.Deleted();
    }
    add("many_rows.dbf", many.Bytes());

    // A record here takes 13 bytes, the flag and fields of 4 and 8, so losing 9 bytes ends the
    // file inside the last one.
    add("cut_mid_record.dbf", deleted.Truncated(deleted.Bytes().size() - 9));
    // Forty bytes hold the 32-byte start of the header and only 8 bytes of the first descriptor.
    add("cut_in_header.dbf", types.Truncated(40));

    Table more = deleted;
    // The header claims 20 records over six rows, and without the end marker only the end of the
    // file shows that the data has run out.
    more.RecordCount(20).EofMarker(false);
    add("count_too_high.dbf", more.Bytes());

    Table fewer = deleted;
    // The two records counted are both deleted, and the live rows 3 and 5 lie past the count.
    fewer.RecordCount(2);
    add("count_too_low.dbf", fewer.Bytes());

    Table noRecords;
    noRecords.Field("A", 'C', 1).RecordCount(0);
    add("no_records.dbf", noRecords.Bytes());

    Table longerRecord = deleted;
    // The header gives 16 bytes a record where the flag and the fields need 13, so three bytes
    // belong to no field.
    longerRecord.RecordLength(static_cast<uint16_t>(deleted.NaturalRecordLength() + 3));
    add("record_length_longer.dbf", longerRecord.Bytes());

    // Read through a translated view.
    Table fox(0x30);
    fox.Layout(hostkit::TableLayout::VisualFoxPro);
    fox.Field("NAME", 'C', 6).FieldFlags(hostkit::kFieldNullable).Field("N", 'I', 4).Field("WHEN", 'T', 8);
    fox.Field("_NullFlags", '0', 1).FieldFlags(0x05);
    // One eight-byte number fills both halves of the T field: day 2451545, which is 2000-01-01, in
    // the low four bytes and zero milliseconds in the high four.
    fox.Row({"Ada", hostkit::LittleEndian(7, 4), hostkit::LittleEndian(2451545, 8), "\x00"});
    fox.Row({"", hostkit::LittleEndian(8, 4), std::string(8, '\0'), "\x01"}).Deleted();
    fox.Row({"Cy", hostkit::LittleEndian(9, 4), std::string(8, '\0'), "\x01"});
    add("visual_foxpro.dbf", fox.Bytes());

    Table seven(0x04);
    seven.Layout(hostkit::TableLayout::Dbase7);
    seven.Field("CUSTOMER_NUMBER", '+', 4).Field("CUSTOMER_NAME", 'C', 6).Field("RATIO", 'O', 8);
    // RATIO is once positive and once negative because DecodeDbase7Double undoes the two
    // differently.
    seven.Row({hostkit::Dbase7Long(1), "Smith", hostkit::Dbase7Double(2.5)});
    seven.Row({hostkit::Dbase7Long(2), "Jones", hostkit::Dbase7Double(-0.5)});
    add("dbase7.dbf", seven.Bytes());

    return tables;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: trace_tables OUT-DIR\n");
        return 2;
    }
    const fs::path dir(argv[1]);
    std::error_code ec;
    // An existing directory is no error here. One that cannot be made shows up below as a file
    // that cannot be written, with exit code 1.
    fs::create_directories(dir, ec);
    for (const auto &[name, bytes] : Tables()) {
        // Binary mode matters on Windows, where text mode would write each 0x0A byte as two bytes
        // and shift everything after it.
        std::ofstream out(dir / name, std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "trace_tables: cannot write %s\n", (dir / name).string().c_str());
            return 1;
        }
    }
    return 0;
}
