// Character values go out as character codes: in the four double-byte sets a
// lead byte and the byte after it form one code, lead byte high.
#include "dbase/dbase.h"
#include "filter/routines.h"

namespace {

struct ByteRange {
    uint8_t first, last;  // inclusive
};

constexpr ByteRange kShiftJisLeads[] = {{0x81, 0x9F}, {0xE0, 0xFC}};
constexpr ByteRange kGb2312Leads[] = {{0xA1, 0xA9}, {0xB0, 0xF7}};
constexpr ByteRange kKsc5601Leads[] = {{0xA1, 0xAC}, {0xB0, 0xC8}, {0xCA, 0xFD}};
constexpr ByteRange kBig5Leads[] = {{0xA1, 0xC6}, {0xC9, 0xF9}};

// The ranges as one bit per byte value.
struct LeadSet {
    uint64_t bits[4];
    bool Has(uint8_t byte) const { return (bits[byte >> 6] >> (byte & 63) & 1) != 0; }
};

template <size_t N>
constexpr LeadSet MakeLeadSet(const ByteRange (&ranges)[N]) {
    LeadSet set{};
    for (const ByteRange &range : ranges) {
        for (int b = range.first; b <= range.last; ++b) set.bits[b >> 6] |= uint64_t{1} << (b & 63);
    }
    return set;
}

constexpr LeadSet kShiftJisSet = MakeLeadSet(kShiftJisLeads);
constexpr LeadSet kGb2312Set = MakeLeadSet(kGb2312Leads);
constexpr LeadSet kKsc5601Set = MakeLeadSet(kKsc5601Leads);
constexpr LeadSet kBig5Set = MakeLeadSet(kBig5Leads);

// Null for every set without lead bytes.
const LeadSet *LeadSetOf(uint32_t charSet) {
    switch (charSet) {
        case CharSetShiftJis: return &kShiftJisSet;
        case CharSetGb2312: return &kGb2312Set;
        case CharSetKsc5601: return &kKsc5601Set;
        case CharSetBig5: return &kBig5Set;
        default: return nullptr;
    }
}

// The set's lead bytes looked up once per value, and a value with no lead
// bytes to test sent as one code per byte. Boundaries come only from the
// scan: a byte is tested as a lead byte only where a character begins, and
// the trail byte is not tested.
void EmitCodes(const FilterInstance *instance, const uint8_t *bytes, int length) {
    const uint32_t charSet = instance->CharSet;
    const LeadSet *leads = (charSet & CharSetSingleByteBit) != 0 ? nullptr : LeadSetOf(charSet);
    if (leads == nullptr) {
        for (int i = 0; i < length; ++i) routines::Call<SoIdCharOut>(instance, uint16_t{bytes[i]});
        return;
    }
    int i = 0;
    while (i < length) {
        const uint8_t byte = bytes[i];
        if (i + 1 < length && leads->Has(byte)) {
            routines::Call<SoIdCharOut>(instance, static_cast<uint16_t>(byte << 8 | bytes[i + 1]));
            i += 2;
        } else {
            routines::Call<SoIdCharOut>(instance, uint16_t{byte});
            i += 1;
        }
    }
}

}  // namespace

namespace dbase {

bool IsCharSetLeadByte(uint32_t charSet, uint8_t byte) {
    const LeadSet *leads = LeadSetOf(charSet);
    return leads != nullptr && leads->Has(byte);
}

void EmitCharacterValue(const FilterInstance *instance, const uint8_t *bytes, int length) {
    routines::Call<SoIdBeginTextField>(instance);
    EmitCodes(instance, bytes, length);
    routines::Call<SoIdSpecialOut>(instance, host::kSpecialEndOfText);
}

}  // namespace dbase
