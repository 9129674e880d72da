#include "deleted_column.h"

#include <set>

#include "live_records.h"

namespace dbfconv {

Column DeletedColumnOf(bool typed) {
    Column c;
    c.name = c.key = kDeletedColumn;
    c.type = 'L';
    c.width = 5;  // "false"
    c.typed = typed;
    c.length = 1;
    return c;
}

std::vector<Column> WithDeletedColumn(std::vector<Column> columns, bool typed) {
    Column deleted = DeletedColumnOf(typed);
    std::set<std::string> taken;
    for (const Column &c : columns) taken.insert(SqlFolded(c.key));
    for (int n = 2; taken.count(SqlFolded(deleted.key)) != 0; ++n) {
        deleted.key = std::string(kDeletedColumn) + "_" + std::to_string(n);
    }
    columns.push_back(deleted);
    return columns;
}

void DeletedColumnLayer::Begin(const std::vector<Column> &columns, bool header) {
    columns_ = WithDeletedColumn(columns, typed_);
    inner_.Begin(columns_, header);
}

TypedValue DeletedValue(bool deleted) {
    TypedValue value;
    value.kind = ValueKind::Boolean;
    value.truth = deleted;
    value.text = value.json = deleted ? "true" : "false";
    return value;
}

bool DeletedMarks::Next() {
    const uint64_t record = next_++;
    if (shown_ == DeletedRecords::Only) return true;  // only they are shown
    uint8_t flag = 0;
    const int64_t at = FlagAt(header_, record);
    if (const uint8_t *held = file_.Held(at, 1)) {
        flag = *held;
    } else {
        file_.ReadAt(at, &flag, 1);
    }
    return flag == '*';
}

void DeletedColumnLayer::EndRecord() {
    const bool deleted = marks_.Next();
    if (typed_) {
        inner_.Typed(DeletedValue(deleted));
    } else {
        const std::string_view text = DeletedText(deleted);
        inner_.Value(text.data(), text.size());
    }
    inner_.EndRecord();
}

}  // namespace dbfconv
