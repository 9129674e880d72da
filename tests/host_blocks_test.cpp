// The output must not depend on how the host serves the bytes: a table
// converted under a host with small blocks, short reads, Seek64/Tell64, a
// file that another party moves, or stops at record breaks gives exactly the
// output it gives under a host that serves it in whole 64 KiB blocks. Where
// the blocks end decides whether a field is taken in place or gathered across
// a refill, so every field type, the hidden bytes and the end-of-data probe
// meet a block's end somewhere.
//
// The random tables come from a seeded generator (odd field lengths and
// types, deleted and strangely flagged records, wrong header counts, cut
// short). That the reads make the host calls of byte-at-a-time reading is
// checked on the reader itself (reader_bulk_test.cpp).
#include <brindle.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "entries.h"
#include "fault_plan.h"
#include "faulty_file.h"
#include "memory_file.h"
#include "output.h"
#include "table_builder.h"

namespace {

using Bytes = std::vector<uint8_t>;
using hostkit::Table;

constexpr uint32_t kOptionUnset = UINT32_MAX;

struct Host {
    uint32_t bufferKb = kOptionUnset;
    bool use64 = false;
    // Short reads, and another party moving the file before each Tell (the
    // reader puts it back).
    hostkit::FaultPlan faults;
    uint64_t stopEvery = 0;
    bool saveAndRestore = true;
    bool directReadAtStops = false;
    uint32_t charSet = 0;
    uint16_t fileId = FileIdDbase3;

    std::string Describe() const {
        std::ostringstream out;
        out << "buffer " << (bufferKb == kOptionUnset ? std::string("unset") : std::to_string(bufferKb) + "k")
            << " use64 " << use64 << " " << faults.Describe() << " stopEvery "
            << stopEvery << " restore " << saveAndRestore << " direct " << directReadAtStops << " charSet 0x"
            << std::hex << charSet << std::dec << " fileId " << fileId;
        return out.str();
    }
};

// The same host serving the file in whole 64 KiB blocks.
Host InWholeBlocks(Host host) {
    host.bufferKb = 64;
    host.use64 = false;
    host.faults = {};
    return host;
}

struct DirectRead {
    uint32_t position;
};

void ReadDirectly(const hostkit::Entries &e, BufferedReader *reader, FilterInstance *instance, void *context) {
    e.StreamReadRecord(reader, static_cast<DirectRead *>(context)->position, instance);
}

uint32_t FirstDataByte(const Bytes &bytes) {
    if (bytes.size() < 12) return 1;
    return static_cast<uint32_t>(bytes[8] | bytes[9] << 8) + 1;
}

// The trace of every output call.
std::string Convert(const Bytes &bytes, const Host &host) {
    if (host.bufferKb == kOptionUnset) {
        UTRemoveGlobalOption(OptionReaderBufferKb);
    } else {
        UTSetGlobalOption(OptionReaderBufferKb, host.bufferKb);
    }
    hostkit::MemoryFile file(bytes);
    file.logging = false;
    file.use64 = host.use64;
    hostkit::FaultyFile faulty(file, host.faults);

    hostkit::TraceWriter trace;
    trace.stopEvery = host.stopEvery;
    hostkit::ConversionOptions options;
    options.fileId = host.fileId;
    options.charSet = host.charSet;
    options.saveAndRestore = host.saveAndRestore;
    options.maxReadCalls = 20000;
    DirectRead direct{FirstDataByte(bytes)};
    if (host.directReadAtStops) {
        options.onStop = &ReadDirectly;
        options.onStopContext = &direct;
    }
    hostkit::Convert(hostkit::EntriesFrom(&VwGetRtns), faulty.Host(), trace, options);
    UTRemoveGlobalOption(OptionReaderBufferKb);
    return trace.Text();
}

// Empty when equal, else the first differing line of each, numbered.
std::string FirstDifference(const std::string &got, const std::string &expected) {
    if (got == expected) return {};
    std::istringstream a(got), b(expected);
    std::string lineA, lineB;
    for (int number = 1;; ++number) {
        const bool moreA = static_cast<bool>(std::getline(a, lineA));
        const bool moreB = static_cast<bool>(std::getline(b, lineB));
        if (!moreA) lineA = "<end>";
        if (!moreB) lineB = "<end>";
        if (lineA != lineB || !moreA || !moreB) {
            return "line " + std::to_string(number) + ": [" + lineA + "], in whole blocks [" + lineB + "]";
        }
    }
}

// Converts under the host and in whole blocks, reports any difference under
// the case's name, and returns the trace for checks that the case did
// something.
std::string ExpectSameOutput(const Bytes &bytes, const Host &host, const std::string &name) {
    const std::string trace = Convert(bytes, host);
    EXPECT_EQ(FirstDifference(trace, Convert(bytes, InWholeBlocks(host))), "")
        << name << " (" << bytes.size() << " bytes; " << host.Describe() << ")";
    return trace;
}

// ---- the seeded table generator -------------------------------------------

class Generator {
public:
    explicit Generator(uint64_t seed) : random_(seed) {}

    uint32_t Below(uint32_t bound) { return static_cast<uint32_t>(random_() % bound); }
    bool Chance(uint32_t percent) { return Below(100) < percent; }
    template <typename T, size_t N>
    T Pick(const T (&items)[N]) {
        return items[Below(N)];
    }

    // Bytes a field may hold: text, digits, blanks, and the bytes that matter
    // elsewhere (lead bytes of the double-byte sets, zero, 0xFF, '*').
    uint8_t FieldByte() {
        static const uint8_t kPalette[] = {' ', ' ', ' ', 'A', 'z', '0', '7', '.', '-', 'T', 'f', 'Y', 'n', '?',
                                           0x81, 0x9F, 0xA1, 0xC7, 0xC9, 0xE0, 0xFD, 0xFE, 0x00, 0xFF, '*', 0x40};
        return Chance(10) ? static_cast<uint8_t>(Below(256)) : Pick(kPalette);
    }

    std::string Value(char type, uint8_t length) {
        std::string bytes(length, ' ');
        const int shape = static_cast<int>(Below(6));
        if (shape == 0) return bytes;  // all blank
        if (type == 'N' || type == 'F') {
            // right-aligned digits, now and then with inner or trailing blanks
            const uint32_t used = Below(length + 1u);
            for (uint32_t i = length - used; i < length; ++i) bytes[i] = Chance(85) ? static_cast<char>('0' + Below(10)) : static_cast<char>(FieldByte());
            return bytes;
        }
        if (type == 'D' && Chance(60)) {
            const std::string date = std::to_string(19000101 + Below(1300000));
            return date.substr(0, length) + std::string(length > date.size() ? length - date.size() : 0, ' ');
        }
        // text with trailing blanks, or any bytes at all
        const uint32_t used = shape == 1 ? length : Below(length + 1u);
        for (uint32_t i = 0; i < used; ++i) bytes[i] = static_cast<char>(FieldByte());
        return bytes;
    }

    Bytes MakeTable(bool allowWide) {
        static const char kTypes[] = {'C', 'C', 'C', 'N', 'N', 'F', 'D', 'D', 'L', 'M', 'G', 'B', 'I', 'c', '@'};
        hostkit::Table table(Chance(50) ? 0x03 : 0x8B);
        int fields = static_cast<int>(Below(13));
        if (allowWide && Chance(3)) fields = 398 + static_cast<int>(Below(6));  // past the 400 shown
        std::vector<std::pair<char, uint8_t>> layout;
        for (int i = 0; i < fields; ++i) {
            const char type = Pick(kTypes);
            uint8_t length = 0;
            switch (type) {
                case 'D': {
                    static const uint8_t kDates[] = {8, 8, 8, 0, 3, 9, 10, 11, 12};
                    length = Pick(kDates);
                    break;
                }
                case 'L': {
                    static const uint8_t kLogicals[] = {1, 1, 0, 2, 5};
                    length = Pick(kLogicals);
                    break;
                }
                default:
                    length = static_cast<uint8_t>(Chance(8) ? Below(256) : Below(41));
                    if (fields > 100) length = static_cast<uint8_t>(Below(6));
                    break;
            }
            // A wide date field stops the record read; keep most tables readable.
            if (type == 'D' && length > 10 && !Chance(30)) length = 8;
            table.Field("F" + std::to_string(i), type, length, static_cast<uint8_t>(Below(4)));
            layout.emplace_back(type, length);
        }
        const uint32_t rows = fields > 100 ? Below(6) : (Chance(10) ? 100 + Below(300) : Below(40));
        for (uint32_t r = 0; r < rows; ++r) {
            std::string record;
            for (const auto &[type, length] : layout) record += Value(type, length);
            table.RawRow(record);
            if (Chance(15)) table.Deleted();
            else if (Chance(3)) table.Flag(FieldByte());
        }
        if (Chance(10)) table.RecordCount(rows + Below(5) - 2);
        if (Chance(5)) table.RecordLength(static_cast<uint16_t>(table.NaturalRecordLength() + Below(5) - 2));
        if (Chance(20)) table.EofMarker(false);
        Bytes bytes = table.Bytes();
        if (Chance(30) && !bytes.empty()) bytes.resize(Below(static_cast<uint32_t>(bytes.size()) + 1));
        return bytes;
    }

    Host RandomHost(size_t tableSize) {
        static const uint32_t kBuffers[] = {kOptionUnset, kOptionUnset, 1, 1, 1, 2, 64};
        static const uint32_t kReads[] = {0, 0, 0, 1, 3, 100, 777};
        static const uint32_t kCharSets[] = {0, 0, CharSetShiftJis, CharSetGb2312, CharSetKsc5601, CharSetBig5,
                                             CharSetShiftJis | CharSetSingleByteBit, 0x13A40001u};
        Host host;
        host.bufferKb = Pick(kBuffers);
        uint32_t maxRead = Pick(kReads);
        // Reads of a byte or three on a big table only make the conversion long.
        if (tableSize > 8192 && maxRead != 0 && maxRead < 100) maxRead = 100;
        host.faults.ShortReads(maxRead);
        host.use64 = Chance(30);
        if (Chance(10)) {
            host.faults.MoveBefore(hostkit::HostCallKind::Tell, Below(static_cast<uint32_t>(tableSize) + 2));
        }
        static const uint64_t kStops[] = {0, 0, 1, 2, 7};
        host.stopEvery = Pick(kStops);
        host.saveAndRestore = !Chance(10);
        host.directReadAtStops = host.stopEvery != 0 && Chance(25);
        host.charSet = Pick(kCharSets);
        if (Chance(3)) host.fileId = FileIdDbase4;
        return host;
    }

private:
    std::mt19937_64 random_;
};

// ---- the cases ------------------------------------------------------------

TEST(HostBlocks, SeededRandomTablesUnderRandomHosts) {
    constexpr uint64_t kSeed = 0xDBF0F457;
    constexpr int kCases = 3000;
    Generator gen(kSeed);
    int withValues = 0;
    for (int i = 0; i < kCases && !::testing::Test::HasFailure(); ++i) {
        const Bytes bytes = gen.MakeTable(true);
        const Host host = gen.RandomHost(bytes.size());
        const std::string trace = ExpectSameOutput(bytes, host, "seed case " + std::to_string(i));
        if (trace.find("Char 0x") != std::string::npos) ++withValues;
    }
    // The generator must reach the record loop, not only failed opens.
    EXPECT_GT(withValues, kCases / 4);
}

TEST(HostBlocks, EveryTruncationAtTinyBuffersAndShortReads) {
    const Bytes whole = Table()
                            .Field("NAME", 'C', 12)
                            .Field("AMOUNT", 'N', 9, 2)
                            .Field("BORN", 'D', 8)
                            .Field("OK", 'L', 1)
                            .Field("MEMO", 'M', 10)
                            .Field("RATE", 'F', 7, 3)
                            .Row({"Ann Smith", "12.50", "19991231", "T", "0000000001", "1.5"})
                            .Row({"  Bob  ", "", "20240229", "?", "", ""})
                            .Deleted()
                            .Row({"", "-3", "        ", "n", "", "2"})
                            .Row({"Cy", "7", "19000101", " ", "12", "0.125"})
                            .Bytes();
    struct Shape {
        uint32_t bufferKb;
        uint32_t maxReadSize;
    };
    const Shape kShapes[] = {{1, 0}, {2, 0}, {1, 1}, {1, 5}, {kOptionUnset, 13}};
    for (size_t length = 0; length <= whole.size() && !::testing::Test::HasFailure(); ++length) {
        const Bytes cut(whole.begin(), whole.begin() + static_cast<long>(length));
        for (const Shape &shape : kShapes) {
            Host host;
            host.bufferKb = shape.bufferKb;
            host.faults.ShortReads(shape.maxReadSize);
            host.stopEvery = length % 3;
            ExpectSameOutput(cut, host, "cut at " + std::to_string(length));
        }
        // A reader without a buffer reads nothing: every table is an empty file to it.
        Host none;
        none.bufferKb = 0;
        EXPECT_EQ(FirstDifference(Convert(cut, none), Convert({}, InWholeBlocks(none))), "")
            << "cut at " << length << ", no buffer";
    }
}

TEST(HostBlocks, FieldsAndHiddenBytesAcrossBlockEdges) {
    // Records of 1 + 200 + 9 + 255 bytes and, past the 400 shown fields,
    // hidden bytes: with 1 KB blocks and odd short reads every kind of field
    // and the hidden run start, end and straddle a block edge somewhere.
    Table wide;
    wide.Field("TEXT", 'C', 200).Field("NUM", 'N', 9).Field("ANY", 'X', 255);
    Table hidden;
    for (int i = 0; i < 403; ++i) hidden.Field("H" + std::to_string(i), i % 2 ? 'C' : 'N', static_cast<uint8_t>(1 + i % 4));
    Generator gen(7);
    for (int r = 0; r < 40; ++r) {
        wide.RawRow(gen.Value('C', 200) + gen.Value('N', 9) + gen.Value('X', 255));
        if (r % 5 == 3) wide.Deleted();
        std::string record;
        for (int i = 0; i < 403; ++i) record += gen.Value(i % 2 ? 'C' : 'N', static_cast<uint8_t>(1 + i % 4));
        hidden.RawRow(record);
        if (r % 7 == 2) hidden.Deleted();
    }
    const uint32_t kReads[] = {0, 1, 97, 511, 1000};
    for (const Bytes &bytes : {wide.Bytes(), hidden.Bytes()}) {
        for (uint32_t maxRead : kReads) {
            for (uint32_t kb : {1u, 2u, kOptionUnset}) {
                Host host;
                host.bufferKb = kb;
                host.faults.ShortReads(maxRead);
                const std::string trace = ExpectSameOutput(bytes, host, "maxRead " + std::to_string(maxRead));
                EXPECT_NE(trace.find("Break 5"), std::string::npos);
            }
        }
    }
}

}  // namespace
