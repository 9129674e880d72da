// The instance block: everything the filter knows about one open table.
//
// Three regions, in this order: the filter's own data (exactly 3768 bytes:
// header values, positions and counters, label references, the column table
// and the value text), the 123 output routine slots, and the host's values
// with the block's own address. The host holds it as an opaque handle; its
// layout is part of the interface (the save block is its first 12 bytes, and
// VwGetInfo reports the size of the first region), so it is pinned below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/host.h"

constexpr int kRoutineSlots = 123;
constexpr int kColumnCap = 400;
constexpr int kValueTextSize = 2048;

struct FieldEntry {
    uint8_t FieldType;     // the descriptor's type letter
    uint8_t FieldLength;   // bytes in every record
    uint8_t ColumnWidth;   // larger of the name's length and FieldLength
    uint8_t DisplayWidth;  // length of the text the field shows
};

struct FilterInstance {
    // The save block: these 12 bytes travel to the host and back as a unit.
    uint32_t SavedPos;       // position recorded by VwStreamTell
    uint32_t NextRecordPos;  // first data byte of the next record to read
    uint32_t RecordsDone;    // records consumed; the high half is the block's reserved word

    uint32_t RecordTotal;      // the header's record count
    int16_t HeaderLength;      // offset of the first record's flag; signed wherever used
    int16_t ShownFieldCount;   // smaller of FieldCount and 400
    int16_t FieldCount;        // HeaderLength / 32 - 1
    int32_t HiddenFieldBytes;  // bytes of the fields beyond the 400th in each record
    uint16_t RecordLength;     // deletion flag plus all field bytes
    int16_t FieldIndex;        // next field of the current record; 0 at a record's start
    BufferedReader *Reader;    // not owned
    uint16_t StopRequested;    // the host's answer to the latest record break
    uint32_t CharSet;          // the host's character-set id
    uint32_t InStreamRead;     // 1 while VwStreamRead runs
    const char *MemoLabel;
    const char *OleLabel;
    const char *BinaryLabel;
    const char *TrueText;
    const char *FalseText;
    const char *YesText;
    const char *NoText;
    const char *UnknownText;
    FieldEntry FieldTable[kColumnCap];
    uint8_t ValueText[kValueTextSize];  // only the first 256 bytes are ever written

    SoRoutine Routines[kRoutineSlots];

    uint64_t User;
    uint64_t UserData;
    uint64_t Reserved;
    FilterInstance *Self;
};

constexpr size_t kFilterDataSize = 3768;

static_assert(sizeof(FilterInstance) == 4784);
static_assert(offsetof(FilterInstance, SavedPos) == 0);
static_assert(offsetof(FilterInstance, NextRecordPos) == 4);
static_assert(offsetof(FilterInstance, RecordsDone) == 8);
static_assert(offsetof(FilterInstance, RecordTotal) == 12);
static_assert(offsetof(FilterInstance, HeaderLength) == 16);
static_assert(offsetof(FilterInstance, ShownFieldCount) == 18);
static_assert(offsetof(FilterInstance, FieldCount) == 20);
static_assert(offsetof(FilterInstance, HiddenFieldBytes) == 24);
static_assert(offsetof(FilterInstance, RecordLength) == 28);
static_assert(offsetof(FilterInstance, FieldIndex) == 30);
static_assert(offsetof(FilterInstance, Reader) == 32);
static_assert(offsetof(FilterInstance, StopRequested) == 40);
static_assert(offsetof(FilterInstance, CharSet) == 44);
static_assert(offsetof(FilterInstance, InStreamRead) == 48);
static_assert(offsetof(FilterInstance, MemoLabel) == 56);
static_assert(offsetof(FilterInstance, UnknownText) == 112);
static_assert(offsetof(FilterInstance, FieldTable) == 120);
static_assert(sizeof(FieldEntry) == 4);
static_assert(offsetof(FilterInstance, ValueText) == 1720);
static_assert(offsetof(FilterInstance, Routines) == kFilterDataSize);
static_assert(offsetof(FilterInstance, User) == 4752);
static_assert(offsetof(FilterInstance, UserData) == 4760);
static_assert(offsetof(FilterInstance, Reserved) == 4768);
static_assert(offsetof(FilterInstance, Self) == 4776);
static_assert(sizeof(SaveBlock) == offsetof(FilterInstance, RecordTotal));
