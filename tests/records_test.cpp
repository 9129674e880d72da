// The record loop and the record end: deleted records, truncated data, the
// host's stops, direct record reads, save points, and the counts that end a
// table.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "brindle.h"

#include "entries.h"
#include "faulty_file.h"
#include "filter/instance.h"
#include "platform/heap.h"
#include "support/session.h"
#include "table_builder.h"

namespace {

using hostkit::Table;
using support::Chars;
using support::Session;
using support::Text;

// ID N2 and NAME C3: header length 97, records of 6 bytes, the data of record
// k (from 0) at 98 + 6k. Record k holds k + 1 and the k-th letter.
constexpr uint32_t kFirst = 98;
constexpr uint32_t kLength = 6;

Table Rows(int count, std::initializer_list<int> deleted = {}) {
    Table table;
    table.Field("ID", 'N', 2).Field("NAME", 'C', 3);
    for (int k = 0; k < count; ++k) {
        table.Row({std::to_string(k + 1), std::string(1, static_cast<char>('a' + k))});
        for (int d : deleted) {
            if (d == k) table.Deleted();
        }
    }
    return table;
}

uint32_t Pos(int k) { return kFirst + kLength * static_cast<uint32_t>(k); }

// Record k's values and its break.
std::string Rec(int k) {
    return Text(std::to_string(k + 1)) + Chars(std::string(1, static_cast<char>('a' + k))) +
           "Break 5 " + std::to_string(Pos(k)) + "\n";
}
// The state a record break shows the host: RecordsDone, NextRecordPos and the
// reader's position.
std::string State(uint32_t done, uint32_t next) {
    return "  done " + std::to_string(done) + " next " + std::to_string(next) + " at " +
           std::to_string(next) + "\n";
}
std::string StartState(const Session &session) {
    return "start " + std::to_string(session.instance->RecordsDone) + " next " +
           std::to_string(session.instance->NextRecordPos) + " at " +
           std::to_string(ReaderPosition(session.reader)) + "\n";
}

TEST(Records, DeletedRecordsArePassedOver) {
    struct Case {
        const char *name;
        Table table;
        std::string expected;  // the section's state, then the one VwStreamRead call
    };
    const Case cases[] = {
        {"second of three deleted", Rows(3, {1}),
         "start 0 next 98 at 98\n" + Rec(0) + State(2, Pos(2)) + Rec(2) + State(3, 116) +
             "Break 2 0\n"},
        {"first two of five deleted", Rows(5, {0, 1}),
         "start 0 next 110 at 110\n" + Rec(2) + State(1, Pos(3)) + Rec(3) + State(2, Pos(4)) +
             Rec(4) + State(3, 128) + "Break 2 0\n"},
        {"last of three deleted", Rows(3, {2}),
         "start 0 next 98 at 98\n" + Rec(0) + State(1, Pos(1)) + Rec(1) + State(3, 116) +
             "Break 2 0\n"},
        {"all deleted", Rows(3, {0, 1, 2}), "start 0 next 116 at 116\nBreak 2 0\n"},
        {"all deleted, no end-of-file marker", Rows(3, {0, 1, 2}).EofMarker(false),
         "start 0 next 116 at 116\nBreak 2 0\n"},
        {"deleted between, no end-of-file marker", Rows(3, {1}).EofMarker(false),
         "start 0 next 98 at 98\n" + Rec(0) + State(2, Pos(2)) + Rec(2) + State(3, 116) +
             "Break 2 0\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Session session(c.table.Bytes());
        session.trace.showState = true;
        session.Start();
        std::string trace = StartState(session);
        EXPECT_EQ(session.Read(), 1);
        EXPECT_EQ(trace + session.Take(), c.expected);
    }
}

// The first live record is sought from where the reader stands, or from the
// first record when it stands before it.
TEST(Records, SectionStartSeeksTheFirstLiveRecordFromTheReader) {
    struct Case {
        uint32_t readerAt;
        bool firstDeleted;
        uint32_t next;
    };
    for (const Case &c : {Case{5, false, Pos(0)}, Case{5, true, Pos(1)}, Case{97, true, Pos(1)},
                          Case{Pos(1) - 1, false, Pos(1)}, Case{Pos(0) - 1 + 3, false, Pos(0) + 3}}) {
        SCOPED_TRACE("reader at " + std::to_string(c.readerAt) +
                     (c.firstDeleted ? ", first deleted" : ""));
        Session session(c.firstDeleted ? Rows(3, {0}).Bytes() : Rows(3).Bytes());
        ASSERT_EQ(session.Open(), 0);
        SeekReader(session.reader, c.readerAt);
        VwStreamSection(session.reader, session.instance);
        EXPECT_EQ(session.instance->NextRecordPos, c.next);
        EXPECT_EQ(ReaderPosition(session.reader), c.next);
        EXPECT_EQ(session.instance->RecordsDone, 0u);
    }
}

// Field lengths that do not add up to the record length less 1 are read as
// they stand; a record then consumes fewer bytes than a record length, which
// the loop takes for the end of the data.
TEST(Records, FieldLengthsShortOfTheRecordLengthEndTheLoop) {
    Session session(Rows(3).RecordLength(kLength + 1).Bytes());
    session.Start();
    EXPECT_EQ(session.Read(), 1);
    EXPECT_EQ(session.Take(), Rec(0) + "Break 2 0\n");
    EXPECT_EQ(session.instance->NextRecordPos, Pos(0) + kLength + 1);
}

// Fields A C2, B N2, C C2: header length 129, records of 7 bytes, the second
// record's data at 137 (A 137-138, B 139-140, C 141-142, next flag 143). The
// header claims three records, so only the end of the data ends the table.
TEST(Records, DataCutShortEndsTheTable) {
    Table table;
    table.Field("A", 'C', 2).Field("B", 'N', 2).Field("C", 'C', 2).Row({"ab", "12", "cd"})
        .Row({"ef", "34", "gh"}).RecordCount(3);
    const std::string first = Chars("ab") + Text("12") + Chars("cd") + "Break 5 130\n";
    struct Case {
        const char *name;
        size_t length;
        std::string expected;
    };
    const Case cases[] = {
        {"before the last record's flag", 136, first + "Break 2 0\n"},
        {"after the last record's flag", 137, first + "Break 2 0\n"},
        {"before a field", 139, first + Chars("ef") + "Break 2 0\n"},
        {"inside a field", 140, first + Chars("ef") + Text("3\\xFF") + "Break 2 0\n"},
        {"inside the last field", 142,
         first + Chars("ef") + Text("34") + Chars("g\xFF") + "Break 5 137\nBreak 2 0\n"},
        {"whole, no end-of-file marker", 143,
         first + Chars("ef") + Text("34") + Chars("gh") + "Break 5 137\nBreak 2 0\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Session session(table.Truncated(c.length));
        session.Start();
        EXPECT_EQ(session.Read(), 1);
        EXPECT_EQ(session.Take(), c.expected);
    }
}

// After a record read that stopped early, FieldIndex tells where; the next
// record read still starts with field 0.
TEST(Records, RecordReadAfterAnEarlyReturnStartsWithFieldZero) {
    Table table;
    table.Field("A", 'C', 2).Field("B", 'N', 2).Field("C", 'C', 2).Row({"ab", "12", "cd"})
        .Row({"ef", "34", "gh"});
    Session session(table.Truncated(140));
    session.Start();
    EXPECT_EQ(session.Read(), 1);
    EXPECT_EQ(session.instance->FieldIndex, 2);
    session.Take();
    session.ReadRecord(130);
    EXPECT_EQ(session.Take(), Chars("ab") + Text("12") + Chars("cd") + "Break 5 130\n");
    EXPECT_EQ(session.instance->FieldIndex, 0);
}

TEST(Records, DateLongerThanTenBytesEndsTheTableAtItsRecord) {
    Session session(Table().Field("A", 'C', 2).Field("D", 'D', 11).Row({"ab", "19991231000"})
                        .Row({"cd", "20000101000"}).Bytes());
    session.Start();
    EXPECT_EQ(session.Read(), 1);
    EXPECT_EQ(session.Take(), Chars("ab") + "Break 2 0\n");
    EXPECT_EQ(session.instance->FieldIndex, 1);
    EXPECT_EQ(session.instance->RecordsDone, 0u);
}

// 450 fields: the 400 shown ones are emitted, the other 50 fields' bytes are
// passed over in every record read, in the loop and in a direct call.
TEST(Records, HiddenFieldBytesArePassedOver) {
    Table table;
    for (int k = 0; k < 450; ++k) table.Field("F" + std::to_string(k), 'C', k < 400 ? 1 : 2);
    std::string expected;
    for (char row : {'a', 'b'}) {
        std::vector<std::string> values(450, std::string(1, row));
        for (int k = 400; k < 450; ++k) values[static_cast<size_t>(k)] = "zz";
        table.Row(values);
    }
    const uint32_t first = 32 + 32 * 450 + 1 + 1, length = 1 + 400 + 100;
    for (char row : {'a', 'b'}) {
        for (int k = 0; k < 400; ++k) expected += Chars(std::string(1, row));
        expected += "Break 5 " + std::to_string(row == 'a' ? first : first + length) + "\n";
    }
    Session session(table.Bytes());
    session.Start();
    EXPECT_EQ(session.instance->HiddenFieldBytes, 100);
    EXPECT_EQ(session.Read(), 1);
    EXPECT_EQ(session.Take(), expected + "Break 2 0\n");

    session.ReadRecord(first + length);
    EXPECT_EQ(ReaderPosition(session.reader), first + 2 * length - 1);
}

// Every section start begins the hidden fields' total anew, so a second one
// (after the host moved back to the first record) reads records as the first.
TEST(Records, RepeatedSectionStartReadsRecordsTheSameWay) {
    Table table;
    for (int k = 0; k < 401; ++k) table.Field("F", 'C', k < 400 ? 1 : 3);
    table.Row({}).Row({});
    Session once(table.Bytes());
    once.Start();
    EXPECT_EQ(once.Read(), 1);

    Session twice(table.Bytes());
    twice.Start();
    EXPECT_EQ(VwStreamSeek(twice.reader, twice.instance), 0);
    VwStreamSection(twice.reader, twice.instance);
    EXPECT_EQ(twice.instance->HiddenFieldBytes, 3);
    twice.Take();
    EXPECT_EQ(twice.Read(), 1);
    EXPECT_EQ(twice.Take(), once.Take());
}

TEST(Records, StopsAtTheHostsRequest) {
    struct Case {
        const char *name;
        std::set<uint64_t> stopAt;
        int16_t answer;
        std::vector<std::pair<int16_t, std::string>> calls;  // result and trace of each VwStreamRead
    };
    const Case cases[] = {
        {"stop at the second break", {2}, 1,
         {{0, Rec(0) + Rec(1)}, {1, Rec(2) + Rec(3) + Rec(4) + "Break 2 0\n"}}},
        // The next call ends at the count test, before any read.
        {"stop at the last break", {5}, -1,
         {{0, Rec(0) + Rec(1) + Rec(2) + Rec(3) + Rec(4)}, {1, "Break 2 0\n"}, {1, "Break 2 0\n"}}},
        {"stop at every break", {1, 2, 3, 4, 5}, 0x100,
         {{0, Rec(0)}, {0, Rec(1)}, {0, Rec(2)}, {0, Rec(3)}, {0, Rec(4)}, {1, "Break 2 0\n"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Session session(Rows(5).Bytes());
        session.trace.stopAt = c.stopAt;
        session.trace.stopAnswer = c.answer;
        session.Start();
        for (const auto &[result, trace] : c.calls) {
            const size_t fileCalls = session.file.Log().size();
            EXPECT_EQ(session.Read(), result);
            EXPECT_EQ(session.Take(), trace);
            EXPECT_EQ(session.instance->InStreamRead, 0u);
            // Between calls the reader stands on the next live record.
            if (result == 0) {
                EXPECT_EQ(ReaderPosition(session.reader), session.instance->NextRecordPos);
            }
            if (trace == "Break 2 0\n") {
                EXPECT_EQ(session.file.Log().size(), fileCalls);
            }
        }
    }
}

TEST(Records, RecordsDoneAlreadyAtTheTotalEndsAtOnce) {
    Session session(Rows(5).Bytes());
    session.Start();
    session.instance->RecordsDone = 5;
    session.file.ClearLog();
    EXPECT_EQ(session.Read(), 1);
    EXPECT_EQ(session.Take(), "Break 2 0\n");
    EXPECT_EQ(ReaderPosition(session.reader), Pos(0));
    EXPECT_TRUE(session.file.Log().empty());
}

// A direct read goes to the position given wherever the reader stood, counts
// the record and signals its break, and leaves NextRecordPos alone: no scan
// for deleted records follows.
TEST(Records, DirectRecordRead) {
    Session session(Rows(5, {3}).Bytes());
    session.trace.showState = true;
    session.Start();
    SeekReader(session.reader, 0);
    session.ReadRecord(Pos(2));
    EXPECT_EQ(session.Take(), Rec(2) + "  done 1 next 98 at " + std::to_string(Pos(3) - 1) + "\n");
    EXPECT_EQ(session.instance->FieldIndex, 0);
}

// Record lengths below 2 give the record loop nothing to go on: no record is
// read. A record length of 0 stops the deleted-record scan at once.
TEST(Records, RecordLengthBelowTwo) {
    struct Case {
        const char *name;
        Table table;
        uint32_t next;  // NextRecordPos after the section start
    };
    Table zero;
    zero.Field("A", 'C', 1).Row({"x"}).Deleted().Row({"y"}).RecordLength(0);
    Table one;  // every byte after the header a '*'
    one.Field("A", 'C', 1).RawRow("*").Deleted().RawRow("*").Deleted().RecordLength(1).EofMarker(false);
    Table oneLive;
    oneLive.Field("A", 'C', 1).Row({"x"}).Row({"y"}).RecordLength(1);
    const Case cases[] = {{"length 0, first flag '*'", zero, 66},
                          {"length 1, all '*'", one, 70},
                          {"length 1", oneLive, 66}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Session session(c.table.Bytes());
        session.Start();
        EXPECT_EQ(session.instance->NextRecordPos, c.next);
        EXPECT_EQ(session.Read(), 1);
        EXPECT_EQ(session.Take(), "Break 2 0\n");
        EXPECT_EQ(session.instance->RecordsDone, 0u);
    }
}

// RecordsDone counts in 32 bits, the save block's reserved word holding its
// high half: a table of more than 65535 records ends at its record count.
TEST(Records, MoreThan65535RecordsEndAtTheRecordCount) {
    Table table;
    table.Field("A", 'C', 1);
    for (int k = 0; k < 70002; ++k) table.Row({"x"});
    Session session(table.RecordCount(70000).Bytes());
    session.Start();
    EXPECT_EQ(session.Read(), 1);
    EXPECT_EQ(session.trace.breaks, 70000u);
    const std::string trace = session.Take();
    const std::string end = "Break 5 " + std::to_string(66 + 2 * 69999) + "\nBreak 2 0\n";
    EXPECT_EQ(trace.substr(trace.size() - end.size()), end);

    uint8_t saved[12];
    VwGetData(saved, session.instance);
    const uint8_t done[4] = {0x70, 0x11, 0x01, 0x00};  // 70000 = 0x11170
    EXPECT_EQ(std::memcmp(saved + 8, done, 4), 0);

    // The 12 bytes go in and come back unchanged, the reserved word included.
    const uint8_t block[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xFE, 0xFF};
    VwSetData(block, session.instance);
    VwGetData(saved, session.instance);
    EXPECT_EQ(std::memcmp(saved, block, 12), 0);
    EXPECT_EQ(session.instance->RecordsDone, 0xFFFE0A09u);
}

// Five live records: stop at the second break, save, read the first record
// again directly, restore and read on.
TEST(Records, StopSaveDirectReadRestoreResume) {
    Session session(Rows(5).Bytes());
    session.trace.stopAt = {2};
    session.trace.showState = true;
    session.Start();
    EXPECT_EQ(session.Read(), 0);
    EXPECT_EQ(session.Take(), Rec(0) + State(1, Pos(1)) + Rec(1) + State(2, Pos(2)));

    EXPECT_EQ(VwStreamTell(session.reader, session.instance), 0);
    uint8_t saved[12];
    VwGetData(saved, session.instance);
    session.ReadRecord(Pos(0));
    EXPECT_EQ(session.Take(), Rec(0) + "  done 3 next " + std::to_string(Pos(2)) + " at " +
                                  std::to_string(Pos(1) - 1) + "\n");
    VwSetData(saved, session.instance);
    EXPECT_EQ(VwStreamSeek(session.reader, session.instance), 0);

    EXPECT_EQ(session.Read(), 1);
    EXPECT_EQ(session.Take(), Rec(2) + State(3, Pos(3)) + Rec(3) + State(4, Pos(4)) + Rec(4) +
                                  State(5, 128) + "Break 2 0\n");
    EXPECT_EQ(session.instance->RecordsDone, 5u);
}

// The blocks the reader happens to hold change nothing: the same table gives
// the same output calls with any buffer size and any size of host reads.
TEST(Records, OutputDoesNotDependOnTheReadersBlocks) {
    Table table;
    table.Field("ID", 'N', 5).Field("NAME", 'C', 30).Field("BORN", 'D', 8).Field("OK", 'L', 1)
        .Field("NOTES", 'M', 10).Field("CODE", 'C', 9).Field("RAW", 'I', 4);
    for (int k = 7; k < 400; ++k) table.Field("F", 'C', 1);
    for (int k = 0; k < 3; ++k) table.Field("HIDDEN", 'C', 40);
    for (int row = 0; row < 30; ++row) {
        std::vector<std::string> values = {std::to_string(row * 37), "name " + std::to_string(row),
                                           "2024010" + std::to_string(row % 10), row % 3 ? "T" : "n",
                                           "0000000001", row % 2 ? "" : "  code", "ab c"};
        for (int k = 7; k < 400; ++k) {
            values.push_back(std::string(1, static_cast<char>('A' + (row + k) % 26)));
        }
        for (int k = 0; k < 3; ++k) values.push_back(std::string(40, 'h'));
        table.Row(values);
        if (row % 7 == 2) table.Deleted();
    }
    const support::Bytes bytes = table.Bytes();
    auto trace = [&](std::optional<uint32_t> option, uint32_t maxReadSize) {
        if (option) UTSetGlobalOption(OptionReaderBufferKb, *option);
        hostkit::MemoryFile file(bytes);
        file.logging = false;
        hostkit::FaultyFile faulty(file, hostkit::FaultPlan().ShortReads(maxReadSize));
        hostkit::TraceWriter output;
        const int64_t live = platform::LiveAllocations();
        const hostkit::ConversionResult result =
            hostkit::Convert(hostkit::EntriesFrom(&VwGetRtns), faulty.Host(), output);
        UTRemoveGlobalOption(OptionReaderBufferKb);
        EXPECT_TRUE(result.finished);
        EXPECT_EQ(platform::LiveAllocations(), live) << "blocks left allocated";
        EXPECT_EQ(output.userDataMismatches, 0u);
        return output.Text();
    };
    const std::string reference = trace(64, 0);  // the whole table in one block
    EXPECT_EQ(support::CountLines(reference, "Break 5 "), 26u);  // 30 records, 4 deleted
    struct Case {
        std::optional<uint32_t> option;
        uint32_t maxReadSize;
    };
    for (const Case &c :
         {Case{std::nullopt, 0}, Case{1, 0}, Case{std::nullopt, 7}, Case{std::nullopt, 1}}) {
        EXPECT_EQ(trace(c.option, c.maxReadSize), reference)
            << "option " << c.option.value_or(0) << ", reads of at most " << c.maxReadSize;
    }
}

}  // namespace
