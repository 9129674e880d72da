#include "run_parallel.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>

#include "file_change.h"
#include "ordered_pipeline.h"
#include "table_format.h"

namespace dbfconv {

namespace {

// Each range worker's read-ahead: with the output of the ranges in flight
// (plan.cpp), it keeps a parallel run's memory small.
constexpr uint32_t kRangeReadAhead = 64u << 10;

}  // namespace

bool OpenRangeReader(const TableTask &task, const Prepared &p, RangeReader *reader, std::string *why) {
    // A pipe's table is its spool, which any number of readers may read.
    reader->file = task.input != nullptr ? hostkit::OsFile::Over(task.input, kRangeReadAhead)
                                         : hostkit::OsFile::Open(task.path, why, kRangeReadAhead);
    if (reader->file == nullptr) return false;
    if (!(reader->file->Opened() == p.file->Opened())) {
        *why = "the file changed while it was converted: it is not what it was at the start";
        return false;
    }
    // It reads no further than the prepared file: a cut table's whole records.
    reader->file->LimitSize(p.file->Limit());
    reader->decoder = TextDecoder::Open(p.encoding.name, why);
    reader->memo = OpenMemoFile(p);
    return reader->decoder != nullptr;
}

bool RunRangesInParallel(const TableRun &run, const RangePlans &plans, OutBuffer &out, Format *whole,
                         std::vector<RangeOutcome> &outcomes, uint64_t *replaced, std::string *error) {
    const Settings &settings = run.settings;
    outcomes.clear();
    // A range's output is one block, handed on when the range is done, with
    // its outcome; what is held of the ranges does not grow with the table.
    struct Result {
        RangeOutcome outcome;
        bool ends = false;  // it converted, and the table ended in it
        std::unique_ptr<Format> part;  // -f table: the range's rows, for the whole format
    };
    OrderedPipeline<MemoryBlock, Result> pipeline(plans.size(), 2 * static_cast<size_t>(settings.jobs), 1);
    std::mutex m;  // for what the workers report
    std::string workerError;

    auto worker = [&]() {
        RangeWorker(run, pipeline, m, &workerError, replaced, [&](size_t i, RangeReader &reader) {
            MemoryBlock block;
            pipeline.Spare(&block);
            OutBuffer memory(std::move(block));
            const RangePlan plan = plans.At(i, *reader.file);
            Result result;
            if (whole != nullptr) result.part = MakeTablePart(memory, settings.maxWidth);
            result.outcome =
                RunRange(run, {*reader.file, *reader.decoder, reader.memo.get()}, plan, &memory, result.part.get());
            const bool ok = RangeOk(result.outcome);
            result.ends = ok && EndsTheTable(plan, result.outcome);
            pipeline.Put(i, memory.Take());
            pipeline.Done(i, ok, std::move(result));
        });
    };

    std::vector<std::thread> threads;
    const size_t count = std::min<size_t>(settings.jobs, plans.size());
    for (size_t t = 0; t < count; ++t) threads.emplace_back(worker);
    // Every range taken is written, in order (after a failure too: the
    // outcomes say which failed first); a range never taken ends the table
    // unfinished.
    bool complete = true;
    bool joined = true;  // the whole format holds every part taken
    bool ended = false;  // a range ended the table: the ranges after it give nothing of it
    using Next = OrderedPipeline<MemoryBlock, Result>::Next;
    for (size_t i = 0; i < plans.size() && !ended; ++i) {
        MemoryBlock bytes;
        Result result;
        Next next = pipeline.Get(i, &bytes, &result);
        if (next == Next::Stopped) {
            complete = false;
            break;
        }
        MemoryBlock rows;  // -f table: the range's one part, its rows, joined with the range's end
        for (; next == Next::Part; next = pipeline.Get(i, &bytes, &result)) {
            if (whole != nullptr) {
                rows = std::move(bytes);
                continue;
            }
            out.Append(bytes.data.get(), bytes.used);
            pipeline.Recycle(std::move(bytes));
        }
        if (result.part != nullptr && joined) joined = JoinTablePart(*whole, *result.part, rows.data.get(), rows.used);
        if (rows.data != nullptr) pipeline.Recycle(std::move(rows));
        if (out.Failed() || !joined) pipeline.Stop();
        ended = result.ends;
        AddOutcome(outcomes, std::move(result.outcome));
    }
    pipeline.Abandon();
    for (std::thread &t : threads) t.join();
    // The ranges taken but not written: each is finished now, and the first
    // failure in the table's order is the one reported.
    if (!ended) {
        for (Result &result : pipeline.Remaining()) AddOutcome(outcomes, std::move(result.outcome));
    }
    if (outcomes.empty()) outcomes.emplace_back();
    // The aligned rows are written once every range converted, as one range
    // writes them; or the whole format says why it could not hold them.
    const bool converted = complete && workerError.empty() && std::all_of(outcomes.begin(), outcomes.end(), RangeOk);
    if (whole != nullptr && (converted || !joined) && !whole->Finish(&outcomes.front().outputError)) {
        outcomes.front().outputOk = false;
    }
    if (!out.Flush()) {
        outcomes.front().outputOk = false;
        outcomes.front().outputError = "cannot write the output: " + out.Error();
    }
    if (!workerError.empty()) *error = workerError;
    return complete && workerError.empty();
}

}  // namespace dbfconv
