// The record loop, and what happens at each record's end: the deleted
// records that follow are passed over, the record is counted and its break
// signalled, with the state already describing the next live record.
#include "dbase/dbase.h"
#include "dbase/layout.h"
#include "filter/routines.h"
#include "io/reader.h"

namespace {

// Records of fewer than 2 bytes give the consumed test nothing to go on, and
// a record length of 0 would keep a deleted-record scan on one flag for ever.
constexpr uint16_t kShortestReadableRecord = 2;

bool IsDeleted(int16_t flag, const FilterInstance *instance) {
    return flag == dbase::kDeletedFlag && instance->RecordLength != 0;
}

}  // namespace

namespace dbase {

void SeekFirstLiveRecord(FilterInstance *instance) {
    BufferedReader *reader = instance->Reader;
    uint32_t position = ReaderPosition(reader);
    const auto firstRecord = static_cast<uint32_t>(static_cast<int32_t>(instance->HeaderLength));
    if (position < firstRecord) {
        SeekReader(reader, firstRecord);
        position = firstRecord;
    }
    if (instance->FieldIndex == 0) {
        // Deleted records before the first live one are not counted.
        while (IsDeleted(ReadByte(reader), instance)) {
            position += instance->RecordLength;
            SeekReader(reader, position);
        }
    }
    instance->NextRecordPos = position + 1;
}

void FinishRecord(FilterInstance *instance, uint32_t position) {
    if (instance->InStreamRead != 0) {
        BufferedReader *reader = instance->Reader;
        // The reader stands on the next record's flag when the field lengths
        // add up to the record length; it is read in passing, without a seek.
        uint32_t flag = position + instance->RecordLength - 1;
        // Longer fields leave the reader past that place: the scan counts
        // from where it stands, so that it never sends the reader back over
        // bytes already read (each record would read them again, and a
        // conversion cost the file's size times the fields' length).
        const uint32_t at = ReaderPosition(reader);
        if (static_cast<int32_t>(at - flag) > 0) flag = at;
        while (IsDeleted(ReadByte(reader), instance)) {
            flag += instance->RecordLength;
            SeekReader(reader, flag);
            ++instance->RecordsDone;
        }
        instance->NextRecordPos = flag + 1;
    }
    ++instance->RecordsDone;
    instance->FieldIndex = 0;
    // The state describes the next live record before the host hears of this
    // one, so a save point taken now resumes there.
    instance->StopRequested = static_cast<uint16_t>(
        routines::Call<SoIdBreakOut>(instance, int16_t{BreakRecord}, static_cast<int32_t>(position)));
}

}  // namespace dbase

extern "C" DBF_API int16_t VwStreamRead(BufferedReader *stream, FilterInstance *instance) {
    instance->Reader = stream;
    instance->InStreamRead = 1;
    if (instance->RecordLength >= kShortestReadableRecord) {
        for (;;) {
            const uint32_t start = ReaderPosition(stream);
            if (instance->RecordsDone >= instance->RecordTotal) break;
            VwStreamReadRecord(stream, instance->NextRecordPos, instance);
            // A record that consumed less than a record's bytes met the end of
            // the data (or a date field it cannot read).
            const auto consumed = static_cast<int32_t>(ReaderPosition(stream) - start);
            if (consumed < static_cast<int32_t>(instance->RecordLength)) break;
            if (instance->StopRequested != 0) {
                instance->InStreamRead = 0;
                return VwStreamReadStopped;
            }
        }
    }
    routines::Call<SoIdBreakOut>(instance, int16_t{BreakEndOfData}, int32_t{0});
    instance->InStreamRead = 0;
    return VwStreamReadFinished;
}
