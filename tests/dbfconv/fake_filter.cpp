// A library with VwGetRtns and VwGetInfo that answers one item otherwise
// than a dBase filter does: dbfconv must refuse it before any conversion.
#include <dbasefilter/dbasefilter.h>

#include <cstring>

#ifndef FAKE_SAVE_BLOCK
#define FAKE_SAVE_BLOCK 12
#endif
#ifndef FAKE_FIRST_FILE_ID
#define FAKE_FIRST_FILE_ID 1201
#endif

#if defined(_WIN32)
#define FAKE_EXPORT extern "C" __declspec(dllexport)
#else
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {
void Nothing() {}
}  // namespace

FAKE_EXPORT int16_t VwGetInfo(void *buffer, uint16_t item) {
    uint16_t values[2] = {0, 0};
    if (item == VwInfoSaveBlockSize) {
        values[0] = FAKE_SAVE_BLOCK;
    } else if (item == VwInfoFileIds) {
        values[0] = FAKE_FIRST_FILE_ID;
        values[1] = FileIdDbase4;
    } else {
        return 0;
    }
    std::memcpy(buffer, values, sizeof values);
    return 1;
}

FAKE_EXPORT void VwGetRtns(VwEntry *table, uint16_t) {
    for (int i = 0; i < VwEntryTableSize; ++i) table[i] = &Nothing;
    table[VwEntryGetInfo] = reinterpret_cast<VwEntry>(&VwGetInfo);
}
