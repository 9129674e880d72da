// The numbers dbfconv binds in place of a number's text: each must be what
// SQLite itself stores when it is given the text for a NUMERIC column.
#include <gtest/gtest.h>

#if DBFCONV_WITH_SQLITE
#include <sqlite3.h>

#include <cstring>
#include <random>
#include <string>

#include "sql_number.h"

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

}  // namespace
#endif
