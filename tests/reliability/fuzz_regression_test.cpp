// Inputs that the fuzz targets found, replayed through the fuzz target's own
// checks (convert_check.h): each is a fault that was fixed. The first four
// bytes are the host settings (fuzz_settings.h), the rest the table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert_check.h"

namespace {

struct Finding {
    const char *name;
    std::vector<uint8_t> input;
};

const std::vector<Finding> &Findings() {
    static const std::vector<Finding> findings = {
    };
    return findings;
}

TEST(FuzzRegression, FoundInputsPassTheConversionChecks) {
    for (const Finding &f : Findings()) {
        EXPECT_EQ(fuzz::CheckConversion(f.input.data(), f.input.size()), "") << f.name;
    }
}

}  // namespace
