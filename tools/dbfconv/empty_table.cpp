#include "empty_table.h"

#include <algorithm>
#include <memory>

#include "column_selection.h"
#include "header_columns.h"
#include "typed_row.h"

namespace dbfconv {

bool IsEmptyTable(const Settings &settings, const Prepared &p) {
    return p.header.recordCount == 0 && settings.format != OutputFormat::Trace;
}

RangeOutcome WriteEmptyTable(const Settings &settings, const Prepared &p, PreparedOutput &output) {
    std::vector<Column> columns = HeaderColumns(p.header, *output.decoder);
    if (settings.values == ValueMode::Typed) MarkTypedColumns(columns, p.header, !p.memoPath.empty());

    std::unique_ptr<Format> text;
    Format *format = output.database.get();
    if (format == nullptr) {
        text = MakeTextFormat(settings.format, *output.out, p.dump);
        format = text.get();
    }
    std::unique_ptr<Format> selection;
    format = &SelectColumns(*format, p.columns, &selection);
    format->Begin(columns, true);
    RangeOutcome outcome;
    outcome.run.allocated = true;
    outcome.run.openResult = DbfOk;
    outcome.run.finished = true;
    outcome.outputOk = format->Finish(&outcome.outputError);
    return outcome;
}

}  // namespace dbfconv
