// The filter core against its floors, on generated tables.
//
//   core/T         a whole conversion of table T over an in-memory host file,
//                  with routines that only count
//   floor_read/T   the same bytes read through the same host file in blocks
//                  of the reader's buffer size, each byte touched
//   floor_calls/T  exactly the routine calls the conversion makes, through
//                  function pointers to the same counting routines, with no
//                  reading or decoding
//   readbyte/...   ReadByte alone over a large buffer
//
// T is MIX/RECORDS[/fFIELDS][/bufKB]; bench/run turns the JSON into ratios.
#include <benchmark/benchmark.h>
#include <brindle.h>
#include <dbasefilter/dbasefilter.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "entries.h"
#include "host_bench.h"
#include "io/reader.h"
#include "table_gen.h"

namespace {

// Both the set and the remove call take this id, so the two always act on the same option.
constexpr int32_t kBufferOption = 112;

struct Case {
    benchgen::TableShape shape;
    uint32_t bufferKb = 0;  // 0: option 112 unset, the reader's default
};

// The name serves as benchmark name and as cache key, and parts left at zero are dropped. Mixed
// with 100000 records, no field count and a 64 KB buffer gives "mixed/100000/buf64k". Only mix,
// records, fields and buffer size enter it, so two cases have to differ in one of these to be told
// apart.
std::string NameOf(const Case &c) {
    std::string name = std::string(benchgen::MixName(c.shape.mix)) + "/" + std::to_string(c.shape.records);
    if (c.shape.fields != 0) name += "/f" + std::to_string(c.shape.fields);
    if (c.bufferKb != 0) name += "/buf" + std::to_string(c.bufferKb) + "k";
    return name;
}

// Generates a table on first use and keeps it for the life of the process, so core and both floors
// work on the same bytes. The key is built with buffer size 0, which lets cases that differ only
// in buffer size share one table. References into a std::map survive later insertions, so callers
// may hold the result.
const std::vector<uint8_t> &TableOf(const benchgen::TableShape &shape) {
    static std::map<std::string, std::vector<uint8_t>> cache;
    Case c{shape, 0};
    auto &bytes = cache[NameOf(c)];
    if (bytes.empty()) bytes = benchgen::GenerateBytes(shape);
    return bytes;
}

// The option is global, not per conversion. Each benchmark that sets it therefore puts it back to
// 0 afterwards, or the next one would run with a foreign buffer size.
void SetBufferOption(uint32_t kb) {
    if (kb == 0) {
        UTRemoveGlobalOption(kBufferOption);
    } else {
        UTSetGlobalOption(kBufferOption, kb);
    }
}

// Turns kilobytes into bytes for the read floor: 64 becomes 65536, and 0 takes the reader's
// default instead of an empty block.
uint32_t BlockSizeOf(uint32_t kb) { return (kb == 0 ? kDefaultBufferKb : kb) << 10; }

const hostkit::Entries &Entries() {
    static const hostkit::Entries entries = hostkit::EntriesFrom(&VwGetRtns);
    return entries;
}

// The counts describe one iteration, while bytes and items are totals over the whole run, hence
// the multiplication by the iteration count for those two only.
void Report(benchmark::State &state, const std::vector<uint8_t> &bytes, const bench::Counts &counts) {
    const uint64_t records = counts.calls[bench::kBreakOut] - 1;  // less the end-of-data break
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * records));
    state.counters["records"] = static_cast<double>(records);
    state.counters["calls"] = static_cast<double>(counts.Total());
    state.counters["file_bytes"] = static_cast<double>(bytes.size());
}

// Table generation and the option change stay outside the timed loop. The file object is built
// inside it, because its position has to start at 0 for each conversion.
void Core(benchmark::State &state, Case c) {
    const auto &bytes = TableOf(c.shape);
    SetBufferOption(c.bufferKb);
    bench::Counts counts{};
    for (auto _ : state) {
        // Without this reset the counters would add up over iterations, and Report would take the
        // sum for a single conversion.
        counts = {};
        bench::LeanFile file(bytes.data(), bytes.size());
        if (!bench::ConvertCounting(Entries(), file.Host(), &counts)) {
            state.SkipWithError("the table did not open");
            break;
        }
        benchmark::DoNotOptimize(counts);
    }
    Report(state, bytes, counts);
    SetBufferOption(0);
}

// The block is allocated once, before timing. Summing the bytes forces each one to be loaded, and
// DoNotOptimize keeps the compiler from dropping the sum.
void FloorRead(benchmark::State &state, Case c) {
    const auto &bytes = TableOf(c.shape);
    const uint32_t blockSize = BlockSizeOf(c.bufferKb);
    std::vector<uint8_t> block(blockSize);
    for (auto _ : state) {
        bench::LeanFile file(bytes.data(), bytes.size());
        HostFile *host = file.Host();
        uint64_t sum = 0;
        for (;;) {
            uint32_t count = 0;
            // A failing read and a count of 0 both end the pass; a short block is still summed in
            // full before the next read.
            if (host->Read(host, block.data(), blockSize, &count) != 0 || count == 0) break;
            for (uint32_t i = 0; i < count; ++i) sum += block[i];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// The calls are recorded once, untimed, and only the replay is measured. The buffer option matters
// just while recording, so it is reset before the loop starts.
void FloorCalls(benchmark::State &state, Case c) {
    const auto &bytes = TableOf(c.shape);
    SetBufferOption(c.bufferKb);
    bench::LeanFile recordFile(bytes.data(), bytes.size());
    const std::vector<bench::Run> runs = bench::RecordCalls(Entries(), recordFile.Host());
    SetBufferOption(0);
    bench::Counts counts{};
    for (auto _ : state) {
        counts = {};
        bench::ReplayCalls(runs, &counts);
        benchmark::DoNotOptimize(counts);
    }
    Report(state, bytes, counts);
}

// The 64 MiB of data are filled on the first call and shared by later ones, whatever their buffer
// size. Creating and releasing the reader falls inside the timing.
void ReadByteAlone(benchmark::State &state, uint32_t bufferKb) {
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> data(64u << 20);
        uint64_t x = 88172645463325252ull;
        for (auto &b : data) {
            // A xorshift step, which never reaches zero from a nonzero start, so the data does not
            // decay into a constant run.
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            b = static_cast<uint8_t>(x);
        }
        return data;
    }();
    SetBufferOption(bufferKb);
    for (auto _ : state) {
        bench::LeanFile file(bytes.data(), bytes.size());
        BufferedReader *reader = CreateReader(file.Host());
        uint64_t sum = 0;
        for (;;) {
            const int16_t byte = ReadByte(reader);
            if (byte == kEndOfData) break;
            // Going through uint16_t keeps a negative int16_t from being sign-extended into the
            // 64-bit sum.
            sum += static_cast<uint16_t>(byte);
        }
        ReleaseReader(reader);
        benchmark::DoNotOptimize(sum);
    }
    SetBufferOption(0);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// The last two cases each hold 2 million fields: 200000 records of 10, and 5000 records of 400.
std::vector<Case> Cases() {
    using benchgen::Mix;
    auto shape = [](Mix mix, uint32_t records, int fields = 0) {
        benchgen::TableShape s;
        s.mix = mix;
        s.records = records;
        s.fields = fields;
        return s;
    };
    return {
        {shape(Mix::Mixed, 100000), 0},
        {shape(Mix::Mixed, 1000000), 0},
        {shape(Mix::Mixed, 100000), 64},
        {shape(Mix::Character, 100000), 0},
        {shape(Mix::Numeric, 100000), 0},
        // Same bytes, 40x the fields per record: the per-field cost must hold.
        {shape(Mix::Mixed, 200000, 10), 0},
        {shape(Mix::Mixed, 5000, 400), 0},
    };
}

}  // namespace

// Registration has to come before RunSpecifiedBenchmarks, which runs what is registered by then.
// Initialize takes the library's own flags out of argv, so whatever is left over counts as
// unrecognized and ends the program with 1.
int main(int argc, char **argv) {
    for (const Case &c : Cases()) {
        const std::string name = NameOf(c);
        benchmark::RegisterBenchmark(("core/" + name).c_str(), Core, c)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("floor_read/" + name).c_str(), FloorRead, c)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("floor_calls/" + name).c_str(), FloorCalls, c)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("readbyte/64MiB/buf2k", ReadByteAlone, 0u)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("readbyte/64MiB/buf64k", ReadByteAlone, 64u)->Unit(benchmark::kMillisecond);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
