// The host's own look at a table before it calls the filter: the header's
// values and field descriptors, the identification of the version byte as a
// file id, and the checks that give a person a plain-words error instead of
// a conversion of something that is not a dBase table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hostkit {
class OsFile;
}

namespace dbfconv {

struct FieldInfo {
    std::string name;  // the descriptor's bytes up to the zero, undecoded
    char type = 0;
    uint8_t length = 0;
    uint8_t decimals = 0;
};

struct TableHeader {
    int64_t fileSize = 0;
    uint8_t version = 0;
    int year = 0, month = 0, day = 0;  // last update
    uint32_t recordCount = 0;
    uint16_t headerLength = 0;
    uint16_t recordLength = 0;
    uint8_t languageDriver = 0;
    std::vector<FieldInfo> fields;  // every descriptor the header length makes room for

    // Header length plus count × record length: where the records end.
    int64_t DataEnd() const {
        return static_cast<int64_t>(headerLength) + static_cast<int64_t>(recordCount) * recordLength;
    }
    // Whole records the file holds, at most the header's count.
    uint32_t RecordsPresent() const;
    uint32_t FieldBytes() const;  // the descriptors' lengths added up
};

// Reads the header and descriptors. False, with a plain-words reason in
// *error, for a file that is no dBase table (too short, impossible lengths).
bool ReadTableHeader(hostkit::OsFile &file, TableHeader *header, std::string *error);

struct Identification {
    uint16_t fileId = 0;  // 1201, 1202; 0: not one this filter reads
    std::string format;   // what the version byte stands for ("" when unknown)
    std::string why;      // for a refusal: why the filter cannot read it
};

Identification Identify(uint8_t version);

}  // namespace dbfconv
