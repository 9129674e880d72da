#include "empty_table.h"

#include <algorithm>
#include <memory>

#include "sinks.h"
#include "typed_row.h"
#include "view_header.h"

namespace dbfconv {

bool IsEmptyTable(const Settings &settings, const Prepared &p) {
    return p.header.recordCount == 0 && settings.format != OutputFormat::Trace;
}

RangeOutcome WriteEmptyTable(const Settings &settings, const Prepared &p, PreparedOutput &output) {
    std::vector<Column> columns;
    const size_t shown = std::min(p.header.fields.size(), hostkit::kShownFieldCap);
    for (size_t i = 0; i < shown; ++i) {
        const hostkit::FieldInfo &f = p.header.fields[i];
        // The filter's column width: the name's length or the field's, the larger.
        const auto width = static_cast<uint32_t>(std::max<size_t>(f.name.size(), f.length));
        columns.push_back(MakeColumn(f.name.data(), f.name.size(), f.type, width, *output.decoder));
    }
    AssignKeys(columns);
    if (settings.values == ValueMode::Typed) MarkTypedColumns(columns, p.header, !p.memoPath.empty());

    RangeOutcome outcome;
    outcome.run.allocated = true;
    outcome.run.openResult = DbfOk;
    outcome.run.finished = true;
    if (output.database != nullptr) {
        output.database->Begin(columns);
        outcome.outputOk = output.database->Finish(&outcome.outputError);
        return outcome;
    }
    const std::unique_ptr<Format> text = MakeTextFormat(settings.format, *output.out);
    text->Begin(columns, true);
    outcome.outputOk = text->Finish(&outcome.outputError);
    return outcome;
}

}  // namespace dbfconv
