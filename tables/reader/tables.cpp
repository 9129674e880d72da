// The table reader's interface (dbasefilter/tables.h) over the run layer: a
// table prepared as dbfconv prepares it, each range of it run through
// hostkit's driver into a RowsFormat. NextBatch runs the range on a thread
// of its own that hands over a batch at a time.
#include <dbasefilter/tables.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <thread>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "column_choice.h"
#include "deleted_column.h"
#include "header_columns.h"
#include "identify.h"
#include "load_filter.h"
#include "message_text.h"
#include "outcome.h"
#include "null_flags.h"
#include "plan.h"
#include "prepare.h"
#include "rows_format.h"
#include "run.h"
#include "typed_row.h"
#include "value_kinds.h"
#include "view_header.h"

namespace dbasefilter::tables {

namespace {

// The folder of this library ("" when unknown).
std::string OwnFolder() {
#if defined(_WIN32)
    HMODULE self = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&OwnFolder), &self)) {
        return "";
    }
    char path[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameA(self, path, sizeof path);
    if (n == 0 || n >= sizeof path) return "";
    return std::filesystem::path(std::string(path, n)).parent_path().string();
#else
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&OwnFolder), &info) == 0 || info.dli_fname == nullptr) return "";
    return std::filesystem::absolute(info.dli_fname).parent_path().string();
#endif
}

// The filter, loaded once per path for the whole process: the one given, or
// the one beside this library, else dbfconv's search.
const hostkit::Entries *Filter(const std::string &given, std::string *error) {
    static std::mutex lock;
    static std::map<std::string, dbfconv::LoadedFilter> loaded;
    std::lock_guard<std::mutex> hold(lock);
    std::string path = given;
    if (path.empty()) {
        const std::string folder = OwnFolder();
        const std::filesystem::path beside =
            std::filesystem::path(folder) / hostkit::SharedLibraryName("dbasefilter");
        std::error_code ignored;
        if (!folder.empty() && std::filesystem::exists(beside, ignored)) path = beside.string();
    }
    auto found = loaded.find(path);
    if (found == loaded.end()) {
        dbfconv::LoadedFilter filter;
        if (!dbfconv::LoadFilter(path, &filter, error)) return nullptr;
        found = loaded.emplace(path, std::move(filter)).first;
    }
    return &found->second.library->entries;
}

// A batch's rows made of a range's rows, handed from the reading thread
// to NextBatch.
class BatchHandoff final : public RowVisitor {
public:
    // A row waits until a batch is asked for, so that each batch is of the
    // size its call asks.
    bool Row(const Value *values, size_t count) override {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait(hold, [&] { return (wanted_ != 0 && !full_) || cancelled_; });
        if (cancelled_) return false;
        if (filling_.rows == 0) Start(values, count);
        for (size_t i = 0; i < count && i < filling_.columns.size(); ++i) Append(filling_.columns[i], values[i]);
        if (++filling_.rows == wanted_) {
            full_ = true;
            changed_.notify_all();
        }
        return true;
    }

    // The reading ended (error: why, "" when it ended well).
    void Done(std::string error) {
        std::lock_guard<std::mutex> hold(lock_);
        done_ = true;
        error_ = std::move(error);
        changed_.notify_all();
    }
    // The next batch of at most maxRows rows; false when none is left
    // (*error: why, or "").
    bool Take(Batch &batch, size_t maxRows, std::string *error) {
        std::unique_lock<std::mutex> hold(lock_);
        wanted_ = maxRows;
        changed_.notify_all();
        changed_.wait(hold, [&] { return full_ || done_; });
        wanted_ = 0;
        if (filling_.rows == 0) {
            *error = error_;
            return false;
        }
        batch = std::move(filling_);
        filling_ = Batch{};
        full_ = false;
        return true;
    }
    void Cancel() {
        std::lock_guard<std::mutex> hold(lock_);
        cancelled_ = true;
        changed_.notify_all();
    }

private:
    void Start(const Value *values, size_t count) {
        filling_.columns.assign(count, ColumnValues{});
        for (size_t i = 0; i < count; ++i) {
            ColumnValues &c = filling_.columns[i];
            c.kind = values[i].kind;
            if (c.kind == ValueKind::Text || c.kind == ValueKind::Decimal || c.kind == ValueKind::Bytes) {
                c.offsets.push_back(0);
            }
        }
    }
    static void Append(ColumnValues &c, const Value &v) {
        c.valid.push_back(v.null ? 0 : 1);
        switch (c.kind) {
            case ValueKind::Integer:
            case ValueKind::Date:
            case ValueKind::DateTime: c.integers.push_back(v.null ? 0 : v.integer); break;
            case ValueKind::Double: c.doubles.push_back(v.null ? 0 : v.real); break;
            case ValueKind::Boolean: c.booleans.push_back(!v.null && v.boolean ? 1 : 0); break;
            case ValueKind::Text:
            case ValueKind::Decimal:
            case ValueKind::Bytes:
                if (!v.null) c.data.append(v.bytes.data(), v.bytes.size());
                c.offsets.push_back(c.data.size());
                break;
        }
    }

    std::mutex lock_;
    std::condition_variable changed_;
    Batch filling_;
    size_t wanted_ = 0;  // the rows the batch asked for holds; 0: none asked for
    bool full_ = false;
    bool done_ = false;
    bool cancelled_ = false;
    std::string error_;
};

std::string Plural(uint64_t count, const char *one, const char *many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

struct Table::State {
    const hostkit::Entries *entries = nullptr;
    dbfconv::Settings settings;
    dbfconv::TableTask task;
    std::vector<std::string> lines;  // the reporter's: warnings, under its lock
    dbfconv::Reporter reporter;
    dbfconv::Prepared p;
    std::unique_ptr<dbfconv::TextDecoder> decoder;
    std::vector<Column> schema;
    std::vector<dbfconv::RangePlan> plans;  // of the range
    size_t nextPlan = 0;
    uint64_t rowsRead = 0;  // by the range's plans so far, for the limit
    // A table of records but no fields: the filter reads no record of it, so
    // the range's live records are rows of no values, given here, once.
    uint64_t fieldlessRows = 0;
    // Typed values made null, by the table's column, over every read.
    std::vector<dbfconv::UndecodedCount> undecoded;
    std::map<std::string, uint64_t> rejected;  // by output name
    uint64_t partial = 0;
    std::unique_ptr<BatchHandoff> handoff;
    std::thread reading;

    ~State() { StopReading(); }

    void StopReading() {
        if (handoff) handoff->Cancel();
        if (reading.joinable()) reading.join();
        handoff.reset();
    }

    // The plans from nextPlan on, rows to the visitor; false with the reason.
    bool ReadPlans(RowVisitor &visitor, std::string *error) {
        for (; fieldlessRows > 0; --fieldlessRows) {
            if (!visitor.Row(nullptr, 0)) fieldlessRows = 1;
        }
        const std::unique_ptr<dbfconv::MemoFile> memo = dbfconv::OpenMemoFile(p);
        RowsFormat rows(visitor);
        while (nextPlan < plans.size()) {
            if (settings.limit != 0 && rowsRead >= settings.limit) break;
            const dbfconv::RangePlan plan = dbfconv::LimitedPlan(plans[nextPlan++], settings.limit, rowsRead);
            const dbfconv::TableRun run{*entries, settings, task, p};
            dbfconv::RangeOutcome outcome = dbfconv::RunRange(run, {*p.file, *decoder, memo.get()}, plan, nullptr, &rows);
            rowsRead += outcome.records;
            Count(outcome, rows);
            if (!dbfconv::RangeOk(outcome)) {
                nextPlan = plans.size();
                *error = FailureOf(outcome);
                return false;
            }
            if (rows.Stopped() || dbfconv::EndsTheTable(plan, outcome)) nextPlan = plans.size();
        }
        return true;
    }

    void Count(const dbfconv::RangeOutcome &outcome, const RowsFormat &rows) {
        std::lock_guard<std::mutex> hold(reporter.lock);
        dbfconv::AddCounts(undecoded, outcome.undecoded);
        for (size_t i = 0; i < rows.Rejected().size(); ++i) {
            if (rows.Rejected()[i] != 0) rejected[rows.Columns()[i].key] += rows.Rejected()[i];
        }
        partial += outcome.partial;
    }

    std::string FailureOf(const dbfconv::RangeOutcome &outcome) const {
        const hostkit::ConversionResult &run = outcome.run;
        if (!run.allocated) return "the filter could not allocate its instance";
        if (run.openResult != DbfOk) return "the filter could not open the table (VwStreamOpen gave " +
                                            std::to_string(run.openResult) + ")";
        if (run.seekFailed) return "the filter could not resume at the range's first record";
        return outcome.outputError.empty() ? "the reading failed" : outcome.outputError;
    }
};

Table::Table(std::unique_ptr<State> state) : state_(std::move(state)) {}

Table::~Table() = default;

const std::vector<Column> &Table::Schema() const noexcept { return state_->schema; }

TableInfo Table::Info() const {
    const State &s = *state_;
    TableInfo info;
    info.path = s.task.path;
    info.layout = dbfconv::LayoutLine(s.p.header);
    info.versionByte = s.p.header.version;
    info.version = s.p.identification.format;
    info.fileId = s.p.fileId;
    info.encoding = s.p.encoding.name;
    info.encodingFrom = s.p.encoding.source;
    info.recordCount = s.p.header.recordCount;
    info.memoFile = s.p.memoPath;
    std::lock_guard<std::mutex> hold(state_->reporter.lock);
    info.warnings = s.lines;
    const uint64_t present = s.p.header.RecordsPresent();
    for (std::string &text : dbfconv::HeaderWarnings(s.p, "the " + dbfconv::Count(present, "whole record") + " there are read")) {
        info.warnings.push_back(std::move(text));
    }
    // One warning per column, whichever layer made its values null.
    std::vector<std::pair<std::string, uint64_t>> nulled;
    auto add = [&](const std::string &name, uint64_t count) {
        if (count == 0) return;
        for (auto &[n, c] : nulled) {
            if (n == name) {
                c += count;
                return;
            }
        }
        nulled.emplace_back(name, count);
    };
    for (const dbfconv::UndecodedCount &c : s.undecoded) add(c.name, c.count);
    for (const auto &[name, count] : s.rejected) add(name, count);
    for (const auto &[name, count] : nulled) {
        info.warnings.push_back(Plural(count, "value", "values") + " of " + name +
                                " that did not read as a value of its kind, null instead");
    }
    if (s.partial != 0) {
        info.warnings.push_back(Plural(s.partial, "record", "records") +
                                " that the data ended inside, the missing values null");
    }
    return info;
}

bool Table::SetRange(uint64_t first, uint64_t count, std::string *error) {
    try {
        State &s = *state_;
        s.StopReading();
        error->clear();
        s.nextPlan = 0;
        s.rowsRead = 0;
        s.fieldlessRows = 0;
        if (s.p.header.recordCount == 0) {
            s.plans.clear();
            return true;
        }
        if (s.p.fieldlessRecords > 0 && s.schema.empty()) {
            // The live ones of the range counted by their flags.
            const hostkit::TableHeader &h = s.p.header;
            const uint64_t present = h.RecordsPresent();
            const uint64_t end = count > present - std::min(first, present) ? present : first + count;
            for (uint64_t i = first; i < end; ++i) {
                uint8_t flag = '*';
                s.p.file->ReadAt(h.headerLength + static_cast<int64_t>(i) * h.recordLength, &flag, 1);
                s.fieldlessRows += flag != '*';
            }
            if (s.settings.limit != 0) s.fieldlessRows = std::min(s.fieldlessRows, s.settings.limit);
            s.plans.clear();
            return true;
        }
        if (!dbfconv::PlanRecordRange(s.settings, s.task, s.p, first, count, &s.plans, error)) {
            s.plans.clear();
            return false;
        }
        return true;
    } catch (const std::exception &e) {
        *error = e.what();
        return false;
    }
}

bool Table::Read(RowVisitor &visitor, std::string *error) {
    try {
        error->clear();
        state_->StopReading();
        return state_->ReadPlans(visitor, error);
    } catch (const std::exception &e) {
        *error = e.what();
        return false;
    }
}

bool Table::NextBatch(Batch &batch, size_t maxRows, std::string *error) {
    try {
        error->clear();
        State &s = *state_;
        maxRows = std::max<size_t>(maxRows, 1);
        if (!s.handoff) {
            if (s.nextPlan >= s.plans.size() && s.fieldlessRows == 0) return false;
            s.handoff = std::make_unique<BatchHandoff>();
            BatchHandoff *handoff = s.handoff.get();
            s.reading = std::thread([&s, handoff] {
                std::string why;
                try {
                    if (!s.ReadPlans(*handoff, &why) && why.empty()) why = "the reading failed";
                } catch (const std::exception &e) {
                    why = e.what();
                }
                handoff->Done(why);
            });
        }
        if (s.handoff->Take(batch, maxRows, error)) return true;
        s.reading.join();
        s.handoff.reset();
        return false;
    } catch (const std::exception &e) {
        *error = e.what();
        return false;
    }
}

std::unique_ptr<Table> OpenTable(const std::string &path, const OpenOptions &options, std::string *error) {
    try {
        error->clear();
        if (path == "-") {
            *error = "a table from standard input cannot be read twice; give its file";
            return nullptr;
        }
        auto s = std::make_unique<Table::State>();
        s->entries = Filter(options.filterLibrary, error);
        if (s->entries == nullptr) return nullptr;
        s->reporter.lines = &s->lines;
        s->settings.format = dbfconv::OutputFormat::Jsonl;  // a format that holds every value; no rows go to it
        s->settings.values = options.values == ValueMode::Typed ? dbfconv::ValueMode::Typed : dbfconv::ValueMode::Filter;
        s->settings.encoding = options.encoding;
        if (options.fileId != 0) s->settings.fileId = options.fileId;
        s->settings.memoFile = options.memoFile;
        s->settings.limit = options.limit;
        s->settings.deleted = options.deleted == DeletedRecords::Include ? dbfconv::DeletedRecords::Include
                              : options.deleted == DeletedRecords::Only  ? dbfconv::DeletedRecords::Only
                                                                         : dbfconv::DeletedRecords::Skip;
        s->task.path = path;
        auto failed = [&] {
            // The reporter's first error is the reason.
            for (const std::string &line : s->lines) {
                if (line.find(": warning: ") == std::string::npos) {
                    *error = line;
                    return;
                }
            }
            *error = path + ": cannot be read";
        };
        if (!dbfconv::PrepareTable(s->settings, s->task, s->reporter, &s->p)) {
            failed();
            return nullptr;
        }
        if (s->settings.deleted != dbfconv::DeletedRecords::Skip && hostkit::ShownFieldCount(s->p.header) == 0 &&
            s->p.header.RecordsPresent() > 0) {
            // Its rows would be the _deleted column alone, which no read here gives.
            *error = path + ": the table has no fields, so its deleted records cannot be read with their column";
            return nullptr;
        }
        s->decoder = dbfconv::TextDecoder::Open(s->p.encoding.name, error);
        if (s->decoder == nullptr) return nullptr;
        std::vector<dbfconv::Column> columns = dbfconv::HeaderColumns(s->p.header, *s->decoder);
        if (s->settings.values == dbfconv::ValueMode::Typed) {
            dbfconv::MarkTypedColumns(columns, s->p.header);
        }
        std::vector<size_t> shown;
        if (!options.columns.empty()) {
            const std::string wrong = dbfconv::ChooseColumns(options.columns, columns, &s->p.columns);
            if (!wrong.empty()) {
                *error = path + ": " + wrong;
                return nullptr;
            }
            shown = s->p.columns;
        } else {
            for (size_t i = 0; i < columns.size(); ++i) shown.push_back(i);
        }
        const dbfconv::NullFlags nullFlags(s->p.header);
        for (const size_t i : shown) {
            const dbfconv::Column &c = columns[i];
            const uint8_t length = i < s->p.header.fields.size() ? s->p.header.fields[i].length : 0;
            const uint8_t decimals = i < s->p.header.fields.size() ? s->p.header.fields[i].decimals : 0;
            s->schema.push_back(Column{c.key, c.name, c.type, KindOf(c), length, decimals, nullFlags.CanBeNull(i)});
        }
        if (s->settings.deleted != dbfconv::DeletedRecords::Skip) {
            std::vector<dbfconv::Column> chosen;
            for (const size_t i : shown) chosen.push_back(columns[i]);
            const dbfconv::Column deleted =
                dbfconv::WithDeletedColumn(chosen, s->settings.values == dbfconv::ValueMode::Typed).back();
            s->schema.push_back(Column{deleted.key, deleted.name, deleted.type, KindOf(deleted), deleted.length, 0});
        }
        std::unique_ptr<Table> table(new Table(std::move(s)));
        if (!table->SetRange(0, UINT64_MAX, error)) return nullptr;
        return table;
    } catch (const std::exception &e) {
        *error = e.what();
        return nullptr;
    }
}

}  // namespace dbasefilter::tables
