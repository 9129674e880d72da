// The _deleted column (--deleted include or only): each row ends with
// whether its record is deleted, written by the block sinks
// (block_values.h) and, for the other formats, by the layer between the
// typed values and the format. The filter is shown every record as live
// (deleted_view.h), so the rows of a range are its records one after
// another from the range's first: the row's flag is read from the file at
// its place.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "os_file.h"
#include "passing_layer.h"
#include "settings.h"
#include "table_header.h"
#include "typed_value.h"

namespace dbfconv {

// The column's name in every format.
inline constexpr const char *kDeletedColumn = "_deleted";

// The column as a format is given it, after the table's: a logical, typed
// when the values are.
Column DeletedColumnOf(bool typed);

// The columns with the _deleted column after them, its key made unique
// (a field of that name keeps it).
std::vector<Column> WithDeletedColumn(std::vector<Column> columns, bool typed);

// The column's value: typed (a logical), or as the filter writes a logical.
TypedValue DeletedValue(bool deleted);
inline std::string_view DeletedText(bool deleted) { return deleted ? "TRUE" : "FALSE"; }

// Whether each row's record is deleted, row after row.
class DeletedMarks {
public:
    // firstRecord: the range's first record (0 the table's first).
    DeletedMarks(hostkit::OsFile &file, const hostkit::TableHeader &header, DeletedRecords shown, uint64_t firstRecord)
        : file_(file), header_(header), shown_(shown), next_(firstRecord) {}

    // The next row's.
    bool Next();
    DeletedRecords Shown() const { return shown_; }

private:
    hostkit::OsFile &file_;
    const hostkit::TableHeader &header_;
    DeletedRecords shown_;
    uint64_t next_;  // the record of the next row
};

class DeletedColumnLayer final : public PassingLayer {
public:
    DeletedColumnLayer(Format &inner, DeletedMarks marks, bool typed)
        : PassingLayer(inner), marks_(marks), typed_(typed) {}

    void Begin(const std::vector<Column> &columns, bool header) override;
    void EndRecord() override;

private:
    DeletedMarks marks_;
    bool typed_;
    std::vector<Column> columns_;
};

}  // namespace dbfconv
