#include "convert.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "empty_table.h"
#include "header_columns.h"
#include "message_text.h"
#include "outcome.h"
#include "path_text.h"
#include "plan.h"
#include "prepare.h"
#include "run.h"
#include "run_database.h"
#include "run_parallel.h"
#include "sqlite_format.h"

namespace dbfconv {

bool ConvertTable(const hostkit::Entries &entries, const Settings &settings, const TableTask &task,
                  Reporter &reporter, ProgressCounts &progress) {
    if (task.nameReplaced > 0 && (settings.format == OutputFormat::Sqlite || settings.format == OutputFormat::Pgsql)) {
        reporter.Warning(task.path, "the file name is not UTF-8: the table is named " + task.tableName + " (" +
                                        Count(task.nameReplaced, "byte") + " replaced by U+FFFD)");
    }
    Prepared p;
    if (!PrepareTable(settings, task, reporter, &p)) return false;
    if (settings.values == ValueMode::Typed && !TraitsOf(settings.format).calls) {
        WarnOfRepeatedNames(task.path, p, reporter);
    }
    p.dump = {task.tableName,      settings.drop,   settings.values == ValueMode::Typed,
              settings.keepCase,   settings.append, settings.schemaOnly};
    progress.total.fetch_add(p.header.recordCount, std::memory_order_relaxed);
    PreparedOutput output;
    if (!PrepareOutput(settings, task, p, reporter, &output)) return false;

    std::vector<RangeOutcome> outcomes;
    uint64_t replaced = 0;
    bool ranOk = true;
    std::string error;
    if (IsEmptyTable(settings, p)) {
        outcomes.push_back(WriteEmptyTable(settings, p, output));
        return WriteOutcome(settings, task, p, output, outcomes, ranOk, error, replaced, reporter);
    }
    RangeSet ranges;
    if (settings.records) {
        // One range of records, its parts one after another.
        std::vector<RangePlan> plans;
        if (!PlanRecordRange(settings, task, p, settings.records->first, settings.records->second, &plans, &error)) {
            reporter.Error(task.path, "--records: " + error);
            return false;
        }
        ranges.plans = RangePlans(std::move(plans));
    } else {
        ranges = PlanRanges(settings, task, p);
    }
    std::optional<RangeBufferCap> cap;
    if (ranges.parallel) cap.emplace(ranges.rangeBytes);
    const TableRun run{entries, settings, task, p, &progress.done};
    if (output.database != nullptr) {
        ranOk = RunRangesIntoDatabase(run, ranges.plans, *output.database, outcomes, &replaced, &error);
    } else if (!ranges.parallel) {
        outcomes = RunRangesInTurn(run, ranges.plans, output);
    } else {
        ranOk = RunRangesInParallel(run, ranges.plans, *output.out, output.whole.get(), outcomes, &replaced, &error);
    }
    return WriteOutcome(settings, task, p, output, outcomes, ranOk, error, replaced, reporter);
}

bool ConvertTables(const hostkit::Entries &entries, const Settings &settings, const std::vector<TableTask> &tasks,
                   Reporter &reporter) {
    if (!settings.outputDir.empty()) {
        std::error_code failed;
        std::filesystem::create_directories(hostkit::PathOf(settings.outputDir), failed);
        if (failed) {
            std::fprintf(stderr, "dbfconv: cannot create %s: %s\n", settings.outputDir.c_str(),
                         failed.message().c_str());
            return false;
        }
    }

    ProgressCounts progress;
    progress.tables = static_cast<unsigned>(tasks.size());
    std::unique_ptr<ProgressBar> bar;
    if (!settings.quiet && StderrIsTerminal()) bar = std::make_unique<ProgressBar>(progress, reporter);

    std::atomic<size_t> next{0};
    std::atomic<size_t> failed{0};
    auto work = [&]() {
        for (size_t i = next++; i < tasks.size(); i = next++) {
            if (!ConvertTable(entries, settings, tasks[i], reporter, progress)) ++failed;
            ++progress.tablesDone;
        }
    };
    const size_t threads = std::min<size_t>(settings.jobs, tasks.size());
    if (threads <= 1) {
        work();
    } else {
        std::vector<std::thread> pool;
        for (size_t t = 0; t < threads; ++t) pool.emplace_back(work);
        for (std::thread &t : pool) t.join();
    }
    bar.reset();
    std::string unplaced;
    if (!PlaceCreatedDatabases(&unplaced)) {
        std::fprintf(stderr, "dbfconv: %s\n", unplaced.c_str());
        failed = tasks.size();
    }
    // Several tables end with what became of them, after every other line.
    if (tasks.size() > 1 && !settings.quiet) {
        const size_t converted = tasks.size() - failed;
        reporter.Note(std::to_string(converted) + (converted == 1 ? " table" : " tables") + " converted, " +
                      std::to_string(failed.load()) + " failed");
    }
    return failed == 0;
}

}  // namespace dbfconv
