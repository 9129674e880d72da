#include "row_block.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "sql_number.h"

namespace dbfconv {

void RowCollector::Begin(const std::vector<Column> &columns, bool) {
    columns_ = columns;
    if (began_) began_(columns_);
}

inline Cell &RowCollector::Next(Cell::Kind kind) {
    block_.cells.emplace_back();
    Cell &cell = block_.cells.back();
    cell.kind = kind;
    ++index_;
    return cell;
}

void RowCollector::Text(Cell::Kind kind, const char *text, size_t length) {
    Cell &cell = Next(kind);
    cell.offset = block_.bytes.size();
    cell.length = static_cast<uint32_t>(length);
    block_.bytes.append(text, length);
}

void RowCollector::Value(const char *text, size_t length) {
    if (index_ >= columns_.size()) return;
    if (!columns_[index_].numeric) {
        Text(Cell::Kind::Text, text, length);
        return;
    }
    while (length > 0 && text[length - 1] == ' ') --length;
    const SqlNumber number = NumericAffinityOf({text, length});
    switch (number.kind) {
        case SqlNumber::Kind::Integer: Next(Cell::Kind::Integer).integer = number.integer; break;
        case SqlNumber::Kind::Real: Next(Cell::Kind::Real).real = number.real; break;
        case SqlNumber::Kind::Text: Text(Cell::Kind::Text, text, length); break;
    }
}

void RowCollector::Null() {
    if (index_ < columns_.size()) Next(Cell::Kind::Null);
}

bool RowCollector::Typed(const TypedValue &value) {
    if (index_ >= columns_.size()) return true;
    switch (value.kind) {
        case ValueKind::Null:
        case ValueKind::Invalid: Null(); return true;
        case ValueKind::Boolean: Next(Cell::Kind::Integer).integer = value.truth ? 1 : 0; return true;
        case ValueKind::Number: {
            // Only an exponent takes a number beyond a real's range (a field
            // holds at most 255 digits): it would become infinity, and is
            // null instead.
            const std::string_view json = value.json;
            const auto exponent = [](char c) { return c == 'e' || c == 'E'; };
            if (!value.integral && std::any_of(json.begin(), json.end(), exponent) &&
                std::isinf(std::strtod(std::string(json).c_str(), nullptr))) {
                Null();
                return false;
            }
            const SqlNumber number = NumericAffinityOf(json);
            switch (number.kind) {
                case SqlNumber::Kind::Integer: Next(Cell::Kind::Integer).integer = number.integer; break;
                case SqlNumber::Kind::Real: Next(Cell::Kind::Real).real = number.real; break;
                case SqlNumber::Kind::Text: Text(Cell::Kind::Text, json.data(), json.size()); break;
            }
            return true;
        }
        case ValueKind::Binary: Text(Cell::Kind::Blob, value.text.data(), value.text.size()); return true;
        case ValueKind::Text:
        case ValueKind::Date: Text(Cell::Kind::Text, value.text.data(), value.text.size()); return true;
    }
    return true;
}

void RowCollector::EndRecord() {
    // A record the filter gave fewer values than columns has nulls for the rest.
    while (index_ < columns_.size()) Next(Cell::Kind::Null);
    index_ = 0;
    ++block_.rows;
    rowBytes_ = block_.bytes.size();
    if (block_.rows >= kBlockRows || block_.bytes.size() >= kBlockBytes) HandOn();
}

void RowCollector::DropRecord() {
    block_.cells.resize(block_.rows * columns_.size());
    block_.bytes.truncate(rowBytes_);
    index_ = 0;
}

void RowCollector::HandOn() {
    if (!failed_ && !full_(block_)) failed_ = true;
    block_.Clear();
    rowBytes_ = 0;
}

bool RowCollector::Finish(std::string *) {
    if (block_.rows > 0) HandOn();
    return !failed_;
}

}  // namespace dbfconv
