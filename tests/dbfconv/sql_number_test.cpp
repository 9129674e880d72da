// The numbers dbfconv binds in place of a number's text: each must be what
// SQLite itself stores when it is given the text for a NUMERIC column.
#include <gtest/gtest.h>

#if DBFCONV_WITH_SQLITE
#include <sqlite3.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "row_block.h"
#include "sql_number.h"
#include "typed_value.h"

namespace {

using dbfconv::NumericAffinityOf;
using dbfconv::SqlNumber;

// What a NUMERIC column of SQLite holds of the text.
class Stored {
public:
    Stored() {
        sqlite3_open(":memory:", &db_);
        sqlite3_exec(db_, "CREATE TABLE t (n NUMERIC)", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db_, "INSERT INTO t VALUES (?1) RETURNING n", -1, &insert_, nullptr);
    }
    ~Stored() {
        sqlite3_finalize(insert_);
        sqlite3_close(db_);
    }
    SqlNumber Of(const std::string &text) {
        sqlite3_bind_text(insert_, 1, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
        EXPECT_EQ(sqlite3_step(insert_), SQLITE_ROW);
        SqlNumber number;
        switch (sqlite3_column_type(insert_, 0)) {
            case SQLITE_INTEGER:
                number.kind = SqlNumber::Kind::Integer;
                number.integer = sqlite3_column_int64(insert_, 0);
                break;
            case SQLITE_FLOAT:
                number.kind = SqlNumber::Kind::Real;
                number.real = sqlite3_column_double(insert_, 0);
                break;
            default: break;
        }
        sqlite3_reset(insert_);
        return number;
    }

private:
    sqlite3 *db_ = nullptr;
    sqlite3_stmt *insert_ = nullptr;
};

// The bound number (unless it is left as text) is the stored one, to the bit.
void ExpectStoredAs(Stored &stored, const std::string &text, const SqlNumber &bound) {
    if (bound.kind == SqlNumber::Kind::Text) return;
    const SqlNumber got = stored.Of(text);
    ASSERT_EQ(static_cast<int>(got.kind), static_cast<int>(bound.kind)) << '"' << text << '"';
    if (got.kind == SqlNumber::Kind::Integer) {
        EXPECT_EQ(got.integer, bound.integer) << '"' << text << '"';
    } else {
        EXPECT_EQ(std::memcmp(&got.real, &bound.real, sizeof got.real), 0)
            << '"' << text << "\": " << got.real << " stored, " << bound.real << " bound";
    }
}

TEST(SqlNumber, BindsWhatSqliteStoresOfTheText) {
    using Kind = SqlNumber::Kind;
    struct Case {
        const char *text;
        Kind kind;  // what is bound: Text leaves the text to SQLite
    } cases[] = {
        {"42", Kind::Integer}, {"-7", Kind::Integer}, {"+3", Kind::Integer}, {"007", Kind::Integer},
        {"-0", Kind::Integer}, {"  42  ", Kind::Integer}, {"123456789012345678", Kind::Integer},
        {"12.0", Kind::Integer}, {"5.", Kind::Integer}, {"-0.0", Kind::Integer}, {"0000.000", Kind::Integer},
        {"9007199254740991.0", Kind::Integer},
        {"12.5", Kind::Real}, {"-0.125", Kind::Real}, {".5", Kind::Real}, {"-.25", Kind::Real},
        {"423313.75", Kind::Real}, {"1.50000", Kind::Real},
        // Rounded, or too long to be sure of: SQLite converts them itself.
        {"0.1", Kind::Text}, {"28215.298346", Kind::Text}, {"1234567890123456789", Kind::Text},
        {"9223372036854775808", Kind::Text}, {"9007199254740993.0", Kind::Text}, {"1e5", Kind::Text},
        {"3.0e+5", Kind::Text}, {"1e400", Kind::Text}, {"\t42", Kind::Text}, {"0x1A", Kind::Text},
        // No number at all.
        {"", Kind::Text}, {" ", Kind::Text}, {".", Kind::Text}, {"-", Kind::Text}, {"1,5", Kind::Text},
        {"4 2", Kind::Text}, {"***", Kind::Text}, {"2024-01-05", Kind::Text}, {"1.2.3", Kind::Text},
    };
    Stored stored;
    for (const Case &c : cases) {
        const SqlNumber bound = NumericAffinityOf(c.text);
        EXPECT_EQ(static_cast<int>(bound.kind), static_cast<int>(c.kind)) << '"' << c.text << '"';
        ExpectStoredAs(stored, c.text, bound);
    }
}

TEST(SqlNumber, RandomDecimalsAreBoundOnlyAsSqliteStoresThem) {
    // Digits and places of every count a dBase number field holds, with
    // signs, leading zeros and trailing zeros.
    std::mt19937_64 random(20261224);
    Stored stored;
    for (int i = 0; i < 200000; ++i) {
        const int digits = 1 + static_cast<int>(random() % 20);
        std::string text;
        for (int d = 0; d < digits; ++d) text += static_cast<char>('0' + random() % 10);
        // Fractions of few places with few digits are often exact: .5, .25, .375.
        if (random() % 4 == 0) text = text.substr(0, 1 + random() % 3);
        const size_t places = random() % (text.size() + 1);
        if (places > 0 && random() % 3 != 0) text.insert(text.size() - places, ".");
        if (random() % 3 == 0) text.insert(0, "-");
        ExpectStoredAs(stored, text, NumericAffinityOf(text));
        if (HasFailure()) break;
    }
}

// The row block takes the common numbers by shortcuts: each cell is the
// one NumericAffinityOf makes of the number's text.
TEST(SqlNumber, RowCellsOfTypedNumbersAreTheBoundNumbers) {
    using Kind = SqlNumber::Kind;
    std::vector<std::string> texts = {"0", "-0", "42", "-7", "123456789012345678", "-123456789012345678",
                                      "1234567890123456789", "12.5", "12.50", "12.0", "0.1", "-0.25",
                                      "28215.298346", "423313.35", "9007199254740993.0", "1e5", "1.5e3",
                                      "2.5E-3", "1e400", ".5", "5."};
    std::mt19937_64 random(20270101);
    for (int i = 0; i < 20000; ++i) {
        std::string text = random() % 3 == 0 ? "-" : "";
        const int digits = 1 + static_cast<int>(random() % 20);
        for (int d = 0; d < digits; ++d) text += static_cast<char>('0' + random() % 10);
        if (random() % 2 == 0) text.insert(text.size() - random() % digits, ".");
        texts.push_back(text);
    }
    std::vector<dbfconv::Cell> cells;
    std::vector<std::string> cellTexts;
    dbfconv::RowCollector rows(nullptr, [&](dbfconv::RowBlock &block) {
        for (const dbfconv::Cell &cell : block.cells) {
            cells.push_back(cell);
            cellTexts.emplace_back(cell.kind == dbfconv::Cell::Kind::Text ? block.TextOf(cell) : "", cell.length);
        }
        return true;
    });
    dbfconv::Column column;
    column.numeric = true;
    rows.Begin({column}, true);
    for (const std::string &text : texts) {
        dbfconv::TypedValue value;
        value.kind = dbfconv::ValueKind::Number;
        value.text = value.json = text;
        value.integral = text.find_first_of(".eE") == std::string::npos;
        rows.Typed(value);
        rows.EndRecord();
    }
    std::string error;
    ASSERT_TRUE(rows.Finish(&error));
    ASSERT_EQ(cells.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::string &text = texts[i];
        const SqlNumber bound = NumericAffinityOf(text);
        const dbfconv::Cell &cell = cells[i];
        if (text == "1e400") {
            EXPECT_EQ(cell.kind, dbfconv::Cell::Kind::Null);  // beyond a real's range
            continue;
        }
        switch (bound.kind) {
            case Kind::Integer:
                ASSERT_EQ(cell.kind, dbfconv::Cell::Kind::Integer) << text;
                EXPECT_EQ(cell.integer, bound.integer) << text;
                break;
            case Kind::Real:
                ASSERT_EQ(cell.kind, dbfconv::Cell::Kind::Real) << text;
                EXPECT_EQ(std::memcmp(&cell.real, &bound.real, sizeof bound.real), 0) << text;
                break;
            case Kind::Text:
                ASSERT_EQ(cell.kind, dbfconv::Cell::Kind::Text) << text;
                EXPECT_EQ(cellTexts[i], text);
                break;
        }
    }
}

}  // namespace
#endif
