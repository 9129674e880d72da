// The entry-point table at each interface version, the information items,
// the exported names and the entry points that do nothing.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

#include "conformance.h"
#include "table_builder.h"

namespace {

using conformance::Entries;
using conformance::Library;

// The seventeen table entries by index; the other indices hold no function.
const char *const kEntryNames[VwEntryTableSize] = {
    "VwStreamOpen", "VwStreamSection", "VwStreamRead", "VwStreamTell", "VwStreamSeek",
    "VwGetInfo",    "VwGetData",       "VwSetData",    "VwLocalUp",    "VwLocalDown",
    "VwAllocProc",  "VwFreeProc",      "VwSetUser",    "VwSetSoRtn",   "VwStreamClose",
    nullptr,        nullptr,           "VwStreamReadRecord", "VwDoSpecial",
};

// Gives each index its own non-null address, so an entry that was cleared, overwritten or moved to
// another index no longer matches. Index 3, for example, gets 0x5E000030. These values are only
// compared, never called.
VwEntry Sentinel(size_t index) {
    return reinterpret_cast<VwEntry>(static_cast<uintptr_t>(0x5E000000u + 0x10u * index));
}

// One character per entry 0..35: 'f' the exported function of kEntryNames,
// '0' null, '.' the host's own value left in place.
struct VersionCase {
    uint16_t version;
    const char *entries;
};
// The rows sit on both sides of each step: 18 and 19, where entry 18 becomes a function; 22 and
// 23, where entries 19 to 22 become null; 29 and 30, where entries 23 to 33 do. Entries 34 and 35
// are null at every version listed, even at 0, where nothing else is written.
const VersionCase kVersionCases[] = {
    //          0         1         2         3
    //          012345678901234567890123456789012345
    {0,     "..................................00"},
    {1,     "fffffffffffffff00f................00"},
    {18,    "fffffffffffffff00f................00"},
    {19,    "fffffffffffffff00ff...............00"},
    {22,    "fffffffffffffff00ff...............00"},
    {23,    "fffffffffffffff00ff0000...........00"},
    {29,    "fffffffffffffff00ff0000...........00"},
    {30,    "fffffffffffffff00ff00000000000000000"},
    {31,    "fffffffffffffff00ff00000000000000000"},
    {0x8000, "fffffffffffffff00ff00000000000000000"},  // unsigned: not a negative version
    {0xFFFF, "fffffffffffffff00ff00000000000000000"},
};

TEST(EntryTable, EachVersionWritesItsEntriesAndLeavesTheRest) {
    constexpr size_t kBeyond = 4;  // the table is 36 entries; nothing after them is written
    for (const VersionCase &c : kVersionCases) {
        SCOPED_TRACE("version " + std::to_string(c.version));
        // The loop below indexes the pattern by entry number, so a row with a character missing
        // must stop the test before it is read past its end.
        ASSERT_EQ(std::strlen(c.entries), size_t{VwEntryTableSize});
        VwEntry table[VwEntryTableSize + kBeyond];
        // Filled anew for each version, the spare entries included, so nothing written for one
        // version can pass for the work of the next.
        for (size_t i = 0; i < VwEntryTableSize + kBeyond; ++i) table[i] = Sentinel(i);
        Library().GetRtns(table, c.version);
        for (size_t i = 0; i < VwEntryTableSize; ++i) {
            switch (c.entries[i]) {
                case '.': EXPECT_EQ(table[i], Sentinel(i)) << "entry " << i << " changed"; break;
                case '0': EXPECT_EQ(table[i], nullptr) << "entry " << i << " not null"; break;
                default:
                    // Indices 15 and 16 have no name, so an 'f' placed there by mistake in a
                    // pattern stops the test here instead of looking up a null name.
                    ASSERT_NE(kEntryNames[i], nullptr);
                    // Compares addresses, so the table and the export by name must lead to the
                    // same function, not merely to two that behave alike.
                    EXPECT_EQ(reinterpret_cast<void *>(table[i]), Library().Symbol(kEntryNames[i]))
                        << "entry " << i << " is not " << kEntryNames[i];
            }
        }
        for (size_t i = VwEntryTableSize; i < VwEntryTableSize + kBeyond; ++i) {
            EXPECT_EQ(table[i], Sentinel(i)) << "entry " << i << " lies beyond the table";
        }
    }
}

TEST(EntryTable, TwentyEntryPointsAreExportedByName) {
    // The seventeen functions of kEntryNames, plus VwGetRtns, VwGetSectionData and
    // VwSetSectionData, which the table does not hold.
    const char *const names[] = {
        "VwGetRtns",   "VwGetInfo",      "VwDoSpecial",   "VwStreamClose", "VwGetSectionData",
        "VwSetSectionData", "VwAllocProc", "VwFreeProc",  "VwSetUser",     "VwSetSoRtn",
        "VwLocalUp",   "VwLocalDown",    "VwStreamTell",  "VwStreamSeek",  "VwGetData",
        "VwSetData",   "VwStreamOpen",   "VwStreamSection", "VwStreamReadRecord", "VwStreamRead",
    };
    for (const char *name : names) EXPECT_NE(Library().Symbol(name), nullptr) << name;
    EXPECT_EQ(reinterpret_cast<void *>(Library().GetRtns), Library().Symbol("VwGetRtns"));
    EXPECT_NE(Library().GetSectionData, nullptr);
    EXPECT_NE(Library().SetSectionData, nullptr);
    // Internal names stay inside the library.
    for (const char *name : {"NoOpRoutine", "CreateReader", "ReadByte", "RefillReader", "SeekReader",
                             "FinishRecord", "DllMain"}) {
        EXPECT_EQ(Library().Symbol(name), nullptr) << name;
    }
}

// ---- Information items ------------------------------------------------------

std::vector<uint8_t> Le16(std::initializer_list<uint16_t> values) {
    std::vector<uint8_t> bytes;
    // Low byte first, built with shifts so that the expected bytes do not depend on the machine's
    // byte order: {1201, 1202} gives B1 04 B2 04.
    for (uint16_t v : values) bytes.insert(bytes.end(), {uint8_t(v), uint8_t(v >> 8)});
    return bytes;
}
std::vector<uint8_t> Le32(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

// Fills buffers before a call. It is not zero because a stray zero byte written by the library
// would then go unnoticed.
constexpr uint8_t kPoison = 0xCC;
// Longer than the longest answer read here, the 12 bytes of the build date, so untouched bytes are
// left to check after every value.
constexpr size_t kInfoBuffer = 32;

struct InfoCase {
    uint16_t item;
    // Its size also marks where the buffer must still hold kPoison: item 7 covers four bytes, item
    // 12 four, the other items fewer or as many.
    std::vector<uint8_t> value;  // exactly the bytes written
};

TEST(Info, ItemsOneToThirteenWriteExactlyTheirValue) {
    // Items 8 and 9 have no row because their absence here leaves no fixed value to compare; the
    // build stamp is read through InfoText.
    const InfoCase cases[] = {
        {1, Le16({12})},   {2, Le16({3768})},       {3, Le16({78})},        {4, Le16({400})},
        {5, Le16({440})},  {6, Le16({2})},          {7, Le16({1201, 1202})}, {10, Le16({0})},
        {11, Le16({0})},   {12, Le32(0x12345678)},  {13, Le32(0)},
    };
    for (const InfoCase &c : cases) {
        SCOPED_TRACE("item " + std::to_string(c.item));
        uint8_t buffer[kInfoBuffer];
        std::memset(buffer, kPoison, sizeof buffer);
        EXPECT_EQ(Entries().GetInfo(buffer, c.item), 1);
        EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + c.value.size()), c.value);
        for (size_t i = c.value.size(); i < kInfoBuffer; ++i) {
            ASSERT_EQ(buffer[i], kPoison) << "byte " << i << " written";
        }
    }
}

// The date's and time's texts, with the bytes after them untouched.
std::string InfoText(uint16_t item, size_t size) {
    // size counts the closing zero, so 12 stands for 11 characters.
    uint8_t buffer[kInfoBuffer];
    std::memset(buffer, kPoison, sizeof buffer);
    EXPECT_EQ(Entries().GetInfo(buffer, item), 1);
    EXPECT_EQ(buffer[size - 1], 0) << "item " << item << " ends with its zero";
    for (size_t i = size; i < kInfoBuffer; ++i) EXPECT_EQ(buffer[i], kPoison) << "byte " << i;
    // The length is given explicitly, so a zero that comes too early stays in the string and fails
    // the form checks instead of shortening the text.
    return std::string(reinterpret_cast<const char *>(buffer), size - 1);
}

// Reads the characters at `at` and `at + 1` as a number from 0 to max. The caller must have
// checked that the string is long enough.
bool TwoDigits(const std::string &s, size_t at, int max) {
    if (!std::isdigit(static_cast<unsigned char>(s[at])) ||
        !std::isdigit(static_cast<unsigned char>(s[at + 1]))) {
        return false;
    }
    return (s[at] - '0') * 10 + (s[at + 1] - '0') <= max;
}

TEST(Info, BuildDateAndTimeHaveTheirFixedForms) {
    const std::string date = InfoText(VwInfoBuildDate, 12);
    const std::string time = InfoText(VwInfoBuildTime, 9);
    // "Mmm dd yyyy": English month, day blank-padded, four-digit year.
    const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    // Stops the test on a wrong length, since the checks below index fixed positions.
    ASSERT_EQ(date.size(), 11u) << date;
    // A real month starts at a multiple of 3: "Feb" is found at 3, while "anF" at 1 fails. npos is
    // itself divisible by 3 and would pass, which is why the next check is needed.
    EXPECT_EQ(months.find(date.substr(0, 3)) % 3, 0u) << date;
    EXPECT_NE(months.find(date.substr(0, 3)), std::string::npos) << date;
    EXPECT_EQ(date[3], ' ') << date;
    // Accepts " 1" to " 9" and "10" to "31"; a zero-padded day such as "05" fails.
    EXPECT_TRUE(date[4] == ' ' ? date[5] >= '1' && date[5] <= '9'
                               : date[4] >= '1' && date[4] <= '3' && TwoDigits(date, 4, 31))
        << date;
    EXPECT_EQ(date[6], ' ') << date;
    EXPECT_TRUE(TwoDigits(date, 7, 99) && TwoDigits(date, 9, 99)) << date;
    // "hh:mm:ss".
    ASSERT_EQ(time.size(), 8u) << time;
    EXPECT_TRUE(TwoDigits(time, 0, 23) && time[2] == ':' && TwoDigits(time, 3, 59) &&
                time[5] == ':' && TwoDigits(time, 6, 59))
        << time;
    // Fixed at build time: the same on every call.
    EXPECT_EQ(InfoText(VwInfoBuildDate, 12), date);
    EXPECT_EQ(InfoText(VwInfoBuildTime, 9), time);
    // An empty text means the expected stamp is not known, and then only the form is checked.
    if (!conformance::ExpectedBuildDate().empty()) {
        EXPECT_EQ(date, conformance::ExpectedBuildDate()) << "SOURCE_DATE_EPOCH of the build";
    }
    if (!conformance::ExpectedBuildTime().empty()) {
        EXPECT_EQ(time, conformance::ExpectedBuildTime()) << "SOURCE_DATE_EPOCH of the build";
    }
}

TEST(Info, UnknownItemsAnswerZeroAndWriteNothing) {
    // 257 and 270 would read as 1 and 14 if the item were cut to 8 bits.
    for (uint16_t item : {0, 14, 15, 100, 257, 270, 0x8001, 0xFFFF}) {
        uint8_t buffer[kInfoBuffer];
        std::memset(buffer, kPoison, sizeof buffer);
        EXPECT_EQ(Entries().GetInfo(buffer, item), 0) << "item " << item;
        for (size_t i = 0; i < kInfoBuffer; ++i) ASSERT_EQ(buffer[i], kPoison) << "item " << item;
    }
}

// ---- Entry points that do nothing -------------------------------------------

TEST(DoNothing, EntryPointsLeaveTheConversionAndTheirArgumentsAlone) {
    hostkit::Table table;
    table.Field("ID", 'N', 3).Field("NAME", 'C', 5);
    for (int i = 1; i <= 6; ++i) table.Row({std::to_string(i), "n" + std::to_string(i)});
    // The output of a run without stops, against which the disturbed run is compared.
    const std::string plain = conformance::TraceOf(table.Bytes());

    struct Context {
        int stops = 0;
        bool changed = false;
    } context;
    hostkit::ConversionOptions options;
    options.onStopContext = &context;
    // The callback captures nothing and reaches its counters through the raw pointer, which is
    // onStopContext.
    options.onStop = [](const hostkit::Entries &e, BufferedReader *reader, FilterInstance *instance,
                        void *raw) {
        auto &ctx = *static_cast<Context *>(raw);
        ++ctx.stops;
        uint8_t before[12], after[12], data[64], untouched[64];
        // The 12-byte save block is taken before and after the calls, so a change to the saved
        // state shows even if the output does not.
        e.GetData(before, instance);
        std::memset(data, kPoison, sizeof data);
        std::memcpy(untouched, data, sizeof data);
        if (e.DoSpecial(reader, instance) != 0) ctx.changed = true;
        Library().GetSectionData(data, instance);
        Library().SetSectionData(data, instance);
        // The conversion goes on with the same reader and instance after this call, so the close
        // must leave both usable.
        e.StreamClose(reader, instance);
        e.GetData(after, instance);
        if (std::memcmp(before, after, sizeof before) != 0) ctx.changed = true;
        if (std::memcmp(data, untouched, sizeof data) != 0) ctx.changed = true;
    };
    // Called at every stop: the save block, the host's buffer and the output
    // stay as they were.
    EXPECT_EQ(conformance::TraceOf(table.Bytes(), options, 1), plain);
    // Six live rows with a stop at each record break. The count also proves that the callback ran;
    // otherwise the unchanged flag would mean nothing.
    EXPECT_EQ(context.stops, 6);
    EXPECT_FALSE(context.changed);
}

}  // namespace
