// Opening a table: the file id, the FileInfo bytes, the header values with
// their widths and signs, and the reader left on the first record.
#include <gtest/gtest.h>

#include <cstring>

#include "filter/instance.h"
#include "support/session.h"
#include "table_builder.h"

namespace {

using support::Bytes;
using support::Session;

// A 32-byte header block holding the three values the open reads.
Bytes Header(uint32_t count, uint16_t headerLength, uint16_t recordLength) {
    // The values are stored low byte first: the count in bytes 4 to 7, the header length in 8 and
    // 9, the record length in 10 and 11. Header(7, 12833, 401) puts 0x21 0x32 in bytes 8 and 9,
    // since 12833 is 0x3221.
    Bytes bytes(32, 0);
    for (int i = 0; i < 4; ++i) bytes[static_cast<size_t>(4 + i)] = static_cast<uint8_t>(count >> (8 * i));
    bytes[8] = static_cast<uint8_t>(headerLength);
    bytes[9] = static_cast<uint8_t>(headerLength >> 8);
    bytes[10] = static_cast<uint8_t>(recordLength);
    bytes[11] = static_cast<uint8_t>(recordLength >> 8);
    return bytes;
}

// The expected field count is the signed header length divided by 32, rounded toward zero, minus
// 1: 100 gives 3 - 1 = 2, and -223 gives -6 - 1 = -7, where a shift would give -8. The shown count
// stops at 400, so 12865 has 401 fields but shows 400.
TEST(Open, HeaderArithmetic) {
    struct Case {
        const char *name;
        Bytes file;
        uint32_t recordTotal;
        int16_t headerLength;
        uint16_t recordLength;
        int16_t fieldCount, shownFieldCount;
        uint32_t savedPos;
    };
    Bytes cutInHeaderLength = Header(2, 0x21, 0);
    cutInHeaderLength.resize(9);  // byte 9 and the record length read as -1
    // A byte past the end counts as -1 and is added at its place value, not masked to 0xFF. With
    // both bytes gone the header length is -1 - 256 = -257; with only byte 9 gone it is 33 - 256 =
    // -223. The same sum over four bytes gives the count 0xFEFEFEFF.
    const Case cases[] = {
        {"4-byte file", {3, 1, 2, 3}, 0xFEFEFEFF, -257, 0xFEFF, -9, -9, 0xFFFFFEFF},
        {"cut after byte 8", cutInHeaderLength, 2, -223, 0xFEFF, -7, -7, 0xFFFFFF21},
        {"count bytes 00 00 00 01", Header(0x01000000, 33, 1), 16777216, 33, 1, 0, 0, 33},
        {"header length bytes 00 80", Header(1, 0x8000, 5), 1, -32768, 5, -1025, -1025, 0xFFFF8000},
        {"header length 33", Header(1, 33, 2), 1, 33, 2, 0, 0, 33},
        {"header length 97", Header(1, 97, 2), 1, 97, 2, 2, 2, 97},
        {"header length 100", Header(1, 100, 2), 1, 100, 2, 2, 2, 100},
        {"header length 12833", Header(7, 12833, 401), 7, 12833, 401, 400, 400, 12833},
        {"header length 12865", Header(7, 12865, 402), 7, 12865, 402, 401, 400, 12865},
        {"record length 0xFFFF", Header(1, 65, 0xFFFF), 1, 65, 0xFFFF, 1, 1, 65},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Session session(c.file);
        EXPECT_EQ(session.Open(), 0);
        const FilterInstance &i = *session.instance;
        EXPECT_EQ(i.RecordTotal, c.recordTotal);
        EXPECT_EQ(i.HeaderLength, c.headerLength);
        EXPECT_EQ(i.RecordLength, c.recordLength);
        EXPECT_EQ(i.FieldCount, c.fieldCount);
        EXPECT_EQ(i.ShownFieldCount, c.shownFieldCount);
        EXPECT_EQ(i.SavedPos, c.savedPos);
        // The position is the sign-extended header length, so -257 becomes 0xFFFFFEFF. The reader
        // goes there even though the file is far shorter, and the open still returns 0.
        EXPECT_EQ(ReaderPosition(session.reader), c.savedPos);
    }
    // Below 32 the division gives 0, so every length from 0 to 31 ends at -1 fields, and the open
    // does not refuse it.
    for (uint16_t headerLength = 0; headerLength < 32; ++headerLength) {
        Session session(Header(1, headerLength, 2));
        EXPECT_EQ(session.Open(), 0);
        EXPECT_EQ(session.instance->FieldCount, -1) << "header length " << headerLength;
        EXPECT_EQ(session.instance->ShownFieldCount, -1) << "header length " << headerLength;
    }
}

TEST(Open, HeaderLength0x8000SendsTheReaderTo0xFFFF8000) {
    Session session(Header(1, 0x8000, 5));
    ASSERT_EQ(session.Open(), 0);
    // 4294934528 is 0xFFFF8000, which is -32768 widened to 32 bits; an unsigned widening would
    // have sought to 32768.
    EXPECT_EQ(session.file.Log().back(), "Seek 0 4294934528");
}

TEST(Open, FileIdsAndTheFileInfoBytes) {
    struct Case {
        uint16_t fileId;
        int16_t result;
        const char *name;  // null: FileInfo untouched
    };
    // Both accepted ids are tried along with their outer neighbours 1200 and 1203 and the two ends
    // of the 16-bit range.
    const Case cases[] = {{1201, 0, "DBase III"},           {1202, 0, "DBase IV/V"},
                          {1203, ErrUnknownFileId, nullptr}, {1200, ErrUnknownFileId, nullptr},
                          {0, ErrUnknownFileId, nullptr},    {65535, ErrUnknownFileId, nullptr}};
    for (const Case &c : cases) {
        SCOPED_TRACE("file id " + std::to_string(c.fileId));
        Session session(hostkit::Table().Field("A", 'C', 1).Row({"x"}).Bytes());
        std::memset(&session.info, 0xAB, sizeof session.info);
        session.info.CharSetId = CharSetShiftJis;
        // Copied after the 0xAB fill and the character set, so the comparison covers the whole
        // struct. With a name, only the type code and the name with its zero byte may change:
        // "DBase III" writes 10 bytes and the rest of TypeName stays 0xAB.
        FileInfo expected = session.info;
        if (c.name != nullptr) {
            expected.TypeCode = 122;
            std::memcpy(expected.TypeName, c.name, std::strlen(c.name) + 1);
        }
        EXPECT_EQ(session.Open(c.fileId), c.result);
        EXPECT_EQ(std::memcmp(&session.info, &expected, sizeof expected), 0);
        // The character set is taken first, even from a refused open.
        EXPECT_EQ(session.instance->CharSet, CharSetShiftJis);
        // The id is checked before the file is used: no host call is made, the reader stays at 0,
        // and the labels keep the null of a fresh block.
        if (c.name == nullptr) {
            EXPECT_TRUE(session.file.Log().empty());
            EXPECT_EQ(ReaderPosition(session.reader), 0u);
            EXPECT_EQ(session.instance->MemoLabel, nullptr);
        }
    }
}

// Fields the open sets, fields it leaves, and what a refusal for a record
// count of 0 has already done.
TEST(Open, SetsItsFieldsAndLeavesTheOthers) {
    // The table has one row either way; the open goes by the count in the header, so 3 is accepted
    // and 0 refused.
    for (uint32_t count : {3u, 0u}) {
        SCOPED_TRACE("record count " + std::to_string(count));
        Session session(hostkit::Table().Field("A", 'C', 1).Row({"x"}).RecordCount(count).Bytes());
        FilterInstance &i = *session.instance;
        // Each field gets a value that the open would not produce for this table, so a field it
        // sets can be told from one it leaves.
        i.NextRecordPos = 111;
        i.StopRequested = 7;
        i.FieldTable[0] = {1, 2, 3, 4};
        i.ValueText[0] = 9;
        i.RecordsDone = 5;
        i.HiddenFieldBytes = 6;
        i.FieldIndex = 3;
        i.InStreamRead = 1;
        i.HeaderLength = 1234;
        i.RecordLength = 4321;
        i.FieldCount = 12;
        i.ShownFieldCount = 13;
        i.SavedPos = 14;

        EXPECT_EQ(session.Open(), count == 0 ? ErrNoRecords : 0);
        EXPECT_EQ(session.info.TypeCode, 122u);
        EXPECT_STREQ(session.info.TypeName, "DBase III");
        EXPECT_EQ(i.Reader, session.reader);
        EXPECT_STREQ(i.MemoLabel, "(Memo File)");
        EXPECT_STREQ(i.OleLabel, "(OLE Field)");
        EXPECT_STREQ(i.BinaryLabel, "(Binary Data)");
        EXPECT_STREQ(i.TrueText, "TRUE");
        EXPECT_STREQ(i.FalseText, "FALSE");
        EXPECT_STREQ(i.YesText, "YES");
        EXPECT_STREQ(i.NoText, "NO");
        EXPECT_STREQ(i.UnknownText, "UNKNOWN");
        EXPECT_EQ(i.RecordsDone, 0u);
        EXPECT_EQ(i.HiddenFieldBytes, 0);
        EXPECT_EQ(i.FieldIndex, 0);
        EXPECT_EQ(i.InStreamRead, 0u);
        EXPECT_EQ(i.RecordTotal, count);
        // Never touched by the open.
        EXPECT_EQ(i.NextRecordPos, 111u);
        EXPECT_EQ(i.StopRequested, 7u);
        EXPECT_EQ(i.FieldTable[0].FieldLength, 2u);
        EXPECT_EQ(i.ValueText[0], 9u);
        // The refusal comes once the count in bytes 4 to 7 has been read, which leaves the reader
        // at 8. The fields derived from the later header bytes therefore keep their preset values.
        if (count == 0) {
            EXPECT_EQ(i.HeaderLength, 1234);
            EXPECT_EQ(i.RecordLength, 4321u);
            EXPECT_EQ(i.FieldCount, 12);
            EXPECT_EQ(i.ShownFieldCount, 13);
            EXPECT_EQ(i.SavedPos, 14u);
            EXPECT_EQ(ReaderPosition(session.reader), 8u);
        } else {
            // One field gives 32 + 32 + 1 = 65 header bytes, and a record is its flag byte plus
            // one data byte.
            EXPECT_EQ(i.HeaderLength, 65);
            EXPECT_EQ(i.RecordLength, 2u);
            EXPECT_EQ(i.FieldCount, 1);
            EXPECT_EQ(i.ShownFieldCount, 1);
            EXPECT_EQ(i.SavedPos, 65u);
        }
    }
}

// A fresh reader: one host Seek to 4, the block filled from there, and the
// seek to the header length inside that block unless it lies beyond it.
TEST(Open, HostCallsOfAFreshReader) {
    struct Case {
        uint16_t headerLength;
        bool hostSeek;
    };
    // The block holds 2048 bytes from offset 4, so it covers 4 to 2051. Header length 2051 is the
    // last position inside it, and 2052 is the first that needs a host seek of its own.
    for (const Case &c : {Case{65, false}, Case{2051, false}, Case{2052, true}}) {
        SCOPED_TRACE("header length " + std::to_string(c.headerLength));
        hostkit::Table table;
        table.Field("A", 'C', 1).HeaderLength(c.headerLength);
        for (int row = 0; row < 3; ++row) table.Row({"x"});
        Session session(table.Bytes());
        ASSERT_EQ(session.Open(), 0);
        // The request is for 2048 bytes whatever the file's size; the host returns fewer when less
        // than that follows offset 4.
        const size_t fromFour = std::min<size_t>(session.file.Bytes().size() - 4, 2048);
        std::string expected = "Seek 0 4\nGetInfo 24 -> 1\nTell -> 4\nRead 2048 at 4 -> " +
                               std::to_string(fromFour) + "\n";
        if (c.hostSeek) expected += "Seek 0 " + std::to_string(c.headerLength) + "\n";
        // The whole log is compared, so a second read or an extra seek would fail the test as
        // well.
        EXPECT_EQ(session.file.LogText(), expected);
        EXPECT_EQ(ReaderPosition(session.reader), c.headerLength);
    }
}

}  // namespace
