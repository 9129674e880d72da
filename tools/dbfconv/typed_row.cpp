#include "typed_row.h"

#include <algorithm>

namespace dbfconv {

TypedRow::TypedRow(Format &inner, const hostkit::TableHeader &header, RecordBytes &bytes, RecordSource source)
    : inner_(inner), header_(header), bytes_(bytes), source_(source) {}

void MarkTypedColumns(std::vector<Column> &columns, const hostkit::TableHeader &header) {
    for (size_t i = 0; i < columns.size(); ++i) {
        Column &c = columns[i];
        c.typed = i < header.fields.size() && DecodesByType(c.type);
        if (c.typed && c.type == 'D') c.width = std::max<uint32_t>(c.width, 10);
        if (c.typed && c.type == 'L') c.width = std::max<uint32_t>(c.width, 5);
    }
}

void TypedRow::Begin(const std::vector<Column> &columns, bool header) {
    columns_ = columns;
    MarkTypedColumns(columns_, header_);
    undecoded_.assign(columns_.size(), UndecodedCount{});
    for (size_t i = 0; i < columns_.size(); ++i) {
        undecoded_[i].name = columns_[i].name;
        undecoded_[i].type = columns_[i].type;
    }
    cells_.assign(columns_.size(), Cell{});
    inner_.Begin(columns_, header);
}

void TypedRow::Hold(const char *text, size_t length, bool null) {
    if (used_ >= cells_.size()) return;
    Cell &cell = cells_[used_++];
    cell.offset = held_.size();
    cell.length = length;
    cell.null = null;
    held_.append(text, length);
}

void TypedRow::Value(const char *text, size_t length) { Hold(text, length, false); }

void TypedRow::Null() { Hold("", 0, true); }

void TypedRow::AtRecord(uint32_t breakValue) {
    located_ = true;
    recordOffset_ = source_.RecordOffset(breakValue);
}

void TypedRow::WriteTyped(size_t column, const uint8_t *record) {
    const hostkit::FieldInfo &f = header_.fields[column];
    // No value where the record lacks the field's bytes: fields longer than
    // the record, or a record the file no longer holds whole.
    if (record == nullptr || f.offset >= header_.recordLength) {
        inner_.Null();
        return;
    }
    const size_t length = std::min<size_t>(f.length, header_.recordLength - f.offset);
    const TypedValue value = DecodeByType(f.type, record + f.offset, length, buffer_);
    const bool written = inner_.Typed(value);
    if (value.kind == ValueKind::Invalid || !written) ++undecoded_[column].count;
}

void TypedRow::EndRecord() {
    // A record the filter stopped inside has no break to locate it: its
    // values are the filter's, as far as it gave them.
    const uint8_t *record = located_ ? bytes_.At(recordOffset_, header_.recordLength) : nullptr;
    for (size_t i = 0; i < used_; ++i) {
        if (columns_[i].typed && located_) {
            WriteTyped(i, record);
        } else if (cells_[i].null) {
            inner_.Null();
        } else {
            inner_.Value(held_.data() + cells_[i].offset, cells_[i].length);
        }
    }
    inner_.EndRecord();
    used_ = 0;
    held_.clear();
    located_ = false;
}

void TypedRow::DropRecord() {
    used_ = 0;
    held_.clear();
    located_ = false;
    inner_.DropRecord();
}

}  // namespace dbfconv
