#include "typed_row.h"

#include <algorithm>

#include "unknown_types.h"

namespace dbfconv {

TypedRowLayer::TypedRowLayer(Format &inner, const hostkit::TableHeader &header, RecordBytes &bytes, RecordSource source,
                   TextDecoder &decoder, MemoFile *memo, bool invalidEmpty)
    : inner_(inner), header_(header), bytes_(bytes), source_(source), decoding_(header, decoder, memo, invalidEmpty) {}

void MarkTypedColumns(std::vector<Column> &columns, const hostkit::TableHeader &header) {
    for (size_t i = 0; i < columns.size(); ++i) {
        Column &c = columns[i];
        const bool field = i < header.fields.size();
        c.typed = field && (DecodesByType(c.type, header.layout) || IsMemoField(c.type, header.fields[i].length) ||
                            IsUnknownType(c.type, header.layout, header.fields[i].length));
        // Named by its key in every format: a header row names the second
        // of two NAME fields NAME_2, as JSONL and SQL do.
        if (!c.key.empty()) c.name = c.key;
        if (field) {
            c.length = header.fields[i].length;
            c.decimals = header.fields[i].decimals;
        }
        if (c.typed) c.width = std::max<uint32_t>(c.width, FieldTypeOf(c.type, header.layout).leastWidth);
    }
}

void TypedDecoding::Begin(std::vector<Column> &columns) {
    MarkTypedColumns(columns, header_);
    undecoded_.assign(columns.size(), UndecodedCount{});
    fields_.assign(columns.size(), Field{});
    for (size_t i = 0; i < columns.size(); ++i) {
        undecoded_[i].name = columns[i].name;
        undecoded_[i].type = columns[i].type;
        if (i >= header_.fields.size()) continue;
        const hostkit::FieldInfo &f = header_.fields[i];
        undecoded_[i].unknownType = IsUnknownType(f.type, header_.layout, f.length);
        Field &field = fields_[i];
        field.type = f.type;
        field.offset = f.offset;
        field.typed = columns[i].typed;
        // Values whose _NullFlags bits or own bytes make them text or binary
        // (varchar, varbinary) take the longer way.
        field.byType = DecodesByType(f.type, header_.layout) && f.type != 'V' && f.type != 'Q' &&
                       !nullFlags_.Has(i) && f.offset < header_.recordLength;
        if (f.offset < header_.recordLength) field.length = std::min<uint32_t>(f.length, header_.recordLength - f.offset);
    }
}

bool TypedDecoding::DecodeOther(size_t column, const uint8_t *record, bool holdsBinary, DecodeSlot &slot,
                                TypedValue *value) {
    const hostkit::FieldInfo &f = header_.fields[column];
    // No value where the record lacks the field's bytes: fields longer than
    // the record, or a record the file no longer holds whole.
    if (record == nullptr || f.offset >= header_.recordLength) {
        *value = TypedValue{};
        return true;
    }
    const Field &field = fields_[column];
    size_t length = field.length;
    if (nullFlags_.Has(column)) {
        // Visual FoxPro: NULL and the length of a varchar by _NullFlags.
        if (nullFlags_.IsNull(column, record)) {
            *value = TypedValue{};
            return true;
        }
        const int valueLength = nullFlags_.ValueLength(column, record, length);
        if (valueLength < 0) {
            ++undecoded_[column].count;
            *value = TypedValue{};
            return true;
        }
        length = static_cast<size_t>(valueLength);
        if (!field.typed) return false;
    }
    if (undecoded_[column].unknownType) {
        bool shown = false;
        *value = DecodeUnknownType(f.type, record + field.offset, length, slot.text, &shown);
        undecoded_[column].count += shown;
        return true;
    }
    if (!DecodesByType(f.type, header_.layout)) return DecodeMemo(column, record + field.offset, length, holdsBinary, slot, value);
    *value = DecodeByType(f.type, header_.layout, record + field.offset, length, slot.buffer);
    return Finished(column, holdsBinary, slot, value);
}

bool TypedDecoding::Finished(size_t column, bool holdsBinary, DecodeSlot &slot, TypedValue *value) {
    switch (value->kind) {
        case ValueKind::Invalid: Undecoded(column, slot, value); break;
        case ValueKind::Text: DecodeStoredText(slot, value); break;  // decoded as the table's text
        case ValueKind::Binary: return holdsBinary;  // else the filter's label
        default: break;
    }
    return true;
}

void TypedDecoding::DecodeStoredText(DecodeSlot &slot, TypedValue *value) {
    value->text = value->json =
        decoder_.DecodedText(reinterpret_cast<const uint8_t *>(value->text.data()), value->text.size(), slot.text);
}

bool TypedDecoding::RecordsEndAtBreaks() const {
    constexpr uint32_t kLongestReadDate = 10;
    for (const hostkit::FieldInfo &f : header_.fields) {
        if (f.type == 'D' && f.length > kLongestReadDate) return false;
    }
    return true;
}

bool TypedDecoding::DecodeMemo(size_t column, const uint8_t *field, size_t length, bool holdsBinary,
                               DecodeSlot &slot, TypedValue *value) {
    if (memo_ == nullptr) {
        // No memo file (said once, on opening): a pointer to a memo gives
        // null where the format has a null of its own (those that hold
        // binary values), else the filter's label; a blank pointer points at
        // no memo at all.
        uint32_t block = 0;
        bool invalid = false;
        const bool points = ParseMemoPointer(field, length, &block, &invalid) || invalid;
        *value = TypedValue{};
        return !points || holdsBinary;
    }
    *value = memo_->Read(header_.fields[column].type, field, length, &slot.memo);
    if (value->kind == ValueKind::Invalid) {  // a memo that is not there: null, counted
        ++undecoded_[column].count;
        *value = TypedValue{};
        return true;
    }
    return Finished(column, holdsBinary, slot, value);
}

void TypedRowLayer::Begin(const std::vector<Column> &columns, bool header) {
    columns_ = columns;
    decoding_.Begin(columns_);
    cells_.assign(columns_.size(), Cell{});
    fromRecord_.resize(columns_.size());
    for (size_t i = 0; i < columns_.size(); ++i) fromRecord_[i] = columns_[i].typed || decoding_.HasNullFlags(i);
    inner_.Begin(columns_, header);
}

void TypedRowLayer::Hold(const char *text, size_t length, bool null) {
    if (used_ >= cells_.size()) return;
    // Whether or not the record is located, such a value is written as the
    // filter gave it: it need not wait.
    if (passed_ == used_ && !fromRecord_[used_]) {
        ++used_;
        ++passed_;
        if (null) {
            inner_.Null();
        } else {
            inner_.Value(text, length);
        }
        return;
    }
    Cell &cell = cells_[used_++];
    cell.offset = held_.size();
    cell.length = length;
    cell.null = null;
    held_.append(text, length);
}

void TypedRowLayer::Value(const char *text, size_t length) { Hold(text, length, false); }

void TypedRowLayer::Null() { Hold("", 0, true); }

void TypedRowLayer::AtRecord(uint32_t breakValue) {
    located_ = true;
    recordOffset_ = source_.RecordOffset(breakValue);
}

void TypedRowLayer::WriteTyped(size_t column, const uint8_t *record) {
    TypedValue value;
    if (!decoding_.Decode(column, record, inner_.HoldsBinary(), slot_, &value)) {
        WriteHeld(column);
        return;
    }
    // A memo's value is written as it is; a field's that the format could
    // not hold counts (once: an invalid one counted already).
    const bool written = inner_.Typed(value);
    if (!written && value.kind != ValueKind::Invalid && decoding_.FromRecordAlone(column)) {
        decoding_.NotWritten(column);
    }
}

void TypedRowLayer::WriteHeld(size_t column) {
    if (cells_[column].null) {
        inner_.Null();
    } else {
        inner_.Value(held_.data() + cells_[column].offset, cells_[column].length);
    }
}

void TypedRowLayer::EndRecord() {
    // A record the filter stopped inside has no break to locate it: its
    // values are the filter's, as far as it gave them.
    const uint8_t *record = located_ ? bytes_.At(recordOffset_, header_.recordLength) : nullptr;
    for (size_t i = passed_; i < used_; ++i) {
        if (located_ && fromRecord_[i]) {
            WriteTyped(i, record);
        } else {
            WriteHeld(i);
        }
    }
    inner_.EndRecord();
    used_ = passed_ = 0;
    held_.clear();
    located_ = false;
}

void TypedRowLayer::DropRecord() {
    used_ = passed_ = 0;
    held_.clear();
    located_ = false;
    inner_.DropRecord();
}

}  // namespace dbfconv
