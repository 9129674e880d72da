// -f table: the records as aligned columns for reading on a terminal.
//
// Each column is as wide as its widest value, the header's name included,
// and at most maxWidth terminal columns: a longer value is cut at a
// character's boundary (never inside a UTF-8 sequence) and ends in "…".
// Widths are display columns: an East Asian wide character takes two, a
// combining mark none. Numeric fields are aligned right, the rest left;
// lines carry no trailing blanks; a tab or line break in a value shows as a
// blank.
//
// The widths need every record, so the rows are held, fitted, until Finish
// writes them: in a spool (hostkit/spool.h), a bounded memory area and a
// temporary file past it, written in large appends, so memory stays bounded
// whatever the table's size. Nothing reaches the output before Finish. One
// format takes a whole table: every range of it one after another, or, for
// ranges converted at once, each range's part (MakeTablePart) joined in the
// table's order, its widths taken in.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cell_rules.h"
#include "formats.h"
#include "out_buffer.h"

namespace dbfconv {

// maxWidth: 1 or more. jobs: the threads that write the rows out at once
// once their widths are known (1: this one alone).
std::unique_ptr<Format> MakeTableFormat(OutBuffer &out, size_t maxWidth, unsigned jobs = 1);

// One range's rows, fitted as the whole format fits them, into `rows` (a
// memory OutBuffer, which needs to last only while the part is written to):
// what the range's output holds.
std::unique_ptr<Format> MakeTablePart(OutBuffer &rows, size_t maxWidth);
// A part's rows (the range's output, `length` bytes at `rows`, which the
// join may write to) after those the whole format holds, its columns (the first part joined gives them) and
// its widths taken in. False once the whole cannot hold the rows (its Finish
// says why), or when a format is not of these makers.
bool JoinTablePart(Format &whole, const Format &part, char *rows, size_t length);

// The table's cells as the block sinks (block_values.h) write them: a
// record's cells into a scratch block, a unit separator between them
// (control bytes in a value are blanks, as the table shows them, so none
// stands inside a cell), handed at the record's end to the table format
// (or the range's part of it), which fits them and keeps the widths. No
// header line: the format fits the names itself.
class TableCells {
public:
    static constexpr bool kJson = false;
    static constexpr bool kHoldsBinary = false;  // a binary memo shows the filter's label
    static constexpr char kSeparator = '\x1F';
    static constexpr std::string_view kNull = "";
    static constexpr std::string_view kLineEnd = "";
    static constexpr std::string_view kEmptyLine = "";
    DBFCONV_HOT static constexpr uint64_t Marks(uint64_t w) { return cells::Below(w, 0x20); }
    static constexpr size_t TextRoom(size_t length) { return length; }
    static char *Escaped(char *out, const char *text, size_t length);

    explicit TableCells(Format &table) : table_(&table) {}

    void Begin(const std::vector<Column> &columns, bool header) {
        columns_ = columns.size();
        table_->Begin(columns, header);
    }
    // The record's cells, the bytes after out's last mark, handed on to the
    // format; the block holds nothing of them after.
    void EndRow(OutBuffer &out);
    void DropRecord() { table_->DropRecord(); }
    bool Finish(std::string *error) { return table_->Finish(error); }
    bool Failed() const { return table_->Failed(); }

private:
    Format *table_;
    size_t columns_ = 0;
};

}  // namespace dbfconv
