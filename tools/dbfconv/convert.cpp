#include "convert.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "brindle.h"
#include "driver.h"
#include "encoding.h"
#include "formats.h"
#include "host.h"
#include "identify.h"
#include "os_file.h"
#include "out_buffer.h"
#include "output_file.h"
#include "sinks.h"
#include "table_header.h"
#include "table_view.h"
#include "view_header.h"

namespace dbfconv {

using hostkit::FieldInfo;
using hostkit::ReadTableHeader;
using hostkit::TableHeader;

void Reporter::Line(const std::string &text) {
    std::lock_guard<std::mutex> hold(lock);
    if (barShown) {
        std::fputs("\r\033[K", stderr);
        barShown = false;
    }
    std::fprintf(stderr, "dbfconv: %s\n", text.c_str());
    std::fflush(stderr);
}

namespace {

std::string Hex2(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFFu);
    return text;
}

// "1 record", "3 records".
std::string Count(uint64_t n, const char *noun) {
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

std::string Hex8(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// Everything the host works out before it calls the filter.
struct Prepared {
    std::unique_ptr<hostkit::OsFile> file;
    TableHeader header;
    Identification identification;
    uint16_t fileId = 0;
    EncodingChoice encoding;
    uint32_t charSet = 0;
    std::vector<char> fieldTypes;  // of the shown columns
    // The header of the views through which the filter reads the table
    // (empty: it reads the file itself).
    std::vector<uint8_t> viewHeader;
};

// Where the records the filter reads end: the header's data end, or the
// whole records' end of a table cut short.
int64_t RecordsEnd(const TableHeader &h) {
    return std::min(h.DataEnd(), static_cast<int64_t>(h.headerLength) +
                                     static_cast<int64_t>(h.RecordsPresent()) * h.recordLength);
}

// The filter reads a table through views (table_view.h) when it would
// misread the table's own header, or when the records reach past its reach
// (with records of fewer than 2 bytes it reads none at all).
bool ReadThroughViews(const TableHeader &h) {
    return hostkit::NeedsBuiltHeader(h) || (h.recordLength >= 2 && RecordsEnd(h) > hostkit::kFilterReach);
}

EncodingChoice ChooseEncoding(const Settings &settings, const std::string &path,
                              const TableHeader &header, Reporter &reporter) {
    if (!settings.encoding.empty()) return {settings.encoding, "--encoding"};
    const std::string cpg = CpgPathFor(path);
    if (!cpg.empty()) {
        std::ifstream in(cpg, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const std::string name = EncodingOfCpgText(text.str().substr(0, 200));
        std::string why;
        if (!name.empty() && TextDecoder::Open(name, &why) != nullptr) {
            return {name, std::filesystem::path(cpg).filename().string()};
        }
        reporter.Warning(path, std::filesystem::path(cpg).filename().string() + " names an encoding \"" +
                                   name + "\" that is not known here; it is not used");
    }
    const std::string driver = EncodingOfLanguageDriver(header.languageDriver);
    if (!driver.empty()) return {driver, "language driver " + Hex2(header.languageDriver)};
    return {"ISO-8859-1", "the default"};
}

bool Prepare(const Settings &settings, const std::string &path, Reporter &reporter, Prepared *p) {
    std::string error;
    p->file = hostkit::OsFile::Open(path, &error);
    if (p->file == nullptr) {
        reporter.Error(path, "cannot open the file: " + error);
        return false;
    }
    if (!ReadTableHeader(*p->file, &p->header, &error)) {
        reporter.Error(path, error);
        return false;
    }
    p->identification = Identify(p->header.version);
    p->fileId = settings.fileId.value_or(p->identification.fileId);
    if (p->fileId == 0) {
        const Identification &id = p->identification;
        const std::string force = " (--file-id 1201 or 1202 converts it anyway)";
        if (!id.format.empty()) {
            reporter.Error(path, "not a table this filter reads: its version byte " + Hex2(p->header.version) +
                                     " is " + id.format + ", and " + id.why + force);
        } else {
            reporter.Error(path, "not a dBase table: its version byte " + Hex2(p->header.version) +
                                     " is not one of dBase's" + force);
        }
        return false;
    }
    p->encoding = ChooseEncoding(settings, path, p->header, reporter);
    p->charSet = settings.charSetId.value_or(CharSetIdFor(p->encoding.name));
    const TableHeader &h = p->header;
    if (h.recordLength >= 2 && RecordsEnd(h) > hostkit::kFilterReach && h.FieldBytes() + 1 > h.recordLength) {
        // Each record would be read from where the one before ended, not at
        // its place: no window of the file holds the records the filter reads.
        reporter.Error(path, "the table's records reach past the 2 GiB the filter reads, and its fields (" +
                                 std::to_string(h.FieldBytes()) + " bytes) are longer than its records (" +
                                 std::to_string(h.recordLength) + " bytes less the flag), so they cannot be "
                                 "shown to it a window at a time; not converted");
        return false;
    }
    if (ReadThroughViews(h)) p->viewHeader = hostkit::ViewHeaderOf(h);
    if (h.fields.size() > hostkit::kShownFieldCap) {
        reporter.Warning(path, "the table has " + std::to_string(h.fields.size()) + " fields; the filter shows the "
                               "first " + std::to_string(hostkit::kShownFieldCap) + ", and the others are left out");
    }
    const size_t shown = std::min(p->header.fields.size(), hostkit::kShownFieldCap);
    for (size_t i = 0; i < shown; ++i) {
        const FieldInfo &f = p->header.fields[i];
        p->fieldTypes.push_back(f.type);
        if (f.type == 'D' && f.length > 10) {
            reporter.Warning(path, "the date field " + f.name + " is " + std::to_string(f.length) +
                                       " bytes long; the filter reads dates of at most 10 bytes and stops "
                                       "at the first record");
        }
    }
    return true;
}

// The output of the ranges in flight at once, and each range worker's
// read-ahead: together they keep a parallel run's memory small.
constexpr uint64_t kRangeBudgetBytes = 8u << 20;
constexpr uint32_t kRangeReadAhead = 64u << 10;
// The file bytes of a window when a table read through views is converted
// one window after another: well inside the filter's reach.
constexpr int64_t kSequentialWindowBytes = 1ll << 30;

struct RangePlan {
    bool header = true;  // the first range: the header row, the trace's prologue
    bool resume = false;
    SaveBlock block{};
    bool stopAtLast = false;
    uint32_t lastBreak = 0;
    // Through a view: the window of the file it shows (from the range's
    // first live record on), and the record count its header gives.
    int64_t windowStart = 0;
    int64_t windowLength = 0;
    uint32_t windowRecords = 0;
};

struct RangeSet {
    std::vector<RangePlan> plans = std::vector<RangePlan>(1);
    bool parallel = false;    // converted at once, the outputs joined in order
    uint64_t rangeBytes = 0;  // the records of a range at most, in bytes
};

// Ranges of one table may be converted at once when it is the only table,
// with more than one job, in a format whose outputs can be joined.
bool MayRunInParallel(const Settings &settings, const TableTask &task) {
    return task.allowRanges && settings.jobs >= 2 && settings.format != "sqlite";
}

uint64_t RecordsPerParallelRange(const Settings &settings, const TableHeader &h) {
    const uint64_t count = h.recordCount;
    uint64_t per = settings.rangeRecords;
    if (per == 0) {
        // Ranges small enough that the ranges in flight (two per job) hold a
        // few MiB whatever the number of jobs, large enough that setting up an
        // instance costs nothing to speak of. A trace is some ten times its
        // table: its ranges are smaller.
        const uint64_t inFlight = 2 * static_cast<uint64_t>(settings.jobs);
        const uint64_t bytes = settings.format == "trace"
                                   ? (64u << 10)
                                   : std::clamp<uint64_t>(kRangeBudgetBytes / inFlight, 64u << 10, 1u << 20);
        const uint64_t least = settings.format == "trace" ? 64 : 1024;
        per = std::max<uint64_t>(least, bytes / h.recordLength);
        per = std::min<uint64_t>(per, (count + settings.jobs - 1) / settings.jobs);
        per = std::max<uint64_t>(per, least);
    }
    return per;
}

// A table the filter reads as it is: one range per call of a single table,
// or several when the table is large, regular (the field lengths add up to
// the record length, the file holds every record) and the format can be
// joined.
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
    auto position = [&](uint64_t i) { return static_cast<uint32_t>(h.headerLength + i * h.recordLength); };
    auto deleted = [&](uint64_t i) {
        uint8_t flag = 0;
        p.file->ReadAt(position(i), &flag, 1);
        return flag == '*';
    };
    uint64_t first = 0;
    while (first < count && deleted(first)) ++first;
    if (first >= count) return single;
    RangeSet set;
    set.plans.clear();
    for (uint64_t a = 0; a < count; a += per) {
        const uint64_t b = std::min(count, a + per);
        uint64_t lo = std::max(a, first);
        while (lo < b && deleted(lo)) ++lo;
        if (lo >= b) continue;  // nothing live here
        uint64_t hi = b - 1;
        while (deleted(hi)) --hi;
        RangePlan r;
        r.header = set.plans.empty();
        r.resume = !set.plans.empty();
        r.block = hostkit::SaveBlockForRecord(position(lo) + 1, static_cast<uint32_t>(lo - first));
        r.stopAtLast = true;
        r.lastBreak = position(hi) + 1;
        set.plans.push_back(r);
    }
    // The range with the last live record reads on to the table's end.
    set.plans.back().stopAtLast = false;
    if (set.plans.size() < 2) return single;
    set.parallel = true;
    set.rangeBytes = per * h.recordLength;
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
    const uint64_t count = h.recordCount;
    const uint64_t present = h.RecordsPresent();
    const uint64_t length = std::max<uint16_t>(h.recordLength, 1);
    // Where the filter's reading ends: the file's end, or the whole records'
    // end of a table cut short (the bytes after them are not data).
    const int64_t end = h.fileSize < h.DataEnd() ? h.headerLength + static_cast<int64_t>(present * length) : h.fileSize;
    auto flagAt = [&](uint64_t i) { return static_cast<int64_t>(h.headerLength) + static_cast<int64_t>(i * length); };
    auto deleted = [&](uint64_t i) {
        uint8_t flag = 0;
        p.file->ReadAt(flagAt(i), &flag, 1);
        return flag == '*';
    };
    uint64_t first = 0;
    while (first < present && deleted(first)) ++first;

    RangeSet set;
    RangePlan &whole = set.plans.front();
    whole.windowStart = h.headerLength;
    whole.windowLength = std::min(end - h.headerLength, room);
    whole.windowRecords = h.recordCount;
    if (h.recordLength < 2 || first >= present) return set;  // no record the filter reads

    const bool parallel = MayRunInParallel(settings, task);
    uint64_t per = parallel ? RecordsPerParallelRange(settings, h)
                            : (settings.rangeRecords != 0 ? settings.rangeRecords
                                                          : static_cast<uint64_t>(kSequentialWindowBytes) / length);
    per = std::clamp<uint64_t>(per, 1, static_cast<uint64_t>(room) / length);
    set.plans.clear();
    for (uint64_t a = 0; a < present; a += per) {
        const uint64_t b = std::min(present, a + per);
        uint64_t lo = std::max(a, first);
        while (lo < b && deleted(lo)) ++lo;
        if (lo >= b) continue;  // nothing live here
        uint64_t hi = b - 1;
        while (deleted(hi)) --hi;
        RangePlan r;
        r.header = set.plans.empty();
        r.windowStart = flagAt(lo);
        r.windowLength = static_cast<int64_t>((b - lo) * length);
        r.windowRecords = static_cast<uint32_t>(count - (lo - first));
        r.stopAtLast = true;
        r.lastBreak = static_cast<uint32_t>(headerLength + static_cast<int64_t>((hi - lo) * length) + 1);
        set.plans.push_back(r);
    }
    RangePlan &last = set.plans.back();
    last.stopAtLast = false;
    last.windowLength = std::min(end, last.windowStart + room) - last.windowStart;
    set.parallel = parallel && set.plans.size() >= 2;
    set.rangeBytes = per * length;
    return set;
}

RangeSet PlanRanges(const Settings &settings, const TableTask &task, Prepared &p) {
    return p.viewHeader.empty() ? PlanFileRanges(settings, task, p) : PlanWindows(settings, task, p);
}

// One format fed by a table's windows one after another (sqlite: one table
// in one transaction): the first window's columns begin it, the last
// window finishes it.
class JoinedFormat final : public Format {
public:
    explicit JoinedFormat(Format &inner) : inner_(inner) {}
    void SetLast(bool last) { last_ = last; }

    void Begin(const std::vector<Column> &columns, bool header) override {
        if (begun_) return;
        begun_ = true;
        columns_ = columns;  // the format may keep them; the window's sink goes
        inner_.Begin(columns_, header);
    }
    void Value(const char *text, size_t length) override { inner_.Value(text, length); }
    void Null() override { inner_.Null(); }
    void EndRecord() override { inner_.EndRecord(); }
    void DropRecord() override { inner_.DropRecord(); }
    bool Finish(std::string *error) override { return last_ || inner_.Failed() ? inner_.Finish(error) : true; }
    bool Failed() const override { return inner_.Failed(); }

private:
    Format &inner_;
    std::vector<Column> columns_;
    bool begun_ = false;
    bool last_ = false;
};

struct RangeOutcome {
    hostkit::ConversionResult run;
    bool outputOk = true;
    std::string outputError;
    uint64_t records = 0;
    uint64_t partial = 0;
};

// "" while the file is as it was at open; else what changed, in plain words.
std::string ChangeOf(hostkit::OsFile &file, const hostkit::OsFile::Stamp &start) {
    if (file.ReadFailed()) {
        return "the file could not be read at byte " + std::to_string(file.DataEndedAt()) + ": " +
               file.LastError();
    }
    if (file.DataEndedAt() != INT64_MAX) {
        return "the file changed while it was converted: its data ended at byte " +
               std::to_string(file.DataEndedAt()) + ", before the " + std::to_string(start.size) +
               " bytes it had at the start";
    }
    hostkit::OsFile::Stamp now;
    if (!file.Current(&now)) return "the file could not be checked after the conversion: " + file.LastError();
    if (!(now == start)) {
        return now.size != start.size
                   ? "the file changed while it was converted: it had " + std::to_string(start.size) +
                         " bytes at the start and has " + std::to_string(now.size) + " now"
                   : "the file changed while it was converted: its modification time is not what it was at "
                     "the start";
    }
    return "";
}

// The filter finished within a range it was to stop at the end of (a date
// field it cannot read, the data ending early): the table ends there.
bool EndsTheTable(const RangePlan &plan, const RangeOutcome &outcome) {
    return plan.stopAtLast && outcome.run.finished;
}

bool RangeOk(const RangeOutcome &outcome) {
    return outcome.run.allocated && outcome.run.openResult == DbfOk && !outcome.run.seekFailed && outcome.outputOk;
}

RangeOutcome RunRange(const hostkit::Entries &entries, hostkit::OsFile &file, const Settings &settings,
                      const Prepared &p, const RangePlan &plan, OutBuffer *out, Format *database,
                      TextDecoder &decoder, std::atomic<uint64_t> *progress) {
    StopControl control;
    control.stopEvery = settings.stopEvery;
    control.progress = progress;
    control.hasLastBreak = plan.stopAtLast;
    control.lastBreak = plan.lastBreak;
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
        view = std::make_unique<hostkit::TableView>(std::move(header), hostkit::SourceOf(file.Host()),
                                                    plan.windowStart, plan.windowLength);
        host = view->Host();
    }

    RangeOutcome outcome;
    std::unique_ptr<Format> text;
    if (settings.format == "trace") {
        TraceSink sink(*out, control, plan.header, view.get());
        outcome.run = hostkit::Convert(entries, host, sink.Routines(), options);
        outcome.outputOk = sink.Finish(&outcome.outputError);
        return outcome;
    }
    Format *format = database;
    if (format == nullptr) {
        text = MakeTextFormat(settings.format, *out);
        format = text.get();
    }
    RecordSource source;
    source.file = &file;
    source.recordLength = p.header.recordLength;
    // A window's positions stand for the file's, shifted by the same amount.
    if (view != nullptr) source.fileOffsetOfPosition = plan.windowStart - viewHeaderLength;
    RecordSink sink(*format, decoder, control, p.fieldTypes, plan.header, source);
    outcome.run = hostkit::Convert(entries, host, sink.Routines(), options);
    // A table that changed is not committed (a database rolls back); the
    // caller reports it.
    const std::string change = sink.RecordDropped() ? "the table changed" : ChangeOf(file, p.file->Opened());
    if (change.empty()) {
        outcome.outputOk = sink.Finish(&outcome.outputError);
    } else {
        outcome.outputOk = false;  // the ranges after it stop
        outcome.outputError = change;
    }
    outcome.records = sink.Records();
    outcome.partial = sink.PartialRecords();
    return outcome;
}

// The ranges one after another into the output: for a table read through
// views, a window at a time.
std::vector<RangeOutcome> RunRangesInTurn(const hostkit::Entries &entries, const Settings &settings,
                                          Prepared &p, const std::vector<RangePlan> &plans, OutBuffer &out,
                                          Format *database, TextDecoder &decoder, ProgressCounts &progress) {
    std::vector<RangeOutcome> outcomes;
    std::optional<JoinedFormat> joined;
    if (database != nullptr && plans.size() > 1) joined.emplace(*database);
    for (size_t i = 0; i < plans.size(); ++i) {
        const bool last = i + 1 == plans.size();
        if (joined) joined->SetLast(last);
        RangeOutcome outcome = RunRange(entries, *p.file, settings, p, plans[i], &out,
                                        joined ? &*joined : database, decoder, &progress.done);
        const bool ok = RangeOk(outcome);
        const bool ends = ok && EndsTheTable(plans[i], outcome);
        if (joined && ends && !last) {
            // The table ended in this window: what it gave is finished all the same.
            joined->SetLast(true);
            outcome.outputOk = joined->Finish(&outcome.outputError);
        }
        outcomes.push_back(std::move(outcome));
        if (!ok || ends) break;
    }
    return outcomes;
}

// A reader fills its whole buffer at every refill, however little of it its
// range needs: with a buffer larger than a range, each range would read
// that much of the file. While ranges run at once, the buffer the filter
// asks for (option 112) is at most a quarter of a range.
class RangeBufferCap {
public:
    explicit RangeBufferCap(uint64_t rangeBytes) {
        uint8_t value[4] = {};
        uint32_t size = sizeof value;
        if (UTGetGlobalOption(OptionReaderBufferKb, value, &size) != 0) return;  // unset: the filter's default
        std::memcpy(&set_, value, sizeof set_);
        const uint64_t cap = std::max<uint64_t>(1, rangeBytes / 4 / 1024);
        if (set_ <= cap) return;
        UTSetGlobalOption(OptionReaderBufferKb, static_cast<uint32_t>(cap));
        lowered_ = true;
    }
    ~RangeBufferCap() {
        if (lowered_) UTSetGlobalOption(OptionReaderBufferKb, set_);
    }
    RangeBufferCap(const RangeBufferCap &) = delete;
    RangeBufferCap &operator=(const RangeBufferCap &) = delete;

private:
    uint32_t set_ = 0;
    bool lowered_ = false;
};

// The ranges converted at once, a few ahead of the one being written out,
// so that memory stays bounded; the outputs joined in order.
bool RunRangesInParallel(const hostkit::Entries &entries, const Settings &settings, const TableTask &task,
                         const Prepared &p, const std::vector<RangePlan> &plans, OutBuffer &out,
                         ProgressCounts &progress, std::vector<RangeOutcome> &outcomes,
                         uint64_t *replaced, std::string *error) {
    struct Slot {
        bool done = false;
        MemoryBlock bytes;
    };
    std::vector<Slot> slots(plans.size());
    outcomes.assign(plans.size(), RangeOutcome{});
    std::mutex m;
    std::condition_variable changed;
    size_t next = 0, written = 0;
    bool stop = false;
    const size_t window = 2 * static_cast<size_t>(settings.jobs);
    std::string workerError;
    std::vector<MemoryBlock> spare;  // blocks written out, for the next ranges

    auto worker = [&]() {
        std::string why;
        std::unique_ptr<hostkit::OsFile> file = hostkit::OsFile::Open(task.path, &why, kRangeReadAhead);
        std::unique_ptr<TextDecoder> decoder = file ? TextDecoder::Open(p.encoding.name, &why) : nullptr;
        if (file != nullptr && !(file->Opened() == p.file->Opened())) {
            why = "the file changed while it was converted: it is not what it was at the start";
            decoder.reset();
        }
        if (file == nullptr || decoder == nullptr) {
            std::lock_guard<std::mutex> hold(m);
            stop = true;
            workerError = why;
            changed.notify_all();
            return;
        }
        for (;;) {
            size_t i = 0;
            MemoryBlock block;
            {
                std::unique_lock<std::mutex> hold(m);
                changed.wait(hold, [&] { return stop || next >= plans.size() || next < written + window; });
                if (stop || next >= plans.size()) break;
                i = next++;
                if (!spare.empty()) {
                    block = std::move(spare.back());
                    spare.pop_back();
                }
            }
            OutBuffer memory(std::move(block));
            RangeOutcome outcome = RunRange(entries, *file, settings, p, plans[i], &memory, nullptr, *decoder,
                                            &progress.done);
            std::lock_guard<std::mutex> hold(m);
            const bool ok = RangeOk(outcome);
            outcomes[i] = std::move(outcome);
            slots[i].bytes = memory.Take();
            slots[i].done = true;
            if (!ok) stop = true;
            changed.notify_all();
        }
        const std::string change = ChangeOf(*file, p.file->Opened());
        std::lock_guard<std::mutex> hold(m);
        *replaced += decoder->Replaced();
        if (!change.empty() && workerError.empty()) {
            workerError = change;
            stop = true;
            changed.notify_all();
        }
    };

    std::vector<std::thread> threads;
    const size_t count = std::min<size_t>(settings.jobs, plans.size());
    for (size_t t = 0; t < count; ++t) threads.emplace_back(worker);
    bool complete = true;
    size_t used = plans.size();  // the ranges whose outputs make the table
    for (size_t i = 0; i < plans.size(); ++i) {
        MemoryBlock bytes;
        bool ends = false;
        {
            std::unique_lock<std::mutex> hold(m);
            changed.wait(hold, [&] { return slots[i].done || stop; });
            if (!slots[i].done) {
                complete = false;
                break;
            }
            bytes = std::move(slots[i].bytes);
            ends = RangeOk(outcomes[i]) && EndsTheTable(plans[i], outcomes[i]);
        }
        out.Append(bytes.data.get(), bytes.used);
        std::lock_guard<std::mutex> hold(m);
        spare.push_back(std::move(bytes));
        ++written;
        if (out.Failed()) stop = true;
        changed.notify_all();
        if (ends) {
            used = i + 1;
            break;
        }
    }
    {
        std::lock_guard<std::mutex> hold(m);
        stop = true;
        changed.notify_all();
    }
    for (std::thread &t : threads) t.join();
    // The ranges after the one the table ended in give nothing of it.
    outcomes.resize(used);
    if (!workerError.empty()) *error = workerError;
    return complete && workerError.empty();
}

}  // namespace

bool ConvertTable(const hostkit::Entries &entries, const Settings &settings, const TableTask &task,
                  Reporter &reporter, ProgressCounts &progress) {
    const std::string &path = task.path;
    Prepared p;
    if (!Prepare(settings, path, reporter, &p)) return false;
    const TableHeader &h = p.header;
    progress.total.fetch_add(h.recordCount, std::memory_order_relaxed);

    std::string error;
    std::unique_ptr<TextDecoder> decoder = TextDecoder::Open(p.encoding.name, &error);
    if (decoder == nullptr) {
        reporter.Error(path, error);
        return false;
    }

    // The output: a file, stdout, or a database.
    std::unique_ptr<Format> database;
    std::unique_ptr<OutputFile> target;
    std::FILE *file = nullptr;
    const bool toStdout = task.outputPath.empty();
    if (settings.format == "sqlite") {
#if DBFCONV_WITH_SQLITE
        LockWait wait;
        wait.seconds = settings.busyTimeout;
        wait.waiting = [&] {
            if (!reporter.quiet) {
                reporter.Note(task.outputPath + ": waiting for a lock held by another program (up to " +
                              std::to_string(settings.busyTimeout) + " s, --busy-timeout)");
            }
        };
        database = MakeSqliteFormat(task.outputPath, task.tableName, wait, &error);
        if (database == nullptr) {
            reporter.Error(path, error);
            return false;
        }
#else
        reporter.Error(path, "this dbfconv was built without SQLite");
        return false;
#endif
    } else if (toStdout) {
        file = stdout;
    } else {
        target = OutputFile::Open(task.outputPath, &error);
        if (target == nullptr) {
            reporter.Error(path, error);
            return false;
        }
        file = target->Stream();
    }
    auto out = std::make_unique<OutBuffer>(file);

    // A table cut short inside a record: the filter is given the whole
    // records only, since the bytes it would read past the end are not data.
    int64_t leftOut = 0;
    if (h.fileSize < h.DataEnd()) {
        const int64_t whole = static_cast<int64_t>(h.headerLength) +
                              static_cast<int64_t>(h.RecordsPresent()) * h.recordLength;
        leftOut = h.fileSize - whole;
        if (leftOut > 0) p.file->LimitSize(whole);
        // The end-of-file marker after the last whole record is no part of
        // a record.
        uint8_t marker = 0;
        if (leftOut == 1 && p.file->ReadAt(whole, &marker, 1) == 1 && marker == 0x1A) leftOut = 0;
    }

    const RangeSet ranges = PlanRanges(settings, task, p);
    const std::vector<RangePlan> &plans = ranges.plans;
    std::vector<RangeOutcome> outcomes;
    uint64_t replaced = 0;
    bool ranOk = true;
    if (!ranges.parallel) {
        outcomes = RunRangesInTurn(entries, settings, p, plans, *out, database.get(), *decoder, progress);
    } else {
        const RangeBufferCap cap(ranges.rangeBytes);
        ranOk = RunRangesInParallel(entries, settings, task, p, plans, *out, progress, outcomes, &replaced, &error);
        if (!out->Flush()) {
            outcomes.front().outputOk = false;
            outcomes.front().outputError = "cannot write the output: " + out->Error();
        }
    }
    replaced += decoder->Replaced();

    // What went wrong, in plain words; the first range speaks for the open.
    // A table that changed is reported first: whatever else failed follows
    // from it.
    bool ok = ranOk;
    const std::string change = ChangeOf(*p.file, p.file->Opened());
    const std::string &said = !change.empty() ? change : error;
    if (!said.empty() && (!ranOk || !change.empty())) {
        reporter.Error(path, said);
        ok = false;
    }
    const bool reported = !said.empty() && !ok;
    uint64_t records = 0, partial = 0;
    for (const RangeOutcome &o : outcomes) {
        records += o.records;
        partial += o.partial;
    }
    const RangeOutcome &first = outcomes.front();
    for (const RangeOutcome &o : outcomes) {
        if (reported) break;
        if (!o.run.allocated && &o == &first) {
            reporter.Error(path, "the filter could not set up its instance or reader (out of memory)");
            ok = false;
            break;
        }
        if (o.run.openResult == ErrNoRecords) {
            reporter.Error(path, "the table has no records (its header's record count is 0); the filter "
                                 "refuses such a table, and no rows were written");
            ok = false;
            break;
        }
        if (o.run.openResult == ErrUnknownFileId) {
            reporter.Error(path, "the filter does not read file id " + std::to_string(p.fileId));
            ok = false;
            break;
        }
        if (o.run.openResult != DbfOk) {
            reporter.Error(path, "the filter refused the table (open result " + std::to_string(o.run.openResult) + ")");
            ok = false;
            break;
        }
        if (o.run.seekFailed) {
            reporter.Error(path, "the file could not be repositioned to resume the conversion");
            ok = false;
            break;
        }
        if (!o.outputOk) {
            reporter.Error(path, o.outputError);
            ok = false;
            break;
        }
    }
    out.reset();
    database.reset();  // rolls back what was not committed
    // A failed trace written whole is kept: it shows where the filter
    // stopped. Not so for a table that changed: it is not the table's.
    const bool writtenWhole = change.empty() && ranOk && std::all_of(outcomes.begin(), outcomes.end(),
                                                   [](const RangeOutcome &o) { return o.outputOk; });
    if (target != nullptr && (ok || (settings.format == "trace" && writtenWhole)) && !target->Commit(&error)) {
        reporter.Error(path, error);
        ok = false;
    }
    target.reset();  // a file not committed: the old one stays as it was
    if (!ok) return false;

    // Warnings: the table converted, but not all is as its header says.
    if (h.FieldBytes() + 1 != h.recordLength) {
        reporter.Warning(path, "the field lengths add up to " + Count(h.FieldBytes(), "byte") +
                                   ", but the header gives records of " + Count(h.recordLength, "byte") +
                                   " (a flag and the fields); values may be misread");
    }
    if (h.fileSize < h.DataEnd()) {
        std::string text = "the file is truncated: its header announces " + Count(h.recordCount, "record") +
                           " (" + Count(static_cast<uint64_t>(h.DataEnd()), "byte") + "), but it has " +
                           Count(static_cast<uint64_t>(h.fileSize), "byte") + "; converted what is there: " +
                           Count(records, "record");
        if (leftOut > 0) {
            text += " (the last " + Count(static_cast<uint64_t>(leftOut), "byte") +
                    ", part of one more record, left out)";
        }
        reporter.Warning(path, text);
    }
    if (partial > 0) {
        reporter.Warning(path, "the filter stopped inside a record; the values it did not give are empty");
    }
    if (replaced > 0) {
        reporter.Warning(path, Count(replaced, "byte") + " did not decode as " + p.encoding.name + " (from " + p.encoding.source +
                                   ") and became U+FFFD");
    }
    return true;
}

bool PrintTableInfo(const hostkit::Entries &e, const Settings &settings, const std::string &path,
                    Reporter &reporter) {
    Prepared p;
    std::string error;
    p.file = hostkit::OsFile::Open(path, &error);
    if (p.file == nullptr) {
        reporter.Error(path, "cannot open the file: " + error);
        return false;
    }
    if (!ReadTableHeader(*p.file, &p.header, &error)) {
        reporter.Error(path, error);
        return false;
    }
    const TableHeader &h = p.header;
    const Identification id = Identify(h.version);
    const uint16_t fileId = settings.fileId.value_or(id.fileId);
    const EncodingChoice encoding = ChooseEncoding(settings, path, h, reporter);
    const uint32_t charSet = settings.charSetId.value_or(CharSetIdFor(encoding.name));

    // The type name comes from the filter's open, as a host gets it.
    std::string typeName = "(not opened: no file id)";
    if (fileId != 0) {
        hostkit::ConversionOptions options;
        options.fileId = fileId;
        options.charSet = charSet;
        options.readRecords = false;
        const hostkit::ConversionResult opened =
            hostkit::Convert(e, p.file->Host(), hostkit::RoutineBinding{}, options);
        if (opened.allocated) {
            typeName = opened.typeName;
            if (opened.openResult != DbfOk) typeName += " (open result " + std::to_string(opened.openResult) + ")";
        }
    }

    // Deleted records, by their flags.
    uint64_t deleted = 0;
    const uint32_t present = h.RecordsPresent();
    {
        std::vector<uint8_t> block(static_cast<size_t>(h.recordLength) * 4096);
        for (uint64_t i = 0; i < present; i += 4096) {
            const uint64_t n = std::min<uint64_t>(4096, present - i);
            const size_t got = p.file->ReadAt(h.headerLength + static_cast<int64_t>(i) * h.recordLength,
                                              block.data(), static_cast<size_t>(n) * h.recordLength);
            for (size_t k = 0; k * h.recordLength < got; ++k) deleted += block[k * h.recordLength] == '*';
        }
    }

    std::string text = path + "\n";
    char line[256];
    auto add = [&](const char *name, const std::string &value) {
        std::snprintf(line, sizeof line, "  %-18s %s\n", name, value.c_str());
        text += line;
    };
    add("type name", typeName);
    add("version byte", Hex2(h.version) + (id.format.empty() ? " (unknown)" : " (" + id.format + ")"));
    add("file id", fileId != 0 ? std::to_string(fileId) + (settings.fileId ? " (--file-id)" : "")
                               : std::string("none: ") + (id.why.empty() ? "not a dBase version byte" : id.why));
    std::snprintf(line, sizeof line, "%04d-%02d-%02d", h.year, h.month, h.day);
    add("last update", line);
    add("record count", std::to_string(h.recordCount));
    add("records present", std::to_string(present) + " (" + std::to_string(deleted) + " deleted)");
    add("header length", std::to_string(h.headerLength));
    add("record length", std::to_string(h.recordLength) + " (fields " + std::to_string(h.FieldBytes()) + " + flag)");
    add("file size", std::to_string(h.fileSize) + (h.fileSize < h.DataEnd() ? " (truncated)" : ""));
    const std::string driver = EncodingOfLanguageDriver(h.languageDriver);
    add("language driver", Hex2(h.languageDriver) + (driver.empty() ? "" : " (" + driver + ")"));
    add("encoding", encoding.name + ", from " + encoding.source);
    add("character-set id", Hex8(charSet));
    add("fields", std::to_string(h.fields.size()) +
                      (h.fields.size() > hostkit::kShownFieldCap
                           ? " (" + std::to_string(hostkit::kShownFieldCap) + " shown)"
                           : ""));
    for (size_t i = 0; i < h.fields.size(); ++i) {
        const FieldInfo &f = h.fields[i];
        std::string name;
        for (const char c : f.name) {
            const auto b = static_cast<unsigned char>(c);
            if (b >= 0x20 && b < 0x7F) {
                name += c;
            } else {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\x%02X", b);
                name += escape;
            }
        }
        const auto type = static_cast<unsigned char>(f.type);
        char typeText[8];
        if (type >= 0x20 && type < 0x7F) {
            std::snprintf(typeText, sizeof typeText, "%c", type);
        } else {
            std::snprintf(typeText, sizeof typeText, "\\x%02X", type);
        }
        std::snprintf(line, sizeof line, "    %3zu  %-11s %-4s %3u %2u\n", i + 1, name.c_str(), typeText, f.length,
                      f.decimals);
        text += line;
    }
    std::fputs(text.c_str(), stdout);
    return true;
}

}  // namespace dbfconv
