/*
 * Joins a header in memory and a stretch of a file into one stream for a caller that knows just a
 * HostFile. A read arrives through the handle's operations, finds its view by the owner pointer,
 * and runs from position_ through the header and on into the window, where view positions become
 * file offsets for the source. SourceOf builds such a source from another HostFile.
 */
#include "table_view.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace hostkit {

TableView::TableView(std::vector<uint8_t> header, Source source, int64_t windowOffset, int64_t windowLength)
    : header_(std::move(header)), source_(std::move(source)), windowOffset_(windowOffset),
      windowLength_(std::max<int64_t>(windowLength, 0)) {
    handle_.ops = KeptPositionOperations<TableView>();
    handle_.owner = this;
}

// The cast holds because ops is the first member of Handle, so both have one address.
TableView *TableView::From(HostFile *file) { return reinterpret_cast<Handle *>(file)->owner; }

int64_t TableView::FileOffset(int64_t viewOffset) const {
    if (viewOffset < headerLength() || viewOffset >= Size()) return -1;
    return windowOffset_ + (viewOffset - headerLength());
}

int32_t TableView::DoRead(HostFile *file, void *buffer, uint32_t size, uint32_t *count) {
    TableView &self = *From(file);
    auto *out = static_cast<uint8_t *>(buffer);
    uint32_t done = 0;
    if (self.position_ >= 0 && self.position_ < self.headerLength()) {
        const auto n = static_cast<uint32_t>(std::min<int64_t>(size, self.headerLength() - self.position_));
        std::memcpy(out, self.header_.data() + self.position_, n);
        done += n;
        self.position_ += n;
    }
    // One read may cross over: with a 97-byte header, position 90 and size 32, 7 bytes come from
    // memory and 25 from the window's start.
    while (done < size && self.position_ >= self.headerLength() && self.position_ < self.Size()) {
        const auto want = static_cast<uint32_t>(std::min<int64_t>(size - done, self.Size() - self.position_));
        const int64_t got = self.source_(self.windowOffset_ + (self.position_ - self.headerLength()), out + done, want);
        if (got < 0) return -1;
        if (got == 0) break;  // the file ends inside the window
        const auto n = static_cast<uint32_t>(std::min<int64_t>(got, want));
        done += n;
        self.position_ += n;
    }
    *count = done;
    return 0;
}

TableView::Source SourceOf(HostFile *file) {
    // The bare pointer is captured, so the file object must outlive the source.
    return [file](int64_t offset, void *buffer, uint32_t size) -> int64_t {
        if (file->Seek64(file, 0, offset) != 0) return -1;
        uint32_t count = 0;
        if (file->Read(file, buffer, size, &count) != 0) return -1;
        return std::min(count, size);
    };
}

}  // namespace hostkit
