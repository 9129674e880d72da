// Converting one table: the host's checks and identification, the choice of
// encoding, the output, and the conversion itself, sequential or, for one
// large table, in ranges of records converted at once and joined in order.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "entries.h"

namespace dbfconv {

struct Settings {
    std::string format = "csv";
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

// Messages on stderr, one line each, whole lines even from several threads;
// the progress bar's line is cleared first.
class Reporter {
public:
    void Error(const std::string &path, const std::string &text) { Line(path + ": " + text); }
    void Warning(const std::string &path, const std::string &text) {
        if (!quiet) Line(path + ": warning: " + text);
    }
    void Note(const std::string &text) { Line(text); }
    void Line(const std::string &text);

    bool quiet = false;  // --quiet: errors only
    std::mutex lock;
    bool barShown = false;  // under lock
};

// The records done and announced, for the progress bar.
struct ProgressCounts {
    std::atomic<uint64_t> done{0};
    std::atomic<uint64_t> total{0};
    std::atomic<unsigned> tablesDone{0};
    unsigned tables = 0;
};

struct TableTask {
    std::string path;
    std::string outputPath;  // "" stdout
    std::string tableName;   // sqlite
    bool allowRanges = false;  // the only table: it may be split into ranges
};

// True when the table converted (warnings allowed); false after an error,
// which has been reported.
bool ConvertTable(const hostkit::Entries &entries, const Settings &settings, const TableTask &task,
                  Reporter &reporter, ProgressCounts &progress);

// --info for one table: the header's values and the type name.
bool PrintTableInfo(const hostkit::Entries &entries, const Settings &settings,
                    const std::string &path, Reporter &reporter);

}  // namespace dbfconv
