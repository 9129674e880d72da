#include "empty_table.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "column_selection.h"
#include "deleted_column.h"
#include "header_columns.h"
#include "live_records.h"
#include "typed_row.h"
#include "view_header.h"

namespace dbfconv {

namespace {

// Records but no field the filter shows: it reads none of them.
bool WithoutFields(const Prepared &p) {
    return hostkit::ShownFieldCount(p.header) == 0 && p.header.RecordsPresent() > 0;
}

}  // namespace

bool IsEmptyTable(const Settings &settings, const Prepared &p) {
    if (TraitsOf(settings.format).calls) return false;
    // With the _deleted column the rows have a value, the filter's or not.
    return p.header.recordCount == 0 || settings.schemaOnly ||
           (p.fieldlessRecords > 0 && settings.values == ValueMode::Typed) ||
           (WithoutFields(p) && settings.deleted != DeletedRecords::Skip);
}

RangeOutcome WriteEmptyTable(const Settings &settings, const Prepared &p, PreparedOutput &output) {
    std::vector<Column> columns = HeaderColumns(p.header, *output.decoder);
    if (settings.values == ValueMode::Typed) MarkTypedColumns(columns, p.header);

    RangeOutcome outcome;
    outcome.run.allocated = true;
    outcome.run.openResult = DbfOk;
    outcome.run.finished = true;
    if (output.database != nullptr) {
        std::vector<Column> chosen;
        for (const size_t column : p.columns) chosen.push_back(columns[column]);
        if (p.columns.empty()) chosen = columns;
        if (settings.deleted != DeletedRecords::Skip) chosen = WithDeletedColumn(chosen, settings.values == ValueMode::Typed);
        output.database->Begin(chosen);
        outcome.outputOk = output.database->Finish(&outcome.outputError);
        return outcome;
    }
    std::unique_ptr<Format> text;
    Format *format = output.whole.get();
    if (format == nullptr) {
        text = MakeTextFormat(settings.format, *output.out, p.dump);
        format = text.get();
    }
    // The records a table without fields gives: those of --records' range,
    // as the filter is shown them, up to --limit.
    const hostkit::TableHeader &h = p.header;
    const uint64_t present = WithoutFields(p) && !settings.schemaOnly ? h.RecordsPresent() : 0;
    uint64_t begin = 0;
    uint64_t end = present;
    if (settings.records) {
        begin = std::min(settings.records->first, present);
        end = settings.records->second > present - begin ? present : begin + settings.records->second;
    }
    std::optional<DeletedColumnLayer> deleted;
    if (settings.deleted != DeletedRecords::Skip) {
        deleted.emplace(*format, DeletedMarks(*p.file, p.header, settings.deleted, begin),
                        settings.values == ValueMode::Typed);
        format = &*deleted;
    }
    std::unique_ptr<Format> selection;
    format = &SelectColumns(*format, p.columns, &selection);
    // A range's output holds the header when it starts at the table's start.
    format->Begin(columns, !settings.records || settings.records->first == 0);
    // Records without fields: JSON's object of no values for each, or the
    // _deleted column alone, where a row of no cells would be a blank line.
    if (settings.format == OutputFormat::Jsonl || settings.deleted != DeletedRecords::Skip) {
        const Flags flags(*p.file, h, settings.deleted);
        uint64_t written = 0;
        for (uint64_t i = begin; i < end && !format->Failed(); ++i) {
            if (settings.limit != 0 && written >= settings.limit) break;
            if (flags.Deleted(i)) continue;
            format->EndRecord();
            ++written;
        }
    }
    outcome.outputOk = format->Finish(&outcome.outputError);
    return outcome;
}

}  // namespace dbfconv
