// Fuzz target: a whole host conversion of the input, once straight through
// and once with stops, save and resume at record breaks.
//
// Input: four bytes of host settings, then the table file.
//   byte 0  file id: 1201, 1202, or one the filter does not know
//   byte 1  character-set id: the four double-byte sets, 0, or one with bit 0x100
//   byte 2  option 112 (the reader's buffer in KiB): unset, 0, 1, 2, 64
//   byte 3  stops: bits 0-2 stop at every (n+1)-th record break; bit 3 the
//           host reads the next record directly at each stop; bit 4 the host
//           file is positioned with Seek64/Tell64; bits 5-6 short reads of at
//           most 1, 7 or 300 bytes (0: none)
//
// Both runs must end within a bound of host calls proportional to the
// input's size, give the same output, and leave nothing allocated. Any
// violation aborts, so that libFuzzer keeps the input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "brindle.h"
#include "entries.h"
#include "fuzz_settings.h"
#include "memory_file.h"
#include "output.h"
#include "platform/heap.h"

namespace {

struct Run {
    std::string trace;
    int16_t openResult = 0;
};

// The host's direct record read at a stop, into a sink of its own, so that
// the conversion's output shows whether the restore put everything back.
struct DirectRead {
    hostkit::OutputSink scratch;
    hostkit::OutputSink *main = nullptr;
};

void ReadNextRecordDirectly(const hostkit::Entries &e, BufferedReader *reader,
                            FilterInstance *instance, void *context) {
    auto &direct = *static_cast<DirectRead *>(context);
    SaveBlock block{};
    e.GetData(&block, instance);
    hostkit::InstallRoutines(e.SetUser, e.SetSoRtn, instance, &direct.scratch);
    e.StreamReadRecord(reader, block.NextRecordPos, instance);
    hostkit::InstallRoutines(e.SetUser, e.SetSoRtn, instance, direct.main);
}

[[noreturn]] void Fail(const char *what, uint64_t a, uint64_t b) {
    std::fprintf(stderr, "fuzz_convert: %s (%llu, %llu)\n", what,
                 static_cast<unsigned long long>(a), static_cast<unsigned long long>(b));
    std::abort();
}

Run Convert(const fuzz::HostSettings &settings, std::span<const uint8_t> table, bool stops) {
    hostkit::MemoryFile file(std::vector<uint8_t>(table.begin(), table.end()));
    file.logging = false;
    file.use64 = settings.use64;
    file.maxReadSize = settings.maxReadSize;

    hostkit::TraceWriter trace;
    trace.stopEvery = stops ? settings.stopEvery : 0;
    DirectRead direct;
    direct.main = &trace;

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
        hostkit::Convert(hostkit::EntriesFrom(&VwGetRtns), file.Host(), trace, options);

    if (!result.allocated) Fail("VwAllocProc or VwLocalUp gave null", 0, 0);
    if (result.openResult == 0 && !result.finished) {
        Fail("VwStreamRead did not finish within the bound of calls", result.readCalls,
             options.maxReadCalls);
    }
    const uint64_t bound = fuzz::HostCallBound(table.size());
    if (file.Calls() > bound) Fail("host file calls beyond the bound", file.Calls(), bound);
    if (platform::LiveAllocations() != liveBefore) {
        Fail("blocks left allocated", static_cast<uint64_t>(platform::LiveAllocations()),
             static_cast<uint64_t>(liveBefore));
    }
    if (trace.userDataMismatches != 0 || direct.scratch.userDataMismatches != 0) {
        Fail("UserData changed on its way", trace.userDataMismatches,
             direct.scratch.userDataMismatches);
    }
    return {trace.Text(), result.openResult};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < fuzz::kSettingsBytes) return -1;  // not kept in the corpus
    const fuzz::HostSettings settings = fuzz::DecodeSettings(data);
    const std::span<const uint8_t> table(data + fuzz::kSettingsBytes, size - fuzz::kSettingsBytes);

    fuzz::ApplyBufferOption(settings);
    const Run plain = Convert(settings, table, false);
    const Run stopped = Convert(settings, table, true);
    UTRemoveGlobalOption(OptionReaderBufferKb);

    if (plain.openResult != stopped.openResult || plain.trace != stopped.trace) {
        std::fprintf(stderr, "fuzz_convert: output with stops differs\n--- straight\n%s--- with stops\n%s",
                     plain.trace.c_str(), stopped.trace.c_str());
        std::abort();
    }
    return 0;
}
