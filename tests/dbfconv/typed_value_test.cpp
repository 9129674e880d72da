// Typed values decoded from a field's bytes: dates, logicals and numbers,
// from tables of cases and from tables other programs wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "typed_value.h"
#include "value_test_files.h"

namespace {

using dbfconv::TypedValue;
using dbfconv::ValueBuffer;
using dbfconv::ValueKind;

// The pointer stays valid only as long as the string does, so callers pass a named string that
// outlives the decoding and not a temporary.
const uint8_t *Bytes(const std::string &text) { return reinterpret_cast<const uint8_t *>(text.data()); }

// There is no default label, so a compiler that warns about unhandled enumerators can point at a
// kind added later. The "?" below the switch answers for a value outside the enumeration.
const char *KindName(ValueKind kind) {
    switch (kind) {
    case ValueKind::Null: return "null";
    case ValueKind::Text: return "text";
    case ValueKind::Number: return "number";
    case ValueKind::Boolean: return "boolean";
    case ValueKind::Date: return "date";
    case ValueKind::Invalid: return "invalid";
    case ValueKind::Binary: return "binary";
    }
    return "?";
}

// kind, text and json as one string: "date 2024-02-29", "number +3 3".
std::string Shown(const TypedValue &value) {
    std::string shown = KindName(value.kind);
    // A null stops here, so the tables expect a bare "null" and say nothing of the text or json
    // such a value carries.
    if (value.kind == ValueKind::Null) return shown;
    shown += " " + std::string(value.text);
    // The JSON form is added only where it differs, so an expected string with one form also
    // asserts that text and json are equal. "-0.00" appears once, while ".5" gives "number .5
    // 0.5".
    if (value.json != value.text) shown += " " + std::string(value.json);
    return shown;
}

std::string DecodedAs(char type, const std::string &field) {
    ValueBuffer buffer;
    // Shown copies text and json into a string of its own while the field and the buffer are both
    // still alive, so the result depends on neither.
    return Shown(dbfconv::DecodeByType(type, Bytes(field), field.size(), buffer));
}

struct Case {
    std::string field;
    std::string expected;
};

// Blanks, zeros and NULs count as an empty date, while anything else that is no calendar day is
// invalid and keeps its text. That text is trimmed: " 2024013" comes back as "2024013", one digit
// short of a date.
TEST(TypedValue, Dates) {
    const std::vector<Case> cases = {
        {"20240131", "date 2024-01-31"},
        {"20240229", "date 2024-02-29"},  // leap year
        {"20000229", "date 2000-02-29"},  // divisible by 400
        {"00010101", "date 0001-01-01"},
        {"99991231", "date 9999-12-31"},
        {"        ", "null"},
        {"00000000", "null"},
        {"       0", "null"},  // how XBase.pm writes an empty date
        {std::string(8, '\0'), "null"},
        {"", "null"},
        {"19000229", "invalid 19000229"},  // 1900 is no leap year
        {"20230229", "invalid 20230229"},
        {"20240230", "invalid 20240230"},
        {"20240431", "invalid 20240431"},
        {"19991301", "invalid 19991301"},
        {"19990001", "invalid 19990001"},
        {"19990100", "invalid 19990100"},
        {"00000101", "invalid 00000101"},  // no year 0
        {"NotAYear", "invalid NotAYear"},
        {" 2024013", "invalid 2024013"},
        {"2024-1-5", "invalid 2024-1-5"},
        {"12/31/99", "invalid 12/31/99"},
        {"2024 131", "invalid 2024 131"},
    };
    // The field is quoted in the failure message because many cases differ only in their blanks.
    for (const Case &c : cases) EXPECT_EQ(DecodedAs('D', c.field), c.expected) << "'" << c.field << "'";
}

// Unlike a date or a number, a logical that can't be read is null and not invalid. The width
// counts as well: "TRUE" begins with a T but gives null, so looking at the first letter alone
// would fail here.
TEST(TypedValue, Logicals) {
    const std::vector<Case> cases = {
        {"T", "boolean true"}, {"t", "boolean true"},   {"Y", "boolean true"},  {"y", "boolean true"},
        {"F", "boolean false"}, {"f", "boolean false"}, {"N", "boolean false"}, {"n", "boolean false"},
        {" ", "null"},          {"?", "null"},          {"", "null"},           {std::string(1, '\0'), "null"},
        {"X", "null"},          {"1", "null"},          {"TRUE", "null"},
    };
    for (const Case &c : cases) EXPECT_EQ(DecodedAs('L', c.field), c.expected) << "'" << c.field << "'";
}

TEST(TypedValue, NumbersKeepEveryStoredDigitInTheirJsonForm) {
    // The first form is the stored text without its padding; the second, where there is one, is
    // what JSON's number grammar needs. For "-007.50" the leading zeros go and the trailing one
    // stays, giving "-7.50"; "1.e5" loses its bare point and "+.5" its sign, gaining a zero before
    // the point. Cases with NULs are built with an explicit length, because a string made from a
    // plain literal would end at the first NUL.
    const std::vector<Case> cases = {
        {"      42", "number 42"},
        {"   -3.25", "number -3.25"},
        {"   12.50", "number 12.50"},  // trailing zeros are digits too
        {".5", "number .5 0.5"},
        {"-.5", "number -.5 -0.5"},
        {"+.5", "number +.5 0.5"},
        {"+3", "number +3 3"},
        {"1.", "number 1. 1"},
        {"-0", "number -0"},
        {"-0.00", "number -0.00"},
        {"007", "number 007 7"},
        {"000", "number 000 0"},
        {"00.5", "number 00.5 0.5"},
        {"-007.50", "number -007.50 -7.50"},
        {"12345678901234567890.123456789", "number 12345678901234567890.123456789"},  // past a double's digits
        {"1.5E+20", "number 1.5E+20"},
        {"-2e-3", "number -2e-3"},
        {".5e3", "number .5e3 0.5e3"},
        {"1.e5", "number 1.e5 1e5"},
        {"  42  ", "number 42"},
        {std::string("\0\0 7", 4), "number 7"},
        {"", "null"},
        {"        ", "null"},
        {std::string(8, '\0'), "null"},
        {"********", "invalid ********"},
        {"1,5", "invalid 1,5"},
        {"abc", "invalid abc"},
        {"1 2", "invalid 1 2"},
        {"-", "invalid -"},
        {"+", "invalid +"},
        {".", "invalid ."},
        {"-.", "invalid -."},
        {"--1", "invalid --1"},
        {"1e", "invalid 1e"},
        {"1e+", "invalid 1e+"},
        {"e5", "invalid e5"},
        {"0x1F", "invalid 0x1F"},
        {"1.2.3", "invalid 1.2.3"},
        {"  -1 ", "number -1"},
    };
    // Both letters run through the same table, so a rule that is changed for one type alone fails
    // for the other.
    for (const char type : {'N', 'F'}) {
        for (const Case &c : cases) EXPECT_EQ(DecodedAs(type, c.field), c.expected) << type << " '" << c.field << "'";
    }
}

// The word-at-a-time scans of the common forms against the full decoding,
// in fields of every width from the text's own to 24 bytes, right- and
// left-aligned; each field its own allocation of exactly its bytes, so that
// a look past its end shows under AddressSanitizer.
TEST(TypedValue, TheCommonFormsDecodeAsInFullAtEveryWidth) {
    // The list mixes plain forms with ones that must be rewritten or refused, since a fast scan
    // that accepts too much is as wrong as one that reads a digit badly. The empty text makes
    // fields that are all blanks, from width 0 on, where the vector's data pointer may be null.
    const std::vector<std::string> numbers = {
        "", "0", "7", "-0", "42", "-3.25", "12.50", "423313.35", "-700.61", "7831722.69", "28215.298346",
        "0.260900", "1234567890123", "-1234567.1234567", "12345678901234567890", ".5", "+3", "1.", "007",
        "1e5", "1 2", "1,5", "****", "-", "1.2.3", "9.", "-.5", "00", "0.0", "5-", "12.3a",
    };
    // Each text is exactly eight bytes, the width passed to check for dates. A longer one would
    // make the subtraction of its size from the width wrap around.
    const std::vector<std::string> dates = {
        "19580523", "20240229", "20230229", "19000229", "29991231", "10000101", "20241300", "20240100",
        "20240132", "2024013a", "3000101 ", "00000000", "20240431", "19991131", "21000229", "12345678",
    };
    // Two buffers, because both values are compared after the second decoding. With a shared one
    // the second call could overwrite what the first value refers to and hide a difference.
    ValueBuffer fast, full;
    // The width must be at least the text's size, or the copy would run past the field. The loop
    // over the numbers keeps to this by starting at the text's own size.
    auto check = [&](char type, const std::string &text, size_t width, bool right) {
        std::vector<uint8_t> field(width, ' ');
        // With "42" in a field of 5 bytes, right alignment starts the copy at offset 3 and left
        // alignment at 0; the bytes around it stay blank.
        std::copy(text.begin(), text.end(), field.begin() + (right ? width - text.size() : 0));
        const TypedValue a = type == 'D' ? dbfconv::DecodeDate(field.data(), width, fast)
                                         : dbfconv::DecodeNumber(field.data(), width, fast);
        const TypedValue b = type == 'D' ? dbfconv::DecodeDateInFull(field.data(), width, full)
                                         : dbfconv::DecodeNumberInFull(field.data(), width, full);
        EXPECT_EQ(Shown(a), Shown(b)) << type << " '" << text << "' in " << width << (right ? " right" : " left");
        // Shown leaves out the integral flag, so it needs a comparison of its own.
        EXPECT_EQ(a.integral, b.integral) << text;
    };
    for (const std::string &text : numbers) {
        // At the first width the text fills the field and both alignments give the same bytes;
        // from the next one on they differ, unless the text is empty.
        for (size_t width = text.size(); width <= 24; ++width) {
            check('N', text, width, true);
            check('N', text, width, false);
        }
    }
    for (const std::string &text : dates) check('D', text, 8, true);
    // All 256 values of a one-byte logical are tried. The counter is an int because a uint8_t
    // would go from 255 back to 0 and the loop would not end.
    for (int c = 0; c < 256; ++c) {
        const auto byte = static_cast<uint8_t>(c);
        EXPECT_EQ(Shown(dbfconv::DecodeLogical(&byte, 1)), Shown(dbfconv::DecodeLogicalInFull(&byte, 1))) << c;
    }
}

TEST(TypedValue, IntegralNumbersHaveNeitherPointNorExponent) {
    // The flag follows the JSON form and not the numeric value. "1." is integral because it
    // becomes "1", whereas "1.0" and "1e5" are not, although both are whole numbers.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"42", true}, {"-0", true}, {"1.", true}, {"007", true},
        {"1.0", false}, {".5", false}, {"1e5", false}, {"-2.50", false},
    };
    ValueBuffer buffer;
    for (const auto &[field, integral] : cases) {
        EXPECT_EQ(dbfconv::DecodeNumber(Bytes(field), field.size(), buffer).integral, integral) << field;
    }
}

TEST(TypedValue, TheLongestFieldFitsTheBuffer) {
    // 255 bytes, the most a field holds, and the form one byte longer.
    const std::string field = "-." + std::string(253, '9');
    ValueBuffer buffer;
    const TypedValue value = dbfconv::DecodeNumber(Bytes(field), field.size(), buffer);
    EXPECT_EQ(value.kind, ValueKind::Number);
    EXPECT_EQ(value.json, "-0." + std::string(253, '9'));
    // These are 256 plain digits, a well-formed number in every respect but its width, so only the
    // length can be the reason for the refusal.
    const std::string longer = std::string(256, '1');
    EXPECT_EQ(dbfconv::DecodeNumber(Bytes(longer), longer.size(), buffer).kind, ValueKind::Invalid);
}

// Which letters decode by type in which layout: I, Y and T wherever they
// appear; B a double only in Visual FoxPro (elsewhere a binary memo).
TEST(TypedValue, TheLettersThatDecodeByTypeInEachLayout) {
    using hostkit::TableLayout;
    // A row holds a letter and the answer expected in each of the three layouts. A letter with
    // false in all three, such as C or M, is left to other code than the decoding by type.
    struct LayoutCase {
        char type;
        bool plain, fox, dbase7;
    } cases[] = {
        {'D', true, true, true},    {'L', true, true, true},    {'N', true, true, true},
        {'F', true, true, true},    {'I', true, true, true},    {'Y', true, true, true},
        {'T', true, true, true},    {'B', false, true, false},  {'V', false, true, false},
        {'Q', false, true, false},  {'+', false, false, true},  {'O', false, false, true},
        {'@', false, false, true},  {'C', false, false, false}, {'M', false, false, false},
        {'G', false, false, false}, {'0', false, false, false}, {'\0', false, false, false},
    };
    for (const LayoutCase &c : cases) {
        // Leaving the layout out must give the same answer as naming Plain, so both calls are
        // checked against the same column.
        EXPECT_EQ(dbfconv::DecodesByType(c.type), c.plain) << c.type;
        EXPECT_EQ(dbfconv::DecodesByType(c.type, TableLayout::Plain), c.plain) << c.type;
        EXPECT_EQ(dbfconv::DecodesByType(c.type, TableLayout::VisualFoxPro), c.fox) << c.type;
        EXPECT_EQ(dbfconv::DecodesByType(c.type, TableLayout::Dbase7), c.dbase7) << c.type;
    }
    // A letter that doesn't decode by type yields an invalid value with the trimmed text, and not
    // a text value.
    EXPECT_EQ(DecodedAs('C', " text "), "invalid text");
}

// Values as other programs stored them: python3-dbf (FoxPro 2.x) and
// XBase.pm (dBase IV); the expected values read off the bytes by hand.
TEST(TypedValue, TablesWrittenByOtherPrograms) {
    // Records are counted from 0, as RealTable::At expects them.
    struct RealCase {
        const char *table;
        uint32_t record;
        const char *field;
        const char *expected;
    };
    const std::vector<RealCase> cases = {
        {"pydbf_fox2.dbf", 0, "BORN", "date 1815-12-10"},
        {"pydbf_fox2.dbf", 0, "ACTIVE", "boolean true"},
        {"pydbf_fox2.dbf", 0, "SCORE", "number 12.50"},
        {"pydbf_fox2.dbf", 1, "BORN", "date 1623-06-19"},
        {"pydbf_fox2.dbf", 1, "ACTIVE", "boolean false"},
        {"pydbf_fox2.dbf", 1, "SCORE", "number -3.25"},
        {"pydbf_fox2.dbf", 2, "BORN", "null"},    // blanks
        {"pydbf_fox2.dbf", 2, "ACTIVE", "null"},  // '?'
        {"pydbf_fox2.dbf", 2, "SCORE", "null"},   // blanks
        {"pydbf_fox2.dbf", 3, "BORN", "date 2000-02-29"},
        {"pydbf_fox2.dbf", 3, "SCORE", "number 0.00"},
        {"pydbf_vfp.dbf", 1, "BORN", "null"},
        {"pydbf_vfp.dbf", 2, "BORN", "date 1999-12-31"},
        {"perl_xbase_db4.dbf", 0, "WHEN", "date 2024-01-31"},
        {"perl_xbase_db4.dbf", 0, "AMOUNT", "number 1.50"},
        {"perl_xbase_db4.dbf", 1, "WHEN", "date 1900-01-01"},
        {"perl_xbase_db4.dbf", 1, "AMOUNT", "number -20.00"},
        {"perl_xbase_db4.dbf", 2, "WHEN", "null"},  // "       0"
        {"perl_xbase_db4.dbf", 2, "AMOUNT", "null"},
        {"perl_xbase_db4.dbf", 3, "WHEN", "date 2000-02-29"},
    };
    for (const RealCase &c : cases) {
        // The table must stay alive until the value has been shown, because At returns a pointer
        // into the bytes it holds.
        const value_test::RealTable table(c.table);
        const hostkit::FieldInfo &field = table.Field(c.field);
        ValueBuffer buffer;
        // Type and length come from the table's own header and not from the case, so the decoder
        // is called with what the other program declared.
        EXPECT_EQ(Shown(dbfconv::DecodeByType(field.type, table.At(c.record, c.field), field.length, buffer)),
                  c.expected)
            << c.table << " record " << c.record << " " << c.field;
    }
}

}  // namespace
