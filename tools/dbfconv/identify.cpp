#include "identify.h"

#include <dbasefilter/dbasefilter.h>

namespace dbfconv {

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

bool LaidOutAsTheFilterReads(const hostkit::TableHeader &header) {
    const size_t terminator = 32 * (header.fields.size() + 1);
    return !header.descriptorsEndEarly && terminator < header.bytes.size() && header.bytes[terminator] == 0x0D &&
           header.FieldBytes() + 1 == header.recordLength;
}

}  // namespace dbfconv
