// Rows on their way into a database table: the values of records in a
// block, each row its cells in column order, the text of every cell in one
// buffer. A RowCollector is the Format that fills blocks from a table's
// records and hands each full one on; the database's writer inserts a whole
// block at a time. Blocks are reused: their buffers grow to a block's size
// once and stay.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "appended_bytes.h"
#include "formats.h"

namespace dbfconv {

struct Cell {
    enum class Kind : uint8_t { Null, Integer, Real, Text, Blob };
    Kind kind = Kind::Null;
    uint32_t length = 0;  // Text, Blob: bytes at `offset` of the block's text
    union {
        int64_t integer;
        double real;
        size_t offset;
    };
    Cell() : integer(0) {}
};

struct RowBlock {
    std::vector<Cell> cells;  // rows * columns
    AppendedBytes bytes;      // the text of the Text and Blob cells
    size_t rows = 0;

    const char *TextOf(const Cell &cell) const { return bytes.data() + cell.offset; }
    void Clear() {
        cells.clear();
        bytes.clear();
        rows = 0;
    }
};

// A block is handed on when it holds this many rows or bytes of text,
// whichever comes first.
constexpr size_t kBlockRows = 128;
constexpr size_t kBlockBytes = 32u << 10;
// The blocks a range converted in parallel holds before its worker waits
// for the writer (run_database.h). A range of no more records than these
// blocks take is decoded whole while the writer inserts the ranges before
// it, so that the workers never wait for each other.
constexpr size_t kBlocksPerRange = 4;

// The records of such a range, for records of `length` bytes.
inline uint64_t RecordsPerBlockedRange(uint64_t length) {
    const uint64_t byBytes = kBlocksPerRange * kBlockBytes / (length == 0 ? 1 : length);
    const uint64_t byRows = kBlocksPerRange * kBlockRows;
    return byBytes < byRows ? (byBytes == 0 ? 1 : byBytes) : byRows;
}

class RowCollector final : public Format {
public:
    // began: the columns, once known (the table's first range makes the
    // table of them). full: a block to take; it leaves the block empty,
    // and returns false when no more rows are wanted (the writer failed).
    using Began = std::function<void(const std::vector<Column> &columns)>;
    using Full = std::function<bool(RowBlock &block)>;
    RowCollector(Began began, Full full) : began_(std::move(began)), full_(std::move(full)) {}

    void Begin(const std::vector<Column> &columns, bool header) override;
    void Value(const char *text, size_t length) override;
    void Null() override;
    bool Typed(const TypedValue &value) override;
    bool HoldsBinary() const override { return true; }
    void EndRecord() override;
    void DropRecord() override;
    // Hands on the last rows.
    bool Finish(std::string *error) override;
    bool Failed() const override { return failed_; }

private:
    Cell &Next(Cell::Kind kind);
    void Text(Cell::Kind kind, const char *text, size_t length);
    void HandOn();

    Began began_;
    Full full_;
    std::vector<Column> columns_;
    RowBlock block_;
    size_t index_ = 0;      // the values given of the row being made
    size_t rowBytes_ = 0;   // where its text begins in the block
    bool failed_ = false;
};

}  // namespace dbfconv
