#include "prepare.h"
#include "path_text.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "memo_file.h"
#include "record_start.h"
#include "null_flags.h"
#include "message_text.h"
#include "table_format.h"
#include "table_input.h"
#include "utf8_detect.h"
#include "table_view.h"
#include "view_header.h"

namespace dbfconv {

namespace {

using hostkit::TableHeader;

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

// A table cut short inside a record: the filter is given the whole records
// only, since the bytes it would read past the end are not data. The bytes
// left out.
int64_t GiveWholeRecordsOnly(hostkit::OsFile &file, const TableHeader &h) {
    if (h.fileSize >= h.DataEnd()) return 0;
    const int64_t whole =
        static_cast<int64_t>(h.headerLength) + static_cast<int64_t>(h.RecordsPresent()) * h.recordLength;
    int64_t leftOut = h.fileSize - whole;
    if (leftOut > 0) file.LimitSize(whole);
    // The end-of-file marker after the last whole record is no part of a
    // record.
    uint8_t marker = 0;
    if (leftOut == 1 && file.ReadAt(whole, &marker, 1) == 1 && marker == 0x1A) leftOut = 0;
    return leftOut;
}

// Typed memo values need the memo file: found beside the table and opened
// once here, so that its absence is said once. Without it the memo fields
// are null in the formats with a null of their own, and show the filter's
// label in the text formats.
void FindMemos(const Settings &settings, const TableTask &task, Prepared *p, Reporter &reporter) {
    const std::string &path = task.path;
    if (settings.values != ValueMode::Typed || TraitsOf(settings.format).calls) return;
    // The formats with a null of their own write one; the text formats the label.
    const std::string shown = TraitsOf(settings.format).invalidAsNull ? "; the memo fields are null"
                                                                       : "; the memo fields show their label";
    if (!HasMemoFields(p->header)) return;
    if (IsStandardInput(path)) {
        reporter.Warning(path, "the table has memo fields, but it comes from standard input, which has no folder "
                               "to find its memo file in" + shown);
        return;
    }
    const MemoFileSearch search =
        settings.memoFile.empty()
            ? FindMemoFile(path, p->header.version, task.memoFolder.get())
            : MemoFileSearch{std::filesystem::exists(hostkit::PathOf(settings.memoFile)) ? settings.memoFile : "",
                             settings.memoFile};
    if (search.found.empty()) {
        reporter.Warning(path, "the table has memo fields, but its memo file " + search.expected +
                                   " was not found" + shown);
        return;
    }
    std::string error;
    const std::unique_ptr<MemoFile> memo = MemoFile::Open(search.found, p->header.version, &error);
    if (memo == nullptr) {
        reporter.Warning(path, error + shown);
        return;
    }
    p->memoPath = search.found;
    p->memoStamp = memo->File()->Opened();
}

// A header length one byte off (record_start.h): typed values read the
// records where they are, through a view whose header is the table's own
// and whose window starts there; the filter's values and the trace are the
// header's reading. Either is said. True when the records are read so.
bool MendRecordStart(const Settings &settings, const std::string &path, Prepared *p, Reporter &reporter) {
    const RecordStart start = CheckRecordStart(*p->file, p->header);
    TableHeader &h = p->header;
    const std::string flag = "the deletion flag of record " + std::to_string(start.badRecord + 1) + " is " +
                             Hex2(start.badFlag) + ", neither a blank nor '*'";
    if (start.shift == 0) {
        if (start.badRecord >= 0) {
            reporter.Warning(path, flag + " where the header's length (" + std::to_string(h.headerLength) +
                                       " bytes) puts it; its values may be misread");
        }
        return false;
    }
    const auto actual = static_cast<uint16_t>(h.headerLength + start.shift);
    const std::string found = "the header gives a length of " + std::to_string(h.headerLength) +
                              " bytes, but its descriptors' end and every record's deletion flag put the records " +
                              "one byte " + (start.shift > 0 ? "later" : "earlier") + ", at byte " +
                              std::to_string(actual);
    if (settings.values != ValueMode::Typed || settings.format == OutputFormat::Trace) {
        reporter.Warning(path, found + "; " + flag + ": read as the header says, as the filter's values are");
        return false;
    }
    reporter.Warning(path, found + "; read from there");
    h.headerLength = actual;
    return true;
}

}  // namespace

bool HasMemoFields(const hostkit::TableHeader &header) {
    const size_t shown = hostkit::ShownFieldCount(header);
    for (size_t i = 0; i < shown; ++i) {
        if (IsMemoField(header.fields[i].type, header.fields[i].length)) return true;
    }
    return false;
}

uint64_t CountDeletedRecords(hostkit::OsFile &file, const TableHeader &h) {
    uint64_t deleted = 0;
    const uint32_t present = h.RecordsPresent();
    std::vector<uint8_t> block(static_cast<size_t>(h.recordLength) * 4096);
    for (uint64_t i = 0; i < present; i += 4096) {
        const uint64_t n = std::min<uint64_t>(4096, present - i);
        const size_t got = file.ReadAt(h.headerLength + static_cast<int64_t>(i) * h.recordLength, block.data(),
                                       static_cast<size_t>(n) * h.recordLength);
        for (size_t k = 0; k * h.recordLength < got; ++k) deleted += block[k * h.recordLength] == '*';
    }
    return deleted;
}

bool OpenTable(const TableTask &task, Reporter &reporter, Prepared *p, bool plain) {
    const std::string &path = task.path;
    std::string error;
    p->file = OpenTableInput(path, task.input, &error);
    if (p->file == nullptr) {
        reporter.Error(path, "cannot open the file: " + error);
        return false;
    }
    // A file whose first byte is no dBase version byte is no table: refused
    // before its other bytes are taken for a header's lengths.
    uint8_t version = 0;
    if (!plain && p->file->ReadAt(0, &version, 1) == 1 && Identify(version).format.empty()) {
        reporter.Error(path, "not a dBase table (version byte " + Hex2(version) + ")");
        return false;
    }
    if (!hostkit::ReadTableHeader(*p->file, &p->header, &error, plain)) {
        // A version byte of a translated layout on a header laid out as the
        // filter reads one: forcing a file id reads it soundly.
        TableHeader asPlain;
        std::string ignored;
        if (!plain && hostkit::ReadTableHeader(*p->file, &asPlain, &ignored, true) &&
            LaidOutAsTheFilterReads(asPlain)) {
            error += "; but its header is laid out as a dBase III or IV header, so " + std::string(kForceFileId);
        }
        reporter.Error(path, error);
        return false;
    }
    return true;
}

constexpr const char *kDefaultSource = "the default";

EncodingChoice ChooseEncoding(const Settings &settings, const std::string &path, hostkit::OsFile &file,
                              const TableHeader &header, Reporter &reporter) {
    if (!settings.encoding.empty()) return {settings.encoding, "--encoding"};
    const std::string cpg = IsStandardInput(path) ? "" : CpgPathFor(path);
    if (!cpg.empty()) {
        std::ifstream in(hostkit::PathOf(cpg), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const std::string name = EncodingOfCpgText(text.str().substr(0, 200));
        std::string why;
        const std::string cpgName = hostkit::TextOf(hostkit::PathOf(cpg).filename());
        if (!name.empty() && TextDecoder::OpenForTables(name, &why) != nullptr) return {name, cpgName};
        const bool known = !name.empty() && TextDecoder::Open(name, &why) != nullptr;
        reporter.Warning(path, cpgName + " names an encoding \"" + name +
                                   (known ? "\" whose bytes 0x00-0x7F are not ASCII" : "\" that is not known here") +
                                   "; it is not used");
    }
    const std::string driver = EncodingOfLanguageDriver(header.languageDriver);
    if (!driver.empty()) return {driver, "language driver " + Hex2(header.languageDriver)};
    // A header that says nothing of its text: UTF-8 when the text reads as
    // nothing else. The filter's values stay as they always were.
    if (header.languageDriver == 0 && settings.values == ValueMode::Typed && DetectUtf8(file, header).Utf8()) {
        return {"UTF-8", "detected: valid UTF-8"};
    }
    return {"ISO-8859-1", kDefaultSource};
}

CodePageGuess GuessDefaultCodePage(const Settings &settings, hostkit::OsFile &file, const TableHeader &header,
                                   const EncodingChoice &encoding) {
    if (settings.values != ValueMode::Typed || encoding.source != kDefaultSource) return {};
    return GuessCodePage(file, header);
}

bool PrepareTable(const Settings &settings, const TableTask &task, Reporter &reporter, Prepared *p) {
    const std::string &path = task.path;
    // A file id given forces the filter's plain reading: no translated view.
    if (!OpenTable(task, reporter, p, settings.fileId.has_value())) return false;
    if (task.input != nullptr && p->header.fileSize < p->header.DataEnd()) {
        reporter.Error(path, "the pipe ended after " + Count(static_cast<uint64_t>(p->header.fileSize), "byte") +
                                 ", before the " + Count(static_cast<uint64_t>(p->header.DataEnd()), "byte") +
                                 " of the " + Count(p->header.recordCount, "record") +
                                 " its header gives; not converted");
        return false;
    }
    p->identification = Identify(p->header.version);
    p->fileId = settings.fileId.value_or(p->identification.fileId);
    if (p->fileId == 0) {
        // A known version byte the filter does not read (an unknown one was
        // refused on opening); forcing a file id is suggested only where it
        // converts the table soundly.
        const Identification &id = p->identification;
        std::string text = "not a table this filter reads: its version byte " + Hex2(p->header.version) + " is " +
                           id.format + ", and " + id.why;
        if (LaidOutAsTheFilterReads(p->header)) {
            text += "; but its header is laid out as a dBase III or IV header, so " + std::string(kForceFileId);
        }
        reporter.Error(path, text);
        return false;
    }
    bool shifted = false;
    if (p->header.layout == hostkit::TableLayout::Plain) shifted = MendRecordStart(settings, path, p, reporter);
    p->encoding = ChooseEncoding(settings, path, *p->file, p->header, reporter);
    const CodePageGuess guess = GuessDefaultCodePage(settings, *p->file, p->header, p->encoding);
    if (guess.values > 0 && settings.format != OutputFormat::Trace) {
        reporter.Warning(path, Count(guess.values, "character value") + (guess.values == 1 ? " holds" : " hold") +
                                   " bytes 0x80-0x9F, which ISO-8859-1, read by default (no .cpg, no language "
                                   "driver, not UTF-8), makes control characters; likely code pages, best first: " +
                                   guess.Ranked() + "; --encoding " + guess.likely.front()->encoding +
                                   " reads the table so");
    }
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
    const NullFlags flags(h);
    if (!flags.Complete()) {
        reporter.Error(path, "its nullable, varchar and varbinary fields need " + std::to_string(flags.BitsNeeded()) +
                                 " bits of _NullFlags, and the table's _NullFlags field holds " +
                                 std::to_string(flags.BitsHeld()) + " inside its records; not converted");
        return false;
    }
    // Deleted records are shown to the filter as live through a view.
    if (shifted || ReadThroughViews(h) || settings.deleted != DeletedRecords::Skip) {
        p->viewHeader = hostkit::ViewHeaderOf(h);
        const size_t described = hostkit::ViewFieldCount(h);
        p->emptyFields.assign(h.fields.begin() + static_cast<long>(described),
                              h.fields.begin() + static_cast<long>(hostkit::ShownFieldCount(h)));
    }
    if (h.ColumnFields() > hostkit::kShownFieldCap) {
        reporter.Warning(path, "the table has " + std::to_string(h.ColumnFields()) + " fields; the filter shows the "
                               "first " + std::to_string(hostkit::kShownFieldCap) + ", and the others are left out");
    }
    const size_t shown = hostkit::ShownFieldCount(h);
    for (size_t i = 0; i < shown; ++i) {
        const hostkit::FieldInfo &f = h.fields[i];
        p->fieldTypes.push_back(f.type);
        if (f.type == 'D' && f.length > 10) {
            reporter.Warning(path, "the date field " + f.name + " is " + std::to_string(f.length) +
                                       " bytes long; the filter reads dates of at most 10 bytes and stops "
                                       "at the first record");
        }
    }
    p->columns = task.columns;
    p->leftOut = GiveWholeRecordsOnly(*p->file, h);
    if (shown == 0 && h.RecordsPresent() > 0) {
        p->fieldlessRecords = h.RecordsPresent() - CountDeletedRecords(*p->file, h);
        reporter.Warning(path, "the table has no fields: its " + Count(p->fieldlessRecords, "record") +
                                   " have no values");
    }
    FindMemos(settings, task, p, reporter);
    return true;
}

bool PrepareOutput(const Settings &settings, const TableTask &task, const Prepared &p, Reporter &reporter,
                   PreparedOutput *output) {
    const std::string &path = task.path;
    std::string error;
    output->decoder = TextDecoder::Open(p.encoding.name, &error);
    if (output->decoder == nullptr) {
        reporter.Error(path, error);
        return false;
    }
    std::FILE *file = nullptr;
    if (TraitsOf(settings.format).database) {
#if DBFCONV_WITH_SQLITE
        SqliteTarget target;
        target.path = task.outputPath;
        target.table = task.tableName;
        target.append = settings.append;
        target.wait.seconds = settings.busyTimeout;
        target.wait.waiting = [&reporter, &settings, &task] {
            if (!reporter.quiet) {
                reporter.Note(task.outputPath + ": waiting for a lock held by another program (up to " +
                              std::to_string(settings.busyTimeout) + " s, --busy-timeout)");
            }
        };
        target.replaced = [&reporter, &task] {
            if (!reporter.quiet) {
                reporter.Note(task.outputPath + ": replaced the table " + task.tableName + " with " + task.path);
            }
        };
        output->database = OpenSqliteTable(target, &error);
        if (output->database == nullptr) {
            reporter.Error(path, error);
            return false;
        }
        return true;  // no file, no buffer
#else
        reporter.Error(path, "this dbfconv was built without SQLite");
        return false;
#endif
    } else if (task.outputPath.empty()) {
        file = stdout;
    } else {
        output->target = OutputFile::Open(task.outputPath, &error);
        if (output->target == nullptr) {
            reporter.Error(path, error);
            return false;
        }
        file = output->target->Stream();
    }
    output->out = std::make_unique<OutBuffer>(file);
    if (settings.bom) {
        output->out->Append("\xEF\xBB\xBF", 3);  // UTF-8's byte-order mark
        output->out->MarkRecord();                 // no part of the first row
    }
    // The only table (its ranges may run at once): its rows are written out
    // by as many threads as jobs.
    if (TraitsOf(settings.format).whole) {
        output->whole = MakeTableFormat(*output->out, settings.maxWidth, task.allowRanges ? settings.jobs : 1);
    }
    return true;
}

}  // namespace dbfconv
