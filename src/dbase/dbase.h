// The dBase table conversion: opening, column definitions, field values,
// character text, the record loop and the deleted records.
//
// The entry points (VwStreamOpen, VwStreamSection, VwStreamReadRecord,
// VwStreamRead) are declared in the public header; this header holds what
// they share inside the library.
#pragma once

#include <cstdint>

#include "filter/instance.h"

namespace dbase {

struct FileType {
    uint16_t FileId;
    uint8_t TypeCode;
    char TypeName[33];
};

constexpr int kFileTypeCount = 2;
extern const FileType FileTypeTable[kFileTypeCount];

// Moves the reader past the deleted records at the start of the data (not
// counted) and sets NextRecordPos to the first live record's first data byte.
void SeekFirstLiveRecord(FilterInstance *instance);

// The end of every record read: inside VwStreamRead passes over the deleted
// records that follow (counted) and sets NextRecordPos; then counts the
// record and signals its break with the position given.
void FinishRecord(FilterInstance *instance, uint32_t position);

// One character value as SoBeginTextField, its codes, SoSpecialOut(13).
void EmitCharacterValue(const FilterInstance *instance, const uint8_t *bytes, int length);

bool IsCharSetLeadByte(uint32_t charSet, uint8_t byte);

}  // namespace dbase
