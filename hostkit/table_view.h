// A host file object that shows the filter a table in the shape it reads:
// a header held in memory (bytes the host built, view_header.h), followed by
// a window of the table's file, the bytes [offset, offset + length), read
// from a source at file offsets. Past the window's end is the end of the
// data.
//
// The filter positions correctly only up to offset 2^31 - 1 (its reach): a
// table whose records lie further on is shown to it a window at a time,
// each window below its reach. The view keeps its own position, and maps a
// position inside the window back to the file's (the record breaks the
// filter reports are the view's positions).
//
//   Read      header bytes, then window bytes; a failed source read fails
//   Seek      whence 0, 1 or 2 (from the view's end), unsigned 32-bit offset;
//   Seek64    signed 64-bit offset; past the end succeeds, a read there gives
//             no bytes; before the start fails
//   Tell      fails when the position does not fit 32 bits
//   GetInfo   24 answers 0 (use Seek64/Tell64); every other id answers 1
#pragma once

#include <dbasefilter/dbasefilter.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "host_file_ops.h"

namespace hostkit {

// The filter reads bytes at offsets up to here.
constexpr int64_t kFilterReach = INT32_MAX;

class TableView {
public:
    // Reads up to size bytes at a file offset: the count (0 at the end), or
    // -1 when the read failed.
    using Source = std::function<int64_t(int64_t offset, void *buffer, uint32_t size)>;

    TableView(std::vector<uint8_t> header, Source source, int64_t windowOffset, int64_t windowLength);
    TableView(const TableView &) = delete;
    TableView &operator=(const TableView &) = delete;

    HostFile *Host() { return &handle_.ops; }

    // The header's length plus the window's.
    int64_t Size() const { return headerLength() + windowLength_; }
    // The file offset that a view offset inside the window stands for; -1
    // for one in the header or past the window.
    int64_t FileOffset(int64_t viewOffset) const;

private:
    static TableView *From(HostFile *file);
    HOSTKIT_KEPT_POSITION_FILE_OPERATIONS;

    int64_t headerLength() const { return static_cast<int64_t>(header_.size()); }

    // The filter sees only the operations at the start of the handle.
    struct Handle {
        HostFile ops;
        TableView *owner;
    } handle_{};
    std::vector<uint8_t> header_;
    Source source_;
    int64_t windowOffset_;
    int64_t windowLength_;
    int64_t position_ = 0;
};

// A source that reads another host file object through its Seek64 and Read
// (an OsFile's read-ahead block then serves the view as it serves the filter).
TableView::Source SourceOf(HostFile *file);

}  // namespace hostkit
