/*
 * dbasefilter: the interface between a document-conversion host and the dBase
 * table stream filter.
 *
 * The host loads the library, takes its entry points (by name, or as a table
 * from VwGetRtns), allocates one instance block per table, lays the filter's
 * reader over its own file object with VwLocalUp, installs its output routines
 * by id with VwSetSoRtn and then drives the conversion: VwStreamOpen,
 * VwStreamSection, VwStreamRead until it returns 1. Every piece of output is a
 * call of one of the host's routines, with the host's two user values as its
 * last two arguments. docs/host-interface.md describes each call.
 *
 * Usable from C (C99 or later) and C++. All records are plain, little-endian,
 * with the offsets given beside their members.
 */
#ifndef DBASEFILTER_DBASEFILTER_H
#define DBASEFILTER_DBASEFILTER_H

#include <stddef.h>
#include <stdint.h>

#if defined(DBASEFILTER_BUILDING) && !defined(_WIN32)
#define DBF_API __attribute__((visibility("default")))
#else
#define DBF_API /* exports come from the .def file on Windows */
#endif

#if defined(__cplusplus)
#define DBF_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define DBF_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Opaque handles ------------------------------------------------------ */

/* The instance block: one per open table, allocated by VwAllocProc. */
typedef struct FilterInstance FilterInstance;
/* The stream handle VwLocalUp gives out: the filter's reader over a HostFile. */
typedef struct BufferedReader BufferedReader;

/* ---- Results, file ids, character sets ----------------------------------- */

enum {
    DbfOk = 0,
    ErrSeekFailed = -1,    /* VwStreamSeek: the host file refused the seek */
    ErrUnknownFileId = -2, /* VwStreamOpen: the file id is not 1201 or 1202 */
    ErrNoRecords = -3      /* VwStreamOpen: the header's record count is 0 */
};

enum {
    VwStreamReadStopped = 0,  /* the host answered a record break with a stop */
    VwStreamReadFinished = 1  /* the end-of-data break has been signalled */
};

enum {
    FileIdDbase3 = 1201,  /* "DBase III" */
    FileIdDbase4 = 1202   /* "DBase IV/V" */
};

enum { DbfTypeCode = 122 }; /* FileInfo.TypeCode of both file types */

/* Character-set ids in which a lead byte and its trail byte form one code. */
#define CharSetShiftJis 0x13A40000u
#define CharSetGb2312 0x13A80000u
#define CharSetKsc5601 0x13B50000u
#define CharSetBig5 0x13B60000u
/* Any character-set id with this bit set is emitted one byte per code. */
#define CharSetSingleByteBit 0x100u

/* Break kinds passed to SoBreakOut. */
enum {
    BreakEndOfData = 2, /* value 0: the table is finished */
    BreakRecord = 5     /* value: the record's position (its first data byte) */
};

/* Host option asked for the reader's buffer size, in units of 1024 bytes. */
enum { OptionReaderBufferKb = 112 };

/* ---- The host's file object ---------------------------------------------- */

/*
 * The filter sees a host file as a record that begins with nine operation
 * references; a host puts this struct first in its own file object. Every
 * operation gets the file object first and returns 0 for success.
 */
typedef struct HostFile HostFile;
typedef int32_t (*HostFileCloseFn)(HostFile *file);
typedef int32_t (*HostFileReadFn)(HostFile *file, void *buffer, uint32_t size, uint32_t *count);
typedef void (*HostFileUnusedFn)(void);
typedef int32_t (*HostFileSeekFn)(HostFile *file, int16_t whence, uint32_t offset);
typedef int32_t (*HostFileTellFn)(HostFile *file, uint32_t *position);
typedef int32_t (*HostFileGetInfoFn)(HostFile *file, uint32_t id, void *buffer);
typedef int32_t (*HostFileOpenFn)(HostFile *file);
typedef int32_t (*HostFileSeek64Fn)(HostFile *file, int16_t whence, int64_t offset);
typedef int32_t (*HostFileTell64Fn)(HostFile *file, int64_t *position);

struct HostFile {
    HostFileCloseFn Close;     /* 0  never called by the filter */
    HostFileReadFn Read;       /* 1  up to size bytes; status 0 and count 0 is the end */
    HostFileUnusedFn Unused2;  /* 2  not used */
    HostFileSeekFn Seek;       /* 3  whence 0: from the start of the file */
    HostFileTellFn Tell;       /* 4  32-bit position */
    HostFileGetInfoFn GetInfo; /* 5  asked with id 24 only: 0 means "use Seek64/Tell64" */
    HostFileOpenFn Open;       /* 6  never called by the filter */
    HostFileSeek64Fn Seek64;   /* 7  as Seek, 64-bit offset */
    HostFileTell64Fn Tell64;   /* 8  as Tell, 64-bit position */
};

enum { HostFileInfoPositioning = 24 };

/* ---- Records ------------------------------------------------------------- */

/* The host's file information record; the filter touches only these bytes. */
typedef struct FileInfo {
    uint32_t TypeCode;  /*  0 written: 122 */
    uint32_t CharSetId; /*  4 read: the table's character-set id */
    uint32_t HostOwned; /*  8 never touched */
    char TypeName[52];  /* 12 written: "DBase III" or "DBase IV/V", zero-terminated */
} FileInfo;

/* One column definition, handed to SoFieldDefOut for the length of the call. */
typedef struct FieldDef {
    uint32_t DefSize;         /*  0 68 */
    uint32_t DefWidth;        /*  4 larger of the name's length and the field length */
    char DefName[40];         /*  8 zero-terminated; bytes after the zero undefined */
    uint32_t DefCode;         /* 48 11 */
    uint32_t DefZero1;        /* 52 0 */
    uint32_t DefZero2;        /* 56 0 */
    uint32_t DefDisplayWidth; /* 60 13 for 'B', 11 for 'G'/'M', 7 for 'L', else the length */
    uint32_t DefNumericMark;  /* 64 2 for 'N', else 1 */
} FieldDef;

/*
 * The save block: the 12 bytes a host copies out with VwGetData and back with
 * VwSetData to resume a conversion. Treat it as opaque bytes; the layout is
 * given for debugging. RecordsDone is 32 bits: its low half is the classic
 * 16-bit count at offset 8, its high half the word at offset 10.
 */
typedef struct SaveBlock {
    uint32_t SavedPos;      /* 0 position recorded by VwStreamTell */
    uint32_t NextRecordPos; /* 4 first data byte of the next record to read */
    uint32_t RecordsDone;   /* 8 records consumed so far */
} SaveBlock;

DBF_STATIC_ASSERT(sizeof(FileInfo) == 64, "FileInfo size");
DBF_STATIC_ASSERT(offsetof(FileInfo, CharSetId) == 4, "FileInfo.CharSetId offset");
DBF_STATIC_ASSERT(offsetof(FileInfo, TypeName) == 12, "FileInfo.TypeName offset");
DBF_STATIC_ASSERT(sizeof(FieldDef) == 68, "FieldDef size");
DBF_STATIC_ASSERT(offsetof(FieldDef, DefName) == 8, "FieldDef.DefName offset");
DBF_STATIC_ASSERT(offsetof(FieldDef, DefCode) == 48, "FieldDef.DefCode offset");
DBF_STATIC_ASSERT(offsetof(FieldDef, DefDisplayWidth) == 60, "FieldDef.DefDisplayWidth offset");
DBF_STATIC_ASSERT(offsetof(FieldDef, DefNumericMark) == 64, "FieldDef.DefNumericMark offset");
DBF_STATIC_ASSERT(sizeof(SaveBlock) == 12, "SaveBlock size");
DBF_STATIC_ASSERT(offsetof(SaveBlock, NextRecordPos) == 4, "SaveBlock.NextRecordPos offset");
DBF_STATIC_ASSERT(offsetof(SaveBlock, RecordsDone) == 8, "SaveBlock.RecordsDone offset");

/* ---- Output routines ----------------------------------------------------- */

/*
 * The host installs its routines by id with VwSetSoRtn. Each is called with
 * the arguments below followed by the host's User and UserData values. Only
 * SoBreakOut's result is used: not 0 asks the filter to stop.
 */
typedef void (*SoRoutine)(void); /* a slot; cast to the type of its id */

enum SoRoutineId {
    SoIdCharOut = 1,
    SoIdSpecialOut = 2,
    SoIdBreakOut = 5,
    SoIdFieldTextOut = 9,
    SoIdBeginFieldDefs = 13,
    SoIdFieldDefOut = 15,
    SoIdEndFieldDefs = 17,
    SoIdSectionKind = 18,
    SoIdSectionCharSet = 90,
    SoIdBeginTextField = 103
};

typedef void (*SoCharOutFn)(uint16_t code, uint64_t user, uint64_t userData);
typedef void (*SoSpecialOutFn)(int16_t code, uint64_t user, uint64_t userData); /* code 13 */
typedef int16_t (*SoBreakOutFn)(int16_t kind, int32_t value, uint64_t user, uint64_t userData);
typedef void (*SoFieldTextOutFn)(const char *text, uint64_t user, uint64_t userData); /* null: empty */
typedef void (*SoBeginFieldDefsFn)(uint64_t user, uint64_t userData);
typedef void (*SoFieldDefOutFn)(const FieldDef *def, uint64_t user, uint64_t userData);
typedef void (*SoEndFieldDefsFn)(uint64_t user, uint64_t userData);
typedef void (*SoSectionKindFn)(int32_t kind, int32_t a, int32_t b, uint64_t user, uint64_t userData);
typedef void (*SoSectionCharSetFn)(uint32_t charSet, uint64_t user, uint64_t userData);
typedef void (*SoBeginTextFieldFn)(uint64_t user, uint64_t userData);

/* ---- Entry points -------------------------------------------------------- */

typedef void (*VwEntry)(void); /* an entry of the table VwGetRtns fills */

/* Indices of the entry-point table (at least VwEntryTableSize entries). */
enum VwEntryIndex {
    VwEntryStreamOpen = 0,
    VwEntryStreamSection = 1,
    VwEntryStreamRead = 2,
    VwEntryStreamTell = 3,
    VwEntryStreamSeek = 4,
    VwEntryGetInfo = 5,
    VwEntryGetData = 6,
    VwEntrySetData = 7,
    VwEntryLocalUp = 8,
    VwEntryLocalDown = 9,
    VwEntryAllocProc = 10,
    VwEntryFreeProc = 11,
    VwEntrySetUser = 12,
    VwEntrySetSoRtn = 13,
    VwEntryStreamClose = 14,
    VwEntryStreamReadRecord = 17,
    VwEntryDoSpecial = 18, /* interface version 19 or higher */
    VwEntryTableSize = 36
};

enum { VwInterfaceVersion = 30 }; /* the newest version the filter knows */

/* Information items of VwGetInfo. */
enum VwInfoItem {
    VwInfoSaveBlockSize = 1, /* 16 bits: 12 */
    VwInfoDataSize = 2,      /* 16 bits: 3768 */
    VwInfoItem3 = 3,         /* 16 bits: 78 */
    VwInfoColumnCap = 4,     /* 16 bits: 400 */
    VwInfoItem5 = 5,         /* 16 bits: 440 */
    VwInfoFileTypeCount = 6, /* 16 bits: 2 */
    VwInfoFileIds = 7,       /* two 16-bit values: 1201, 1202 */
    VwInfoBuildDate = 8,     /* 12 bytes: "Mmm dd yyyy" and its zero */
    VwInfoBuildTime = 9,     /* 9 bytes: "hh:mm:ss" and its zero */
    VwInfoItem10 = 10,       /* 16 bits: 0 */
    VwInfoItem11 = 11,       /* 16 bits: 0 */
    VwInfoItem12 = 12,       /* 32 bits: 0x12345678 */
    VwInfoItem13 = 13        /* 32 bits: 0 */
};

DBF_API void VwGetRtns(VwEntry *table, uint16_t version);
DBF_API int16_t VwGetInfo(void *buffer, uint16_t item);
DBF_API int16_t VwDoSpecial(BufferedReader *stream, FilterInstance *instance);
DBF_API void VwStreamClose(BufferedReader *stream, FilterInstance *instance);
DBF_API void VwGetSectionData(void *data, FilterInstance *instance);
DBF_API void VwSetSectionData(void *data, FilterInstance *instance);

DBF_API FilterInstance *VwAllocProc(void);
DBF_API void VwFreeProc(FilterInstance *instance);
DBF_API void VwSetUser(uint64_t user, uint64_t userData, FilterInstance *instance);

DBF_API void VwSetSoRtn(int16_t id, SoRoutine routine, FilterInstance *instance);
DBF_API void VwLocalUp(HostFile *file, BufferedReader **reader, FilterInstance *instance);
DBF_API void VwLocalDown(BufferedReader *reader, HostFile **file);

DBF_API int16_t VwStreamTell(BufferedReader *stream, FilterInstance *instance);
DBF_API int16_t VwStreamSeek(BufferedReader *stream, FilterInstance *instance);
DBF_API void VwGetData(void *saveBlock, FilterInstance *instance);
DBF_API void VwSetData(const void *saveBlock, FilterInstance *instance);

DBF_API int16_t VwStreamOpen(BufferedReader *stream, uint16_t fileId, void *unused,
                             FileInfo *info, FilterInstance *instance);
DBF_API int16_t VwStreamSection(BufferedReader *stream, FilterInstance *instance);
DBF_API void VwStreamReadRecord(BufferedReader *stream, uint32_t position, FilterInstance *instance);
DBF_API int16_t VwStreamRead(BufferedReader *stream, FilterInstance *instance);

/* Pointer types of the entry points, for hosts that call through the table. */
typedef void (*VwGetRtnsFn)(VwEntry *table, uint16_t version);
typedef int16_t (*VwGetInfoFn)(void *buffer, uint16_t item);
typedef int16_t (*VwDoSpecialFn)(BufferedReader *stream, FilterInstance *instance);
typedef void (*VwStreamCloseFn)(BufferedReader *stream, FilterInstance *instance);
typedef void (*VwSectionDataFn)(void *data, FilterInstance *instance);
typedef FilterInstance *(*VwAllocProcFn)(void);
typedef void (*VwFreeProcFn)(FilterInstance *instance);
typedef void (*VwSetUserFn)(uint64_t user, uint64_t userData, FilterInstance *instance);
typedef void (*VwSetSoRtnFn)(int16_t id, SoRoutine routine, FilterInstance *instance);
typedef void (*VwLocalUpFn)(HostFile *file, BufferedReader **reader, FilterInstance *instance);
typedef void (*VwLocalDownFn)(BufferedReader *reader, HostFile **file);
typedef int16_t (*VwStreamTellFn)(BufferedReader *stream, FilterInstance *instance);
typedef int16_t (*VwStreamSeekFn)(BufferedReader *stream, FilterInstance *instance);
typedef void (*VwGetDataFn)(void *saveBlock, FilterInstance *instance);
typedef void (*VwSetDataFn)(const void *saveBlock, FilterInstance *instance);
typedef int16_t (*VwStreamOpenFn)(BufferedReader *stream, uint16_t fileId, void *unused,
                                  FileInfo *info, FilterInstance *instance);
typedef int16_t (*VwStreamSectionFn)(BufferedReader *stream, FilterInstance *instance);
typedef void (*VwStreamReadRecordFn)(BufferedReader *stream, uint32_t position,
                                     FilterInstance *instance);
typedef int16_t (*VwStreamReadFn)(BufferedReader *stream, FilterInstance *instance);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* DBASEFILTER_DBASEFILTER_H */
