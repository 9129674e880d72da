#include "table_builder.h"

#include <algorithm>

namespace hostkit {

namespace {

void PutLe(std::vector<uint8_t> &bytes, size_t at, uint64_t value, int size) {
    for (int i = 0; i < size; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

std::string Pad(const std::string &value, char type, uint8_t length) {
    std::string cut = value.substr(0, length);
    const std::string blanks(length - cut.size(), ' ');
    const bool rightAligned = type == 'N' || type == 'F';
    return rightAligned ? blanks + cut : cut + blanks;
}

Table &Table::Field(const std::string &name, char type, uint8_t length, uint8_t decimals) {
    fields_.push_back({name, type, length, decimals});
    return *this;
}

Table &Table::Row(const std::vector<std::string> &values) {
    std::string bytes;
    for (size_t i = 0; i < fields_.size(); ++i) {
        const FieldShape &f = fields_[i];
        bytes += Pad(i < values.size() ? values[i] : std::string(), f.type, f.length);
    }
    rows_.push_back({' ', bytes});
    return *this;
}

Table &Table::RawRow(const std::string &fieldBytes) {
    rows_.push_back({' ', fieldBytes});
    return *this;
}

Table &Table::Deleted() { return Flag('*'); }

Table &Table::Flag(uint8_t flag) {
    if (!rows_.empty()) rows_.back().flag = flag;
    return *this;
}

uint16_t Table::NaturalHeaderLength() const {
    return static_cast<uint16_t>(32 + 32 * fields_.size() + 1);
}

uint16_t Table::NaturalRecordLength() const {
    size_t length = 1;
    for (const FieldShape &f : fields_) length += f.length;
    return static_cast<uint16_t>(length);
}

std::vector<uint8_t> Table::Bytes() const {
    const size_t descriptorsEnd = 32 + 32 * fields_.size();
    std::vector<uint8_t> bytes(descriptorsEnd + 1, 0);
    bytes[0] = version_;
    bytes[1] = 124;  // last update 2024-01-01
    bytes[2] = 1;
    bytes[3] = 1;
    PutLe(bytes, 4, recordCount_.value_or(static_cast<uint32_t>(rows_.size())), 4);
    PutLe(bytes, 8, headerLength_.value_or(NaturalHeaderLength()), 2);
    PutLe(bytes, 10, recordLength_.value_or(NaturalRecordLength()), 2);
    bytes[29] = languageDriver_;
    for (size_t i = 0; i < fields_.size(); ++i) {
        const FieldShape &f = fields_[i];
        const size_t d = 32 + 32 * i;
        std::copy_n(f.name.begin(), std::min<size_t>(f.name.size(), 11), bytes.begin() + static_cast<long>(d));
        bytes[d + 11] = static_cast<uint8_t>(f.type);
        bytes[d + 16] = f.length;
        bytes[d + 17] = f.decimals;
    }
    bytes[descriptorsEnd] = 0x0D;
    // An overridden header length moves the records with it.
    if (headerLength_) bytes.resize(*headerLength_, 0);
    for (const RowShape &row : rows_) {
        bytes.push_back(row.flag);
        bytes.insert(bytes.end(), row.bytes.begin(), row.bytes.end());
    }
    if (eofMarker_) bytes.push_back(0x1A);
    return bytes;
}

std::vector<uint8_t> Table::Truncated(size_t length) const {
    std::vector<uint8_t> bytes = Bytes();
    if (bytes.size() > length) bytes.resize(length);
    return bytes;
}

}  // namespace hostkit
