// The header a view shows the filter (hostkit/view_header.h): the table's
// own where the filter reads it, else one whose first 400 descriptors are
// the table's and whose fillers line the records up, checked by what the
// filter makes of the view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entries.h"
#include "output.h"
#include "table_builder.h"
#include "table_header.h"
#include "table_view.h"
#include "view_header.h"

namespace {

using hostkit::Table;

hostkit::TableHeader HeaderOf(const std::vector<uint8_t> &bytes) {
    hostkit::TableHeader header;
    std::string error;
    EXPECT_TRUE(hostkit::ParseTableHeader(bytes.data(), bytes.size(), static_cast<int64_t>(bytes.size()), &header,
                                          &error))
        << error;
    return header;
}

// What the filter gives: its columns, and each record's values (character
// values as their text).
struct Output : hostkit::OutputSink {
    void FieldDefOut(const FieldDef &) override { ++columns; }
    void FieldText(const char *value) override { record.emplace_back(value != nullptr ? value : ""); }
    void BeginTextField() override { characters.clear(); }
    void CharOut(uint16_t code) override {
        characters += static_cast<char>(code);
        ++chars;
    }
    void SpecialOut(int16_t) override { record.push_back(characters); }
    int16_t BreakOut(int16_t kind, int32_t) override {
        if (kind == BreakRecord) records.push_back(record);
        record.clear();
        return 0;
    }
    size_t columns = 0;
    uint64_t chars = 0;
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string characters;
};

// The table through a view of its records behind the header built for it.
Output ThroughAView(const std::vector<uint8_t> &bytes, size_t *headerLength = nullptr) {
    const hostkit::TableHeader header = HeaderOf(bytes);
    std::vector<uint8_t> shown = hostkit::ViewHeaderOf(header);
    if (headerLength != nullptr) *headerLength = shown.size();
    hostkit::TableView view(
        std::move(shown),
        [&bytes](int64_t offset, void *buffer, uint32_t size) -> int64_t {
            const auto n = std::min<int64_t>(size, static_cast<int64_t>(bytes.size()) - offset);
            std::copy_n(bytes.begin() + offset, n, static_cast<uint8_t *>(buffer));
            return n;
        },
        header.headerLength, static_cast<int64_t>(bytes.size()) - header.headerLength);
    Output output;
    hostkit::Convert(hostkit::EntriesFrom(&VwGetRtns), view.Host(), output);
    return output;
}

std::string Value(size_t row, size_t field) { return std::to_string(row) + "." + std::to_string(field); }

TEST(ViewHeader, IsTheTablesOwnWhereTheFilterReadsIt) {
    Table plain;
    plain.Field("A", 'C', 3).Field("B", 'N', 4).Row({"x", "1"});
    Table wide;  // more than 400 fields, a header the filter reads
    for (int i = 0; i < 450; ++i) wide.Field("F" + std::to_string(i), 'C', 2);
    wide.Row({"a"});
    Table longer;  // fields longer than the record: nothing to line up
    longer.Field("A", 'C', 9).RecordLength(5).RawRow("abcd");
    for (const Table *t : {&plain, &wide, &longer}) {
        const hostkit::TableHeader header = HeaderOf(t->Bytes());
        EXPECT_FALSE(hostkit::NeedsBuiltHeader(header));
        EXPECT_EQ(hostkit::ViewHeaderOf(header), header.bytes);
    }
}

TEST(ViewHeader, AWideHeaderShowsTheFirst400ColumnsAndLinesUpTheRecords) {
    // 1023 fields: the first header length the filter reads as negative.
    for (const size_t fields : {size_t{1023}, size_t{1100}}) {
        SCOPED_TRACE(std::to_string(fields) + " fields");
        Table t;
        for (size_t i = 0; i < fields; ++i) t.Field("F" + std::to_string(i), i % 3 == 0 ? 'N' : 'C', 9);
        for (size_t row = 0; row < 12; ++row) {
            std::vector<std::string> values;
            for (size_t i = 0; i < fields; ++i) values.push_back(Value(row, i));
            t.Row(values);
            if (row % 5 == 1) t.Deleted();
        }
        ASSERT_GE(t.NaturalHeaderLength(), 32768u);
        size_t headerLength = 0;
        const Output output = ThroughAView(t.Bytes(), &headerLength);
        EXPECT_LE(headerLength, hostkit::kLongestHeader);
        EXPECT_EQ(output.columns, 400u);
        std::vector<std::vector<std::string>> expected;
        for (size_t row = 0; row < 12; ++row) {
            if (row % 5 == 1) continue;
            std::vector<std::string> values;
            for (size_t i = 0; i < 400; ++i) values.push_back(Value(row, i));
            expected.push_back(values);
        }
        EXPECT_EQ(output.records, expected);
    }
}

TEST(ViewHeader, PaddingAfterTheFieldsBecomesFillersAndEveryRecordIsRead) {
    struct Case {
        size_t fields;
        uint32_t padding;
        size_t columns;  // the fillers among them when the table has fewer than 400 fields
    } cases[] = {
        {2, 1, 3}, {2, 255, 3}, {2, 256, 4}, {2, 700, 5}, {399, 300, 400}, {401, 300, 400}, {1100, 300, 400},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.fields) + " fields, " + std::to_string(c.padding) + " bytes of padding");
        Table t;
        for (size_t i = 0; i < c.fields; ++i) t.Field("F" + std::to_string(i), 'C', 6);
        for (size_t row = 0; row < 9; ++row) {
            std::string bytes;
            for (size_t i = 0; i < c.fields; ++i) bytes += hostkit::Pad(Value(row, i), 'C', 6);
            t.RawRow(bytes + std::string(c.padding, '#'));
            if (row % 4 == 0) t.Deleted();
        }
        t.RecordLength(static_cast<uint16_t>(t.NaturalRecordLength() + c.padding));
        const Output output = ThroughAView(t.Bytes());
        EXPECT_EQ(output.columns, c.columns);
        const size_t shown = std::min<size_t>(c.fields, 400);
        const size_t fillers = c.columns - shown;
        ASSERT_EQ(output.records.size(), 6u) << "every live record";
        uint64_t chars = 0;
        for (size_t k = 0, row = 0; row < 9; ++row) {
            if (row % 4 == 0) continue;
            const std::vector<std::string> &got = output.records[k++];
            ASSERT_EQ(got.size(), shown + fillers);
            for (size_t i = 0; i < shown; ++i) {
                EXPECT_EQ(got[i], Value(row, i));
                chars += Value(row, i).size();
            }
            for (size_t i = shown; i < got.size(); ++i) EXPECT_EQ(got[i], "(Binary Data)") << "a filler";
        }
        EXPECT_EQ(output.chars, chars) << "the fillers give no character calls";
    }
}

}  // namespace
