// Inputs that showed a fault, replayed through fuzz_convert's own checks
// (convert_check.h): each is a fault that was fixed. The first four bytes
// are the host settings (fuzz_settings.h), the rest the table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert_check.h"
#include "table_builder.h"

namespace {

struct Finding {
    const char *name;
    std::vector<uint8_t> input;
};

std::vector<uint8_t> WithSettings(std::vector<uint8_t> settings, const hostkit::Table &table) {
    const std::vector<uint8_t> bytes = table.Bytes();
    settings.insert(settings.end(), bytes.begin(), bytes.end());
    return settings;
}

// One C field of 252 bytes in records of 2, and the data "*AAA" over and
// over: the flag after every record's field is a '*' three bytes past the
// record's start, and the scan for deleted records sent the reader back 250
// bytes for every record: 2.2 million host calls for 12 KB with reads of one
// byte (found by the host-call bound; fixed in the record end).
std::vector<uint8_t> LongFieldsAndDeletionFlags() {
    hostkit::Table table;
    table.Field("A", 'C', 252).RecordLength(2).RecordCount(100000);
    std::string data;
    for (int i = 0; i < 3000; ++i) data += "*AAA";
    table.RawRow(data);
    return WithSettings({0, 4, 0, 0x20}, table);  // 1201, no double-byte set, stop at every break, 1-byte reads
}

const std::vector<Finding> &Findings() {
    static const std::vector<Finding> findings = {
        {"long fields and deletion flags: host calls grew with size times field length",
         LongFieldsAndDeletionFlags()},
    };
    return findings;
}

TEST(FuzzRegression, FoundInputsPassTheConversionChecks) {
    for (const Finding &f : Findings()) {
        EXPECT_EQ(fuzz::CheckConversion(f.input.data(), f.input.size()), "") << f.name;
    }
}

}  // namespace
