#include "typed_row.h"

#include <algorithm>

namespace dbfconv {

TypedRow::TypedRow(Format &inner, const hostkit::TableHeader &header, RecordBytes &bytes, RecordSource source,
                   TextDecoder &decoder, MemoFile *memo)
    : inner_(inner), header_(header), bytes_(bytes), source_(source), decoder_(decoder), memo_(memo),
      nullFlags_(header) {}

void MarkTypedColumns(std::vector<Column> &columns, const hostkit::TableHeader &header, bool memos) {
    for (size_t i = 0; i < columns.size(); ++i) {
        Column &c = columns[i];
        const bool field = i < header.fields.size();
        c.typed = field && (DecodesByType(c.type, header.layout) ||
                            (memos && IsMemoField(c.type, header.fields[i].length)));
        if (field) {
            c.length = header.fields[i].length;
            c.decimals = header.fields[i].decimals;
        }
        if (c.typed && c.type == 'D') c.width = std::max<uint32_t>(c.width, 10);
        if (c.typed && (c.type == 'T' || c.type == '@')) c.width = std::max<uint32_t>(c.width, 23);
        if (c.typed && c.type == 'L') c.width = std::max<uint32_t>(c.width, 5);
    }
}

void TypedRow::Begin(const std::vector<Column> &columns, bool header) {
    columns_ = columns;
    MarkTypedColumns(columns_, header_, memo_ != nullptr);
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
    size_t length = std::min<size_t>(f.length, header_.recordLength - f.offset);
    if (nullFlags_.Has(column)) {
        // Visual FoxPro: NULL and the length of a varchar by _NullFlags.
        if (nullFlags_.IsNull(column, record)) {
            inner_.Null();
            return;
        }
        const int valueLength = nullFlags_.ValueLength(column, record, length);
        if (valueLength < 0) {
            ++undecoded_[column].count;
            inner_.Null();
            return;
        }
        length = static_cast<size_t>(valueLength);
        if (!columns_[column].typed) {
            WriteHeld(column);
            return;
        }
    }
    if (!DecodesByType(f.type, header_.layout)) {
        WriteMemo(column, record + f.offset, length);
        return;
    }
    TypedValue value = DecodeByType(f.type, header_.layout, record + f.offset, length, buffer_);
    if (value.kind == ValueKind::Text || value.kind == ValueKind::Binary) {
        WriteBytes(column, value);  // varchar, varbinary
        return;
    }
    const bool written = inner_.Typed(value);
    if (value.kind == ValueKind::Invalid || !written) ++undecoded_[column].count;
}

void TypedRow::WriteMemo(size_t column, const uint8_t *field, size_t length) {
    TypedValue value = memo_->Read(header_.fields[column].type, field, length, &memoData_);
    switch (value.kind) {
        case ValueKind::Invalid:
            ++undecoded_[column].count;
            inner_.Null();
            return;
        case ValueKind::Text:
        case ValueKind::Binary: WriteBytes(column, value); return;
        default: break;
    }
    inner_.Typed(value);
}

void TypedRow::WriteBytes(size_t column, TypedValue value) {
    if (value.kind == ValueKind::Text) {
        decoded_.clear();
        decoder_.Decode(reinterpret_cast<const uint8_t *>(value.text.data()), value.text.size(), decoded_);
        value.text = value.json = decoded_;
    } else if (!inner_.HoldsBinary()) {
        WriteHeld(column);  // the filter's label
        return;
    }
    inner_.Typed(value);
}

void TypedRow::WriteHeld(size_t column) {
    if (cells_[column].null) {
        inner_.Null();
    } else {
        inner_.Value(held_.data() + cells_[column].offset, cells_[column].length);
    }
}

void TypedRow::EndRecord() {
    // A record the filter stopped inside has no break to locate it: its
    // values are the filter's, as far as it gave them.
    const uint8_t *record = located_ ? bytes_.At(recordOffset_, header_.recordLength) : nullptr;
    for (size_t i = 0; i < used_; ++i) {
        if (located_ && (columns_[i].typed || nullFlags_.Has(i))) {
            WriteTyped(i, record);
        } else {
            WriteHeld(i);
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
