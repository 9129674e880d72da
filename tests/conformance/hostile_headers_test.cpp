// Crafted headers through the shared library: record counts, header and
// record lengths at their edges, field lengths that do not add up, more
// descriptors than columns, and files cut to 0-40 bytes. Each conversion must
// come to an end: VwStreamRead returns 1 after the end-of-data break (or the
// open refuses a record count of 0), straight through and with a stop at
// every record break, with the same output both ways.
#include <gtest/gtest.h>

#include "conformance.h"
#include "table_builder.h"

namespace {

using hostkit::Table;
using Bytes = std::vector<uint8_t>;

struct Outcome {
    int16_t openResult = 0;
    bool finished = false;
    std::string trace;
};

Outcome Convert(const Bytes &bytes, uint64_t stopEvery) {
    hostkit::MemoryFile file(bytes);
    file.logging = false;
    hostkit::TraceWriter trace;
    trace.stopEvery = stopEvery;
    hostkit::ConversionOptions options;
    // Every stop is at a record break and each record takes at least a byte.
    options.maxReadCalls = bytes.size() + 2;
    const hostkit::ConversionResult result =
        hostkit::Convert(conformance::Entries(), file.Host(), trace, options);
    EXPECT_TRUE(result.allocated);
    EXPECT_EQ(trace.userDataMismatches, 0u);
    return {result.openResult, result.finished, trace.Text()};
}

// Three records of two fields (C 4, N 3): records of 8 bytes.
Table Base() {
    Table table;
    table.Field("NAME", 'C', 4).Field("QTY", 'N', 3);
    table.Row({"ab", "1"}).Row({"cd", "22"}).Deleted().Row({"ef", "333"});
    return table;
}

Table Descriptors(int count) {
    Table table;
    for (int i = 0; i < count; ++i) table.Field("F" + std::to_string(i), i % 2 ? 'N' : 'C', 2);
    table.Row({}).Row({"x", "1"}).Deleted().Row({"y", "2"});
    return table;
}

struct Case {
    std::string name;
    Bytes bytes;
    int16_t openResult = 0;
};

std::vector<Case> HostileHeaders() {
    std::vector<Case> cases = {
        {"record count 0", Base().RecordCount(0).Bytes(), ErrNoRecords},
        {"record count 1", Base().RecordCount(1).Bytes()},
        {"record count 0xFFFFFFFF", Base().RecordCount(0xFFFFFFFF).Bytes()},
        {"header length 0", Base().HeaderLength(0).Bytes()},
        {"header length 31", Base().HeaderLength(31).Bytes()},
        {"header length 33", Base().HeaderLength(33).Bytes()},
        {"header length 0x7FFF", Base().HeaderLength(0x7FFF).Bytes()},
        {"header length 0x8000", Base().HeaderLength(0x8000).Bytes()},
        {"header length 0xFFFF", Base().HeaderLength(0xFFFF).Bytes()},
        {"record length 0", Base().RecordLength(0).Bytes()},
        {"record length 1", Base().RecordLength(1).Bytes()},
        {"record length 2", Base().RecordLength(2).Bytes()},
        {"record length 0xFFFF", Base().RecordLength(0xFFFF).Bytes()},
        {"field lengths more than the record length", Base().RecordLength(5).Bytes()},
        {"field lengths less than the record length", Base().RecordLength(13).Bytes()},
        {"401 descriptors", Descriptors(401).Bytes()},
        {"1000 descriptors", Descriptors(1000).Bytes()},
    };
    // A record length of 0 or 1 with deleted records first: a scan for
    // deleted records must not stay on one flag.
    for (uint16_t length : {0, 1}) {
        Table table = Base();
        table.Flag('*').RecordLength(length);
        Bytes bytes = table.Bytes();
        bytes[table.NaturalHeaderLength()] = '*';
        cases.push_back({"record length " + std::to_string(length) + ", first and last deleted", bytes});
    }
    // Every record deleted, and a table of nothing but deletion flags.
    Table allDeleted = Base();
    allDeleted.Flag('*');
    Bytes flags = allDeleted.Bytes();
    for (size_t i = allDeleted.NaturalHeaderLength(); i < flags.size(); ++i) flags[i] = '*';
    cases.push_back({"every byte after the header a deletion flag", flags});
    for (size_t length = 0; length <= 40; ++length) {
        cases.push_back({"file of " + std::to_string(length) + " bytes", Base().Truncated(length)});
    }
    return cases;
}

TEST(HostileHeaders, EveryConversionComesToAnEnd) {
    for (const Case &c : HostileHeaders()) {
        SCOPED_TRACE(c.name);
        const Outcome straight = Convert(c.bytes, 0);
        EXPECT_EQ(straight.openResult, c.openResult);
        if (c.openResult != 0) {
            EXPECT_EQ(straight.trace, "Open " + std::to_string(c.openResult) + "\n");
            continue;
        }
        EXPECT_TRUE(straight.finished) << "VwStreamRead never returned 1";
        const std::string end = "Break 2 0\n";
        EXPECT_TRUE(straight.trace.size() >= end.size() &&
                    straight.trace.compare(straight.trace.size() - end.size(), end.size(), end) == 0)
            << "no end-of-data break at the end:\n" << straight.trace;
        const Outcome stopped = Convert(c.bytes, 1);
        EXPECT_TRUE(stopped.finished);
        EXPECT_EQ(stopped.trace, straight.trace);
    }
}

}  // namespace
