// Typed values (--values typed): the layer between the record sink and the
// format. The filter's calls still make the row (which records, which
// columns, the character fields' text); the values of the typed columns,
// those whose type letter decodes (typed_value.h), are decoded from the
// record's own bytes instead of taken from the filter's text; with the memo
// file at hand, the memo fields' values are the memos (memo_file.h), text
// decoded as the character fields are.
//
// It is a Format to the sink: the row's filter values are held (those before
// its first typed column go on at once), and at the record's break
// (AtRecord) the typed columns are read from the record's bytes; then the
// rest of the row goes to the format, Typed for the typed columns. In a
// Visual FoxPro table a field with a bit in _NullFlags (null_flags.h) is
// read from the record too, whatever its type: NULL by its bit.
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "appended_bytes.h"
#include "encoding.h"
#include "formats.h"
#include "hot_path.h"
#include "memo_file.h"
#include "null_flags.h"
#include "record_bytes.h"
#include "table_header.h"
#include "typed_value.h"

namespace dbfconv {

// The values of a column that did not decode (or that the format could not
// hold), for one warning per table and column.
struct UndecodedCount {
    std::string name;
    char type = 0;
    uint64_t count = 0;
    bool unknownType = false;  // a type without decoding (unknown_types.h): the values shown as bytes
};

// Marks the columns whose values are typed (memo fields too, with or
// without their memo file), gives them their fields' lengths and decimals,
// widens them for what a typed value shows (YYYY-MM-DD, "false"), and names
// every column by its key (formats.h's AssignKeys), the one output name.
void MarkTypedColumns(std::vector<Column> &columns, const hostkit::TableHeader &header);

// Where a typed value's bytes live until the next decoding into the same
// slot: a number's or date's text, a memo's bytes and its decoded text.
struct DecodeSlot {
    ValueBuffer buffer;
    std::string memo;
    std::string text;
};

// The value of each typed column from a record's bytes, and the count of
// those that did not decode: the one place that says how a typed column is
// read, for the Format layer (TypedRowLayer) and the block sinks alike.
class TypedDecoding {
public:
    // memo: the table's memo file, or null (the memo fields are null, or
    // keep the label where the format's null is an empty text).
    // invalidEmpty (--invalid null): a value that does not decode has no
    // text, so that the text formats write it as an empty cell.
    TypedDecoding(const hostkit::TableHeader &header, TextDecoder &decoder, MemoFile *memo, bool invalidEmpty = false)
        : header_(header), decoder_(decoder), memo_(memo), nullFlags_(header), invalidEmpty_(invalidEmpty) {}

    // Marks the columns (MarkTypedColumns) and starts their counts.
    void Begin(std::vector<Column> &columns);
    // The value of typed column `column` of the record (null: the file does
    // not hold the record whole: the value is null), decoded into `slot`.
    // False when the filter's own value stands instead: a binary memo that
    // the format cannot hold (holdsBinary false) shows the filter's label.
    DBFCONV_HOT bool Decode(size_t column, const uint8_t *record, bool holdsBinary, DecodeSlot &slot,
                            TypedValue *value) {
        const Field &f = fields_[column];
        if (record == nullptr || !f.byType) return DecodeOther(column, record, holdsBinary, slot, value);
        // Made in place: a copy of the returned value would load in wide
        // pieces what was just stored in narrow ones.
        ::new (static_cast<void *>(value))
            TypedValue(DecodeByType(f.type, header_.layout, record + f.offset, f.length, slot.buffer));
        if (value->kind == ValueKind::Invalid) Undecoded(column, slot, value);
        return true;
    }
    // The format could not write a decoded value as itself.
    void NotWritten(size_t column) { ++undecoded_[column].count; }
    // A value decoded from a record that turned out to be another one: what
    // it added to the counts taken back.
    void Retract(size_t column) { --undecoded_[column].count; }
    // The column's values counted as undecoded so far.
    uint64_t UndecodedSoFar(size_t column) const { return undecoded_[column].count; }
    // Whether the column's value comes from the record's bytes alone (not a
    // memo, whose value may be the filter's label instead).
    bool FromRecordAlone(size_t column) const {
        return column < header_.fields.size() && DecodesByType(header_.fields[column].type, header_.layout);
    }
    // Whether the column's value depends on the record's _NullFlags (Visual
    // FoxPro): its NULL, or its varchar's length.
    bool HasNullFlags(size_t column) const { return nullFlags_.Has(column); }
    // Whether the filter gives each record's values up to its break: it stops
    // inside a record only where the data ends (the file then does not hold
    // the record whole) or at a date field longer than its 10-byte date
    // buffer.
    bool RecordsEndAtBreaks() const;

    const std::vector<UndecodedCount> &Undecoded() const { return undecoded_; }

private:
    // A value that did not decode by its type is written as the stored text:
    // the table's text, decoded as every text is.
    void DecodeStoredText(DecodeSlot &slot, TypedValue *value);

    // A column's field as the record holds it: cut to the record's length.
    struct Field {
        char type = 0;
        bool byType = false;  // decoded by its type letter into a value of its own, inside the record
        bool typed = false;   // the column is typed (else a flagged NULL aside, the filter's value stands)
        uint32_t offset = 0;
        uint32_t length = 0;
    };
    bool DecodeOther(size_t column, const uint8_t *record, bool holdsBinary, DecodeSlot &slot, TypedValue *value);
    bool DecodeMemo(size_t column, const uint8_t *field, size_t length, bool holdsBinary, DecodeSlot &slot,
                    TypedValue *value);
    // A decoded value made ready: text decoded as the table's, binary only
    // where the format holds it, an invalid one counted.
    bool Finished(size_t column, bool holdsBinary, DecodeSlot &slot, TypedValue *value);
    // An invalid value counted, its text gone with --invalid null.
    // A value that does not decode: counted, and written as the table's text
    // (decoded as any text is), or as nothing with --invalid null.
    void Undecoded(size_t column, DecodeSlot &slot, TypedValue *value) {
        ++undecoded_[column].count;
        if (invalidEmpty_) {
            value->text = value->text.substr(0, 0);  // where it was: never a null pointer
        } else {
            DecodeStoredText(slot, value);
        }
    }

    const hostkit::TableHeader &header_;
    TextDecoder &decoder_;
    MemoFile *memo_;
    std::vector<UndecodedCount> undecoded_;
    NullFlags nullFlags_;
    bool invalidEmpty_;
    std::vector<Field> fields_;  // by column
};

class TypedRowLayer final : public Format {
public:
    // memo: the table's memo file, or null (the memo fields keep the label).
    TypedRowLayer(Format &inner, const hostkit::TableHeader &header, RecordBytes &bytes, RecordSource source,
             TextDecoder &decoder, MemoFile *memo, bool invalidEmpty = false);

    void Begin(const std::vector<Column> &columns, bool header) override;
    void Value(const char *text, size_t length) override;
    void Null() override;
    // The record whose values were just given starts at this break value.
    void AtRecord(uint32_t breakValue);
    void EndRecord() override;
    void DropRecord() override;
    bool Finish(std::string *error) override { return inner_.Finish(error); }
    bool Failed() const override { return inner_.Failed(); }

    // By column; a count of 0 for a column with nothing to say.
    const std::vector<UndecodedCount> &Undecoded() const { return decoding_.Undecoded(); }

private:
    struct Cell {
        size_t offset = 0, length = 0;
        bool null = true;
    };
    void Hold(const char *text, size_t length, bool null);
    void WriteTyped(size_t column, const uint8_t *record);
    void WriteHeld(size_t column);

    Format &inner_;
    const hostkit::TableHeader &header_;
    RecordBytes &bytes_;
    RecordSource source_;
    TypedDecoding decoding_;
    DecodeSlot slot_;
    std::vector<Column> columns_;
    std::vector<Cell> cells_;
    std::vector<uint8_t> fromRecord_;  // by column: written from the record's bytes when located
    size_t used_ = 0;  // cells given this record
    // The record's first values, before any column read from the record:
    // given to the format at once, as the break would give them.
    size_t passed_ = 0;
    AppendedBytes held_;
    bool located_ = false;
    int64_t recordOffset_ = 0;
};

}  // namespace dbfconv
