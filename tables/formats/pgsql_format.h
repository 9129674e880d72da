// The pgsql format: a dump that psql loads (`dbfconv -f pgsql t.dbf | psql
// mydb`), one table in one transaction:
//
//   \set ON_ERROR_STOP on            psql stops at the first error
//   SET client_encoding = 'UTF8';    and the settings the rows rely on
//   BEGIN;
//   DROP TABLE IF EXISTS t;          with --drop only
//   CREATE TABLE t (id numeric, name varchar(20), ...);   not with --append
//   COPY t (id, name, ...) FROM stdin;                    not with --schema
//   1<TAB>Smith                      a line a record, COPY's text format
//   \.
//   COMMIT;
//
// The last two lines are the closing (ClosingOf; COMMIT alone with
// --schema), written only once every record is: a dump cut short, or of a
// table that failed, ends inside the transaction, and psql commits none of
// it. Without ON_ERROR_STOP, psql would go on after a failed COPY and read
// its rows as SQL. Names are folded to lower case unless --keep-case
// (PgsqlName).
//
// Values: COPY's text format, NULL as \N; a backslash, tab, line break and
// every other control character escaped (\\, \t, \n, \r, \b, \f, \v, \ooo);
// bytea as \\x and hex digits. A zero byte, which no PostgreSQL text can
// hold, is left out. A number the column's type cannot hold exactly
// becomes NULL and is counted (Typed returns false), as is an undecodable
// value of a typed column.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cell_rules.h"
#include "formats.h"
#include "hot_path.h"
#include "out_buffer.h"
#include "pgsql_type.h"

namespace dbfconv {

inline constexpr std::string_view kPgsqlClosing = "\\.\nCOMMIT;\n";

// The dump's closing: a dump of the table alone has no rows to end.
inline std::string_view PgsqlClosing(const DumpTable &table) {
    return table.schemaOnly ? std::string_view("COMMIT;\n") : kPgsqlClosing;
}

std::unique_ptr<Format> MakePgsqlFormat(OutBuffer &out, const DumpTable &table);

// The rows cell by cell, as cell_rules.h writes the other text formats: COPY's
// text (cells::Copy), a tab between values, \N for null, and the columns'
// types, which say how a typed value is written. The pgsql format writes
// through it, and so do the block sinks (block_values.h).
class PgsqlCells : public cells::Copy {
public:
    static constexpr bool kJson = false;
    static constexpr bool kHoldsBinary = true;  // bytea
    static constexpr char kSeparator = '\t';
    static constexpr std::string_view kLineEnd = "\n";
    static constexpr std::string_view kEmptyLine = "";  // an empty text, as COPY reads it
    static constexpr std::string_view kNull = "\\N";

    PgsqlCells() = default;
    explicit PgsqlCells(DumpTable table) : table_(std::move(table)) {}

    // The columns' types, by the columns' places.
    void Begin(const std::vector<Column> &columns);
    // The dump's opening before the rows of these columns: the settings, the
    // table created, COPY.
    std::string Opening(const std::vector<Column> &columns) const;
    // Whether the column's type takes the filter's text (text, varchar); in
    // a column of another type, that text (a record the filter stopped
    // inside) is no value of it, and null is written instead.
    bool TakesText(size_t column) const {
        return column >= types_.size() || types_[column].kind == PgsqlKind::Text ||
               types_[column].kind == PgsqlKind::Varchar;
    }
    // A typed value of the column made ready to write: a number in its
    // type's form (PgsqlNumberText), kept until the column's next one; null
    // and false when the type cannot hold it.
    DBFCONV_HOT bool Ready(size_t column, TypedValue *value) {
        return value->kind != ValueKind::Number || column >= types_.size() ||
               PgsqlNumberText(types_[column], value->json, &numbers_[column], &value->text) || NotHeld(value);
    }

    // A ready value's room and its cell.
    DBFCONV_HOT static size_t TypedRoom(const TypedValue &value) {
        switch (value.kind) {
            case ValueKind::Null:
            case ValueKind::Invalid: return kNull.size();
            case ValueKind::Boolean: return 1;
            case ValueKind::Number:
            case ValueKind::Date: return value.text.size();
            case ValueKind::Binary: return 3 + 2 * value.text.size();
            case ValueKind::Text: break;
        }
        return TextRoom(value.text.size());
    }
    DBFCONV_HOT static char *Typed(char *out, const TypedValue &value) {
        switch (value.kind) {
            case ValueKind::Null:
            case ValueKind::Invalid: return cells::Null<PgsqlCells>(out);
            case ValueKind::Boolean: *out++ = value.truth ? 't' : 'f'; return out;
            // Digits, signs, points and dashes: nothing COPY escapes.
            case ValueKind::Number:
            case ValueKind::Date: return cells::CopyShort(out, value.text.data(), value.text.size());
            // bytea's hex form; a text column (a FoxPro picture block in a
            // memo field) takes the same text.
            case ValueKind::Binary: return Hex(out, value.text);
            case ValueKind::Text: break;
        }
        return cells::Text<PgsqlCells>(out, value.text.data(), value.text.size());
    }

private:
    // bytea's hex form: \x and two digits a byte, its backslash escaped for COPY.
    static char *Hex(char *out, std::string_view bytes);
    static bool NotHeld(TypedValue *value) {
        *value = TypedValue{};
        return false;
    }

    DumpTable table_;
    std::vector<PgsqlType> types_;
    std::vector<std::string> numbers_;  // by column: its last number's text, where it was built
};

// A table's or column's name as the dump writes it. Folded (its ASCII
// letters in lower case, as PostgreSQL folds a name it is given without
// quotes) and bare when that leaves a plain identifier that is no reserved
// word ("name", "area_km2"), so that `select name from people` finds it;
// else in quotes ("order", "my name", "1st", "straße"). keepCase: as stored,
// in quotes ("NAME").
std::string PgsqlName(const std::string &name, bool keepCase);


}  // namespace dbfconv
