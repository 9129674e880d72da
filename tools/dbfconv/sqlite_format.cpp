// The sqlite format: one table per dBase table, filled through one prepared
// INSERT in one transaction. Values are only ever bound, never spliced into
// SQL; names are quoted as identifiers.
#include "formats.h"

#if DBFCONV_WITH_SQLITE

#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>

namespace dbfconv {

namespace {

// The conversions of one run that write one database take its write lock in
// turn, waiting for each other here: the busy handler, with its time limit,
// is for the locks of other programs.
std::mutex &WritersOf(const std::string &path) {
    static std::mutex guard;
    static std::map<std::string, std::mutex> writers;
    std::lock_guard<std::mutex> hold(guard);
    return writers[path];
}

// The column's declared type. NUMERIC affinity stores "42" as an integer and
// "12.50" as a real. A typed date column is DATE: its affinity is NUMERIC as
// well, and an ISO date ("2024-01-05") is no number, so it stays text, whose
// order is the dates' order (min() is the earliest). A typed logical column
// is BOOLEAN, holding 1 and 0. A typed memo column is TEXT (M) or BLOB.
const char *DeclaredType(const Column &column) {
    if (column.numeric) return "NUMERIC";
    if (column.typed && column.type == 'D') return "DATE";
    if (column.typed && column.type == 'L') return "BOOLEAN";
    if (column.typed && column.type != 'M') return "BLOB";  // G, B, P: pictures, objects, binary data
    return "TEXT";
}

class SqliteFormat final : public Format {
public:
    SqliteFormat(sqlite3 *db, std::string path, std::string table, LockWait wait)
        : db_(db), path_(std::move(path)), table_(std::move(table)), wait_(std::move(wait)) {
        if (wait_.seconds > 0) sqlite3_busy_handler(db_, OnBusy, this);
    }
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
        // This run's other conversions into the database wait here; then
        // IMMEDIATE takes SQLite's write lock, before any row is made.
        turn_ = std::unique_lock<std::mutex>(WritersOf(path_));
        if (!Exec("BEGIN IMMEDIATE")) return;
        inTransaction_ = true;
        std::string create = "CREATE TABLE " + SqlQuoted(table_) + " (";
        std::string insert = "INSERT INTO " + SqlQuoted(table_) + " VALUES (";
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i != 0) {
                create += ", ";
                insert += ", ";
            }
            create += SqlQuoted(columns[i].key) + " " + DeclaredType(columns[i]);
            insert += "?";
        }
        create += ")";
        insert += ")";
        if (columns.empty()) {
            Fail("the table has no columns, and SQLite has no table without columns");
            return;
        }
        if (!Exec("DROP TABLE IF EXISTS " + SqlQuoted(table_)) || !Exec(create)) return;
        const int prepared = sqlite3_prepare_v2(db_, insert.c_str(), -1, &insert_, nullptr);
        if (prepared != SQLITE_OK) Fail(Reason(prepared, sqlite3_errmsg(db_)));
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
    bool Typed(const TypedValue &value) override {
        if (insert_ == nullptr || index_ >= columns_->size()) return true;
        const int slot = static_cast<int>(index_ + 1);
        std::string &kept = values_[index_];
        switch (value.kind) {
            case ValueKind::Null:
            case ValueKind::Invalid: Null(); return true;
            case ValueKind::Boolean: sqlite3_bind_int(insert_, slot, value.truth ? 1 : 0); break;
            case ValueKind::Number:
                // Bound as text: the column's NUMERIC affinity makes "42" an
                // integer and "12.5" a real, and keeps a long integer's digits
                // when no real holds them. A number beyond a real's range would
                // become infinity: null instead.
                kept.assign(value.json.data(), value.json.size());
                if (std::isinf(std::strtod(kept.c_str(), nullptr))) {
                    Null();
                    return false;
                }
                sqlite3_bind_text(insert_, slot, kept.data(), static_cast<int>(kept.size()), SQLITE_STATIC);
                break;
            case ValueKind::Binary:
                kept.assign(value.text.data(), value.text.size());
                sqlite3_bind_blob(insert_, slot, kept.data(), static_cast<int>(kept.size()), SQLITE_STATIC);
                break;
            case ValueKind::Text:
            case ValueKind::Date:
                kept.assign(value.text.data(), value.text.size());
                sqlite3_bind_text(insert_, slot, kept.data(), static_cast<int>(kept.size()), SQLITE_STATIC);
                break;
        }
        ++index_;
        return true;
    }
    bool HoldsBinary() const override { return true; }
    void EndRecord() override {
        index_ = 0;
        if (insert_ == nullptr) return;
        const int stepped = sqlite3_step(insert_);
        if (stepped != SQLITE_DONE) Fail(Reason(stepped, sqlite3_errmsg(db_)));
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
        if (!failed_) {
            if (turn_.owns_lock()) turn_.unlock();
            return true;
        }
        *error = "SQLite: " + error_;
        return false;
    }
    bool Failed() const override { return failed_; }

private:
    bool Exec(const std::string &sql) {
        char *message = nullptr;
        const int result = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
        if (result == SQLITE_OK) return true;
        Fail(Reason(result, message != nullptr ? message : sqlite3_errmsg(db_)));
        sqlite3_free(message);
        return false;
    }
    // SQLite's "database is locked" says neither who holds the lock nor how
    // long this waited.
    std::string Reason(int result, const char *message) const {
        if ((result & 0xFF) != SQLITE_BUSY) return message;
        const std::string locked = path_ + " is locked by another program";
        if (wait_.seconds == 0) return locked + " (--busy-timeout 0: no waiting)";
        return locked + "; gave up waiting after " + std::to_string(wait_.seconds) + " s (--busy-timeout)";
    }
    // SQLite calls this while another connection holds the lock it needs:
    // it sleeps a little and asks again, until the time is up.
    static int OnBusy(void *context, int calls) {
        auto &self = *static_cast<SqliteFormat *>(context);
        const auto now = std::chrono::steady_clock::now();
        if (calls == 0) self.waitStart_ = now;
        const auto waited = now - self.waitStart_;
        if (!self.toldWaiting_ && waited >= std::chrono::seconds(1)) {
            self.toldWaiting_ = true;
            if (self.wait_.waiting) self.wait_.waiting();
        }
        if (waited >= std::chrono::seconds(self.wait_.seconds)) return 0;
        sqlite3_sleep(calls < 7 ? 1 << calls : 100);
        return 1;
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
    std::string path_;
    std::string table_;
    LockWait wait_;
    std::unique_lock<std::mutex> turn_;  // this run's write turn on the database
    std::chrono::steady_clock::time_point waitStart_;
    bool toldWaiting_ = false;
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
                                         const LockWait &wait, std::string *error) {
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) !=
        SQLITE_OK) {
        *error = "cannot open the database " + path + ": " +
                 (db != nullptr ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return nullptr;
    }
    return std::make_unique<SqliteFormat>(db, path, table, wait);
}

}  // namespace dbfconv

#endif
