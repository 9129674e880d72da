// One record read: every shown field decoded by its type letter and handed to
// the host, the hidden fields' bytes passed over, then the record's end.
#include <cstring>

#include "dbase/dbase.h"
#include "dbase/layout.h"
#include "filter/routines.h"
#include "io/reader.h"

namespace {

using dbase::kBlank;

// Every byte of a field comes through the reader; a byte missing at the end
// of the data enters the value as 0xFF, the low byte of the end-of-data value.
inline uint8_t NextFieldByte(BufferedReader *reader) {
    return static_cast<uint8_t>(ReadByte(reader));
}

void SkipBytes(BufferedReader *reader, int32_t count) {
    for (int32_t i = 0; i < count; ++i) ReadByte(reader);
}

// Copies a label or logical word with its zero; returns its length.
int PutText(uint8_t *value, const char *text) {
    const size_t length = std::strlen(text);
    std::memcpy(value, text, length + 1);
    return static_cast<int>(length);
}

int DecodeDate(BufferedReader *reader, uint8_t *value, int length) {
    // Positions a short field does not fill stay blank, so the value never
    // shows bytes that were not read.
    uint8_t date[dbase::kDateBufferSize];
    std::memset(date, kBlank, sizeof date);
    for (int i = 0; i < length; ++i) date[i] = NextFieldByte(reader);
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

int DecodeLogical(const FilterInstance *instance, BufferedReader *reader, uint8_t *value,
                  int length) {
    uint8_t decisive = kBlank;
    for (int i = 0; i < length; ++i) {
        const uint8_t byte = NextFieldByte(reader);
        if (decisive == kBlank) decisive = byte;
    }
    return PutText(value, LogicalWord(instance, decisive));
}

int DecodeNumber(BufferedReader *reader, uint8_t *value, int length) {
    int n = 0;
    for (int i = 0; i < length; ++i) {
        const uint8_t byte = NextFieldByte(reader);
        if (n == 0 && byte == kBlank) continue;  // leading blanks only
        value[n++] = byte;
    }
    return n;
}

int DecodeCharacter(BufferedReader *reader, uint8_t *value, int length) {
    for (int i = 0; i < length; ++i) value[i] = NextFieldByte(reader);
    int n = length;
    while (n > 0 && value[n - 1] == kBlank) --n;
    return n;
}

int DecodeAsStored(BufferedReader *reader, uint8_t *value, int length) {
    for (int i = 0; i < length; ++i) value[i] = NextFieldByte(reader);
    return length;
}

// The end-of-data probe before each shown field: read one byte and step back
// over it. The byte lies in the block just read, so the step back never calls
// the host.
bool AtEndOfData(BufferedReader *reader) {
    const uint32_t position = ReaderPosition(reader);
    if (ReadByte(reader) == kEndOfData) return true;
    SeekReader(reader, position);
    return false;
}

// Decodes and emits one field; false when the record read must stop (a date
// field longer than the date buffer).
bool EmitField(FilterInstance *instance, BufferedReader *reader, const FieldEntry &field) {
    uint8_t *value = instance->ValueText;
    const int length = field.FieldLength;
    int n = 0;
    switch (field.FieldType) {
        case dbase::kTypeMemo:
            SkipBytes(reader, length);
            n = PutText(value, instance->MemoLabel);
            break;
        case dbase::kTypeGeneral:
            SkipBytes(reader, length);
            n = PutText(value, instance->OleLabel);
            break;
        case dbase::kTypeBinary:
            SkipBytes(reader, length);
            n = PutText(value, instance->BinaryLabel);
            break;
        case dbase::kTypeDate:
            if (length > dbase::kDateBufferSize) return false;
            n = DecodeDate(reader, value, length);
            break;
        case dbase::kTypeLogical: n = DecodeLogical(instance, reader, value, length); break;
        case dbase::kTypeNumeric:
        case dbase::kTypeFloat: n = DecodeNumber(reader, value, length); break;
        case dbase::kTypeCharacter: n = DecodeCharacter(reader, value, length); break;
        default: n = DecodeAsStored(reader, value, length); break;
    }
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
