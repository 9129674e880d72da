#include "table_columns.h"

#include <algorithm>

#include "sinks.h"

namespace dbfconv {

void TakeTableColumns(std::vector<Column> &columns, const hostkit::TableHeader &header, TextDecoder &decoder) {
    const size_t fields = std::min(columns.size(), header.fields.size());
    for (size_t i = 0; i < fields; ++i) {
        const hostkit::FieldInfo &f = header.fields[i];
        Column &c = columns[i];
        const auto width = std::max<uint32_t>(c.width, static_cast<uint32_t>(f.name.size()));
        c = MakeColumn(f.name.data(), f.name.size(), c.type, width, decoder);
        c.layout = header.layout;
    }
    AssignKeys(columns);
}

}  // namespace dbfconv
