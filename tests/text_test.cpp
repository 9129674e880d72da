// Character values as character codes: lead and trail bytes of the four
// double-byte sets, and every other character set one byte per code.
#include <gtest/gtest.h>

#include <cstdio>

#include "dbase/dbase.h"
#include "support/session.h"
#include "table_builder.h"

namespace {

struct Range {
    int first, last;
};
struct LeadBytes {
    uint32_t charSet;
    std::vector<Range> ranges;  // as the character sets define them; empty: none
};

const LeadBytes kSets[] = {
    {CharSetShiftJis, {{0x81, 0x9F}, {0xE0, 0xFC}}},
    {CharSetGb2312, {{0xA1, 0xA9}, {0xB0, 0xF7}}},
    {CharSetKsc5601, {{0xA1, 0xAC}, {0xB0, 0xC8}, {0xCA, 0xFD}}},
    {CharSetBig5, {{0xA1, 0xC6}, {0xC9, 0xF9}}},
    {0, {}},
    {CharSetShiftJis | 0x1, {}},  // the whole 32-bit id is compared
    {CharSetShiftJis | CharSetSingleByteBit, {}},
    {0x13A4, {}},
};

TEST(Text, LeadBytesOfEveryCharacterSet) {
    for (const LeadBytes &set : kSets) {
        for (int byte = 0; byte < 256; ++byte) {
            bool lead = false;
            for (const Range &r : set.ranges) lead = lead || (byte >= r.first && byte <= r.last);
            EXPECT_EQ(dbase::IsCharSetLeadByte(set.charSet, static_cast<uint8_t>(byte)), lead)
                << std::hex << "set 0x" << set.charSet << " byte 0x" << byte;
        }
    }
}

std::string Codes(std::initializer_list<unsigned> codes) {
    std::string text = "BeginTextField\n";
    for (unsigned code : codes) {
        char line[32];
        std::snprintf(line, sizeof line, "Char 0x%04X\n", code);
        text += line;
    }
    return text + "Special 13\n";
}

TEST(Text, CodesOfACharacterValue) {
    struct Case {
        uint32_t charSet;
        std::string bytes;
        std::string expected;
    };
    const Case cases[] = {
        {CharSetShiftJis, "\x93\xFA\x41", Codes({0x93FA, 0x41})},
        {CharSetShiftJis, "\x41\x81", Codes({0x41, 0x81})},  // a lead byte at the end goes alone
        {CharSetShiftJis, "\x81\x20\x41", Codes({0x8120, 0x41})},  // the trail byte is not tested
        {CharSetShiftJis, "\x81\x81\x81", Codes({0x8181, 0x81})},
        {CharSetShiftJis, std::string("\x81\0\0\x41", 4), Codes({0x8100, 0x00, 0x41})},
        {CharSetShiftJis, "\x80\x41\x9F\x41\xA0\x41\xE0\x41\xFC\x41\xFD\x41",
         Codes({0x80, 0x41, 0x9F41, 0xA0, 0x41, 0xE041, 0xFC41, 0xFD, 0x41})},
        {CharSetGb2312, "\xA0\xAA\xB0\xA1", Codes({0xA0, 0xAA, 0xB0A1})},
        {CharSetGb2312, "\xA1\x41\xA9\x41\xAA\x41\xAF\x41\xB0\x41\xF7\x41\xF8\x41",
         Codes({0xA141, 0xA941, 0xAA, 0x41, 0xAF, 0x41, 0xB041, 0xF741, 0xF8, 0x41})},
        {CharSetKsc5601, "\xC9\x41", Codes({0xC9, 0x41})},
        {CharSetKsc5601, "\xCA\xA1", Codes({0xCAA1})},
        {CharSetKsc5601, "\xA1\x41\xAC\x41\xAD\x41\xAF\x41\xB0\x41\xC8\x41\xFD\x41\xFE\x41",
         Codes({0xA141, 0xAC41, 0xAD, 0x41, 0xAF, 0x41, 0xB041, 0xC841, 0xFD41, 0xFE, 0x41})},
        {CharSetBig5, "\xC7\x41\xF9\xFE", Codes({0xC7, 0x41, 0xF9FE})},
        {CharSetBig5, "\xC6\xA1", Codes({0xC6A1})},
        {CharSetBig5, "\xA0\x41\xA1\x41\xC8\x41\xC9\x41\xFA\x41",
         Codes({0xA0, 0x41, 0xA141, 0xC8, 0x41, 0xC941, 0xFA, 0x41})},
        {0, "\x81\x40", Codes({0x81, 0x40})},
        {CharSetShiftJis | 0x1, "\x81\x40", Codes({0x81, 0x40})},
        // Bit 0x100: one code per byte, whatever the rest of the id.
        {CharSetShiftJis | CharSetSingleByteBit, "\x81\x40", Codes({0x81, 0x40})},
        {CharSetSingleByteBit, "\x81\x40\xFF", Codes({0x81, 0x40, 0xFF})},
        {CharSetShiftJis, "A", Codes({0x41})},
    };
    support::Session session({});
    for (const Case &c : cases) {
        session.instance->CharSet = c.charSet;
        dbase::EmitCharacterValue(session.instance, reinterpret_cast<const uint8_t *>(c.bytes.data()),
                                  static_cast<int>(c.bytes.size()));
        EXPECT_EQ(session.Take(), c.expected) << std::hex << "set 0x" << c.charSet;
    }
}

// Through a whole conversion: the character set from FileInfo pairs the bytes
// of C fields, and a lead byte followed only by blanks goes out alone.
TEST(Text, CharacterFieldsUseTheTablesCharacterSet) {
    support::Session session(
        hostkit::Table().Field("T", 'C', 4).Row({"\x81"}).Row({"\x93\xFA" "A"}).Row({"\x81 A"}).Bytes(),
        CharSetShiftJis);
    ASSERT_EQ(session.Open(), 0);
    VwStreamSection(session.reader, session.instance);
    EXPECT_EQ(session.Take().rfind("SectionKind 2 0 0\nSectionCharSet 0x13A40000\n", 0), 0u);
    EXPECT_EQ(session.Read(), 1);
    EXPECT_EQ(session.Take(), Codes({0x81}) + "Break 5 66\n" + Codes({0x93FA, 0x41}) + "Break 5 71\n" +
                                  Codes({0x8120, 0x41}) + "Break 5 76\nBreak 2 0\n");
}

}  // namespace
