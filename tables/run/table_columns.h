// The columns of a table read through a translated view (view_header.h): the
// filter's column definitions carry the names the view gave it (a dBase 7
// name cut to ten bytes), so the columns take the table's own names, and its
// layout, before the values see them (record_sink.h).
#pragma once

#include <vector>

#include "encoding.h"
#include "formats.h"
#include "table_header.h"

namespace dbfconv {

// Each column of a field: the field's full name (decoded as the table's
// text, made a key again), at least as wide as it, and the table's layout.
void TakeTableColumns(std::vector<Column> &columns, const hostkit::TableHeader &header, TextDecoder &decoder);

}  // namespace dbfconv
