// The fast way values go out (record_sink.h) for csv, tsv and jsonl when
// nothing wraps the format: each value written straight into the output
// block by the format's rules (cell_rules.h), chosen at compile time.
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
// values.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cell_rules.h"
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
    // through `bytes` at the place `source` gives.
    BlockValues(OutBuffer &out, TextDecoder &decoder, TypedDecoding *typed = nullptr, RecordBytes *bytes = nullptr,
                RecordSource source = {})
        : out_(out), decoder_(decoder), typed_(typed), bytes_(bytes), source_(source),
          passAscii_(decoder.AsciiCompatible()) {
        if constexpr (Rules::kJson) {
            if (Rules::kLineBreaks) FindLineBreakBytes();
        }
    }

    void Begin(const std::vector<Column> &columns, bool header) {
        columns_ = columns;
        if (typed_ != nullptr) typed_->Begin(columns_);
        prefixes_.Of(columns_);
        numeric_.assign(columns_.size(), 0);
        typedColumn_.assign(columns_.size(), 0);
        early_.assign(columns_.size(), 0);
        const bool predictable = typed_ != nullptr && typed_->RecordsEndAtBreaks() && source_.recordLength >= 2;
        for (size_t i = 0; i < columns_.size(); ++i) {
            numeric_[i] = Rules::kJson && columns_[i].numeric;
            typedColumn_[i] = typed_ != nullptr && columns_[i].typed;
            early_[i] = predictable && typedColumn_[i];
            anyEarly_ |= early_[i] != 0;
        }
        slots_.resize(columns_.size());
        spans_.resize(columns_.size());  // a record has a cell of each column at most
        spanCount_ = 0;
        if (header && !Rules::kJson) {
            for (size_t i = 0; i < columns_.size(); ++i) {
                const std::string &name = columns_[i].name;
                char *p = Open(Rules::TextRoom(name.size()), i);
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
            length = PaddedLength(reinterpret_cast<const uint8_t *>(body_), length);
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
        if (early_[column] && WroteEarly(column)) return;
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
        if (early_[column] && WroteEarly(column)) return;
        char *p = Open(cells::kNullRoom, column);
        Commit(column, p, cells::Null<Rules>(p));
    }

    void AtRecord(uint32_t breakValue) {
        located_ = true;
        recordOffset_ = source_.RecordOffset(breakValue);
    }
    void EndRecord() {
        if (spanCount_ != 0 && located_ && !out_.Failed()) {
            // The values written early were the right record's unless the
            // guess of where it lies was wrong: then every typed cell again.
            const bool guessWrong = predicted_ != recordOffset_;
            if (guessWrong || waiting_ != 0) Retype(guessWrong);
        }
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
    }
    bool Finish(std::string *error) { return out_.Finish(error); }
    bool Failed() const { return out_.Failed(); }

private:
    static constexpr size_t kRawBytes = 510;    // 255 codes of two bytes
    static constexpr size_t kFieldBytes = 256;  // a field's text is at most 255 bytes

    // A typed column's cell in the record being written: from its record's
    // start, the cell after its prefix.
    struct Span {
        uint32_t column = 0, start = 0, end = 0;
        bool early = false;    // holds the typed value of the record guessed
        bool counted = false;  // ... which was counted as undecoded
    };
    // A span's new value while the record is written again.
    struct Rewrite {
        bool decoded = false;  // with `value`; else the span's own bytes stay
        TypedValue value;
    };

    // Room for the column's prefix and `room` bytes after it; the prefix written.
    DBFCONV_HOT char *Open(size_t room, size_t column) {
        return prefixes_.Open(out_, room, column);
    }
    // early: the typed value written from the record guessed; counted: it
    // was counted as undecoded.
    DBFCONV_HOT void Commit(size_t column, const char *start, const char *end, bool early = false,
                            bool counted = false) {
        if (typedColumn_[column]) NoteSpan(column, start, end, early, counted);
        out_.Wrote(end);
    }
    DBFCONV_HOT void NoteSpan(size_t column, const char *start, const char *end, bool early, bool counted) {
        if (spanCount_ == spans_.size()) return;  // a column given twice: not a filter's record
        const char *record = out_.RecordStart();
        waiting_ += !early;
        Span &span = spans_[spanCount_++];
        span.column = static_cast<uint32_t>(column);
        span.start = static_cast<uint32_t>(start - record);
        span.end = static_cast<uint32_t>(end - record);
        span.early = early;
        span.counted = counted;
    }

    // Where the next record lies, guessed from this one: the one after it,
    // past those marked deleted, as the filter goes. Checked at its break.
    void Predict() {
        predicted_ = -1;
        if (!anyEarly_ || !located_) return;
        int64_t next = recordOffset_ + source_.recordLength;
        for (const uint8_t *flag; (flag = bytes_->At(next, 1)) != nullptr && *flag == '*';) {
            next += source_.recordLength;
        }
        predicted_ = next;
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
        const uint64_t counted = typed_->UndecodedSoFar(column);
        TypedValue value;
        if (!typed_->Decode(column, record, Rules::kJson, slots_[column], &value)) return false;
        char *start = Open(cells::TypedRoom<Rules>(value), column);
        Commit(column, start, cells::Typed<Rules>(start, value), true, typed_->UndecodedSoFar(column) != counted);
        return true;
    }
    void Close() {
        // Typed values only: the filter's are written as they always were.
        const bool emptyLine = typed_ != nullptr && columns_.size() == 1 && out_.RecordLength() == 0;
        out_.Wrote(cells::Close<Rules>(out_.Room(cells::kCloseRoom), columns_.empty(), emptyLine));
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
    // cell) rewritten with their values, the record from the first such cell
    // on written again.
    void Retype(bool all) {
        const uint8_t *record = nullptr;
        size_t room = 0;
        size_t first = SIZE_MAX;
        rewrites_.resize(spanCount_);
        for (size_t k = 0; k < spanCount_; ++k) {
            const Span &s = spans_[k];
            Rewrite &r = rewrites_[k];
            r.decoded = false;
            if (s.early && !all) continue;
            if (s.counted) typed_->Retract(s.column);
            if (record == nullptr) record = bytes_->At(recordOffset_, source_.recordLength);
            r.decoded = typed_->Decode(s.column, record, Rules::kJson, slots_[s.column], &r.value);
            if (r.decoded) room += cells::TypedRoom<Rules>(r.value);
            first = std::min<size_t>(first, s.start);
        }
        if (first == SIZE_MAX) return;
        const size_t length = out_.RecordLength();
        old_.assign(out_.RecordStart() + first, length - first);
        out_.Room(room);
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

    OutBuffer &out_;
    TextDecoder &decoder_;
    TypedDecoding *typed_;
    RecordBytes *bytes_;
    RecordSource source_;
    bool passAscii_;
    std::vector<Column> columns_;
    cells::CellPrefixes<Rules> prefixes_;
    std::vector<uint8_t> numeric_;      // JSON's numeric columns: a number unquoted
    std::vector<uint8_t> typedColumn_;  // its value is decoded from the record
    std::vector<uint8_t> early_;        // ... as soon as its turn comes, when the record is known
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
    std::vector<DecodeSlot> slots_;
    std::string old_;
    bool located_ = false;
    int64_t recordOffset_ = 0;
};

}  // namespace dbfconv
