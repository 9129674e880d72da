#include "outcome.h"
#include "path_text.h"

#include <algorithm>
#include <filesystem>

#include "file_change.h"
#include "message_text.h"
#include "view_header.h"

namespace dbfconv {

namespace {

// Why a range failed, in the order they are checked.
enum class Failure { None, NoInstance, NoRecords, UnknownFileId, Refused, SeekFailed, Output };

// What a failure's message shows besides its words.
enum class Detail { None, FileId, OpenResult, OutputError };

struct FailureText {
    Failure failure;
    const char *before;
    Detail detail;
    const char *after;
};

constexpr FailureText kFailureTexts[] = {
    {Failure::NoInstance, "the filter could not set up its instance or reader (out of memory)", Detail::None, ""},
    {Failure::NoRecords,
     "the table has no records (its header's record count is 0); the filter refuses such a table, and no rows "
     "were written",
     Detail::None, ""},
    {Failure::UnknownFileId, "the filter does not read file id ", Detail::FileId, ""},
    {Failure::Refused, "the filter refused the table (open result ", Detail::OpenResult, ")"},
    {Failure::SeekFailed, "the file could not be repositioned to resume the conversion", Detail::None, ""},
    {Failure::Output, "", Detail::OutputError, ""},
};

// The first range speaks for the open: only its instance is checked.
Failure FailureOf(const RangeOutcome &o, bool first) {
    if (!o.run.allocated && first) return Failure::NoInstance;
    if (o.run.openResult == ErrNoRecords) return Failure::NoRecords;
    if (o.run.openResult == ErrUnknownFileId) return Failure::UnknownFileId;
    if (o.run.openResult != DbfOk) return Failure::Refused;
    if (o.run.seekFailed) return Failure::SeekFailed;
    if (!o.outputOk) return Failure::Output;
    return Failure::None;
}

std::string MessageOf(Failure failure, const RangeOutcome &o, const Prepared &p) {
    for (const FailureText &t : kFailureTexts) {
        if (t.failure != failure) continue;
        std::string detail;
        switch (t.detail) {
            case Detail::None: break;
            case Detail::FileId: detail = std::to_string(p.fileId); break;
            case Detail::OpenResult: detail = std::to_string(o.run.openResult); break;
            case Detail::OutputError: detail = o.outputError; break;
        }
        return t.before + detail + t.after;
    }
    return "";
}

}  // namespace

std::vector<std::string> HeaderWarnings(const Prepared &p, const std::string &whatIsThere) {
    std::vector<std::string> warnings;
    const hostkit::TableHeader &h = p.header;
    if (hostkit::FieldsLongerThanRecord(h)) {
        // The field the record's end falls in, and the ones wholly past it.
        const size_t shown = hostkit::ShownFieldCount(h), described = hostkit::ViewFieldCount(h);
        std::string text = "the fields and the deletion flag add up to " + Count(h.FieldBytes() + 1u, "byte") +
                           ", but the header gives records of " + Count(h.recordLength, "byte") +
                           "; each record is read at its own place";
        if (described > 0 && hostkit::FittedLength(h, described - 1) < h.fields[described - 1].length) {
            const hostkit::FieldInfo &cut = h.fields[described - 1];
            text += ", the field " + cut.name + " cut to the " + Count(hostkit::FittedLength(h, described - 1), "byte") +
                    " of its " + std::to_string(cut.length) + " that the record holds";
        }
        if (shown > described) {
            text += ", and " + Count(shown - described, "field") + " wholly past the record's end (" +
                    h.fields[described].name + (shown - described > 1 ? ", ..." : "") + ") left empty";
        }
        warnings.push_back(std::move(text));
    } else if (h.FieldBytes() + 1 != h.recordLength) {
        warnings.push_back("the field lengths add up to " + Count(h.FieldBytes(), "byte") +
                           ", but the header gives records of " + Count(h.recordLength, "byte") +
                           " (a flag and the fields); values may be misread");
    }
    if (h.fileSize < h.DataEnd()) {
        std::string text = "the file is truncated: its header announces " + Count(h.recordCount, "record") +
                           " (" + Count(static_cast<uint64_t>(h.DataEnd()), "byte") + "), but it has " +
                           Count(static_cast<uint64_t>(h.fileSize), "byte") + "; " + whatIsThere;
        if (p.leftOut > 0) {
            text += " (the last " + Count(static_cast<uint64_t>(p.leftOut), "byte") +
                    ", part of one more record, left out)";
        }
        warnings.push_back(std::move(text));
    }
    return warnings;
}

namespace {

// The table converted, but not all is as its header says.
void WarnOfTheHeader(const std::string &path, const Prepared &p, uint64_t records, uint64_t partial,
                     uint64_t replaced, Reporter &reporter) {
    for (const std::string &text : HeaderWarnings(p, "converted what is there: " + Count(records, "record"))) {
        reporter.Warning(path, text);
    }
    if (partial > 0) {
        reporter.Warning(path, "the filter stopped inside a record; the values it did not give are empty");
    }
    if (replaced > 0) {
        reporter.Warning(path, Count(replaced, "byte") + " did not decode as " + p.encoding.name + " (from " +
                                   p.encoding.source + ") and became U+FFFD");
    }
}

// Typed values that did not decode: one warning per column, the counts of
// every range added up.
void WarnOfUndecoded(const std::string &path, const Settings &settings, const Prepared &p,
                     const std::vector<RangeOutcome> &outcomes, Reporter &reporter) {
    std::vector<UndecodedCount> total;
    for (const RangeOutcome &o : outcomes) AddCounts(total, o.undecoded);
    const bool asNull = TraitsOf(settings.format).invalidAsNull;
    for (const UndecodedCount &c : total) {
        if (c.count == 0) continue;
        const bool one = c.count == 1;
        std::string text = Count(c.count, "value") + " of the ";
        if (c.type == 'V' || c.type == 'Q') {
            text += (c.type == 'V' ? "varchar field " : "varbinary field ") + c.name + (one ? " gives" : " give") +
                    " a length past the field's end; written as null";
            reporter.Warning(path, text);
            continue;
        }
        if (c.unknownType) {
            text += "field " + c.name + " of type " + std::string(1, c.type) +
                    (c.type == 'W' ? ", which holds UTF-16LE text," : ", which dbfconv does not decode,") +
                    (one ? " is" : " are") + (c.type == 'W' ? " not UTF-16LE text; written" : " written") +
                    " as the stored text where every byte is printable, else as the bytes in hexadecimal";
            reporter.Warning(path, text);
            continue;
        }
        if (!DecodesByType(c.type, p.header.layout)) {
            // Invalid memo pointers, whatever the format, become null.
            text += "memo field " + c.name + (one ? " points" : " point") + " to no memo in " +
                    hostkit::TextOf(hostkit::PathOf(p.memoPath).filename()) + "; written as null";
            reporter.Warning(path, text);
            continue;
        }
        const bool date = c.type == 'D' || c.type == 'T' || c.type == '@';
        const std::string kind = c.type == 'D' ? "date" : date ? "date-time" : "number";
        text += kind + " field " + c.name + (one ? " is not a " : " are not ") + kind + (one ? "" : "s");
        if (!date && settings.format == OutputFormat::Sqlite) text += " SQLite holds";
        if (!date && settings.format == OutputFormat::Pgsql) text += " its PostgreSQL column holds";
        // A binary field's bytes that are no text are shown in hexadecimal.
        const bool binary = c.type != 'D' && c.type != 'N' && c.type != 'F';
        text += asNull                ? "; written as null"
                : settings.invalidEmpty ? "; written as empty (--invalid null)"
                : binary                ? "; written as the stored text, or the bytes in hexadecimal"
                                        : "; written as the stored text";
        reporter.Warning(path, text);
    }
}

}  // namespace

bool WriteOutcome(const Settings &settings, const TableTask &task, Prepared &p, PreparedOutput &output,
                  const std::vector<RangeOutcome> &outcomes, bool ranOk, const std::string &runError,
                  uint64_t replaced, Reporter &reporter) {
    const std::string &path = task.path;
    replaced += output.decoder->Replaced();

    // A table that changed is reported first: whatever else failed follows
    // from it.
    bool ok = ranOk;
    const std::string change = ChangeOf(*p.file, p.file->Opened());
    const std::string &said = !change.empty() ? change : runError;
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
    for (size_t i = 0; i < outcomes.size() && !reported; ++i) {
        const Failure failure = FailureOf(outcomes[i], i == 0);
        if (failure == Failure::None) continue;
        reporter.Error(path, MessageOf(failure, outcomes[i], p));
        ok = false;
        break;
    }
    const std::string_view closing = ClosingOf(settings.format, p.dump);
    if (ok && output.out != nullptr && !closing.empty()) {
        output.out->Append(closing.data(), closing.size());
        std::string why;
        if (!output.out->Finish(&why)) {
            reporter.Error(path, why);
            ok = false;
        }
    }
    output.out.reset();
    output.database.reset();  // rolls back what was not committed
    // A failed trace written whole is kept: it shows where the filter
    // stopped. Not so for a table that changed: it is not the table's.
    const bool writtenWhole = change.empty() && ranOk && std::all_of(outcomes.begin(), outcomes.end(),
                                                   [](const RangeOutcome &o) { return o.outputOk; });
    std::string error;
    if (output.target != nullptr && (ok || (TraitsOf(settings.format).calls && writtenWhole)) &&
        !output.target->Commit(&error)) {
        reporter.Error(path, error);
        ok = false;
    }
    output.target.reset();  // a file not committed: the old one stays as it was
    if (!ok) return false;
    WarnOfTheHeader(path, p, records, partial, replaced, reporter);
    WarnOfUndecoded(path, settings, p, outcomes, reporter);
    return true;
}

}  // namespace dbfconv
