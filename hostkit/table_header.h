// The host's own look at a table before it calls the filter: the header's
// values and field descriptors, read as the filter counts them, and the
// header's bytes themselves (a view of the table starts from them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hostkit {

class OsFile;

struct FieldInfo {
    std::string name;  // the descriptor's bytes up to the zero, undecoded
    char type = 0;
    uint8_t length = 0;
    uint8_t decimals = 0;
    // Where the field starts in a record (the deletion flag is byte 0): the
    // fields lie one after another in descriptor order, as the filter reads
    // them.
    uint32_t offset = 0;
};

struct TableHeader {
    int64_t fileSize = 0;
    uint8_t version = 0;
    int year = 0, month = 0, day = 0;  // last update
    uint32_t recordCount = 0;
    uint16_t headerLength = 0;
    uint16_t recordLength = 0;
    uint8_t languageDriver = 0;
    // The descriptors up to the 0x0D that ends them, or every one the header
    // length makes room for when none does.
    std::vector<FieldInfo> fields;
    // A 0x0D ended the descriptors before the header's end: the filter,
    // which counts header length / 32 - 1 descriptors, would take the bytes
    // after it (a writer's padding) for more fields.
    bool descriptorsEndEarly = false;
    std::vector<uint8_t> bytes;  // the header's bytes, headerLength of them

    // Header length plus count × record length: where the records end.
    int64_t DataEnd() const {
        return static_cast<int64_t>(headerLength) + static_cast<int64_t>(recordCount) * recordLength;
    }
    // Whole records the file holds, at most the header's count.
    uint32_t RecordsPresent() const;
    uint32_t FieldBytes() const;  // the descriptors' lengths added up
};

// The header from the first bytes of a file of fileSize bytes (at least the
// header length of them, or the whole file when it is shorter). False, with
// a plain-words reason in *error, for a file that is no dBase table (too
// short, impossible lengths).
bool ParseTableHeader(const uint8_t *bytes, size_t size, int64_t fileSize, TableHeader *header,
                      std::string *error);

// The same, read from the file.
bool ReadTableHeader(OsFile &file, TableHeader *header, std::string *error);

}  // namespace hostkit
