// Two instances converting different tables at the same time on two threads
// give the same output as one conversion after the other. Kept in its own
// suite (Threads.*) so that it can be run alone, under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "conformance.h"
#include "table_builder.h"

namespace {

using conformance::Entries;

std::vector<uint8_t> PeopleTable() {
    hostkit::Table table;
    table.Field("NAME", 'C', 16).Field("AGE", 'N', 3).Field("BORN", 'D', 8).Field("OK", 'L', 1);
    for (int i = 0; i < 150; ++i) {
        table.Row({"person " + std::to_string(i), std::to_string(i % 100),
                   "19" + std::to_string(50 + i % 50) + "0101", i % 2 ? "T" : "F"});
        if (i % 11 == 5) table.Deleted();
    }
    return table.Bytes();
}

std::vector<uint8_t> ShiftJisTable() {
    hostkit::Table table;
    table.Field("TEXT", 'C', 10).Field("PRICE", 'F', 8).Field("NOTE", 'M', 10);
    for (int i = 0; i < 120; ++i) {
        table.RawRow("\x93\xFA\x96\x7B" + std::string(6, static_cast<char>('a' + i % 26)) +
                     hostkit::Pad(std::to_string(i) + ".5", 'F', 8) + "0000000001");
        if (i % 13 == 0) table.Deleted();
    }
    return table.Bytes();
}

struct Job {
    std::vector<uint8_t> bytes;
    hostkit::ConversionOptions options;
    uint64_t stopEvery;
};

std::string Converted(const Job &job) {
    hostkit::MemoryFile file(job.bytes);
    file.logging = false;
    hostkit::TraceWriter trace;
    trace.stopEvery = job.stopEvery;
    const auto result = hostkit::Convert(Entries(), file.Host(), trace, job.options);
    std::string text = trace.Text();
    if (!result.finished) text += "(not finished)\n";
    if (trace.userDataMismatches != 0) text += "(user data changed)\n";
    return text;
}

TEST(Threads, TwoInstancesAtOnceGiveTheOutputOfOneAfterTheOther) {
    Job jobs[2] = {{PeopleTable(), {}, 3}, {ShiftJisTable(), {}, 5}};
    jobs[1].options.fileId = FileIdDbase4;
    jobs[1].options.charSet = CharSetShiftJis;
    const std::string expected[2] = {Converted(jobs[0]), Converted(jobs[1])};
    ASSERT_NE(expected[0], expected[1]);

    constexpr int kRounds = 20;
    std::atomic<int> ready{0};
    std::string got[2][kRounds];
    auto worker = [&](int which) {
        // Start together, so that the conversions overlap.
        ready.fetch_add(1);
        while (ready.load() < 2) std::this_thread::yield();
        for (int round = 0; round < kRounds; ++round) {
            // The calls that need no instance may run from any thread too.
            VwEntry table[VwEntryTableSize] = {};
            conformance::Library().GetRtns(table, VwInterfaceVersion);
            uint8_t info[12];
            Entries().GetInfo(info, VwInfoBuildDate);
            got[which][round] = Converted(jobs[which]);
        }
    };
    std::thread first(worker, 0);
    std::thread second(worker, 1);
    first.join();
    second.join();
    for (int which = 0; which < 2; ++which) {
        for (int round = 0; round < kRounds; ++round) {
            ASSERT_EQ(got[which][round], expected[which]) << "table " << which << ", round " << round;
        }
    }
}

}  // namespace
