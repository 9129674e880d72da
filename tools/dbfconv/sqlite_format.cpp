// The sqlite format: one table per dBase table, filled through one prepared
// INSERT in one transaction. Values are only ever bound, never spliced into
// SQL; names are quoted as identifiers.
#include "formats.h"

#if DBFCONV_WITH_SQLITE

#include <sqlite3.h>

namespace dbfconv {

namespace {

// "name" with every " doubled: an identifier whatever its bytes.
std::string Quoted(const std::string &name) {
    std::string out = "\"";
    for (const char c : name) {
        out += c;
        if (c == '"') out += '"';
    }
    return out + '"';
}

class SqliteFormat final : public Format {
public:
    SqliteFormat(sqlite3 *db, std::string table) : db_(db), table_(std::move(table)) {}
    ~SqliteFormat() override {
        if (insert_ != nullptr) sqlite3_finalize(insert_);
        if (inTransaction_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
    }
    SqliteFormat(const SqliteFormat &) = delete;
    SqliteFormat &operator=(const SqliteFormat &) = delete;

    void Begin(const std::vector<Column> &columns, bool) override {
        columns_ = &columns;
        values_.assign(columns.size(), std::string());
        // Other conversions may write the same database: IMMEDIATE takes the
        // write lock now, and the busy timeout waits for it.
        sqlite3_busy_timeout(db_, 600000);
        if (!Exec("BEGIN IMMEDIATE")) return;
        inTransaction_ = true;
        std::string create = "CREATE TABLE " + Quoted(table_) + " (";
        std::string insert = "INSERT INTO " + Quoted(table_) + " VALUES (";
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i != 0) {
                create += ", ";
                insert += ", ";
            }
            // NUMERIC affinity stores "42" as an integer and "12.50" as a real.
            create += Quoted(columns[i].key) + (columns[i].numeric ? " NUMERIC" : " TEXT");
            insert += "?";
        }
        create += ")";
        insert += ")";
        if (columns.empty()) {
            Fail("the table has no columns, and SQLite has no table without columns");
            return;
        }
        if (!Exec("DROP TABLE IF EXISTS " + Quoted(table_)) || !Exec(create)) return;
        if (sqlite3_prepare_v2(db_, insert.c_str(), -1, &insert_, nullptr) != SQLITE_OK) {
            Fail(sqlite3_errmsg(db_));
        }
    }
    void Value(const char *text, size_t length) override {
        if (insert_ == nullptr || index_ >= columns_->size()) return;
        if ((*columns_)[index_].numeric) {
            while (length > 0 && text[length - 1] == ' ') --length;
        }
        // The text is the caller's only for this call: kept in the column's
        // own buffer until the row is inserted, which spares SQLite a copy.
        std::string &kept = values_[index_];
        kept.assign(text, length);
        sqlite3_bind_text(insert_, static_cast<int>(++index_), kept.data(), static_cast<int>(length),
                          SQLITE_STATIC);
    }
    void Null() override {
        if (insert_ == nullptr || index_ >= columns_->size()) return;
        sqlite3_bind_null(insert_, static_cast<int>(++index_));
    }
    void EndRecord() override {
        index_ = 0;
        if (insert_ == nullptr) return;
        if (sqlite3_step(insert_) != SQLITE_DONE) Fail(sqlite3_errmsg(db_));
        if (insert_ != nullptr) sqlite3_reset(insert_);
    }
    void DropRecord() override {
        index_ = 0;
        if (insert_ != nullptr) sqlite3_clear_bindings(insert_);
    }
    bool Finish(std::string *error) override {
        if (insert_ != nullptr) {
            sqlite3_finalize(insert_);
            insert_ = nullptr;
        }
        if (!failed_ && inTransaction_ && Exec("COMMIT")) inTransaction_ = false;
        if (!failed_) return true;
        *error = "SQLite: " + error_;
        return false;
    }
    bool Failed() const override { return failed_; }

private:
    bool Exec(const std::string &sql) {
        char *message = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
        Fail(message != nullptr ? message : sqlite3_errmsg(db_));
        sqlite3_free(message);
        return false;
    }
    void Fail(const std::string &why) {
        if (!failed_) error_ = why;
        failed_ = true;
        if (insert_ != nullptr) {
            sqlite3_finalize(insert_);
            insert_ = nullptr;
        }
    }

    sqlite3 *db_;
    std::string table_;
    const std::vector<Column> *columns_ = nullptr;
    sqlite3_stmt *insert_ = nullptr;
    std::vector<std::string> values_;  // the row being bound
    size_t index_ = 0;
    bool inTransaction_ = false;
    bool failed_ = false;
    std::string error_;
};

}  // namespace

std::unique_ptr<Format> MakeSqliteFormat(const std::string &path, const std::string &table,
                                         std::string *error) {
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) !=
        SQLITE_OK) {
        *error = "cannot open the database " + path + ": " +
                 (db != nullptr ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return nullptr;
    }
    return std::make_unique<SqliteFormat>(db, table);
}

}  // namespace dbfconv

#endif
