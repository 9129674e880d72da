#include "empty_table.h"

#include <algorithm>
#include <memory>

#include "sinks.h"
#include "table_columns.h"
#include "typed_row.h"
#include "view_header.h"

namespace dbfconv {

bool IsEmptyTable(const Settings &settings, const Prepared &p) {
    return p.header.recordCount == 0 && settings.format != OutputFormat::Trace;
}

RangeOutcome WriteEmptyTable(const Settings &settings, const Prepared &p, PreparedOutput &output) {
    std::vector<Column> columns;
    const size_t shown = hostkit::ShownFieldCount(p.header);
    for (size_t i = 0; i < shown; ++i) {
        const hostkit::FieldInfo &f = p.header.fields[i];
        // The filter's column width: the name's length or the field's, the larger.
        const auto width = static_cast<uint32_t>(std::max<size_t>(f.name.size(), f.length));
        columns.push_back(MakeColumn(f.name.data(), f.name.size(), f.type, width, *output.decoder));
    }
    AssignKeys(columns);
    if (p.header.layout != hostkit::TableLayout::Plain) TakeTableColumns(columns, p.header, *output.decoder);
    if (settings.values == ValueMode::Typed) MarkTypedColumns(columns, p.header, !p.memoPath.empty());

    std::unique_ptr<Format> text;
    Format *format = output.database.get();
    if (format == nullptr) {
        text = MakeTextFormat(settings.format, *output.out);
        format = text.get();
    }
    format->Begin(columns, true);
    RangeOutcome outcome;
    outcome.run.allocated = true;
    outcome.run.openResult = DbfOk;
    outcome.run.finished = true;
    outcome.outputOk = format->Finish(&outcome.outputError);
    return outcome;
}

}  // namespace dbfconv
