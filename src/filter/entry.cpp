// The entry-point table, the information items and the entry points that do
// nothing.
#include <cstring>

#include "dbase/dbase.h"
#include "filter/instance.h"

#ifndef DBASEFILTER_BUILD_DATE
#define DBASEFILTER_BUILD_DATE __DATE__
#endif
#ifndef DBASEFILTER_BUILD_TIME
#define DBASEFILTER_BUILD_TIME __TIME__
#endif

namespace {

constexpr char kBuildDate[] = DBASEFILTER_BUILD_DATE;  // "Mmm dd yyyy"
constexpr char kBuildTime[] = DBASEFILTER_BUILD_TIME;  // "hh:mm:ss"
static_assert(sizeof kBuildDate == 12 && sizeof kBuildTime == 9);

constexpr uint16_t kVersionWithDoSpecial = 19;
constexpr uint16_t kVersionClearing19To22 = 23;
constexpr uint16_t kVersionClearing23To33 = 30;

template <typename Fn>
VwEntry Entry(Fn fn) {
    return reinterpret_cast<VwEntry>(fn);
}

template <typename T>
void Put(void *buffer, T value) {
    std::memcpy(buffer, &value, sizeof value);
}

}  // namespace

extern "C" DBF_API void VwGetRtns(VwEntry *table, uint16_t version) {
    table[34] = nullptr;
    table[35] = nullptr;
    if (version == 0) return;
    table[VwEntryStreamOpen] = Entry(&VwStreamOpen);
    table[VwEntryStreamSection] = Entry(&VwStreamSection);
    table[VwEntryStreamRead] = Entry(&VwStreamRead);
    table[VwEntryStreamTell] = Entry(&VwStreamTell);
    table[VwEntryStreamSeek] = Entry(&VwStreamSeek);
    table[VwEntryGetInfo] = Entry(&VwGetInfo);
    table[VwEntryGetData] = Entry(&VwGetData);
    table[VwEntrySetData] = Entry(&VwSetData);
    table[VwEntryLocalUp] = Entry(&VwLocalUp);
    table[VwEntryLocalDown] = Entry(&VwLocalDown);
    table[VwEntryAllocProc] = Entry(&VwAllocProc);
    table[VwEntryFreeProc] = Entry(&VwFreeProc);
    table[VwEntrySetUser] = Entry(&VwSetUser);
    table[VwEntrySetSoRtn] = Entry(&VwSetSoRtn);
    table[VwEntryStreamClose] = Entry(&VwStreamClose);
    table[15] = nullptr;
    table[16] = nullptr;
    table[VwEntryStreamReadRecord] = Entry(&VwStreamReadRecord);
    if (version >= kVersionWithDoSpecial) table[VwEntryDoSpecial] = Entry(&VwDoSpecial);
    if (version >= kVersionClearing19To22) {
        for (int entry = 19; entry <= 22; ++entry) table[entry] = nullptr;
    }
    if (version >= kVersionClearing23To33) {
        for (int entry = 23; entry <= 33; ++entry) table[entry] = nullptr;
    }
}

extern "C" DBF_API int16_t VwGetInfo(void *buffer, uint16_t item) {
    switch (item) {
        case VwInfoSaveBlockSize: Put<uint16_t>(buffer, sizeof(SaveBlock)); break;
        case VwInfoDataSize: Put<uint16_t>(buffer, kFilterDataSize); break;
        case VwInfoItem3: Put<uint16_t>(buffer, 78); break;
        case VwInfoColumnCap: Put<uint16_t>(buffer, kColumnCap); break;
        case VwInfoItem5: Put<uint16_t>(buffer, 440); break;
        case VwInfoFileTypeCount: Put<uint16_t>(buffer, dbase::kFileTypeCount); break;
        case VwInfoFileIds: {
            uint16_t ids[dbase::kFileTypeCount];
            for (int i = 0; i < dbase::kFileTypeCount; ++i) ids[i] = dbase::FileTypeTable[i].FileId;
            std::memcpy(buffer, ids, sizeof ids);
            break;
        }
        case VwInfoBuildDate: std::memcpy(buffer, kBuildDate, sizeof kBuildDate); break;
        case VwInfoBuildTime: std::memcpy(buffer, kBuildTime, sizeof kBuildTime); break;
        case VwInfoItem10: Put<uint16_t>(buffer, 0); break;
        case VwInfoItem11: Put<uint16_t>(buffer, 0); break;
        case VwInfoItem12: Put<uint32_t>(buffer, 0x12345678); break;
        case VwInfoItem13: Put<uint32_t>(buffer, 0); break;
        default: return 0;
    }
    return 1;
}

extern "C" DBF_API int16_t VwDoSpecial(BufferedReader *, FilterInstance *) { return 0; }

// Closing releases nothing: the reader goes with VwLocalDown, the block with
// VwFreeProc, and the file stays the host's.
extern "C" DBF_API void VwStreamClose(BufferedReader *, FilterInstance *) {}

extern "C" DBF_API void VwGetSectionData(void *, FilterInstance *) {}

extern "C" DBF_API void VwSetSectionData(void *, FilterInstance *) {}
