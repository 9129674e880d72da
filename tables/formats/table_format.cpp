#include "table_format.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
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

// The rows are held in pieces, each its length (8 bytes, little endian:
// a row may be as long as --max-width lets it) and whole rows: the pieces
// are written out at once by several threads, each into a block of its
// own, the blocks taken in order.
constexpr size_t kPieceHead = 8;
// A range's rows are cut into pieces of about this size, so that a writing
// thread holds little.
constexpr size_t kPieceBytes = 64u << 10;

// The records' cells fitted into `rows` (a memory OutBuffer that holds
// nothing yet), each record marked there, in pieces of at least
// `pieceBytes` (the last one open: its length is written by ClosePiece);
// and each column's width so far: the widest of its cells and its name.
class FittedRows {
public:
    FittedRows(OutBuffer &rows, size_t maxWidth, size_t pieceBytes)
        : rows_(&rows), maxWidth_(std::max<size_t>(maxWidth, 1)), pieceBytes_(pieceBytes) {}
    // From here on into `rows`, which holds nothing yet.
    void SetRows(OutBuffer &rows) {
        rows_ = &rows;
        rows_->MarkRecord();
        held_ = 0;
        OpenPiece();
    }
    // The open piece's length, written into `data`, the start of the bytes
    // rows_ held.
    void ClosePiece(char *data) const {
        const uint64_t length = held_ - pieceAt_ - kPieceHead;
        for (size_t i = 0; i < kPieceHead; ++i) data[pieceAt_ + i] = static_cast<char>(length >> (8 * i));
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
        held_ = 0;
        OpenPiece();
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
        if (held_ - pieceAt_ >= pieceBytes_) {
            ClosePiece(rows_->RecordStart() - held_);  // the mark is where held_ ends
            OpenPiece();
        }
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
    size_t held_ = 0;  // the bytes of the whole rows in rows_, the pieces' heads included
    size_t pieceAt_ = 0;  // of held_: where the open piece begins
    size_t maxWidth_;
    size_t pieceBytes_;
    bool begun_ = false;
    std::vector<Column> columns_;
    bool header_ = true;
    std::vector<std::string> names_;  // fitted
    std::vector<size_t> nameWidths_;
    std::vector<size_t> widths_;
    uint64_t count_ = 0;  // the whole rows fitted

private:
    void OpenPiece() {
        pieceAt_ = held_;
        rows_->Wrote(rows_->Room(kPieceHead) + kPieceHead);
        held_ += kPieceHead;
        rows_->MarkRecord();
    }

    std::string scratch_;
    size_t index_ = 0;
};

// One range's rows, fitted into the range's memory output, which the whole
// format takes in turn with the part (JoinTablePart).
class TablePart final : public Format {
public:
    TablePart(OutBuffer &rows, size_t maxWidth) : rows_(rows, maxWidth, kPieceBytes) {}
    void Begin(const std::vector<Column> &columns, bool header) override { rows_.Begin(columns, header); }
    void Value(const char *text, size_t length) override { rows_.Value(text, length); }
    void Null() override { rows_.Value("", 0); }
    void EndRecord() override { rows_.EndRecord(); }
    void DropRecord() override { rows_.DropRecord(); }
    bool Finish(std::string *) override { return true; }
    bool Failed() const override { return rows_.rows_->Failed(); }

    FittedRows rows_;
};

// The lines of rows whose widths are known, into `out`.
class LineWriter {
public:
    LineWriter(OutBuffer &out, const std::vector<size_t> &widths, const std::vector<uint8_t> &right)
        : out_(out), widths_(widths), right_(right), cells_(widths.size()) {}

    // The whole rows in [p, end) written; where the first row not whole begins.
    const uint8_t *Rows(const uint8_t *p, const uint8_t *end) {
        const size_t columns = widths_.size();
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
            if (i < columns || columns == 0) return row;  // the rest of the row is to come
            for (size_t k = 0; k < columns; ++k) Cell(cells_[k].text, cells_[k].length, cells_[k].width, right_[k] != 0);
            EndLine();
        }
    }

    // shown: the text's own width, as it was fitted.
    void Cell(const char *text, size_t length, size_t shown, bool right) {
        const size_t width = widths_[index_];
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

private:
    struct Shown {
        const char *text = nullptr;
        size_t length = 0, width = 0;
    };
    OutBuffer &out_;
    const std::vector<size_t> &widths_;
    const std::vector<uint8_t> &right_;
    std::vector<Shown> cells_;  // the row being written
    size_t index_ = 0;
    size_t pendingBlanks_ = 0;
};

// Measured (1M and 10M records): four threads write the rows out as fast
// as fifteen, and hold less.
constexpr unsigned kMostWriters = 4;

class TableFormat final : public Format {
public:
    TableFormat(OutBuffer &out, size_t maxWidth, unsigned jobs)
        : out_(out), jobs_(std::max(jobs, 1u)), held_(std::in_place, MemoryBlock{}), fitted_(*held_, maxWidth, SIZE_MAX) {}

    void Begin(const std::vector<Column> &columns, bool header) override { fitted_.Begin(columns, header); }
    void Value(const char *text, size_t length) override { fitted_.Value(text, length); }
    void Null() override { fitted_.Value("", 0); }
    void EndRecord() override {
        fitted_.EndRecord();
        // Into the spool in large appends, not a row at a time.
        if (fitted_.held_ >= kPieceBytes) HandOn();
    }
    void DropRecord() override { fitted_.DropRecord(); }

    // A part's rows after those held (its whole rows only: a range that
    // stopped inside a record leaves the record's cells after them), its
    // columns and widths.
    void Join(const FittedRows &part, char *rows, size_t length) {
        if (!part.begun_) return;
        if (length < part.held_) {  // not the part's bytes: the table would lose rows
            lost_ = true;
            return;
        }
        HandOn();
        part.ClosePiece(rows);
        rows_.Append(rows, part.held_);
        fitted_.Widen(part);
    }

    bool Finish(std::string *error) override {
        HandOn();
        if (lost_ || !rows_.Seal()) {
            *error = "cannot hold the rows of the table until their widths are known: " +
                     (lost_ ? std::string("a range's rows were cut short") : rows_.Error());
            return false;
        }
        const std::vector<size_t> &widths = fitted_.widths_;
        right_.clear();
        for (const Column &c : fitted_.columns_) right_.push_back(c.RightAligned() ? 1 : 0);
        LineWriter lines(out_, widths, right_);
        if (fitted_.header_) {
            for (size_t i = 0; i < fitted_.names_.size(); ++i) {
                const std::string &name = fitted_.names_[i];
                lines.Cell(name.data(), name.size(), fitted_.nameWidths_[i], false);
            }
            lines.EndLine();
            for (size_t i = 0; i < widths.size(); ++i) {
                if (i != 0) out_.Append("  ", 2);
                out_.Append(std::string(widths[i], '-'));
            }
            out_.Put('\n');
        }
        if (fitted_.columns_.empty()) {  // rows without cells hold no bytes: a blank line each
            for (uint64_t r = 0; r < fitted_.count_; ++r) lines.EndLine();
        } else if (!(jobs_ > 1 && rows_.Size() > static_cast<int64_t>(2 * kPieceBytes) ? WriteAtOnce() : WriteInTurn())) {
            *error = "cannot read back the rows of the table: " + readError_;
            return false;
        }
        return out_.Finish(error);
    }
    bool Failed() const override { return lost_ || out_.Failed() || rows_.Failed() || held_->Failed(); }

private:
    // The whole rows held, as one piece, into the spool (between records:
    // every byte held).
    void HandOn() {
        if (fitted_.held_ <= kPieceHead) return;  // no row in the piece
        MemoryBlock block = held_->Take();
        fitted_.ClosePiece(block.data.get());
        rows_.Append(block.data.get(), fitted_.held_);
        held_.emplace(std::move(block));  // the block again, for the rows to come
        fitted_.SetRows(*held_);
    }

    // The piece at *at: where its rows begin and their length, *at moved
    // past it. False at the end or when the spool could not be read
    // (readError_).
    bool Head(int64_t *at, int64_t *from, size_t *length) {
        uint8_t head[kPieceHead];
        if (*at >= rows_.Size() || !ReadFully(*at, head, kPieceHead)) return false;
        uint64_t n = 0;
        for (size_t i = 0; i < kPieceHead; ++i) n |= static_cast<uint64_t>(head[i]) << (8 * i);
        *from = *at + static_cast<int64_t>(kPieceHead);
        if (n > static_cast<uint64_t>(rows_.Size() - *from)) return Corrupt();  // past the spool's end
        *at = *from + static_cast<int64_t>(n);
        *length = static_cast<size_t>(n);
        return true;
    }
    // Its rows: in memory, or read into `buffer`.
    bool Body(int64_t from, size_t length, std::vector<uint8_t> &buffer, const uint8_t **rows) {
        if ((*rows = rows_.MemoryAt(from, length)) != nullptr) return true;
        buffer.resize(length);
        *rows = buffer.data();
        return ReadFully(from, buffer.data(), length);
    }
    bool ReadFully(int64_t at, void *into, size_t length) {
        if (const uint8_t *held = rows_.MemoryAt(at, length)) {
            std::memcpy(into, held, length);
            return true;
        }
        auto *p = static_cast<uint8_t *>(into);
        while (length > 0) {
            const int64_t got = rows_.ReadAt(at, p, length);
            if (got <= 0) {
                std::lock_guard<std::mutex> hold(failure_);
                if (readError_.empty()) readError_ = got < 0 ? hostkit::SystemErrorText() : "it ends early";
                return false;
            }
            at += got;
            p += got;
            length -= static_cast<size_t>(got);
        }
        return true;
    }

    // One piece after another, by this thread.
    bool WriteInTurn() {
        LineWriter lines(out_, fitted_.widths_, right_);
        std::vector<uint8_t> buffer;
        const uint8_t *rows = nullptr;
        size_t length = 0;
        for (int64_t at = 0, from = 0; at < rows_.Size();) {
            if (!Head(&at, &from, &length) || !Body(from, length, buffer, &rows)) return false;
            if (lines.Rows(rows, rows + length) != rows + length) return Corrupt();
        }
        return true;
    }
    // The pieces written at once by up to kMostWriters threads, each piece
    // into a block of its thread's, the blocks appended in the pieces'
    // order: at most a piece and its block a thread are held. A piece taken
    // and not yet appended is one a thread, so each thread waits for its
    // turn on a condition of its own (its piece's number modulo the
    // threads), which the thread before it wakes.
    bool WriteAtOnce() {
        struct Turn {
            std::condition_variable come;
        };
        const unsigned writers = std::min(jobs_, kMostWriters);
        std::vector<Turn> turns(writers);
        std::mutex taking, turn;
        int64_t at = 0;       // of the next piece to take
        size_t taken = 0;     // pieces taken
        size_t written = 0;   // pieces appended to the output, under turn
        bool failed = false;  // under turn
        auto work = [&] {
            std::vector<uint8_t> buffer;
            MemoryBlock block;
            for (;;) {
                const uint8_t *rows = nullptr;
                int64_t from = 0;
                size_t length = 0, index = 0;
                bool ok = false;
                {
                    std::lock_guard<std::mutex> hold(taking);
                    if (at >= rows_.Size()) return;
                    ok = Head(&at, &from, &length);
                    index = taken++;
                    if (!ok) at = rows_.Size();  // no piece after it can be found
                }
                ok = ok && Body(from, length, buffer, &rows);
                OutBuffer text(std::move(block));
                if (ok) {
                    LineWriter lines(text, fitted_.widths_, right_);
                    ok = lines.Rows(rows, rows + length) == rows + length || Corrupt();
                }
                block = text.Take();
                {
                    std::unique_lock<std::mutex> hold(turn);
                    turns[index % writers].come.wait(hold, [&] { return written == index || failed; });
                    ok = ok && !failed;
                }
                // Its turn: the output is this thread's alone until written moves on.
                if (ok) {
                    out_.Append(block.data.get(), block.used);
                    ok = !out_.Failed();
                }
                std::lock_guard<std::mutex> hold(turn);
                ++written;
                if (!ok && !failed) {
                    failed = true;
                    for (Turn &t : turns) t.come.notify_all();
                }
                if (failed) return;
                turns[written % writers].come.notify_one();
            }
        };
        std::vector<std::thread> threads;
        for (unsigned t = 0; t < writers; ++t) threads.emplace_back(work);
        for (std::thread &t : threads) t.join();
        return !failed || out_.Failed();  // a failed output says so in Finish
    }
    bool Corrupt() {
        std::lock_guard<std::mutex> hold(failure_);
        if (readError_.empty()) readError_ = "they are not as they were written";
        return false;
    }

    OutBuffer &out_;
    unsigned jobs_;
    std::optional<OutBuffer> held_;  // the rows fitted, not yet in the spool
    FittedRows fitted_;
    // The rows fitted, in pieces; in a quarter of a spool's usual memory
    // (its file is written as fast in appends of that size), which leaves
    // room for the ranges in flight of a parallel run.
    hostkit::Spool rows_{hostkit::kSpoolMemoryBytes / 4};
    bool lost_ = false;
    std::vector<uint8_t> right_;
    std::mutex failure_;
    std::string readError_;
};

}  // namespace

char *TableCells::Escaped(char *out, const char *text, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        *out++ = c < 0x20 ? ' ' : static_cast<char>(c);
    }
    return out;
}

void TableCells::EndRow(OutBuffer &out) {
    const char *p = out.RecordStart();
    const char *end = p + out.RecordLength();
    if (columns_ != 0) {
        for (;;) {
            const auto *stop = static_cast<const char *>(std::memchr(p, kSeparator, static_cast<size_t>(end - p)));
            const char *cell = stop != nullptr ? stop : end;
            table_->Value(p, static_cast<size_t>(cell - p));
            if (stop == nullptr) break;
            p = stop + 1;
        }
    }
    table_->EndRecord();
    out.Wrote(out.RecordStart());
}

std::unique_ptr<Format> MakeTableFormat(OutBuffer &out, size_t maxWidth, unsigned jobs) {
    return std::make_unique<TableFormat>(out, maxWidth, jobs);
}

std::unique_ptr<Format> MakeTablePart(OutBuffer &rows, size_t maxWidth) {
    return std::make_unique<TablePart>(rows, maxWidth);
}

bool JoinTablePart(Format &whole, const Format &part, char *rows, size_t length) {
    auto *table = dynamic_cast<TableFormat *>(&whole);
    const auto *fitted = dynamic_cast<const TablePart *>(&part);
    if (table == nullptr || fitted == nullptr) return false;
    table->Join(fitted->rows_, rows, length);
    return !table->Failed();
}

}  // namespace dbfconv
