#include "plan.h"

#include <algorithm>
#include <cstring>

#include "brindle.h"
#include "driver.h"
#include "live_records.h"
#include "row_block.h"
#include "table_view.h"

namespace dbfconv {

namespace {

using hostkit::TableHeader;

// The output of the ranges in flight at once: with each range worker's
// read-ahead (run_parallel.cpp), it keeps a parallel run's memory small.
constexpr uint64_t kRangeBudgetBytes = 5u << 20;

// How many bytes of the output in flight a table byte costs, measured (a
// trace writes a line per call, some six times its table; JSON repeats the
// keys: format_names.cpp). Ranges cut smaller than this asks cost memory of
// their own: each range is planned and its outcome kept.
uint64_t OutputPerTableByte(OutputFormat format) { return TraitsOf(format).outputPerTableByte; }
// A table of fewer record bytes runs in one range unless --range-records
// asks otherwise: measured, 15 jobs took 1.29x the time of one on a table
// of 172 KB, 1.10x on 516 KB, 0.78x on 1.7 MB.
constexpr uint64_t kLeastSplitBytes = 1u << 20;

// The file bytes of a window when a table read through views is converted
// one window after another: well inside the filter's reach.
constexpr int64_t kSequentialWindowBytes = 1ll << 30;

// Ranges of one table may be converted at once when it is the only table,
// with more than one job (each range opens the file again, or reads the
// pipe's spool): the text outputs are joined in order, a database's rows
// inserted in order by one writer, an aligned table's rows held in order
// with their widths until every range is done.
bool MayRunInParallel(const Settings &settings, const TableTask &task) {
    // Under a limit the rows end at a record no range knows beforehand.
    return task.allowRanges && settings.jobs >= 2 && settings.limit == 0;
}

uint64_t RecordsPerParallelRange(const Settings &settings, const TableHeader &h) {
    const uint64_t count = h.recordCount;
    uint64_t per = settings.rangeRecords;
    if (per == 0 && count * h.recordLength < kLeastSplitBytes) return std::max<uint64_t>(count, 1);
    if (per == 0 && TraitsOf(settings.format).database) {
        // A database's ranges hold their rows a few blocks at a time.
        return std::max<uint64_t>(RecordsPerBlockedRange(h.recordLength), 1);
    }
    if (per == 0) {
        // Ranges small enough that the output of the ranges in flight (two
        // per job) stays within the budget whatever the number of jobs,
        // large enough that setting up an instance costs little.
        const uint64_t inFlight = 2 * static_cast<uint64_t>(settings.jobs);
        const uint64_t bytes = std::clamp<uint64_t>(
            kRangeBudgetBytes / (inFlight * OutputPerTableByte(settings.format)), 8u << 10, 1u << 20);
        const uint64_t least = 64;
        per = std::max<uint64_t>(least, bytes / h.recordLength);
        per = std::min<uint64_t>(per, (count + settings.jobs - 1) / settings.jobs);
        per = std::max<uint64_t>(per, least);
    }
    return per;
}

// A table the filter reads as it is: one range per call of a single table,
// or several when the table is large, regular (the field lengths add up to
// the record length, the file holds every record) and the format can be
// joined. Each range after the first resumes at its first live record.
RangeSet PlanFileRanges(const Settings &settings, const TableTask &task, Prepared &p) {
    const RangeSet single;
    const TableHeader &h = p.header;
    if (!MayRunInParallel(settings, task)) return single;
    if (h.recordLength < 2 || h.FieldBytes() + 1 != h.recordLength || h.fileSize < h.DataEnd() ||
        h.DataEnd() > static_cast<int64_t>(UINT32_MAX) || h.recordCount < 2) {
        return single;
    }
    const uint64_t count = h.recordCount;
    const uint64_t per = RecordsPerParallelRange(settings, h);
    if (per >= count) return single;
    const Flags flags(*p.file, h, settings.deleted);
    RecordRuns runs;
    runs.header = &h;
    runs.deleted = settings.deleted;
    runs.per = per;
    runs.records = count;
    runs.firstLive = flags.FirstLive(count);
    if (runs.firstLive >= count) return single;
    runs.lastLive = flags.LastLive(count);
    if (runs.firstLive / per == runs.lastLive / per) return single;
    runs.bytes = per * h.recordLength;
    RangeSet set;
    set.plans = RangePlans(runs);
    set.parallel = true;
    set.rangeBytes = runs.bytes;
    return set;
}

// A table read through views: each range is a window of its own, from its
// first live record to its range's end, or, for the range with the last
// live record, on to the end of the records. Each view starts with the
// range's first live record, and its record count is what a sequential run
// has left at that record, so the filter ends each range where a filter
// reading the whole file would. The ranges run at once where the format
// can be joined, else one after another in windows of a GiB.
RangeSet PlanWindows(const Settings &settings, const TableTask &task, Prepared &p) {
    const TableHeader &h = p.header;
    const int64_t headerLength = static_cast<int64_t>(p.viewHeader.size());
    const int64_t room = hostkit::kFilterReach - headerLength;  // the most of the file one view shows
    const uint64_t present = h.RecordsPresent();
    const uint64_t length = RecordLengthOf(h);
    // Where the filter's reading ends: the file's end, or the whole records'
    // end of a table cut short (the bytes after them are not data).
    const int64_t end = h.fileSize < h.DataEnd() ? h.headerLength + static_cast<int64_t>(present * length) : h.fileSize;
    const Flags flags(*p.file, h, settings.deleted);
    const uint64_t first = flags.FirstLive(present);

    RangeSet set;
    RangePlan &whole = set.plans.Whole();
    whole.windowStart = h.headerLength;
    whole.windowLength = std::min(end - h.headerLength, room);
    whole.windowRecords = h.recordCount;
    if (h.recordLength < 2 || first >= present) return set;  // no record the filter reads

    const bool parallel = MayRunInParallel(settings, task);
    uint64_t per = parallel ? RecordsPerParallelRange(settings, h)
                            : (settings.rangeRecords != 0 ? settings.rangeRecords
                                                          : static_cast<uint64_t>(kSequentialWindowBytes) / length);
    per = std::clamp<uint64_t>(per, 1, static_cast<uint64_t>(room) / length);
    RecordRuns runs;
    runs.header = &h;
    runs.deleted = settings.deleted;
    runs.windows = true;
    runs.viewHeaderBytes = headerLength;
    runs.room = room;
    runs.end = end;
    runs.per = per;
    runs.records = present;
    runs.firstLive = first;
    runs.lastLive = flags.LastLive(present);
    set.parallel = parallel && runs.firstLive / per != runs.lastLive / per;
    set.rangeBytes = per * length;
    if (set.parallel) runs.bytes = set.rangeBytes;
    set.plans = RangePlans(runs);
    return set;
}

}  // namespace

size_t RangePlans::size() const {
    if (isListed_) return listed_.size();
    if (runs_.header == nullptr) return 1;
    return static_cast<size_t>(runs_.lastLive / runs_.per - runs_.firstLive / runs_.per + 1);
}

RangePlan RangePlans::At(size_t i, hostkit::OsFile &file) const {
    if (isListed_) return listed_[i];
    if (runs_.header == nullptr) return whole_;
    const TableHeader &h = *runs_.header;
    const uint64_t begin = (runs_.firstLive / runs_.per + i) * runs_.per;
    const bool last = i + 1 == size();
    RangePlan r;
    r.header = i == 0;
    r.bytes = runs_.bytes;
    LiveSpan span;
    const Flags flags(file, h, runs_.deleted);
    if (!flags.Span(begin, std::min(runs_.records, begin + runs_.per), runs_.firstLive, &span)) {
        r.empty = true;
        return r;
    }
    r.stopAtLast = !last;  // the range with the last live record reads on to the table's end
    if (!runs_.windows) {
        // A record's break gives its first data byte, one past its flag.
        auto position = [&](uint64_t k) { return static_cast<uint32_t>(FlagAt(h, k) + 1); };
        r.resume = i != 0;
        r.block = hostkit::SaveBlockForRecord(position(span.first), static_cast<uint32_t>(span.first - runs_.firstLive));
        r.lastBreak = position(span.last);
        return r;
    }
    const uint64_t length = RecordLengthOf(h);
    r.windowStart = FlagAt(h, span.first);
    r.windowLength = static_cast<int64_t>((span.end - span.first) * length);
    r.windowRecords = static_cast<uint32_t>(h.recordCount - (span.first - runs_.firstLive));
    r.lastBreak = static_cast<uint32_t>(runs_.viewHeaderBytes +
                                        static_cast<int64_t>((span.last - span.first) * length) + 1);
    if (last) r.windowLength = std::min(runs_.end, r.windowStart + runs_.room) - r.windowStart;
    return r;
}

RangeSet PlanRanges(const Settings &settings, const TableTask &task, Prepared &p) {
    return p.viewHeader.empty() ? PlanFileRanges(settings, task, p) : PlanWindows(settings, task, p);
}

bool PlanRecordRange(const Settings &settings, const TableTask &task, Prepared &p, uint64_t first, uint64_t count,
                     std::vector<RangePlan> *plans, std::string *error) {
    const TableHeader &h = p.header;
    const bool views = !p.viewHeader.empty();
    // The records the filter reads: through views the whole ones present.
    const uint64_t records = views ? h.RecordsPresent() : h.recordCount;
    const uint64_t end = count > records - std::min(first, records) ? records : first + count;
    // The ranges of a whole read, each planned now.
    auto wholeRead = [&] {
        const RangePlans whole = PlanRanges(settings, task, p).plans;
        plans->clear();
        for (size_t i = 0; i < whole.size(); ++i) plans->push_back(whole.At(i, *p.file));
    };
    if (first == 0 && end == records) {
        wholeRead();
        return true;
    }
    plans->clear();
    if (h.recordLength < 2) return true;  // no record the filter reads
    if (!views && (h.FieldBytes() + 1 != h.recordLength || h.fileSize < h.DataEnd() ||
                   h.DataEnd() > static_cast<int64_t>(UINT32_MAX))) {
        *error = "its records cannot be read by range: " +
                 std::string(h.FieldBytes() + 1 != h.recordLength ? "its fields do not fill its records"
                                                                  : "its file does not hold every record");
        return false;
    }
    const Flags flags(*p.file, h, settings.deleted);
    const uint64_t tableFirst = flags.FirstLive(records);
    // No live record at all: the range at the table's start gives what a
    // whole read gives (its header).
    if (tableFirst >= records) {
        if (first == 0) wholeRead();
        return true;
    }
    uint64_t live = std::max(first, tableFirst);
    while (live < end && flags.Deleted(live)) ++live;
    if (live >= end) return true;
    uint64_t tableLast = records - 1;
    while (tableLast > live && flags.Deleted(tableLast)) --tableLast;
    const uint64_t length = RecordLengthOf(h);
    if (!views) {
        uint64_t last = end - 1;
        while (flags.Deleted(last)) --last;
        auto position = [&](uint64_t i) { return static_cast<uint32_t>(FlagAt(h, i) + 1); };
        RangePlan r;
        r.header = live == tableFirst;
        r.resume = live != tableFirst;
        r.block = hostkit::SaveBlockForRecord(position(live), static_cast<uint32_t>(live - tableFirst));
        // The range with the table's last live record reads on to its end.
        r.stopAtLast = last != tableLast;
        r.lastBreak = position(last);
        plans->push_back(r);
        return true;
    }
    // Windows as PlanWindows makes them, each within the filter's reach.
    const int64_t headerLength = static_cast<int64_t>(p.viewHeader.size());
    const int64_t room = hostkit::kFilterReach - headerLength;
    const int64_t fileEnd =
        h.fileSize < h.DataEnd() ? h.headerLength + static_cast<int64_t>(records * length) : h.fileSize;
    const uint64_t per = std::max<uint64_t>(1, static_cast<uint64_t>(room) / length);
    for (uint64_t a = live; a < end; a += per) {
        const uint64_t b = std::min(end, a + per);
        uint64_t spanFirst = a;
        while (spanFirst < b && flags.Deleted(spanFirst)) ++spanFirst;
        if (spanFirst >= b) continue;
        uint64_t spanLast = b - 1;
        while (flags.Deleted(spanLast)) --spanLast;
        RangePlan r;
        r.header = spanFirst == tableFirst;
        r.windowStart = FlagAt(h, spanFirst);
        r.windowLength = static_cast<int64_t>((b - spanFirst) * length);
        r.windowRecords = static_cast<uint32_t>(h.recordCount - (spanFirst - tableFirst));
        r.stopAtLast = spanLast != tableLast;
        r.lastBreak = static_cast<uint32_t>(headerLength + static_cast<int64_t>((spanLast - spanFirst) * length) + 1);
        if (!r.stopAtLast) r.windowLength = std::min(fileEnd, r.windowStart + room) - r.windowStart;
        plans->push_back(r);
    }
    return true;
}

RangeBufferCap::RangeBufferCap(uint64_t rangeBytes) {
    uint8_t value[4] = {};
    uint32_t size = sizeof value;
    if (UTGetGlobalOption(OptionReaderBufferKb, value, &size) != 0) return;  // unset: the filter's default
    std::memcpy(&set_, value, sizeof set_);
    const uint64_t cap = std::max<uint64_t>(1, rangeBytes / 4 / 1024);
    if (set_ <= cap) return;
    UTSetGlobalOption(OptionReaderBufferKb, static_cast<uint32_t>(cap));
    lowered_ = true;
}

RangeBufferCap::~RangeBufferCap() {
    if (lowered_) UTSetGlobalOption(OptionReaderBufferKb, set_);
}

}  // namespace dbfconv
