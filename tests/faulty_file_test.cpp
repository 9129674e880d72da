// The faulty host file: each fault of a plan, what the filter sees through
// the wrapper, and what the wrapped file sees of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fault_plan.h"
#include "faulty_file.h"
#include "memory_file.h"

namespace {

using hostkit::FaultPlan;
using hostkit::FaultyFile;
using hostkit::HostCallKind;
using hostkit::MemoryFile;

// 20 bytes, each its own offset, so that a read shows where it read.
std::vector<uint8_t> Offsets() {
    std::vector<uint8_t> bytes(20);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
    return bytes;
}

// Larger than any count or position the 20-byte file can give, so 999 in a line means the call
// left its output alone.
constexpr uint32_t kUnwritten = 999;

// One fixed run of calls, one line each: the status, and what the call wrote
// (kUnwritten where it wrote nothing).
std::string RunCalls(HostFile *file) {
    std::string text;
    const auto line = [&](const std::string &call, int32_t status, const std::string &wrote = "") {
        // The second part is added only when there is one: a Seek shows just its status, as in
        // "Seek 10: 0".
        text += call + ": " + std::to_string(status) + (wrote.empty() ? "" : ", " + wrote) + "\n";
    };
    const auto read = [&](uint32_t size) {
        // 100 bytes is the largest size RunCalls asks for; a larger request would need a larger
        // buffer.
        uint8_t buffer[100] = {};
        uint32_t count = kUnwritten;
        const int32_t status = file->Read(file, buffer, size, &count);
        std::string wrote = std::to_string(count);
        // Each byte equals its own offset, so the first one tells where the read began, as in "4
        // from 10". After a failure or an empty read the buffer holds nothing that was read, and
        // only the count is shown.
        if (status == 0 && count > 0) wrote += " from " + std::to_string(buffer[0]);
        line("Read " + std::to_string(size), status, wrote);
    };
    const auto tell = [&](bool wide) {
        // Both variables start at the marker, and only the one belonging to the chosen call is
        // passed on and shown.
        int64_t position64 = kUnwritten;
        uint32_t position = kUnwritten;
        const int32_t status = wide ? file->Tell64(file, &position64) : file->Tell(file, &position);
        line(wide ? "Tell64" : "Tell", status, std::to_string(wide ? position64 : position));
    };
    // From here on the sequence is fixed: one GetInfo, two Tells, four Reads and two Seeks. The
    // expected strings, the logs and the counters all rest on it, and so do plans that name the
    // nth call, so a call added or moved changes them all.
    line("GetInfo 24", file->GetInfo(file, HostFileInfoPositioning, nullptr));
    tell(false);
    read(4);
    line("Seek 10", file->Seek(file, 0, 10));
    read(4);
    tell(true);
    line("Seek64 2", file->Seek64(file, 0, 2));
    // From offset 2 only 18 of the 100 bytes are left, which is a success with a smaller count.
    // The Read after it starts at the end and gives status 0 with a count of 0, so the end is no
    // error.
    read(100);
    read(4);
    return text;
}

struct Case {
    const char *name;
    FaultPlan plan;
    std::string seen;  // Run through the wrapper
    // Counts the calls the plan answered in the file's place, even with status 0, such as a Read
    // made to find the end. Moves and shortened reads don't count.
    uint64_t failures;
};

const std::vector<Case> &Cases() {
    // A failed call leaves the position alone: after the Seek64 that fails with -5 the file is
    // still at 14, so the Read of 100 gives the 6 bytes from there. Reads are judged by where they
    // start: with failures from 10 on, the Read of 100 at 2 succeeds although it runs past 10, and
    // the last one at 20 fails. A short read advances by what it gave, so after 3 bytes from 2 the
    // next begins at 5.
    static const std::vector<Case> cases = {
        {"no faults", FaultPlan(),
         "GetInfo 24: 1\nTell: 0, 0\nRead 4: 0, 4 from 0\nSeek 10: 0\nRead 4: 0, 4 from 10\nTell64: 0, 14\n"
         "Seek64 2: 0\nRead 100: 0, 18 from 2\nRead 4: 0, 0\n",
         0},
        {"the second Read fails with a bogus count and reads nothing", FaultPlan().FailNth(HostCallKind::Read, 2),
         "GetInfo 24: 1\nTell: 0, 0\nRead 4: 0, 4 from 0\nSeek 10: 0\nRead 4: -1, 57005\nTell64: 0, 10\n"
         "Seek64 2: 0\nRead 100: 0, 18 from 2\nRead 4: 0, 0\n",
         1},
        {"the first Read finds the end", FaultPlan().FailNth(HostCallKind::Read, 1, 0),
         "GetInfo 24: 1\nTell: 0, 0\nRead 4: 0, 0\nSeek 10: 0\nRead 4: 0, 4 from 10\nTell64: 0, 14\n"
         "Seek64 2: 0\nRead 100: 0, 18 from 2\nRead 4: 0, 0\n",
         1},
        {"Seek64 is the second Seek", FaultPlan().FailNth(HostCallKind::Seek, 2, -5),
         "GetInfo 24: 1\nTell: 0, 0\nRead 4: 0, 4 from 0\nSeek 10: 0\nRead 4: 0, 4 from 10\nTell64: 0, 14\n"
         "Seek64 2: -5\nRead 100: 0, 6 from 14\nRead 4: 0, 0\n",
         1},
        {"a failing Tell writes no position", FaultPlan().FailEvery(HostCallKind::Tell),
         "GetInfo 24: 1\nTell: -1, 999\nRead 4: 0, 4 from 0\nSeek 10: 0\nRead 4: 0, 4 from 10\nTell64: -1, 999\n"
         "Seek64 2: 0\nRead 100: 0, 18 from 2\nRead 4: 0, 0\n",
         2},
        {"GetInfo answered for the file", FaultPlan().FailEvery(HostCallKind::GetInfo, 0),
         "GetInfo 24: 0\nTell: 0, 0\nRead 4: 0, 4 from 0\nSeek 10: 0\nRead 4: 0, 4 from 10\nTell64: 0, 14\n"
         "Seek64 2: 0\nRead 100: 0, 18 from 2\nRead 4: 0, 0\n",
         1},
        {"reads from offset 10 on fail", FaultPlan().FailReadsFrom(10),
         "GetInfo 24: 1\nTell: 0, 0\nRead 4: 0, 4 from 0\nSeek 10: 0\nRead 4: -1, 57005\nTell64: 0, 10\n"
         "Seek64 2: 0\nRead 100: 0, 18 from 2\nRead 4: -1, 57005\n",
         2},
        {"short reads", FaultPlan().ShortReads(3),
         "GetInfo 24: 1\nTell: 0, 0\nRead 4: 0, 3 from 0\nSeek 10: 0\nRead 4: 0, 3 from 10\nTell64: 0, 13\n"
         "Seek64 2: 0\nRead 100: 0, 3 from 2\nRead 4: 0, 3 from 5\n",
         0},
        {"moved before each Read", FaultPlan().MoveBefore(HostCallKind::Read, 6),
         "GetInfo 24: 1\nTell: 0, 0\nRead 4: 0, 4 from 6\nSeek 10: 0\nRead 4: 0, 4 from 6\nTell64: 0, 10\n"
         "Seek64 2: 0\nRead 100: 0, 14 from 6\nRead 4: 0, 4 from 6\n",
         0},
        {"moved before each Tell", FaultPlan().MoveBefore(HostCallKind::Tell, 5),
         "GetInfo 24: 1\nTell: 0, 5\nRead 4: 0, 4 from 5\nSeek 10: 0\nRead 4: 0, 4 from 10\nTell64: 0, 5\n"
         "Seek64 2: 0\nRead 100: 0, 18 from 2\nRead 4: 0, 0\n",
         0},
        // In the plan's order: a move listed first is where a failure from
        // an offset on looks, one listed after it is not.
        {"moved before each Read, then reads from there on failing",
         FaultPlan().MoveBefore(HostCallKind::Read, 12).FailReadsFrom(12),
         "GetInfo 24: 1\nTell: 0, 0\nRead 4: -1, 57005\nSeek 10: 0\nRead 4: -1, 57005\nTell64: 0, 12\n"
         "Seek64 2: 0\nRead 100: -1, 57005\nRead 4: -1, 57005\n",
         4},
        {"reads failing from 12 on, judged before the move to 12",
         FaultPlan().FailReadsFrom(12).MoveBefore(HostCallKind::Read, 12),
         "GetInfo 24: 1\nTell: 0, 0\nRead 4: 0, 4 from 12\nSeek 10: 0\nRead 4: 0, 4 from 12\nTell64: 0, 16\n"
         "Seek64 2: 0\nRead 100: 0, 8 from 12\nRead 4: -1, 57005\n",
         1},
        // The Tell's move comes before its failure: the failing Read is
        // where the file was moved.
        {"moved before each Tell, reads failing from there on, short reads",
         FaultPlan().ShortReads(5).FailReadsFrom(12).MoveBefore(HostCallKind::Tell, 12).FailNth(HostCallKind::Tell, 1),
         "GetInfo 24: 1\nTell: -1, 999\nRead 4: -1, 57005\nSeek 10: 0\nRead 4: 0, 4 from 10\nTell64: 0, 12\n"
         "Seek64 2: 0\nRead 100: 0, 5 from 2\nRead 4: 0, 4 from 7\n",
         2},
    };
    return cases;
}

// Over a memory file the other party works on the file directly; over any
// other host file through its Seek64 and Tell64: the filter sees the same.
TEST(FaultyFile, EachFaultAsTheFilterSeesItOverEitherKindOfFile) {
    for (const Case &c : Cases()) {
        SCOPED_TRACE(c.name);
        // Each wrapper gets a fresh memory file, because a run leaves the position at some other
        // place than it started from.
        MemoryFile memory(Offsets());
        FaultyFile overMemory(memory, c.plan);
        EXPECT_EQ(RunCalls(overMemory.Host()), c.seen);
        MemoryFile other(Offsets());
        // Passing the HostFile hides that a memory file lies beneath, so the wrapper has to take
        // the general route.
        FaultyFile overHostFile(other.Host(), c.plan);
        EXPECT_EQ(RunCalls(overHostFile.Host()), c.seen);
        for (const FaultyFile *faulty : {&overMemory, &overHostFile}) {
            // Failed calls are counted like the others, and Seek64 and Tell64 count as Seek and
            // Tell. The numbers are therefore the same for every plan, and the moves made by the
            // other party don't appear in them.
            EXPECT_EQ(faulty->Reads(), 4u);
            EXPECT_EQ(faulty->Seeks(), 2u);
            EXPECT_EQ(faulty->Tells(), 2u);
            EXPECT_EQ(faulty->Infos(), 1u);
            // The sum of the four counters above: 4 Reads, 2 Seeks, 2 Tells and 1 GetInfo.
            EXPECT_EQ(faulty->Calls(), 9u);
            EXPECT_EQ(faulty->Failures(), c.failures);
        }
    }
}

// A memory file's log reads as the calls the filter made: the failed ones in
// their place, the other party's moves unseen.
TEST(FaultyFile, OverAMemoryFileItsLogShowsTheFailedCallsInTheirPlace) {
    struct LogCase {
        FaultPlan plan;
        std::string log;
    };
    // The logs also show where a failure leaves the file. In the second case the Seek to 10 fails,
    // so the next Read still starts at 0, and Tell64 then gives 4.
    const LogCase cases[] = {
        {FaultPlan().FailNth(HostCallKind::Read, 2).FailNth(HostCallKind::Tell, 2),
         "GetInfo 24 -> 1\nTell -> 0\nRead 4 at 0 -> 4\nSeek 0 10\nRead 4 at 10 -> fail\nTell64 -> fail\n"
         "Seek64 0 2\nRead 100 at 2 -> 18\nRead 4 at 20 -> 0\n"},
        {FaultPlan().FailNth(HostCallKind::Read, 1, 0).FailNth(HostCallKind::Seek, 1).FailNth(HostCallKind::Tell, 1),
         "GetInfo 24 -> 1\nTell -> fail\nRead 4 at 0 -> 0\nSeek 0 10 -> fail\nRead 4 at 0 -> 4\nTell64 -> 4\n"
         "Seek64 0 2\nRead 100 at 2 -> 18\nRead 4 at 20 -> 0\n"},
        {FaultPlan()
             .MoveBefore(HostCallKind::Tell, 5)
             .FailNth(HostCallKind::Seek, 2)
             .FailEvery(HostCallKind::GetInfo, 0),
         "GetInfo 24 -> 0\nTell -> 5\nRead 4 at 5 -> 4\nSeek 0 10\nRead 4 at 10 -> 4\nTell64 -> 5\n"
         "Seek64 0 2 -> fail\nRead 100 at 5 -> 15\nRead 4 at 20 -> 0\n"},
        // The file is asked for the short read's size.
        {FaultPlan().ShortReads(3),
         "GetInfo 24 -> 1\nTell -> 0\nRead 3 at 0 -> 3\nSeek 0 10\nRead 3 at 10 -> 3\nTell64 -> 13\n"
         "Seek64 0 2\nRead 3 at 2 -> 3\nRead 3 at 5 -> 3\n"},
    };
    for (const LogCase &c : cases) {
        // The cases have no names, so the plan's own description identifies the one that failed.
        SCOPED_TRACE(c.plan.Describe());
        MemoryFile file(Offsets());
        FaultyFile faulty(file, c.plan);
        // The text of the run is dropped; here only what the wrapped file recorded is compared.
        RunCalls(faulty.Host());
        EXPECT_EQ(file.LogText(), c.log);
    }
}

// Over any other host file the other party's moves and its questions of
// where the file stands are calls the file sees; failed calls never reach it.
TEST(FaultyFile, OverAnyHostFileTheOtherPartyUsesSeek64AndTell64) {
    MemoryFile file(Offsets());
    // The two faults need different calls of the file: a move is made with Seek64, and judging a
    // Read by its offset needs a Tell64 to learn where the file stands.
    FaultyFile faulty(file.Host(), FaultPlan().MoveBefore(HostCallKind::Tell, 5).FailReadsFrom(10));
    RunCalls(faulty.Host());
    // The Read at 5 is preceded by its Tell64 and goes through. At 10 and at 20 the Tell64 is all
    // that is logged, because those Reads fail within the wrapper.
    EXPECT_EQ(file.LogText(),
              "GetInfo 24 -> 1\nSeek64 0 5\nTell -> 5\nTell64 -> 5\nRead 4 at 5 -> 4\nSeek 0 10\nTell64 -> 10\n"
              "Seek64 0 5\nTell64 -> 5\nSeek64 0 2\nTell64 -> 2\nRead 100 at 2 -> 18\nTell64 -> 20\n");
}

TEST(FaultyFile, CloseAndOpenArePassedOn) {
    MemoryFile file(Offsets());
    // Every Read is made to fail so that the plan isn't empty; Open and Close must get through all
    // the same.
    FaultyFile faulty(file, FaultPlan().FailEvery(HostCallKind::Read));
    HostFile *host = faulty.Host();
    EXPECT_EQ(host->Unused2, nullptr);
    EXPECT_EQ(host->Open(host), 0);
    EXPECT_EQ(host->Close(host), 0);
    EXPECT_EQ(file.LogText(), "Open\nClose\n");
    // Open and Close are outside the kinds a plan can name, and the counters leave them out.
    EXPECT_EQ(faulty.Calls(), 0u);
}

TEST(FaultPlan, AddersAndTheirDescriptions) {
    // An adder given a value that makes no sense adds no fault: calls are counted from 1, so the
    // 0th is refused, as are a limit of 0 bytes and negative offsets. Offset 0 is valid, as the
    // last case shows. The status is described only when it differs from the default -1, hence
    // "Seek 3 fails" but "Read 1 fails with 0".
    const struct {
        FaultPlan plan;
        size_t faults;
        const char *text;
    } cases[] = {
        {FaultPlan(), 0, "no faults"},
        {FaultPlan().FailNth(HostCallKind::Read, 0).ShortReads(0).FailReadsFrom(-1).MoveBefore(HostCallKind::Tell, -1),
         0, "no faults"},
        {FaultPlan().FailNth(HostCallKind::Seek, 3), 1, "Seek 3 fails"},
        {FaultPlan().FailNth(HostCallKind::Read, 1, 0), 1, "Read 1 fails with 0"},
        {FaultPlan().FailEvery(HostCallKind::GetInfo, 1), 1, "every GetInfo fails with 1"},
        {FaultPlan().FailReadsFrom(2048).ShortReads(97), 2,
         "every Read from 2048 fails, every Read gives at most 97 bytes"},
        {FaultPlan().MoveBefore(HostCallKind::Tell, 0), 1, "file moved to 0 before every Tell"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.plan.faults.size(), c.faults) << c.text;
        // The description lists the faults in the order they were added, joined by commas. That
        // order is part of what a plan means, because moves and failures are applied in it.
        EXPECT_EQ(c.plan.Describe(), c.text);
    }
}

}  // namespace
