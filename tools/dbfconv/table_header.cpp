#include "table_header.h"

#include <dbasefilter/dbasefilter.h>

#include "os_file.h"

namespace dbfconv {

uint32_t TableHeader::RecordsPresent() const {
    if (recordLength == 0 || fileSize <= headerLength) return 0;
    const int64_t whole = (fileSize - headerLength) / recordLength;
    return whole < recordCount ? static_cast<uint32_t>(whole) : recordCount;
}

uint32_t TableHeader::FieldBytes() const {
    uint32_t total = 0;
    for (const FieldInfo &f : fields) total += f.length;
    return total;
}

bool ReadTableHeader(hostkit::OsFile &file, TableHeader *h, std::string *error) {
    h->fileSize = file.Size();
    uint8_t head[32] = {};
    if (file.ReadAt(0, head, sizeof head) < sizeof head) {
        *error = "not a dBase table: the file is " + std::to_string(h->fileSize) +
                 " bytes long, shorter than a dBase header (32 bytes)";
        return false;
    }
    h->version = head[0];
    h->year = 1900 + head[1];
    h->month = head[2];
    h->day = head[3];
    h->recordCount = static_cast<uint32_t>(head[4]) | static_cast<uint32_t>(head[5]) << 8 |
                     static_cast<uint32_t>(head[6]) << 16 | static_cast<uint32_t>(head[7]) << 24;
    h->headerLength = static_cast<uint16_t>(head[8] | head[9] << 8);
    h->recordLength = static_cast<uint16_t>(head[10] | head[11] << 8);
    h->languageDriver = head[29];
    if (h->headerLength < 33) {
        *error = "not a dBase table: its header length (" + std::to_string(h->headerLength) +
                 ") is too small for a header with its field list";
        return false;
    }
    if (h->recordLength == 0) {
        *error = "not a dBase table: its record length is 0";
        return false;
    }
    if (h->headerLength > h->fileSize) {
        *error = "the file ends inside its header: the header length is " +
                 std::to_string(h->headerLength) + " bytes, the file " +
                 std::to_string(h->fileSize) + " bytes (truncated, or not a dBase table)";
        return false;
    }
    // Descriptors as the filter counts them: header length / 32 - 1.
    const size_t count = h->headerLength / 32 - 1;
    std::vector<uint8_t> bytes(32 * count);
    file.ReadAt(32, bytes.data(), bytes.size());
    h->fields.clear();
    for (size_t i = 0; i < count; ++i) {
        const uint8_t *d = bytes.data() + 32 * i;
        FieldInfo f;
        for (int k = 0; k < 11 && d[k] != 0; ++k) f.name += static_cast<char>(d[k]);
        f.type = static_cast<char>(d[11]);
        f.length = d[16];
        f.decimals = d[17];
        h->fields.push_back(f);
    }
    return true;
}

Identification Identify(uint8_t version) {
    switch (version) {
    case 0x03: return {FileIdDbase3, "dBase III without memo", ""};
    case 0x83: return {FileIdDbase3, "dBase III with memo", ""};
    case 0xF5: return {FileIdDbase3, "FoxPro 2.x with memo", ""};
    case 0xFB: return {FileIdDbase3, "FoxPro 2.x without memo", ""};
    case 0x05: return {FileIdDbase4, "dBase V without memo", ""};
    case 0x43: return {FileIdDbase4, "dBase IV SQL table", ""};
    case 0x63: return {FileIdDbase4, "dBase IV SQL system table", ""};
    case 0x7B: return {FileIdDbase4, "dBase IV with memo", ""};
    case 0x8B: return {FileIdDbase4, "dBase IV with memo", ""};
    case 0x8E: return {FileIdDbase4, "dBase IV with SQL table", ""};
    case 0xCB: return {FileIdDbase4, "dBase IV SQL table with memo", ""};
    case 0x02:
        return {0, "dBase II or FoxBASE",
                "its header has a different layout, which this filter does not read"};
    case 0x04:
    case 0x8C:
        return {0, version == 0x04 ? "dBase 7" : "dBase 7 with memo",
                "its field descriptors are 48 bytes long, which this filter does not read"};
    case 0x30:
    case 0x31:
    case 0x32:
        return {0, version == 0x30 ? "Visual FoxPro" : "Visual FoxPro with autoincrement",
                "its header holds a 263-byte backlink after the field descriptors, which this "
                "filter would read as fields"};
    default: return {0, "", ""};
    }
}

}  // namespace dbfconv
