#include "header_columns.h"

#include <algorithm>

#include "sinks.h"
#include "view_header.h"

namespace dbfconv {

std::vector<Column> HeaderColumns(const hostkit::TableHeader &header, TextDecoder &decoder) {
    std::vector<Column> columns;
    const size_t shown = hostkit::ShownFieldCount(header);
    for (size_t i = 0; i < shown; ++i) {
        const hostkit::FieldInfo &f = header.fields[i];
        // The filter's column width: the name's length or the field's, the larger.
        const auto width = static_cast<uint32_t>(std::max<size_t>(f.name.size(), f.length));
        columns.push_back(MakeColumn(f.name.data(), f.name.size(), f.type, width, decoder));
        columns.back().layout = header.layout;
    }
    AssignKeys(columns);
    return columns;
}

}  // namespace dbfconv
