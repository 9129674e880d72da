// One record read: every shown field decoded by its type letter and handed to
// the host, the hidden fields' bytes passed over, then the record's end.
#include <bit>
#include <cstring>

#include "dbase/dbase.h"
#include "dbase/layout.h"
#include "filter/routines.h"
#include "io/reader.h"

namespace {

using dbase::kBlank;

// Copies a label or logical word with its zero; returns its length.
int PutText(uint8_t *value, const char *text) {
    // The texts are a few bytes long: a plain loop beats strlen and memcpy.
    int n = 0;
    while ((value[n] = static_cast<uint8_t>(text[n])) != 0) ++n;
    return n;
}

// A date field's bytes (at most 10) as its value. Positions a short field
// does not fill stay blank, so the value never shows bytes that were not read.
int DateFrom(const uint8_t *bytes, uint8_t *value, int length) {
    uint8_t date[dbase::kDateBufferSize];
    std::memset(date, kBlank, sizeof date);
    std::memcpy(date, bytes, static_cast<size_t>(length));
    // YYYYMMDD becomes MM/DD/YY.
    const uint8_t shown[8] = {date[4], date[5], '/', date[6], date[7], '/', date[2], date[3]};
    std::memcpy(value, shown, sizeof shown);
    return sizeof shown;
}

const char *LogicalWord(const FilterInstance *instance, uint8_t decisive) {
    switch (decisive) {
        case kBlank: case 'F': case 'f': return instance->FalseText;
        case 'T': case 't': return instance->TrueText;
        case 'Y': case 'y': return instance->YesText;
        case 'N': case 'n': return instance->NoText;
        default: return instance->UnknownText;
    }
}

// A field's bytes in one piece: in place when the reader's block holds the
// whole field, else gathered by ReadBytes where the field straddles the
// block's end. Either way the reader consumes them as that many ReadByte
// calls would, with the same host calls; a byte missing at the end of the
// data enters the value as 0xFF, the low byte of the end-of-data value.
const uint8_t *FieldBytes(BufferedReader *reader, uint8_t *scratch, int length) {
    if (const uint8_t *inBlock = TakeInBlock(reader, length)) return inBlock;
    ReadBytes(reader, scratch, length);
    return scratch;
}

// A field's bytes (at most 255) into ValueText in 16-byte pieces, the last
// one overlapping: never a byte outside either range, and no string-copy
// start-up cost for the short lengths fields have.
void CopySmall(uint8_t *to, const uint8_t *from, int length) {
    if (length >= 16) {
        for (int i = 0; i + 16 <= length; i += 16) std::memcpy(to + i, from + i, 16);
        std::memcpy(to + length - 16, from + length - 16, 16);
        return;
    }
    if (length >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + length - 8, from + length - 8, 8);
        return;
    }
    for (int i = 0; i < length; ++i) to[i] = from[i];
}

void CopyField(uint8_t *value, const uint8_t *bytes, int length) {
    if (bytes != value) CopySmall(value, bytes, length);
}

constexpr uint64_t kEightBlanks = 0x2020202020202020ull;

// Eight bytes as a word whose bits are zero exactly in the blank bytes, the
// byte at the lowest address lowest whatever the machine's byte order.
uint64_t NonBlankBits(const uint8_t *bytes) {
    uint64_t word = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&word, bytes, 8);  // one load
    } else {
        for (int i = 0; i < 8; ++i) word |= uint64_t{bytes[i]} << (8 * i);
    }
    return word ^ kEightBlanks;
}

// Length of the bytes less the blanks at their end, eight bytes at a time:
// the highest non-blank byte of the last word that has one ends the value.
int TrimmedLength(const uint8_t *bytes, int n) {
    while (n >= 8) {
        const uint64_t bits = NonBlankBits(bytes + n - 8);
        if (bits != 0) return n - 8 + (63 - std::countl_zero(bits)) / 8 + 1;
        n -= 8;
    }
    while (n > 0 && bytes[n - 1] == kBlank) --n;
    return n;
}

// Count of the blanks at the start of the bytes, eight at a time likewise.
int LeadingBlanks(const uint8_t *bytes, int length) {
    int first = 0;
    while (first + 8 <= length) {
        const uint64_t bits = NonBlankBits(bytes + first);
        if (bits != 0) return first + std::countr_zero(bits) / 8;
        first += 8;
    }
    while (first < length && bytes[first] == kBlank) ++first;
    return first;
}

uint8_t DecisiveFrom(const uint8_t *bytes, int length) {
    for (int i = 0; i < length; ++i) {
        if (bytes[i] != kBlank) return bytes[i];
    }
    return kBlank;
}

int NumberFrom(const uint8_t *bytes, uint8_t *value, int length) {
    const int first = LeadingBlanks(bytes, length);
    const int n = length - first;
    CopySmall(value, bytes + first, n);
    return n;
}

int CharacterFrom(const uint8_t *bytes, uint8_t *value, int length) {
    CopyField(value, bytes, length);
    return TrimmedLength(value, length);
}

// Memo, general and binary fields: their bytes are passed over by reading,
// and the value is the type's label.
int LabelField(FilterInstance *instance, BufferedReader *reader, uint8_t type, int length) {
    SkipBytes(reader, length);
    const char *label = type == dbase::kTypeMemo      ? instance->MemoLabel
                        : type == dbase::kTypeGeneral ? instance->OleLabel
                                                      : instance->BinaryLabel;
    return PutText(instance->ValueText, label);
}

int DecodeField(FilterInstance *instance, BufferedReader *reader, uint8_t type, int length) {
    uint8_t *value = instance->ValueText;
    uint8_t scratch[256];
    switch (type) {
        case dbase::kTypeMemo:
        case dbase::kTypeGeneral:
        case dbase::kTypeBinary: return LabelField(instance, reader, type, length);
        case dbase::kTypeDate: return DateFrom(FieldBytes(reader, scratch, length), value, length);
        case dbase::kTypeLogical:
            return PutText(value, LogicalWord(instance, DecisiveFrom(FieldBytes(reader, scratch, length), length)));
        case dbase::kTypeNumeric:
        case dbase::kTypeFloat: return NumberFrom(FieldBytes(reader, scratch, length), value, length);
        case dbase::kTypeCharacter: return CharacterFrom(FieldBytes(reader, value, length), value, length);
        default: {
            CopyField(value, FieldBytes(reader, value, length), length);
            return length;
        }
    }
}

// The end-of-data probe before each shown field: read one byte and step back
// over it. The byte lies in the block just read, so the step back never calls
// the host.
bool AtEndOfData(BufferedReader *reader) {
    const uint32_t position = ReaderPosition(reader);
    // A byte still in the block cannot be the end, and while the block lies
    // below 4 GiB the 32-bit position is exact, so the step back lands on
    // the byte just read and leaves the reader as it was: nothing to do.
    if (reader->Available > 0 &&
        static_cast<uint64_t>(reader->BufferPos) + reader->Filled <= UINT32_MAX) {
        return false;
    }
    if (ReadByte(reader) == kEndOfData) return true;
    SeekReader(reader, position);
    return false;
}

// Decodes and emits one field; false when the record read must stop (a date
// field longer than the date buffer).
bool EmitField(FilterInstance *instance, BufferedReader *reader, const FieldEntry &field) {
    const int length = field.FieldLength;
    if (field.FieldType == dbase::kTypeDate && length > dbase::kDateBufferSize) return false;
    const int n = DecodeField(instance, reader, field.FieldType, length);
    uint8_t *value = instance->ValueText;
    value[n] = 0;

    if (n == 0) {
        routines::Call<SoIdFieldTextOut>(instance, static_cast<const char *>(nullptr));
    } else if (field.FieldType == dbase::kTypeCharacter) {
        dbase::EmitCharacterValue(instance, value, n);
    } else {
        routines::Call<SoIdFieldTextOut>(instance, reinterpret_cast<const char *>(value));
    }
    return true;
}

}  // namespace

extern "C" DBF_API void VwStreamReadRecord(BufferedReader *stream, uint32_t position,
                                           FilterInstance *instance) {
    instance->Reader = stream;
    if (instance->InStreamRead == 0) SeekReader(stream, position);

    // Always from the record's first field; after an early return FieldIndex
    // tells where reading stopped.
    instance->FieldIndex = 0;
    for (int16_t pass = 0; pass < instance->ShownFieldCount; ++pass) {
        if (AtEndOfData(stream)) return;
        if (!EmitField(instance, stream, instance->FieldTable[instance->FieldIndex])) return;
        ++instance->FieldIndex;
    }
    SkipBytes(stream, instance->HiddenFieldBytes);
    dbase::FinishRecord(instance, position);
}
