// The fast way values go out (record_sink.h) for csv, tsv, jsonl, pgsql and
// the table (a database's rows take the Format layers): each value written
// straight into the output block by the format's rules (cell_rules.h;
// pgsql_format.h's PgsqlCells; table_format.h's TableCells, whose block
// holds a record's cells until the table format fits them), chosen at
// compile time.
//
// A character field's codes are stored into the block as they arrive (a
// code above 0xFF as its lead and trail bytes), after the cell's prefix. At
// the field's end one scan of the bytes decides: a value of ASCII bytes that
// needs no quoting or escaping stands as it is; any other is copied out and
// written again, decoded (a single-byte encoding by its table, straight into
// the block; any other a value at a time) and quoted or escaped. The
// filter's texts of the other fields are copied into the block and looked
// at in the same way.
//
// Typed values: a typed column's value is decoded (typed_row.h's
// TypedDecoding) from the record guessed to come next, memos too, and
// written in place of the filter's as its turn comes. At the record's break
// the guess is checked; where it was wrong, or where a value had to be the
// filter's (no guess, a binary memo the format does not hold), the record
// from the first such cell on is written again with the values decoded from
// the record's bytes; a record the filter stopped inside keeps the filter's
// values (pgsql: null in a column whose type takes no text).
//
// Columns chosen (--columns): the record's cells are written as they come,
// those of the columns not chosen too (a typed column's values that do not
// decode are counted all the same); at the record's break the record is
// written again of the chosen cells in their order, each after its prefix,
// typed values in place where they were still to come.
//
// The _deleted column (--deleted include or only; deleted_column.h) is one
// more cell after the record's, of the record's flag.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cell_rules.h"
#include "deleted_column.h"
#include "encoding.h"
#include "formats.h"
#include "out_buffer.h"
#include "record_bytes.h"
#include "typed_row.h"

namespace dbfconv {

template <typename Rules>
class BlockValues {
public:
    // typed: typed values (null: the filter's), each record's bytes read
    // through `bytes` at the place `source` gives. chosen: the columns
    // written, by their places in the table, in their order (empty: all).
    // deleted: the _deleted column's flags, row after row (null: no such
    // column, and the filter passes over the deleted records).
    BlockValues(OutBuffer &out, TextDecoder &decoder, TypedDecoding *typed = nullptr, RecordBytes *bytes = nullptr,
                RecordSource source = {}, Rules rules = {}, std::vector<size_t> chosen = {},
                DeletedMarks *deleted = nullptr)
        : out_(out), decoder_(decoder), typed_(typed), bytes_(bytes), source_(source),
          passAscii_(decoder.AsciiCompatible()), rules_(std::move(rules)), chosen_(std::move(chosen)),
          reordered_(!chosen_.empty()), deleted_(deleted),
          passedOver_(deleted != nullptr ? deleted->Shown() : DeletedRecords::Skip) {
        if constexpr (Rules::kJson) {
            if (Rules::kLineBreaks) FindLineBreakBytes();
        }
    }

    void Begin(const std::vector<Column> &columns, bool header) {
        columns_ = columns;
        if (typed_ != nullptr) typed_->Begin(columns_);
        Choose();
        tableShown_ = shown_.size();
        if (deleted_ != nullptr) shown_ = WithDeletedColumn(std::move(shown_), typed_ != nullptr);
        prefixes_.Of(shown_);
        cellPrefixes_.Of(columns_);
        if constexpr (kOwnTypes) rules_.Begin(columns_);
        numeric_.assign(columns_.size(), 0);
        spanned_.assign(columns_.size(), 0);
        typedColumn_.assign(columns_.size(), 0);
        way_.assign(columns_.size(), 0);
        const bool predictable = typed_ != nullptr && typed_->RecordsEndAtBreaks() && source_.recordLength >= 2;
        for (size_t i = 0; i < columns_.size(); ++i) {
            numeric_[i] = Rules::kJson && columns_[i].numeric;
            // A Visual FoxPro field with a _NullFlags bit is read from the record too.
            typedColumn_[i] = typed_ != nullptr && (columns_[i].typed || typed_->HasNullFlags(i));
            spanned_[i] = typedColumn_[i] || reordered_;
            if (predictable && typedColumn_[i]) way_[i] |= kEarly;
            if constexpr (kOwnTypes) {
                if (typedColumn_[i] && !rules_.TakesText(i)) way_[i] |= kNullText;
            }
            anyEarly_ |= (way_[i] & kEarly) != 0;
        }
        slots_.resize(columns_.size());
        spans_.resize(columns_.size());  // a record has a cell of each column at most
        spanCount_ = 0;
        if constexpr (kFitsRows) {
            rules_.Begin(shown_, header);
        } else if constexpr (kOwnTypes) {
            if (header) out_.Append(rules_.Opening(shown_));
        } else if (header && !Rules::kJson) {
            for (size_t i = 0; i < shown_.size(); ++i) {
                const std::string &name = shown_[i].name;
                char *p = prefixes_.Open(out_, Rules::TextRoom(name.size()), i);
                out_.Wrote(cells::Text<Rules>(p, name.data(), name.size()));
            }
            Close();
        }
        // Marked from the start: a record's cells are found from its start.
        out_.MarkRecord();
    }

    void BeginText(size_t column) {
        if (column >= columns_.size()) {
            SkipText();
            return;
        }
        char *p = Open(kRawBytes + 2 + cells::kScanSlack, column);  // the scan reads whole words
        if constexpr (Rules::kJson) *p++ = '"';
        body_ = cur_ = p;
        limit_ = p + kRawBytes;
    }
    void Char(uint16_t code) {
        // At most 255 codes of at most two bytes each: the bound is never
        // reached by a well-behaved filter, and is kept all the same.
        if (static_cast<size_t>(limit_ - cur_) < 2) return;
        if (code <= 0xFF) {
            *cur_++ = static_cast<char>(code);
        } else {
            cur_[0] = static_cast<char>(code >> 8);
            cur_[1] = static_cast<char>(code);
            cur_ += 2;
        }
    }
    void EndText(size_t column) {
        if (cur_ == nullptr) return;  // no value begun
        size_t length = static_cast<size_t>(cur_ - body_);
        // Typed values: zero bytes at the end are padding, as blanks are.
        if (typed_ != nullptr) {
            length = (way_[column] & kNullText) != 0 ? 0 : PaddedLength(reinterpret_cast<const uint8_t *>(body_), length);
            if (length == 0) {
                char *p = body_ - (Rules::kJson ? 1 : 0);
                SkipText();
                Commit(column, p, cells::Null<Rules>(p));
                return;
            }
        }
        char *end = body_ + length;
        SkipText();
        const unsigned seen = cells::SeenInRoom<Rules>(body_, length);
        if (seen == 0 && passAscii_ && !numeric_[column]) {
            if constexpr (Rules::kJson) *end++ = '"';
            Commit(column, body_ - (Rules::kJson ? 1 : 0), end);
            return;
        }
        uint8_t raw[kRawBytes];  // the block may move under the rewrite
        std::memcpy(raw, body_, length);
        Decoded(column, raw, length, seen);
    }
    void SkipText() { cur_ = limit_ = nullptr; }

    void FieldText(size_t column, const char *text) {
        if (way_[column] != 0 && Taken(column)) return;
        // Copied into the cell and looked at in one pass; the copy stands
        // when nothing in it needs more.
        char *start = Open(kFieldBytes + 2, column);
        char *body = start;
        if constexpr (Rules::kJson) {
            if (!numeric_[column]) *body++ = '"';
        }
        const uint8_t *kinds = cells::kSeenBytes<Rules>.seen;
        unsigned seen = 0;
        size_t n = 0;
        for (; n < kFieldBytes; ++n) {
            const auto c = static_cast<uint8_t>(text[n]);
            if (c == 0) break;
            body[n] = static_cast<char>(c);
            seen |= kinds[c];
        }
        if (text[n] != 0) {  // longer than a field: measured, then written again
            n += std::strlen(text + n);
            seen = cells::kMarked | cells::kHigh;
        } else if (numeric_[column]) {
            const size_t number = passAscii_ ? cells::JsonNumberLength(body, n) : SIZE_MAX;
            if (number != SIZE_MAX) {
                Commit(column, start, body + number);
                return;
            }
        } else if (seen == 0 && passAscii_) {
            char *end = body + n;
            if constexpr (Rules::kJson) *end++ = '"';
            Commit(column, start, end);
            return;
        }
        Decoded(column, reinterpret_cast<const uint8_t *>(text), n, seen);
    }

    void Null(size_t column) {
        if (way_[column] != 0 && Taken(column)) return;
        NullCell(column);
    }

    void AtRecord(uint32_t breakValue) {
        located_ = true;
        recordOffset_ = source_.RecordOffset(breakValue);
    }
    void EndRecord() {
        size_t first = SIZE_MAX;  // the first cell retyped
        if (spanCount_ != 0 && located_ && !out_.Failed()) {
            // The values written early were the right record's unless the
            // guess of where it lies was wrong: then every typed cell again.
            const bool guessWrong = predicted_ != recordOffset_;
            if (guessWrong || waiting_ != 0) first = Retype(guessWrong);
        }
        if (reordered_) {
            if (!out_.Failed()) Reorder(first != SIZE_MAX);
        } else if (first != SIZE_MAX) {
            WriteRetyped(first);
        }
        if (deleted_ != nullptr) WriteDeleted();
        spanCount_ = 0;
        waiting_ = 0;
        Predict();
        located_ = false;
        Close();
    }
    void DropRecord() {
        spanCount_ = 0;
        waiting_ = 0;
        located_ = false;
        Predict();
        out_.DropRecord();
        if constexpr (kFitsRows) rules_.DropRecord();
    }
    bool Finish(std::string *error) {
        if constexpr (kFitsRows) return rules_.Finish(error);
        return out_.Finish(error);
    }
    bool Failed() const {
        if constexpr (kFitsRows) return rules_.Failed();
        return out_.Failed();
    }

private:
    static constexpr size_t kRawBytes = 510;    // 255 codes of two bytes
    static constexpr size_t kFieldBytes = 256;  // a field's text is at most 255 bytes
    static constexpr size_t kNotShown = SIZE_MAX;
    // A format whose columns' types say how their values are written (pgsql).
    static constexpr bool kOwnTypes = requires(Rules r, TypedValue v) { r.Ready(size_t{}, &v); };
    // A format that takes each record's cells at its end (table_format.h's
    // TableCells): the block holds one record at a time.
    static constexpr bool kFitsRows = requires(Rules r, OutBuffer &o) { r.EndRow(o); };

    // A column's way besides the plain one (way_): its typed value written
    // early from the record guessed; the filter's text of it written as null
    // (its type takes no text).
    static constexpr uint8_t kEarly = 1, kNullText = 2;

    // A typed column's cell in the record being written: from its record's
    // start, the cell after its prefix.
    struct Span {
        uint32_t column = 0, start = 0, end = 0;
        bool early = false;    // holds the typed value of the record guessed
        bool counted = false;  // ... which was counted as not decoded or not written
    };
    // A span's new value while the record is written again.
    struct Rewrite {
        bool decoded = false;  // with `value`; else the span's own bytes stay
        TypedValue value;
    };

    // The columns shown, in their order, and each table column's place among them.
    void Choose() {
        placeOf_.assign(columns_.size(), kNotShown);
        if (!reordered_) {
            shown_ = columns_;
            for (size_t i = 0; i < columns_.size(); ++i) placeOf_[i] = i;
            return;
        }
        // The filter gives the columns the host's header read found: a place
        // past them has no values, and shows as an empty column.
        shown_.clear();
        for (const size_t column : chosen_) {
            if (column < columns_.size()) placeOf_[column] = shown_.size();
            shown_.push_back(column < columns_.size() ? columns_[column] : Column{});
        }
        spanAt_.resize(shown_.size());
    }
    // A column of a way besides the plain one: true when its value is taken
    // care of (written early, null in place of the filter's text).
    DBFCONV_HOT bool Taken(size_t column) {
        const uint8_t way = way_[column];
        if ((way & kEarly) != 0 && WroteEarly(column)) return true;
        if ((way & kNullText) == 0) return false;
        NullCell(column);
        return true;
    }
    void NullCell(size_t column) {
        char *p = Open(cells::kNullRoom, column);
        Commit(column, p, cells::Null<Rules>(p));
    }

    // Room for the column's prefix and `room` bytes after it; the prefix
    // written. Columns chosen: the table's prefix, which the record's
    // rewrite at its break leaves out.
    DBFCONV_HOT char *Open(size_t room, size_t column) {
        return cellPrefixes_.Open(out_, room, column);
    }
    // early: the typed value written from the record guessed; counted: it
    // was counted as not decoded or not written.
    DBFCONV_HOT void Commit(size_t column, const char *start, const char *end, bool early = false,
                            bool counted = false) {
        if (spanned_[column]) NoteSpan(column, start, end, early, counted);
        out_.Wrote(end);
    }
    DBFCONV_HOT void NoteSpan(size_t column, const char *start, const char *end, bool early, bool counted) {
        if (spanCount_ == spans_.size()) return;  // a column given twice: not a filter's record
        const char *record = out_.RecordStart();
        waiting_ += !early && typedColumn_[column];
        Span &span = spans_[spanCount_++];
        span.column = static_cast<uint32_t>(column);
        span.start = static_cast<uint32_t>(start - record);
        span.end = static_cast<uint32_t>(end - record);
        span.early = early;
        span.counted = counted;
    }
    // The typed value of the column from the record, ready to write; false
    // when the filter's value stands instead. *counted: the value was counted
    // as not decoded or not written.
    DBFCONV_HOT bool DecodeTyped(size_t column, const uint8_t *record, TypedValue *value, bool *counted) {
        const uint64_t before = typed_->UndecodedSoFar(column);
        if (!typed_->Decode(column, record, Rules::kHoldsBinary, slots_[column], value)) return false;
        if constexpr (kOwnTypes) {
            // A number its column cannot hold is null, counted where it is written.
            if (!rules_.Ready(column, value) && placeOf_[column] != kNotShown) typed_->NotWritten(column);
        }
        *counted = typed_->UndecodedSoFar(column) != before;
        return true;
    }

    // Where the next record lies, guessed from this one: the one after it,
    // past those the filter is shown as deleted. Checked at its break.
    void Predict() {
        predicted_ = -1;
        if (!anyEarly_ || !located_) return;
        int64_t next = recordOffset_ + source_.recordLength;
        if (passedOver_ != DeletedRecords::Include) {
            const bool live = passedOver_ == DeletedRecords::Only;  // the live ones are passed over
            for (const uint8_t *flag; (flag = bytes_->At(next, 1)) != nullptr && (*flag == '*') != live;) {
                next += source_.recordLength;
            }
        }
        predicted_ = next;
    }
    // The _deleted cell after the record's.
    void WriteDeleted() {
        const bool deleted = deleted_->Next();
        const size_t place = shown_.size() - 1;
        if (typed_ != nullptr) {
            const TypedValue value = DeletedValue(deleted);
            char *p = prefixes_.Open(out_, cells::TypedRoom<Rules>(value), place);
            out_.Wrote(cells::Typed<Rules>(p, value));
        } else {
            const std::string_view text = DeletedText(deleted);
            char *p = prefixes_.Open(out_, Rules::TextRoom(text.size()), place);
            out_.Wrote(cells::FilterText<Rules>(p, text.data(), text.size(), false));
        }
    }
    // An early column's typed value from the record guessed, in place of the
    // filter's; false when there is no guess to go by, or when the value is
    // the filter's all the same (a binary memo the format does not hold, a
    // memo without its file): then it is written as at the break.
    DBFCONV_HOT bool WroteEarly(size_t column) {
        if (predicted_ < 0) return false;
        // Asked for at each value: the filter's reads in between may have
        // moved the bytes.
        const uint8_t *record = bytes_->At(predicted_, source_.recordLength);
        if (record == nullptr) {
            predicted_ = -1;  // no guess to go by: every typed cell at the break
            return false;
        }
        TypedValue value;
        bool counted = false;
        if (!DecodeTyped(column, record, &value, &counted)) return false;
        char *start = Open(cells::TypedRoom<Rules>(value), column);
        Commit(column, start, cells::Typed<Rules>(start, value), true, counted);
        return true;
    }
    void Close() {
        // Typed values only: the filter's are written as they always were.
        const bool emptyLine = typed_ != nullptr && shown_.size() == 1 && out_.RecordLength() == 0;
        out_.Wrote(cells::Close<Rules>(out_.Room(cells::kCloseRoom), shown_.empty(), emptyLine));
        if constexpr (kFitsRows) rules_.EndRow(out_);
        out_.MarkRecord();
    }

    // A value that needs more than its bytes (kept somewhere the block's
    // moves do not reach), with what its scan saw: decoded, then quoted or
    // escaped.
    void Decoded(size_t column, const uint8_t *raw, size_t length, unsigned seen) {
        const auto *text = reinterpret_cast<const char *>(raw);
        if (passAscii_ && (seen & cells::kHigh) == 0) {
            Cell(column, text, length);
        } else if (decoder_.KeepsAscii() && !numeric_[column] && (seen & cells::kMarked) == 0) {
            char *start = Open(TextDecoder::kMostBytesPerByte * length + 2, column);
            char *p = start;
            if constexpr (Rules::kJson) *p++ = '"';
            p = decoder_.DecodeSingleBytes(raw, length, p);
            if constexpr (Rules::kJson) {
                // A byte that decodes to a line break JSON escapes: the
                // decoded text written again, escaped.
                if (HasLineBreakByte(raw, length)) {
                    decoded_.assign(start + 1, p);
                    Cell(column, decoded_.data(), decoded_.size());
                    return;
                }
                *p++ = '"';
            }
            Commit(column, start, p);
        } else {
            decoded_.clear();
            decoder_.Decode(raw, length, decoded_);
            Cell(column, decoded_.data(), decoded_.size());
        }
    }
    // The bytes a single-byte decoder turns into a line break that JSON
    // escapes (ISO-8859-1's 0x85 is U+0085; most code pages have none),
    // found with a decoder of its own, which counts no byte here as
    // undecodable in the table's.
    void FindLineBreakBytes() {
        if (!decoder_.KeepsAscii()) return;
        std::string ignored;
        const std::unique_ptr<TextDecoder> own = TextDecoder::Open(decoder_.Name(), &ignored);
        if (own == nullptr) return;
        for (int b = 0x80; b <= 0xFF; ++b) {
            const auto byte = static_cast<uint8_t>(b);
            char utf8[TextDecoder::kMostBytesPerByte];
            const char *end = own->DecodeSingleBytes(&byte, 1, utf8);
            if (Rules::HasLineBreak(utf8, static_cast<size_t>(end - utf8))) lineBreakBytes_.push_back(byte);
        }
    }
    bool HasLineBreakByte(const uint8_t *raw, size_t length) const {
        for (const uint8_t b : lineBreakBytes_) {
            if (std::memchr(raw, b, length) != nullptr) return true;
        }
        return false;
    }
    void Cell(size_t column, const char *text, size_t length) {
        char *start = Open(Rules::TextRoom(length), column);
        Commit(column, start, cells::FilterText<Rules>(start, text, length, numeric_[column]));
    }

    // The typed cells that wait for the record's bytes (all: every typed
    // cell) decoded into rewrites_; where the first of them starts in the
    // record (SIZE_MAX: none), and the room their values take in retyped_.
    size_t Retype(bool all) {
        const uint8_t *record = nullptr;
        size_t first = SIZE_MAX;
        retyped_ = 0;
        rewrites_.resize(spanCount_);
        for (size_t k = 0; k < spanCount_; ++k) {
            const Span &s = spans_[k];
            Rewrite &r = rewrites_[k];
            r.decoded = false;
            if (!typedColumn_[s.column] || (s.early && !all)) continue;
            if (s.counted) typed_->Retract(s.column);
            if (record == nullptr) record = bytes_->At(recordOffset_, source_.recordLength);
            bool counted = false;
            r.decoded = DecodeTyped(s.column, record, &r.value, &counted);
            if (r.decoded) retyped_ += cells::TypedRoom<Rules>(r.value);
            first = std::min<size_t>(first, s.start);
        }
        return first;
    }
    // The record from its cell at `first` on written again, the decoded
    // values in place.
    void WriteRetyped(size_t first) {
        const size_t length = out_.RecordLength();
        old_.assign(out_.RecordStart() + first, length - first);
        out_.Room(retyped_);
        char *p = out_.RecordStart() + first;
        auto copy = [&](size_t from, size_t to) {
            std::memcpy(p, old_.data() + (from - first), to - from);
            p += to - from;
        };
        size_t at = first;
        for (size_t k = 0; k < spanCount_; ++k) {
            const Span &s = spans_[k];
            if (s.start < first) continue;  // before the first rewritten cell: stays where it is
            copy(at, s.start);
            if (rewrites_[k].decoded) {
                p = cells::Typed<Rules>(p, rewrites_[k].value);
            } else {
                copy(s.start, s.end);  // an early value that stands, or the filter's label of a binary memo
            }
            at = s.end;
        }
        copy(at, length);
        out_.Wrote(p);
    }
    // Columns chosen: the record's cells written again in the chosen order,
    // each after its prefix (retyped: with the decoded values in place); a
    // column without a cell is null.
    void Reorder(bool retyped) {
        const size_t length = out_.RecordLength();
        old_.assign(out_.RecordStart(), length);
        std::fill(spanAt_.begin(), spanAt_.end(), kNotShown);
        for (size_t k = 0; k < spanCount_; ++k) {
            const size_t place = placeOf_[spans_[k].column];
            if (place != kNotShown) spanAt_[place] = k;
        }
        out_.Room((prefixes_.Longest() + cells::kNullRoom) * tableShown_ + (retyped ? retyped_ : 0));
        char *p = out_.RecordStart();
        for (size_t place = 0; place < tableShown_; ++place) {
            p = prefixes_.Put(p, place);
            const size_t k = spanAt_[place];
            if (k == kNotShown) {
                p = cells::Null<Rules>(p);
            } else if (retyped && rewrites_[k].decoded) {
                p = cells::Typed<Rules>(p, rewrites_[k].value);
            } else {
                const Span &s = spans_[k];
                p = cells::CopyShort(p, old_.data() + s.start, s.end - s.start);
            }
        }
        out_.Wrote(p);
    }

    OutBuffer &out_;
    TextDecoder &decoder_;
    TypedDecoding *typed_;
    RecordBytes *bytes_;
    RecordSource source_;
    bool passAscii_;
    Rules rules_;
    std::vector<size_t> chosen_;
    bool reordered_;                    // columns chosen: each record's cells put in their order at its break
    std::vector<Column> columns_;       // the table's, by the filter's places
    std::vector<Column> shown_;         // those written, in their order (the _deleted column last)
    size_t tableShown_ = 0;             // of them the table's
    DeletedMarks *deleted_;
    DeletedRecords passedOver_;         // the records the filter is shown as deleted
    std::vector<size_t> placeOf_;       // by column: its place among shown_, or kNotShown
    std::vector<size_t> spanAt_;        // by place: its cell's span in the record being reordered, or kNotShown
    cells::CellPrefixes<Rules> prefixes_;  // by place
    cells::CellPrefixes<Rules> cellPrefixes_;  // by table column: the same unless columns are chosen
    std::vector<uint8_t> numeric_;      // JSON's numeric columns: a number unquoted
    std::vector<uint8_t> spanned_;      // its cell's place in the record is noted: typed, or columns chosen
    std::vector<uint8_t> typedColumn_;  // its value is decoded from the record
    std::vector<uint8_t> way_;          // kEarly, kNullText
    std::vector<uint8_t> lineBreakBytes_;  // jsonl: bytes the decoder makes U+0085, U+2028 or U+2029 of
    bool anyEarly_ = false;
    int64_t predicted_ = -1;            // the next record's file offset, guessed; -1: none
    char *body_ = nullptr;              // the character value being stored
    char *cur_ = nullptr;
    char *limit_ = nullptr;
    std::string decoded_;
    std::vector<Span> spans_;           // the record's typed cells: the first spanCount_
    size_t spanCount_ = 0;
    size_t waiting_ = 0;                // spans_ not written early
    std::vector<Rewrite> rewrites_;
    size_t retyped_ = 0;                // the room of the decoded values in rewrites_
    std::vector<DecodeSlot> slots_;
    std::string old_;
    bool located_ = false;
    int64_t recordOffset_ = 0;
};

}  // namespace dbfconv
