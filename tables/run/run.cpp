#include "run.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <type_traits>

#include "column_selection.h"
#include "deleted_column.h"
#include "deleted_view.h"
#include "live_records.h"
#include "file_change.h"
#include "memo_file.h"
#include "passing_layer.h"
#include "pgsql_format.h"
#include "block_values.h"
#include "format_values.h"
#include "record_sink.h"
#include "sinks.h"
#include "table_format.h"
#include "table_view.h"
#include "view_header.h"

namespace dbfconv {

namespace {

// One format fed by a table's windows one after another (the table format,
// whose widths come from every record): the first window's columns begin it, the last
// window finishes it.
class JoinedLayer final : public PassingLayer {
public:
    explicit JoinedLayer(Format &inner) : PassingLayer(inner) {}
    void SetLast(bool last) { last_ = last; }

    void Begin(const std::vector<Column> &columns, bool header) override {
        if (begun_) return;
        begun_ = true;
        columns_ = columns;  // the format may keep them; the window's sink goes
        inner_.Begin(columns_, header);
    }
    bool Finish(std::string *error) override { return last_ || inner_.Failed() ? inner_.Finish(error) : true; }

private:
    std::vector<Column> columns_;
    bool begun_ = false;
    bool last_ = false;
};

// A range's counts of values that did not decode; none when all are 0, so
// that the outcomes of many ranges hold no copies of the column names.
std::vector<UndecodedCount> Kept(const std::vector<UndecodedCount> &counts) {
    for (const UndecodedCount &c : counts) {
        if (c.count != 0) return counts;
    }
    return {};
}

}  // namespace

bool EndsTheTable(const RangePlan &plan, const RangeOutcome &outcome) {
    return outcome.limitReached || (plan.stopAtLast && outcome.run.finished);
}

RangePlan LimitedPlan(const RangePlan &plan, uint64_t limit, uint64_t written) {
    RangePlan limited = plan;
    if (limit != 0) limited.limit = limit - std::min(limit, written);
    return limited;
}

bool RangeOk(const RangeOutcome &outcome) {
    return outcome.run.allocated && outcome.run.openResult == DbfOk && !outcome.run.seekFailed && outcome.outputOk;
}

void AddOutcome(std::vector<RangeOutcome> &outcomes, RangeOutcome outcome) {
    if (outcomes.empty() || !RangeOk(outcome)) {
        outcomes.push_back(std::move(outcome));
        return;
    }
    RangeOutcome &first = outcomes.front();
    first.records += outcome.records;
    first.partial += outcome.partial;
    AddCounts(first.undecoded, outcome.undecoded);
}

void AddCounts(std::vector<UndecodedCount> &total, const std::vector<UndecodedCount> &counts) {
    if (total.size() < counts.size()) total.resize(counts.size());
    for (size_t i = 0; i < counts.size(); ++i) {
        total[i].name = counts[i].name;
        total[i].type = counts[i].type;
        total[i].unknownType = counts[i].unknownType;
        total[i].count += counts[i].count;
    }
}

std::unique_ptr<MemoFile> OpenMemoFile(const Prepared &p) {
    // Checked when the table was prepared; should it fail now, the range
    // fails as changed (MemoChangeOf).
    std::string why;
    return p.memoPath.empty() ? nullptr : MemoFile::Open(p.memoPath, p.header.version, &why);
}

RangeOutcome RunRange(const TableRun &table, const RangeInput &input, const RangePlan &plan, OutBuffer *out,
                      Format *rows) {
    const hostkit::Entries &entries = table.entries;
    const Settings &settings = table.settings;
    const Prepared &p = table.p;
    hostkit::OsFile &file = input.file;
    TextDecoder &decoder = input.decoder;
    MemoFile *memo = input.memo;
    std::atomic<uint64_t> *progress = table.progress;
    if (plan.empty) {
        RangeOutcome nothing;  // read and written as it should: there was nothing to
        nothing.run.allocated = true;
        return nothing;
    }
    StopControl control;
    control.stopEvery = settings.stopEvery;
    control.progress = progress;
    control.hasLastBreak = plan.stopAtLast;
    control.lastBreak = plan.lastBreak;
    control.limit = plan.limit;
    hostkit::ConversionOptions options;
    options.fileId = p.fileId;
    options.charSet = p.charSet;
    options.resumeAt = plan.resume ? &plan.block : nullptr;
    // At a stop of its own the range is done; every other stop saves and
    // resumes, which must change nothing in the output.
    options.endsAtStop = &StopControl::EndsConversion;
    options.endsAtStopContext = &control;
    options.endWhenSeekFails = true;

    HostFile *host = file.Host();
    std::unique_ptr<hostkit::TableView> view;
    const auto viewHeaderLength = static_cast<int64_t>(p.viewHeader.size());
    if (!p.viewHeader.empty()) {
        std::vector<uint8_t> header = p.viewHeader;
        hostkit::SetRecordCount(header, plan.windowRecords);
        hostkit::TableView::Source bytes = hostkit::SourceOf(file.Host());
        if (settings.deleted != DeletedRecords::Skip) {
            bytes = hostkit::DeletedShownAsLive(std::move(bytes), p.header.headerLength, p.header.recordLength,
                                                p.header.DataEnd(), settings.deleted == DeletedRecords::Only);
        }
        view = std::make_unique<hostkit::TableView>(std::move(header), std::move(bytes), plan.windowStart,
                                                    plan.windowLength);
        host = view->Host();
    }

    RangeOutcome outcome;
    std::unique_ptr<Format> text;
    if (TraitsOf(settings.format).calls) {
        TraceSink sink(*out, control, plan.header, view.get());
        outcome.run = hostkit::Convert(entries, host, sink.Routines(), options);
        outcome.outputOk = sink.Finish(&outcome.outputError);
        outcome.limitReached = control.limitReached;
        return outcome;
    }
    RecordSource source;
    source.file = &file;
    source.recordLength = p.header.recordLength;
    // A window's positions stand for the file's, shifted by the same amount.
    if (view != nullptr) source.fileOffsetOfPosition = plan.windowStart - viewHeaderLength;
    std::optional<RecordBytes> bytes;
    const bool typedValues = settings.values == ValueMode::Typed;
    if (typedValues) {
        bytes.emplace(file, plan.bytes != 0 ? std::min<uint64_t>(plan.bytes, RecordBytes::kBlockBytes)
                                            : RecordBytes::kBlockBytes);
    }
    // The sink run over its values; what it gives filled in.
    auto run = [&](auto values, auto &&...args) {
        using Values = typename decltype(values)::type;
        RecordSinkOf<Values> sink(decoder, control, p.fieldTypes, plan.header, source, args...);
        sink.AddEmptyColumns(p.emptyFields);
        if (p.header.layout != hostkit::TableLayout::Plain) sink.NameByTable(p.header);
        outcome.run = hostkit::Convert(entries, host, sink.Routines(), options);
        // A table that changed is not committed (a database rolls back); the
        // caller reports it.
        std::string change = sink.RecordDropped() ? "the table changed" : ChangeOf(file, p.file->Opened());
        if (change.empty() && !p.memoPath.empty()) {
            change = MemoChangeOf(memo != nullptr ? memo->File() : nullptr, p.memoStamp, p.memoPath);
        }
        if (change.empty()) {
            outcome.outputOk = sink.Finish(&outcome.outputError);
        } else {
            outcome.outputOk = false;  // the ranges after it stop
            outcome.outputError = change;
        }
        outcome.records = sink.Records();
        outcome.limitReached = control.limitReached;
        outcome.partial = sink.PartialRecords();
    };
    // The range's rows are its records one after another from its first
    // (the filter is shown them all as live).
    std::optional<DeletedMarks> marks;
    if (settings.deleted != DeletedRecords::Skip) {
        const uint64_t first = static_cast<uint64_t>(plan.windowStart - p.header.headerLength) / RecordLengthOf(p.header);
        marks.emplace(file, p.header, settings.deleted, first);
    }
    // csv, tsv, jsonl, pgsql and the table straight into the block, columns
    // chosen or not, unless they go to a database.
    auto block = [&](auto rules, OutBuffer &into) {
        std::optional<TypedDecoding> typed;
        if (typedValues) typed.emplace(p.header, decoder, memo, settings.invalidEmpty);
        run(std::type_identity<BlockValues<decltype(rules)>>{}, into, decoder, typed ? &*typed : nullptr,
            bytes ? &*bytes : nullptr, source, rules, p.columns, marks ? &*marks : nullptr);
        if (typed) outcome.undecoded = Kept(typed->Undecoded());
    };
    if (rows != nullptr && settings.format == OutputFormat::Table) {
        // A record's cells at a time, fitted by the table format (or the range's part of it).
        OutBuffer cells(MemoryBlock{});
        block(TableCells(*rows), cells);
        return outcome;
    }
    if (rows == nullptr) {
        switch (settings.format) {
            case OutputFormat::Csv: block(cells::Csv{}, *out); return outcome;
            case OutputFormat::Tsv: block(cells::Tsv{}, *out); return outcome;
            case OutputFormat::Pgsql: block(PgsqlCells(p.dump), *out); return outcome;
            case OutputFormat::Jsonl:
                if (typedValues) {
                    block(cells::Json{}, *out);
                } else {
                    block(cells::FilterJson{}, *out);
                }
                return outcome;
            default: break;
        }
    }
    Format *format = rows;
    if (format == nullptr) {
        text = MakeTextFormat(settings.format, *out, p.dump);
        format = text.get();
    }
    // The _deleted column after the columns chosen.
    std::optional<DeletedColumnLayer> deleted;
    if (marks) {
        deleted.emplace(*format, *marks, typedValues);
        format = &*deleted;
    }
    std::unique_ptr<Format> selection;
    format = &SelectColumns(*format, p.columns, &selection);
    std::optional<TypedRowLayer> typed;
    if (typedValues) {
        typed.emplace(*format, p.header, *bytes, source, decoder, memo, settings.invalidEmpty);
        format = &*typed;
    }
    run(std::type_identity<FormatValues>{}, *format, decoder, typed ? &*typed : nullptr);
    if (typed) outcome.undecoded = Kept(typed->Undecoded());
    return outcome;
}

std::vector<RangeOutcome> RunRangesInTurn(const TableRun &run, const RangePlans &plans,
                                          PreparedOutput &output) {
    const Prepared &p = run.p;
    std::vector<RangeOutcome> outcomes;
    const std::unique_ptr<MemoFile> memo = OpenMemoFile(p);
    Format *whole = output.whole.get();
    std::optional<JoinedLayer> joined;
    if (whole != nullptr && plans.size() > 1) joined.emplace(*whole);
    uint64_t written = 0;
    for (size_t i = 0; i < plans.size(); ++i) {
        const bool last = i + 1 == plans.size();
        if (joined) joined->SetLast(last);
        const RangePlan plan = plans.At(i, *p.file);
        RangeOutcome outcome = RunRange(run, {*p.file, *output.decoder, memo.get()},
                                        LimitedPlan(plan, run.settings.limit, written), output.out.get(),
                                        joined ? &*joined : whole);
        written += outcome.records;
        const bool ok = RangeOk(outcome);
        const bool ends = ok && EndsTheTable(plan, outcome);
        if (joined && ends && !last) {
            // The table ended in this window: what it gave is finished all the same.
            joined->SetLast(true);
            outcome.outputOk = joined->Finish(&outcome.outputError);
        }
        AddOutcome(outcomes, std::move(outcome));
        if (!ok || ends || (run.settings.limit != 0 && written >= run.settings.limit)) break;
    }
    return outcomes;
}

}  // namespace dbfconv
