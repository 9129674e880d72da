#include "table_format.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "cell_rules.h"
#include "os_file.h"
#include "spool.h"

namespace dbfconv {

namespace {

// The code point at text[i] and its length in bytes (a stray byte is one
// character of its own).
uint32_t CodePointAt(const unsigned char *p, size_t i, size_t length, size_t *bytes) {
    uint32_t cp = p[i];
    *bytes = 1;
    if (cp >= 0xF0 && i + 3 < length) {
        cp = (cp & 0x07) << 18 | (p[i + 1] & 0x3Fu) << 12 | (p[i + 2] & 0x3Fu) << 6 | (p[i + 3] & 0x3Fu);
        *bytes = 4;
    } else if (cp >= 0xE0 && i + 2 < length) {
        cp = (cp & 0x0F) << 12 | (p[i + 1] & 0x3Fu) << 6 | (p[i + 2] & 0x3Fu);
        *bytes = 3;
    } else if (cp >= 0xC0 && i + 1 < length) {
        cp = (cp & 0x1F) << 6 | (p[i + 1] & 0x3Fu);
        *bytes = 2;
    }
    return cp;
}

// Terminal columns of a code point: East Asian wide characters two,
// combining marks none, everything else one.
size_t ColumnsOf(uint32_t cp) {
    if (cp >= 0x300 && cp <= 0x36F) return 0;
    const bool wide = (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
                      (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
                      (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
                      (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x20000 && cp <= 0x3FFFD);
    return wide ? 2 : 1;
}

size_t DisplayWidth(const char *text, size_t length) {
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    size_t width = 0;
    for (size_t i = 0, n = 0; i < length; i += n) width += ColumnsOf(CodePointAt(p, i, length, &n));
    return width;
}

constexpr char kEllipsis[] = "\xE2\x80\xA6";  // U+2026, one column
constexpr size_t kEllipsisBytes = sizeof kEllipsis - 1;

// The text as it fits in maxWidth columns: as it is, or its first
// characters and the ellipsis. Tabs and line breaks become blanks, which a
// terminal line can hold. Its width.
size_t Fit(const char *text, size_t length, size_t maxWidth, std::string &out) {
    out.assign(text, length);
    for (char &c : out) {
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    }
    const size_t width = DisplayWidth(out.data(), out.size());
    if (width <= maxWidth) return width;
    const auto *p = reinterpret_cast<const unsigned char *>(out.data());
    size_t kept = 0, used = 0;
    for (size_t n = 0; kept < out.size(); kept += n) {
        const size_t w = ColumnsOf(CodePointAt(p, kept, out.size(), &n));
        if (used + w > maxWidth - 1) break;
        used += w;
    }
    out.resize(kept);
    out += kEllipsis;
    return used + 1;
}

// What a text's bytes hold, in one pass a word at a time: bytes below 0x20
// (shown as blanks), bytes at or above 0x80 (characters of more than one
// byte, perhaps wide).
struct Seen {
    bool control = false;
    bool high = false;
};
Seen SeenIn(const char *text, size_t length) {
    if (length < 8) {  // a byte at a time: a short value gathered into a word would stall its load
        bool control = false, high = false;
        for (size_t i = 0; i < length; ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            control |= c < 0x20;
            high |= c >= 0x80;
        }
        return {control, high};
    }
    uint64_t control = 0, high = 0;
    auto look = [&](uint64_t w) {
        control |= cells::Below(w, 0x20);
        high |= cells::High(w);
    };
    size_t i = 0;
    for (; i + 8 <= length; i += 8) look(cells::LoadWord(text + i));
    if (i < length) look(cells::LoadWord(text + length - 8));  // overlaps the word before: bytes seen twice change nothing
    return {control != 0, high != 0};
}

// The rows are held as their cells fitted, each as a count, LEB128, of its
// length times two, plus one when its width follows (as a second count)
// because it is not its length; then its bytes. An ASCII cell of up to 63
// bytes costs one byte more than its text.
constexpr size_t kCountsRoom = 20;  // two counts at most
char *PutCount(char *p, uint64_t value) {
    while (value >= 0x80) {
        *p++ = static_cast<char>(value | 0x80);
        value >>= 7;
    }
    *p++ = static_cast<char>(value);
    return p;
}
char *PutCounts(char *p, size_t length, size_t width) {
    p = PutCount(p, length * 2 + (width != length ? 1 : 0));
    return width != length ? PutCount(p, width) : p;
}
// The count at *p, before end; false when the bytes end inside it.
bool TakeCount(const uint8_t *&p, const uint8_t *end, uint64_t *value) {
    uint64_t v = 0;
    for (unsigned shift = 0; p < end && shift < 64; shift += 7) {
        const uint8_t b = *p++;
        v |= static_cast<uint64_t>(b & 0x7F) << shift;
        if (b < 0x80) {
            *value = v;
            return true;
        }
    }
    return false;
}

// A cell fitted into `rows` (as above); its width.
size_t FitInto(const char *text, size_t length, size_t maxWidth, OutBuffer &rows, std::string &scratch) {
    const Seen seen = SeenIn(text, length);
    if (seen.high) {
        const size_t width = Fit(text, length, maxWidth, scratch);
        char *p = PutCounts(rows.Room(kCountsRoom + scratch.size()), scratch.size(), width);
        std::memcpy(p, scratch.data(), scratch.size());
        rows.Wrote(p + scratch.size());
        return width;
    }
    // ASCII: a column a byte, so that the width is the length.
    const bool cut = length > maxWidth;
    const size_t kept = cut ? maxWidth - 1 : length;
    const size_t width = cut ? maxWidth : length;
    char *p = PutCounts(rows.Room(kCountsRoom + kept + kEllipsisBytes), kept + (cut ? kEllipsisBytes : 0), width);
    std::memcpy(p, text, kept);
    if (seen.control) {
        for (size_t i = 0; i < kept; ++i) {
            if (static_cast<unsigned char>(p[i]) < 0x20) p[i] = ' ';
        }
    }
    p += kept;
    if (cut) {
        std::memcpy(p, kEllipsis, kEllipsisBytes);
        p += kEllipsisBytes;
    }
    rows.Wrote(p);
    return width;
}

// The records' cells fitted into `rows` (a memory OutBuffer), each record
// marked there, and each column's width so far: the widest of its cells
// and its name.
class FittedRows {
public:
    FittedRows(OutBuffer &rows, size_t maxWidth) : rows_(&rows), maxWidth_(std::max<size_t>(maxWidth, 1)) {}
    // From here on into `rows`, which holds nothing yet.
    void SetRows(OutBuffer &rows) {
        rows_ = &rows;
        rows_->MarkRecord();
        held_ = 0;
    }

    void Begin(const std::vector<Column> &columns, bool header) {
        columns_ = columns;
        header_ = header;
        begun_ = true;
        widths_.assign(columns.size(), 0);
        names_.clear();
        nameWidths_.clear();
        for (size_t i = 0; i < columns.size(); ++i) {
            names_.emplace_back();
            nameWidths_.push_back(Fit(columns[i].name.data(), columns[i].name.size(), maxWidth_, names_.back()));
            widths_[i] = nameWidths_[i];
        }
        index_ = 0;
        rows_->MarkRecord();
    }
    void Value(const char *text, size_t length) {
        if (index_ >= columns_.size()) return;
        const size_t width = FitInto(text, length, maxWidth_, *rows_, scratch_);
        widths_[index_] = std::max(widths_[index_], width);
        ++index_;
    }
    void EndRecord() {
        while (index_ < columns_.size()) Value("", 0);  // every row holds a cell of each column
        held_ += rows_->RecordLength();
        rows_->MarkRecord();
        ++count_;
        index_ = 0;
    }
    void DropRecord() {
        rows_->DropRecord();
        index_ = 0;
    }
    // The widths of `other`'s columns taken in, its rows counted.
    void Widen(const FittedRows &other) {
        if (!begun_) Begin(other.columns_, other.header_);
        for (size_t i = 0; i < widths_.size() && i < other.widths_.size(); ++i) {
            widths_[i] = std::max(widths_[i], other.widths_[i]);
        }
        count_ += other.count_;
    }

    OutBuffer *rows_;
    size_t held_ = 0;  // the bytes of the whole rows in rows_
    size_t maxWidth_;
    bool begun_ = false;
    std::vector<Column> columns_;
    bool header_ = true;
    std::vector<std::string> names_;  // fitted
    std::vector<size_t> nameWidths_;
    std::vector<size_t> widths_;
    uint64_t count_ = 0;  // the whole rows fitted

private:
    std::string scratch_;
    size_t index_ = 0;
};

// One range's rows, fitted into the range's memory output, which the whole
// format takes in turn with the part (JoinTablePart).
class TablePart final : public Format {
public:
    TablePart(OutBuffer &rows, size_t maxWidth) : rows_(rows, maxWidth) {}
    void Begin(const std::vector<Column> &columns, bool header) override { rows_.Begin(columns, header); }
    void Value(const char *text, size_t length) override { rows_.Value(text, length); }
    void Null() override { rows_.Value("", 0); }
    void EndRecord() override { rows_.EndRecord(); }
    void DropRecord() override { rows_.DropRecord(); }
    bool Finish(std::string *) override { return true; }
    bool Failed() const override { return rows_.rows_->Failed(); }

    FittedRows rows_;
};

class TableFormat final : public Format {
public:
    TableFormat(OutBuffer &out, size_t maxWidth) : out_(out), held_(std::in_place, MemoryBlock{}), fitted_(*held_, maxWidth) {}

    void Begin(const std::vector<Column> &columns, bool header) override { fitted_.Begin(columns, header); }
    void Value(const char *text, size_t length) override { fitted_.Value(text, length); }
    void Null() override { fitted_.Value("", 0); }
    void EndRecord() override {
        fitted_.EndRecord();
        // Into the spool in large appends, not a row at a time.
        if (fitted_.held_ >= kHandOnBytes) HandOn();
    }
    void DropRecord() override { fitted_.DropRecord(); }

    // A part's rows after those held (its whole rows only: a range that
    // stopped inside a record leaves the record's cells after them), its
    // columns and widths.
    void Join(const FittedRows &part, const char *rows, size_t length) {
        if (!part.begun_) return;
        HandOn();
        rows_.Append(rows, std::min(length, part.held_));
        fitted_.Widen(part);
    }

    bool Finish(std::string *error) override {
        HandOn();
        if (!rows_.Seal()) {
            *error = "cannot hold the rows of the table until their widths are known: " + rows_.Error();
            return false;
        }
        const std::vector<size_t> &widths = fitted_.widths_;
        if (fitted_.header_) {
            for (size_t i = 0; i < fitted_.names_.size(); ++i) {
                const std::string &name = fitted_.names_[i];
                Cell(name.data(), name.size(), fitted_.nameWidths_[i], false);
            }
            EndLine();
            for (size_t i = 0; i < widths.size(); ++i) {
                if (i != 0) out_.Append("  ", 2);
                out_.Append(std::string(widths[i], '-'));
            }
            out_.Put('\n');
        }
        right_.clear();
        for (const Column &c : fitted_.columns_) right_.push_back(c.RightAligned() ? 1 : 0);
        cells_.assign(fitted_.columns_.size(), Shown{});
        if (!WriteRows()) {
            *error = "cannot read back the rows of the table: " + hostkit::SystemErrorText();
            return false;
        }
        return out_.Finish(error);
    }
    bool Failed() const override { return out_.Failed() || rows_.Failed() || held_->Failed(); }

private:
    static constexpr size_t kHandOnBytes = 64u << 10;

    // The whole rows held, into the spool (between records: every byte held).
    void HandOn() {
        if (fitted_.held_ == 0) return;
        MemoryBlock block = held_->Take();
        rows_.Append(block.data.get(), fitted_.held_);
        held_.emplace(std::move(block));  // the block again, for the rows to come
        fitted_.SetRows(*held_);
    }

    // Every row the spool holds, aligned; false when it could not be read.
    bool WriteRows() {
        if (fitted_.columns_.empty()) {  // rows without cells hold no bytes: a blank line each
            for (uint64_t r = 0; r < fitted_.count_; ++r) EndLine();
            return true;
        }
        const int64_t size = rows_.Size();
        if (const uint8_t *all = rows_.MemoryAt(0, static_cast<size_t>(size))) {
            return WriteWholeRows(all, all + size) == all + size;
        }
        std::vector<uint8_t> chunk(256u << 10);
        size_t held = 0;  // of chunk: the start of a row not yet written
        for (int64_t at = 0; at < size;) {
            if (held == chunk.size()) chunk.resize(2 * chunk.size());  // a row longer than the chunk
            const int64_t got = rows_.ReadAt(at, chunk.data() + held, chunk.size() - held);
            if (got <= 0) return false;
            at += got;
            const uint8_t *end = chunk.data() + held + got;
            const uint8_t *done = WriteWholeRows(chunk.data(), end);
            held = static_cast<size_t>(end - done);
            std::memmove(chunk.data(), done, held);
        }
        return held == 0;
    }
    // The whole rows in [p, end) written; where the first row not whole begins.
    const uint8_t *WriteWholeRows(const uint8_t *p, const uint8_t *end) {
        const size_t columns = fitted_.columns_.size();
        for (;;) {
            const uint8_t *row = p;
            size_t i = 0;
            for (; i < columns; ++i) {
                uint64_t count = 0, width = 0;
                if (!TakeCount(p, end, &count)) break;
                const uint64_t length = count / 2;
                width = length;
                if ((count & 1) != 0 && !TakeCount(p, end, &width)) break;
                if (length > static_cast<uint64_t>(end - p)) break;
                cells_[i] = {reinterpret_cast<const char *>(p), static_cast<size_t>(length), static_cast<size_t>(width)};
                p += length;
            }
            if (i < columns) return row;  // the rest of the row is to come
            for (size_t k = 0; k < columns; ++k) Cell(cells_[k].text, cells_[k].length, cells_[k].width, right_[k] != 0);
            EndLine();
        }
    }

    // shown: the text's own width, as it was fitted.
    void Cell(const char *text, size_t length, size_t shown, bool right) {
        const size_t width = fitted_.widths_[index_];
        const size_t pad = shown < width ? width - shown : 0;
        // Blanks are written only when text follows them, so that lines
        // carry no trailing blanks.
        const size_t before = pendingBlanks_ + (index_ != 0 ? 2 : 0);
        ++index_;
        if (length == 0) {
            pendingBlanks_ = before + width;
            return;
        }
        const size_t blanks = before + (right ? pad : 0);
        char *p = out_.Room(blanks + length);
        std::memset(p, ' ', blanks);
        std::memcpy(p + blanks, text, length);
        out_.Wrote(p + blanks + length);
        pendingBlanks_ = right ? 0 : pad;
    }
    void EndLine() {
        out_.Put('\n');
        pendingBlanks_ = 0;
        index_ = 0;
    }

    struct Shown {
        const char *text = nullptr;
        size_t length = 0, width = 0;
    };

    OutBuffer &out_;
    std::optional<OutBuffer> held_;  // the rows fitted, not yet in the spool
    FittedRows fitted_;
    // The rows fitted, as FittedRows writes them; in half a spool's usual
    // memory, which leaves room for the ranges in flight of a parallel run.
    hostkit::Spool rows_{hostkit::kSpoolMemoryBytes / 2};
    std::vector<uint8_t> right_;
    std::vector<Shown> cells_;  // the row being written
    size_t index_ = 0;
    size_t pendingBlanks_ = 0;
};

}  // namespace

std::unique_ptr<Format> MakeTableFormat(OutBuffer &out, size_t maxWidth) {
    return std::make_unique<TableFormat>(out, maxWidth);
}

std::unique_ptr<Format> MakeTablePart(OutBuffer &rows, size_t maxWidth) {
    return std::make_unique<TablePart>(rows, maxWidth);
}

bool JoinTablePart(Format &whole, const Format &part, const char *rows, size_t length) {
    auto *table = dynamic_cast<TableFormat *>(&whole);
    const auto *fitted = dynamic_cast<const TablePart *>(&part);
    if (table == nullptr || fitted == nullptr) return false;
    table->Join(fitted->rows_, rows, length);
    return !table->Failed();
}

}  // namespace dbfconv
