#include "table_header.h"

#include "os_file.h"

namespace hostkit {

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

bool ParseTableHeader(const uint8_t *bytes, size_t size, int64_t fileSize, TableHeader *h,
                      std::string *error) {
    h->fileSize = fileSize;
    if (size < 32) {
        *error = "not a dBase table: the file is " + std::to_string(h->fileSize) +
                 " bytes long, shorter than a dBase header (32 bytes)";
        return false;
    }
    const uint8_t *head = bytes;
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
    if (h->headerLength > h->fileSize || h->headerLength > size) {
        *error = "the file ends inside its header: the header length is " +
                 std::to_string(h->headerLength) + " bytes, the file " +
                 std::to_string(h->fileSize) + " bytes (truncated, or not a dBase table)";
        return false;
    }
    h->bytes.assign(bytes, bytes + h->headerLength);
    // At most as many descriptors as the filter counts: header length / 32 - 1.
    const size_t count = h->headerLength / 32 - 1;
    h->fields.clear();
    uint32_t offset = 1;  // after the deletion flag
    h->descriptorsEndEarly = false;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t *d = bytes + 32 + 32 * i;
        if (d[0] == 0x0D) {
            h->descriptorsEndEarly = true;
            break;
        }
        FieldInfo f;
        for (int k = 0; k < 11 && d[k] != 0; ++k) f.name += static_cast<char>(d[k]);
        f.type = static_cast<char>(d[11]);
        f.length = d[16];
        f.decimals = d[17];
        f.offset = offset;
        offset += f.length;
        h->fields.push_back(f);
    }
    return true;
}

bool ReadTableHeader(OsFile &file, TableHeader *h, std::string *error) {
    const int64_t size = file.Size();
    std::vector<uint8_t> bytes(32);
    bytes.resize(file.ReadAt(0, bytes.data(), bytes.size()));
    if (bytes.size() == 32) {
        const size_t length = static_cast<size_t>(bytes[8] | bytes[9] << 8);
        if (length > 32) {
            bytes.resize(length);
            bytes.resize(32 + file.ReadAt(32, bytes.data() + 32, length - 32));
        }
    }
    return ParseTableHeader(bytes.data(), bytes.size(), size, h, error);
}

}  // namespace hostkit
