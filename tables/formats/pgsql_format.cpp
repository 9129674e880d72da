#include "pgsql_format.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "cell_rules.h"
#include "pgsql_type.h"

namespace dbfconv {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// The words PostgreSQL reserves: neither a column nor a table name without
// quotes (its keywords of the categories R and T, pg_get_keywords()).
constexpr std::string_view kReservedWords[] = {
    "all", "analyse", "analyze", "and", "any", "array", "as", "asc", "asymmetric", "authorization", "binary",
    "both", "case", "cast", "check", "collate", "collation", "column", "concurrently", "constraint", "create",
    "cross", "current_catalog", "current_date", "current_role", "current_schema", "current_time",
    "current_timestamp", "current_user", "default", "deferrable", "desc", "distinct", "do", "else", "end",
    "except", "false", "fetch", "for", "foreign", "freeze", "from", "full", "grant", "group", "having", "ilike",
    "in", "initially", "inner", "intersect", "into", "is", "isnull", "join", "lateral", "leading", "left", "like",
    "limit", "localtime", "localtimestamp", "natural", "not", "notnull", "null", "offset", "on", "only", "or",
    "order", "outer", "overlaps", "placing", "primary", "references", "returning", "right", "select",
    "session_user", "similar", "some", "symmetric", "table", "tablesample", "then", "to", "trailing", "true",
    "union", "unique", "user", "using", "variadic", "verbose", "when", "where", "window", "with",
};

bool IsPlainIdentifier(std::string_view name) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
    for (const char c : name) {
        if (!(c >= 'a' && c <= 'z') && !(c >= '0' && c <= '9') && c != '_') return false;
    }
    return std::find(std::begin(kReservedWords), std::end(kReservedWords), name) == std::end(kReservedWords);
}

class PgsqlFormat final : public Format {
public:
    PgsqlFormat(OutBuffer &out, DumpTable table) : out_(out), cells_(std::move(table)) {}

    void Begin(const std::vector<Column> &columns, bool header) override {
        count_ = columns.size();
        cells_.Begin(columns);
        if (!header) return;  // a later range of the table: the rows only
        out_.Append(cells_.Opening(columns));
        out_.MarkRecord();
    }
    void Value(const char *text, size_t length) override {
        if (!Next()) return;
        if (!cells_.TakesText(index_ - 1)) {
            WriteNull();
            return;
        }
        out_.Wrote(cells::Text<PgsqlCells>(out_.Room(PgsqlCells::TextRoom(length)), text, length));
    }
    void Null() override {
        if (Next()) WriteNull();
    }
    bool Typed(const TypedValue &given) override {
        if (!Next()) return true;
        TypedValue value = given;
        const bool held = cells_.Ready(index_ - 1, &value);
        out_.Wrote(PgsqlCells::Typed(out_.Room(PgsqlCells::TypedRoom(value)), value));
        return held;
    }
    bool HoldsBinary() const override { return true; }
    void EndRecord() override {
        out_.Wrote(cells::Close<PgsqlCells>(out_.Room(cells::kCloseRoom), false));
        out_.MarkRecord();
        index_ = 0;
    }
    void DropRecord() override {
        out_.DropRecord();
        index_ = 0;
    }
    bool Finish(std::string *error) override { return out_.Finish(error); }
    bool Failed() const override { return out_.Failed(); }

private:
    // The next column's separator; false past the last column.
    bool Next() {
        if (index_ >= count_) return false;
        if (index_++ != 0) out_.Put('\t');
        return true;
    }
    void WriteNull() { out_.Wrote(cells::Null<PgsqlCells>(out_.Room(cells::kNullRoom))); }

    OutBuffer &out_;
    PgsqlCells cells_;
    size_t count_ = 0;
    size_t index_ = 0;
};

}  // namespace

std::unique_ptr<Format> MakePgsqlFormat(OutBuffer &out, const DumpTable &table) {
    return std::make_unique<PgsqlFormat>(out, table);
}

void PgsqlCells::Begin(const std::vector<Column> &columns) {
    types_.clear();
    for (const Column &c : columns) types_.push_back(PgsqlTypeOf(c, table_.typed));
    numbers_.resize(columns.size());
}

std::string PgsqlCells::Opening(const std::vector<Column> &columns) const {
    const std::string name = PgsqlName(table_.name, table_.keepCase);
    std::string sql =
        "-- A dBase table as a PostgreSQL dump, written by dbfconv; load it with psql.\n"
        "\\set ON_ERROR_STOP on\n"
        "SET client_encoding = 'UTF8';\n"
        "SET standard_conforming_strings = on;\n"
        "SET statement_timeout = 0;\n"
        "SET client_min_messages = warning;\n"
        "BEGIN;\n";
    if (table_.drop) sql += "DROP TABLE IF EXISTS " + name + ";\n";
    std::string list;
    std::string create = "CREATE TABLE " + name + " (";
    for (size_t i = 0; i < columns.size(); ++i) {
        const std::string column = PgsqlName(columns[i].key, table_.keepCase);
        create += (i == 0 ? "\n    " : ",\n    ") + column + " " + PgsqlTypeOf(columns[i], table_.typed).Name();
        list += (i == 0 ? "" : ", ") + column;
    }
    create += columns.empty() ? ");\n" : "\n);\n";
    if (!table_.append) sql += create;
    // A table without columns takes no column list; its rows are empty lines.
    if (!table_.schemaOnly) {
        sql += "COPY " + name + (columns.empty() ? "" : " (" + list + ")") + " FROM stdin;\n";
    }
    return sql;
}

char *PgsqlCells::Hex(char *out, std::string_view bytes) {
    std::memcpy(out, "\\\\x", 3);
    out += 3;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        *out++ = kHex[byte >> 4];
        *out++ = kHex[byte & 0x0F];
    }
    return out;
}

std::string PgsqlName(const std::string &name, bool keepCase) {
    if (keepCase) return SqlQuoted(name);
    std::string folded = SqlFolded(name);
    return IsPlainIdentifier(folded) ? folded : SqlQuoted(folded);
}

}  // namespace dbfconv
