// The binary field types decoded from their bytes, each layout's letters
// from one table of cases: the bytes written out as the published layouts
// describe them, the expected text worked out by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "table_builder.h"
#include "typed_value.h"

namespace {

using dbfconv::TypedValue;
using dbfconv::ValueBuffer;
using dbfconv::ValueKind;
using hostkit::TableLayout;

using hostkit::Dbase7Double;
using hostkit::Dbase7Long;
using hostkit::FoxDouble;

std::string Le(uint64_t value, int size) { return hostkit::LittleEndian(value, size); }

std::string Shown(const TypedValue &value) {
    switch (value.kind) {
    case ValueKind::Null: return "null";
    case ValueKind::Number: return std::string(value.integral ? "integer " : "number ") + std::string(value.json);
    case ValueKind::Date: return "date " + std::string(value.text);
    case ValueKind::Invalid: return "invalid " + std::string(value.text);
    case ValueKind::Text: return "text " + std::string(value.text);
    case ValueKind::Binary: return "binary " + std::string(value.text);
    default: return "?";
    }
}

struct Case {
    const char *name;
    TableLayout layout;
    char type;
    std::string field;
    std::string expected;
};

constexpr TableLayout kFox = TableLayout::VisualFoxPro;
constexpr TableLayout kSeven = TableLayout::Dbase7;
constexpr TableLayout kPlain = TableLayout::Plain;

// Julian day numbers: 2460370 is 2024-02-29, 2451545 2000-01-01.
const std::vector<Case> &Cases() {
    static const std::vector<Case> cases = {
        {"integer", kFox, 'I', Le(42, 4), "integer 42"},
        {"negative integer", kFox, 'I', Le(static_cast<uint32_t>(-7), 4), "integer -7"},
        {"least integer", kFox, 'I', Le(0x80000000u, 4), "integer -2147483648"},
        {"zero integer", kFox, 'I', Le(0, 4), "integer 0"},
        {"blank integer", kFox, 'I', "    ", "null"},
        {"integer of 3 bytes", kFox, 'I', Le(1, 3), "invalid 0x010000"},
        {"integer in a dBase III table", kPlain, 'I', Le(123456, 4), "integer 123456"},
        {"currency", kFox, 'Y', Le(123456, 8), "number 12.3456"},
        {"whole currency", kFox, 'Y', Le(50000, 8), "integer 5"},
        {"currency with zeros to drop", kFox, 'Y', Le(12300, 8), "number 1.23"},
        {"negative currency", kFox, 'Y', Le(static_cast<uint64_t>(-5000), 8), "number -0.5"},
        {"least currency", kFox, 'Y', Le(uint64_t{1} << 63, 8), "number -922337203685477.5808"},
        {"greatest currency", kFox, 'Y', Le(~(uint64_t{1} << 63), 8), "number 922337203685477.5807"},
        {"currency in a dBase III table", kPlain, 'Y', Le(10001, 8), "number 1.0001"},
        {"date-time", kFox, 'T', Le(2460370, 4) + Le(49530123, 4), "date 2024-02-29T13:45:30.123"},
        {"date-time on the second", kFox, 'T', Le(2451545, 4) + Le(0, 4), "date 2000-01-01T00:00:00"},
        {"first day", kFox, 'T', Le(1721426, 4) + Le(86399999, 4), "date 0001-01-01T23:59:59.999"},
        {"last day", kFox, 'T', Le(5373484, 4) + Le(0, 4), "date 9999-12-31T00:00:00"},
        {"day past the years", kFox, 'T', Le(5373485, 4) + Le(0, 4), "invalid 0x2DFE510000000000"},
        {"time past midnight", kFox, 'T', Le(2451545, 4) + Le(86400000, 4), "invalid 0x59682500005C2605"},
        {"zero date-time", kFox, 'T', std::string(8, '\0'), "null"},
        {"blank date-time", kFox, 'T', std::string(8, ' '), "null"},
        {"date-time in a dBase III table", kPlain, 'T', Le(2451545, 4) + Le(1000, 4), "date 2000-01-01T00:00:01"},
        {"date-time stored as text", kPlain, 'T', "20240229134530.123", "invalid 20240229134530.123"},
        {"double", kFox, 'B', FoxDouble(0.1), "number 0.1"},
        {"whole double", kFox, 'B', FoxDouble(-3), "integer -3"},
        {"large double", kFox, 'B', FoxDouble(1e300), "number 1e+300"},
        {"shortest text of a third", kFox, 'B', FoxDouble(1.0 / 3), "number 0.3333333333333333"},
        {"infinity", kFox, 'B', Le(0x7FF0000000000000u, 8), "invalid 0x000000000000F07F"},
        {"not a number", kFox, 'B', Le(0x7FF8000000000000u, 8), "invalid 0x000000000000F87F"},
        {"varchar", kFox, 'V', "abc", "text abc"},
        {"varbinary", kFox, 'Q', std::string("\x01\x00", 2), std::string("binary \x01\x00", 9)},
        {"dBase 7 integer", kSeven, 'I', Dbase7Long(42), "integer 42"},
        {"dBase 7 negative integer", kSeven, 'I', Dbase7Long(-42), "integer -42"},
        {"dBase 7 zero", kSeven, 'I', Dbase7Long(0), "integer 0"},
        {"dBase 7 greatest integer", kSeven, 'I', Dbase7Long(2147483647), "integer 2147483647"},
        {"dBase 7 empty integer", kSeven, 'I', std::string(4, '\0'), "null"},
        {"dBase 7 autoincrement", kSeven, '+', Dbase7Long(17), "integer 17"},
        {"dBase 7 double", kSeven, 'O', Dbase7Double(2.5), "number 2.5"},
        {"dBase 7 negative double", kSeven, 'O', Dbase7Double(-2.5), "number -2.5"},
        {"dBase 7 zero double", kSeven, 'O', Dbase7Double(0), "integer 0"},
        {"dBase 7 empty double", kSeven, 'O', std::string(8, '\0'), "null"},
        {"dBase 7 timestamp", kSeven, '@', Dbase7Long(2460370) + Dbase7Long(49530000), "date 2024-02-29T13:45:30"},
        {"dBase 7 empty timestamp", kSeven, '@', std::string(8, '\0'), "null"},
        {"dBase 7 timestamp past midnight", kSeven, '@', Dbase7Long(2460370) + Dbase7Long(86400000),
         "invalid 0x80258AD285265C00"},
    };
    return cases;
}

TEST(BinaryValues, EachTypeInItsLayout) {
    for (const Case &c : Cases()) {
        ValueBuffer buffer;
        const auto *bytes = reinterpret_cast<const uint8_t *>(c.field.data());
        const TypedValue value = dbfconv::DecodeByType(c.type, c.layout, bytes, c.field.size(), buffer);
        EXPECT_EQ(Shown(value), c.expected) << c.name;
    }
}

// The order-preserving doubles sort as their bytes do, as dBase 7 keeps
// them for its indexes: a check of the encoding the cases above rely on.
TEST(BinaryValues, Dbase7DoublesSortAsTheirBytes) {
    const double ordered[] = {-1e300, -2.5, -1e-300, 0.0, 1e-300, 2.5, 1e300};
    for (size_t i = 0; i + 1 < std::size(ordered); ++i) {
        EXPECT_LT(Dbase7Double(ordered[i]), Dbase7Double(ordered[i + 1])) << ordered[i];
    }
}

}  // namespace
