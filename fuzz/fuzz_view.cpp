// Fuzz target: a table read through the view a host builds for it, as
// dbfconv reads a Visual FoxPro or dBase 7 table (or any table whose own
// header the filter would misread): the host's header parse in the layout
// the version byte names, the built header, and the filter's conversion of
// the view. The input is the table file. A failed check aborts, so that
// libFuzzer keeps the input:
//   - the built header is one the filter reads: at most 32767 bytes, ended
//     by 0x0D, with the table's record length;
//   - every record break, mapped back, lies in the file after its header.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver.h"
#include "entries.h"
#include "output.h"
#include "table_header.h"
#include "table_view.h"
#include "view_header.h"

namespace {

struct Breaks : hostkit::OutputSink {
    int16_t BreakOut(int16_t kind, int32_t value) override {
        if (kind == BreakRecord) positions.push_back(value);
        return 0;
    }
    std::vector<int32_t> positions;
};

[[noreturn]] void Fail(const std::string &what) {
    std::fprintf(stderr, "fuzz_view: %s\n", what.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    hostkit::TableHeader header;
    std::string error;
    if (!hostkit::ParseTableHeader(data, size, static_cast<int64_t>(size), &header, &error)) return 0;
    if (header.fields.size() > 2000) return 0;  // a wide header converts slowly, and is fuzzed plain
    const std::vector<uint8_t> built = hostkit::ViewHeaderOf(header);
    if (built.size() > hostkit::kLongestHeader && hostkit::NeedsBuiltHeader(header)) Fail("built header too long");
    if (hostkit::NeedsBuiltHeader(header) && built.back() != 0x0D) Fail("built header not ended by 0x0D");
    if ((built[10] | built[11] << 8) != header.recordLength) Fail("built header changed the record length");

    hostkit::TableView view(
        built,
        [data, size](int64_t offset, void *buffer, uint32_t want) -> int64_t {
            if (offset < 0 || static_cast<uint64_t>(offset) >= size) return 0;
            const size_t n = std::min<size_t>(want, size - static_cast<size_t>(offset));
            std::copy_n(data + offset, n, static_cast<uint8_t *>(buffer));
            return static_cast<int64_t>(n);
        },
        header.headerLength, static_cast<int64_t>(size) - header.headerLength);
    Breaks breaks;
    hostkit::Convert(hostkit::EntriesFrom(&VwGetRtns), view.Host(), breaks);
    for (const int32_t b : breaks.positions) {
        const int64_t at = view.FileOffset(b);
        if (at <= header.headerLength || at > static_cast<int64_t>(size)) Fail("a break outside the records");
    }
    return 0;
}
