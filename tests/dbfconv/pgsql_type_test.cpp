// A column's PostgreSQL type and the numbers it holds exactly: the edges of
// each type, which a field of that layout mostly cannot reach but an
// exponent can.
#include <gtest/gtest.h>

#include "pgsql_type.h"

namespace dbfconv {
namespace {

// The layout matters for letters with two meanings: B is a memo giving bytea in the plain layout
// but a double in Visual FoxPro's.
Column Field(char type, uint8_t length, uint8_t decimals = 0, bool typed = true,
             hostkit::TableLayout layout = hostkit::TableLayout::Plain) {
    Column c;
    c.layout = layout;
    c.type = type;
    c.length = length;
    c.decimals = decimals;
    c.typed = typed;
    return c;
}

TEST(PgsqlType, OfEachField) {
    struct Case {
        Column column;
        bool typedValues;
        const char *type;
    } cases[] = {
        // N and F: whatever the header's decimals, the bytes may hold a point
        // or an exponent ("9e99" in 4 bytes); one byte holds one digit.
        {Field('N', 1), true, "integer"},          {Field('N', 2), true, "numeric"},
        {Field('N', 9), true, "numeric"},          {Field('N', 10), true, "numeric"},
        {Field('F', 18), true, "numeric"},         {Field('N', 19), true, "numeric"},
        {Field('N', 9, 2), true, "numeric"},       {Field('N', 2, 4), true, "numeric"},
        {Field('Y', 8), true, "numeric(19,4)"},    {Field('I', 4), true, "integer"},
        {Field('O', 8, 0, true, hostkit::TableLayout::Dbase7), true, "double precision"},
        {Field('@', 8, 0, true, hostkit::TableLayout::Dbase7), true, "timestamp"},
        {Field('D', 8), true, "date"},             {Field('L', 1), true, "boolean"},
        {Field('M', 10), true, "text"},            {Field('B', 10), true, "bytea"},
        {Field('C', 12, 0, false), true, "varchar(12)"},
        {Field('B', 8, 0, true, hostkit::TableLayout::VisualFoxPro), true, "double precision"},
        {Field('Q', 10, 0, true, hostkit::TableLayout::VisualFoxPro), true, "bytea"},
        {Field('V', 10, 0, true, hostkit::TableLayout::VisualFoxPro), true, "text"},
        // A blob memo; a type without decoding, inside the record: its text.
        {Field('W', 4, 0, true, hostkit::TableLayout::VisualFoxPro), true, "bytea"},
        {Field('W', 8), true, "text"},             {Field('O', 8), true, "text"},
        // Not typed: the filter's text, a memo without its file.
        {Field('C', 0, 0, false), true, "text"},   {Field('M', 10, 0, false), true, "text"},
        {Field('N', 5), false, "text"},            {Field('C', 12, 0, false), false, "text"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PgsqlTypeOf(c.column, c.typedValues).Name(), c.type)
            << c.column.type << int(c.column.length) << "," << int(c.column.decimals);
    }
}

TEST(PgsqlType, NumbersHeldExactlyOrNotAtAll) {
    const PgsqlType integer{PgsqlKind::Integer}, bigint{PgsqlKind::Bigint}, amount{PgsqlKind::Numeric, 7, 2},
        real{PgsqlKind::Double}, any{PgsqlKind::Numeric};
    struct Case {
        PgsqlType type;
        const char *number;
        const char *text;  // null: not held
    } cases[] = {
        {integer, "2147483647", "2147483647"},
        {integer, "-2147483648", "-2147483648"},
        {integer, "2147483648", nullptr},
        {integer, "-2147483649", nullptr},
        {integer, "2.147483647e9", "2147483647"},
        {integer, "1.5", nullptr},
        {integer, "7.000", "7"},
        {integer, "-0", "0"},
        {bigint, "9223372036854775807", "9223372036854775807"},
        {bigint, "-9223372036854775808", "-9223372036854775808"},
        {bigint, "9223372036854775808", nullptr},
        {bigint, "1e18", "1000000000000000000"},
        {amount, "99999.99", "99999.99"},
        {amount, "100000", nullptr},
        {amount, "1.250", "1.25"},
        {amount, "1.255", nullptr},
        {amount, "-0.001", nullptr},
        {amount, "5e-2", "0.05"},
        {amount, "0.000e99999999999", "0"},
        {amount, "1e99999999999", nullptr},
        {amount, "1e-99999999999", nullptr},
        {real, "1.5e300", "1.5e300"},
        {real, "1e400", nullptr},
        {real, "1e-400", nullptr},
        // Unconstrained: the stored digits as they are, an exponent spelt out
        // within numeric's 131072 digits before the point and 16383 after.
        {any, "34.50", "34.50"},
        {any, "-0.000", "-0.000"},
        {any, "9e3", "9000"},
        {any, "1.5E-3", "0.0015"},
        {any, "1e131072", nullptr},
        {any, "1e-16384", nullptr},
    };
    // The edges themselves, too long for the table.
    std::string scratch;
    std::string_view edge;
    EXPECT_TRUE(PgsqlNumberText(any, "1e131071", &scratch, &edge));
    EXPECT_EQ(edge, "1" + std::string(131071, '0'));
    EXPECT_TRUE(PgsqlNumberText(any, "1e-16383", &scratch, &edge));
    EXPECT_EQ(edge, "0." + std::string(16382, '0') + "1");
    for (const Case &c : cases) {
        std::string_view text;
        const bool held = PgsqlNumberText(c.type, c.number, &scratch, &text);
        EXPECT_EQ(held, c.text != nullptr) << c.type.Name() << " " << c.number << ": " << text;
        if (held && c.text != nullptr) {
            EXPECT_EQ(text, c.text) << c.type.Name() << " " << c.number;
        }
    }
}

}  // namespace
}  // namespace dbfconv
