// The checks of fuzz_convert, shared with the regression tests that replay
// the inputs it found: a whole host conversion of the input, once straight
// through and once with stops, save and resume at record breaks.
//
// Input: four bytes of host settings (fuzz_settings.h), then the table file.
// Both runs must end within a bound of host calls proportional to the
// input's size, give the same output, and leave nothing allocated.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "brindle.h"
#include "driver.h"
#include "fuzz_settings.h"
#include "faulty_file.h"
#include "memory_file.h"
#include "output.h"
#include "platform/heap.h"

namespace fuzz {

namespace detail {

struct Run {
    std::string trace;
    int16_t openResult = 0;
    std::string failure;  // empty: every check held
};

// The host's direct record read at a stop (of the next record, or of a
// "record" at offset 1, over the header), into a sink of its own, so that the
// conversion's output shows whether the restore put everything back.
struct DirectRead {
    hostkit::OutputSink scratch;
    hostkit::OutputSink *main = nullptr;
    bool atFileStart = false;
};

inline void ReadNextRecordDirectly(const hostkit::Entries &e, BufferedReader *reader,
                                   FilterInstance *instance, void *context) {
    auto &direct = *static_cast<DirectRead *>(context);
    SaveBlock block{};
    e.GetData(&block, instance);
    hostkit::Bind(e, instance, hostkit::RoutinesOf(&direct.scratch));
    e.StreamReadRecord(reader, direct.atFileStart ? 1 : block.NextRecordPos, instance);
    hostkit::Bind(e, instance, hostkit::RoutinesOf(direct.main));
}

inline Run Convert(const HostSettings &settings, std::span<const uint8_t> table, bool stops) {
    hostkit::MemoryFile file(std::vector<uint8_t>(table.begin(), table.end()));
    file.logging = false;
    file.use64 = settings.use64;
    hostkit::FaultyFile faulty(file, hostkit::FaultPlan().ShortReads(settings.maxReadSize));

    hostkit::TraceWriter trace;
    trace.stopEvery = stops ? settings.stopEvery : 0;
    DirectRead direct;
    direct.main = &trace;
    direct.atFileStart = settings.directReadsAtFileStart;

    hostkit::ConversionOptions options;
    options.fileId = settings.fileId;
    options.charSet = settings.charSet;
    if (stops && settings.directReads) {
        options.onStop = &ReadNextRecordDirectly;
        options.onStopContext = &direct;
    }
    // Every VwStreamRead but the last returns at a record break, and each
    // record takes at least one byte of the file.
    options.maxReadCalls = table.size() + 2;

    const int64_t liveBefore = platform::LiveAllocations();
    const hostkit::ConversionResult result =
        hostkit::Convert(hostkit::EntriesFrom(&VwGetRtns), faulty.Host(), trace, options);

    Run run{trace.Text(), result.openResult, {}};
    const auto fail = [&](const std::string &what) {
        if (run.failure.empty()) run.failure = std::string(stops ? "with stops: " : "straight: ") + what;
    };
    if (!result.allocated) fail("VwAllocProc or VwLocalUp gave null");
    if (result.openResult == 0 && !result.finished) {
        fail("VwStreamRead did not return 1 within " + std::to_string(options.maxReadCalls) + " calls");
    }
    const uint64_t bound = HostCallBound(table.size());
    if (faulty.Calls() > bound) {
        fail(std::to_string(faulty.Calls()) + " host file calls, more than the bound of " + std::to_string(bound));
    }
    if (platform::LiveAllocations() != liveBefore) fail("blocks left allocated");
    if (trace.userDataMismatches != 0 || direct.scratch.userDataMismatches != 0) {
        fail("UserData changed on its way to a routine");
    }
    return run;
}

}  // namespace detail

// Empty when every check holds; otherwise what failed.
inline std::string CheckConversion(const uint8_t *data, size_t size) {
    if (size < kSettingsBytes) return {};
    const HostSettings settings = DecodeSettings(data);
    const std::span<const uint8_t> table(data + kSettingsBytes, size - kSettingsBytes);

    ApplyBufferOption(settings);
    const detail::Run plain = detail::Convert(settings, table, false);
    const detail::Run stopped = detail::Convert(settings, table, true);
    UTRemoveGlobalOption(OptionReaderBufferKb);

    if (!plain.failure.empty()) return plain.failure;
    if (!stopped.failure.empty()) return stopped.failure;
    if (plain.openResult != stopped.openResult || plain.trace != stopped.trace) {
        return "the output with stops differs\n--- straight\n" + plain.trace + "--- with stops\n" +
               stopped.trace;
    }
    return {};
}

}  // namespace fuzz
