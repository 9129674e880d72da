// What the options ask for, parsed once (main.cpp) and read by every step.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "format_names.h"

namespace dbfconv {

struct Settings {
    OutputFormat format = OutputFormat::Csv;
    std::string output;     // -o: a file, or the sqlite database ("" stdout)
    std::string outputDir;  // --output-dir
    unsigned jobs = 1;
    std::string encoding;   // --encoding ("" from the table)
    std::optional<uint32_t> charSetId;
    std::optional<uint16_t> fileId;
    uint64_t stopEvery = 0;
    uint64_t rangeRecords = 0;  // records per range of one table in parallel (0: automatic)
    unsigned busyTimeout = 30;  // seconds to wait for another program's lock on a database
    bool quiet = false;
};

}  // namespace dbfconv
