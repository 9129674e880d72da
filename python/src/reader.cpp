// The one file of the binding that calls the library: its table opened
// with the package's options, its batches appended to the binding's
// columns.
#include "reader.h"

#include <dbasefilter/tables.h>

#include <charconv>
#include <utility>

namespace pydbf {

namespace tables = dbasefilter::tables;

namespace {

Kind KindOf(const tables::Column &column, bool decimalsAsFloat) {
    switch (column.kind) {
    case tables::ValueKind::Text: return Kind::Text;
    case tables::ValueKind::Integer: return Kind::Integer;
    case tables::ValueKind::Decimal:
        // Currency and integers too long for 64 bits stay exact; numbers
        // with decimals are doubles unless asked for as decimals.
        return decimalsAsFloat && (column.type == 'N' || column.type == 'F') && column.decimals > 0 ? Kind::Float
                                                                                                  : Kind::Decimal;
    case tables::ValueKind::Double: return Kind::Float;
    case tables::ValueKind::Date: return Kind::Date;
    case tables::ValueKind::DateTime: return Kind::DateTime;
    case tables::ValueKind::Boolean: return Kind::Boolean;
    case tables::ValueKind::Bytes: return Kind::Bytes;
    }
    return Kind::Text;
}

bool ParseDeleted(const std::string &name, tables::DeletedRecords *deleted) {
    if (name == "skip") *deleted = tables::DeletedRecords::Skip;
    else if (name == "include") *deleted = tables::DeletedRecords::Include;
    else if (name == "only") *deleted = tables::DeletedRecords::Only;
    else return false;
    return true;
}

// In this thread rather than the one that makes the Python strings.
bool IsAscii(const char *text, size_t size) {
    uint8_t high = 0;
    for (size_t i = 0; i < size; ++i) high |= static_cast<uint8_t>(text[i]);
    return high < 0x80;
}

// A batch's column appended to the binding's column of the same rows.
void Append(const tables::ColumnValues &from, size_t rows, Column &to) {
    const size_t base = to.null.size();
    to.null.resize(base + rows);
    for (size_t i = 0; i < rows; ++i) to.null[base + i] = !from.valid[i];
    switch (to.kind) {
    case Kind::Integer:
    case Kind::Date:
    case Kind::DateTime: to.ints.insert(to.ints.end(), from.integers.begin(), from.integers.begin() + rows); break;
    case Kind::Boolean:
        to.ints.resize(base + rows);
        for (size_t i = 0; i < rows; ++i) to.ints[base + i] = from.booleans[i];
        break;
    case Kind::Float:
        if (from.kind == tables::ValueKind::Double) {
            to.floats.insert(to.floats.end(), from.doubles.begin(), from.doubles.begin() + rows);
        } else {
            // The library's exact decimal text, as the nearest double.
            to.floats.resize(base + rows);
            for (size_t i = 0; i < rows; ++i) {
                double value = 0;
                if (from.valid[i]) {
                    const char *begin = from.data.data() + from.offsets[i];
                    std::from_chars(begin, from.data.data() + from.offsets[i + 1], value);
                }
                to.floats[base + i] = value;
            }
        }
        break;
    case Kind::Text:
    case Kind::Decimal:
    case Kind::Bytes: {
        const uint64_t shift = to.chars.size() - from.offsets[0];
        to.chars.append(from.data, from.offsets[0], from.offsets[rows] - from.offsets[0]);
        if (to.kind == Kind::Text && to.ascii)
            to.ascii = IsAscii(from.data.data() + from.offsets[0], from.offsets[rows] - from.offsets[0]);
        to.ends.reserve(base + rows);
        for (size_t i = 0; i < rows; ++i) to.ends.push_back(from.offsets[i + 1] + shift);
        break;
    }
    }
}

class LibraryReader final : public Reader {
public:
    LibraryReader(std::unique_ptr<tables::Table> table, bool decimalsAsFloat) : table_(std::move(table)) {
        for (const tables::Column &c : table_->Schema()) {
            FieldInfo f;
            f.name = c.name;
            f.type = c.type;
            f.kind = KindOf(c, decimalsAsFloat);
            f.width = static_cast<int>(c.width);
            f.decimals = c.decimals;
            f.nullable = c.nullable;
            fields_.push_back(std::move(f));
        }
    }

    const std::vector<FieldInfo> &Fields() const override { return fields_; }

    TableInfo Info() const override {
        const tables::TableInfo from = table_->Info();
        TableInfo info;
        info.layout = from.layout;
        info.version = from.versionByte;
        info.records = from.recordCount;
        info.encoding = from.encoding;
        info.encodingReason = from.encodingFrom;
        info.memoFile = from.memoFile;
        info.warnings = from.warnings;
        return info;
    }

    bool Read(std::vector<Column> &columns, size_t maxRows, size_t *rows, std::string *error) override {
        *rows = 0;
        error->clear();
        if (!table_->NextBatch(batch_, maxRows, error)) return error->empty();
        *rows = batch_.rows;
        for (size_t c = 0; c < columns.size() && c < batch_.columns.size(); ++c)
            Append(batch_.columns[c], batch_.rows, columns[c]);
        return true;
    }

    bool SetRange(uint64_t first, uint64_t count, std::string *error) override {
        return table_->SetRange(first, count, error);
    }

    std::vector<std::string> Warnings() const override { return table_->Info().warnings; }

private:
    std::unique_ptr<tables::Table> table_;
    std::vector<FieldInfo> fields_;
    tables::Batch batch_;
};

}  // namespace

void Join(const Column &from, Column &to) {
    to.null.insert(to.null.end(), from.null.begin(), from.null.end());
    to.ints.insert(to.ints.end(), from.ints.begin(), from.ints.end());
    to.floats.insert(to.floats.end(), from.floats.begin(), from.floats.end());
    const uint64_t shift = to.chars.size();
    to.chars += from.chars;
    to.ascii = to.ascii && from.ascii;
    to.ends.reserve(to.ends.size() + from.ends.size());
    for (const uint64_t end : from.ends) to.ends.push_back(end + shift);
}

const char *KindName(Kind kind) {
    switch (kind) {
    case Kind::Text: return "text";
    case Kind::Integer: return "integer";
    case Kind::Decimal: return "decimal";
    case Kind::Float: return "double";
    case Kind::Date: return "date";
    case Kind::DateTime: return "datetime";
    case Kind::Boolean: return "boolean";
    case Kind::Bytes: return "bytes";
    }
    return "text";
}

std::unique_ptr<Reader> Reader::Open(const std::string &path, const Options &options, std::string *error) {
    tables::OpenOptions open;
    open.columns = options.columns;
    open.values = options.filterValues ? tables::ValueMode::Filter : tables::ValueMode::Typed;
    open.encoding = options.encoding;
    open.filterLibrary = options.filterLibrary;
    if (!ParseDeleted(options.deleted, &open.deleted)) {
        *error = "deleted must be skip, include or only, not " + options.deleted;
        return nullptr;
    }
    std::unique_ptr<tables::Table> table = tables::OpenTable(path, open, error);
    if (!table) return nullptr;
    if ((options.first != 0 || options.count >= 0) &&
        !table->SetRange(options.first, options.count < 0 ? UINT64_MAX : static_cast<uint64_t>(options.count),
                         error))
        return nullptr;
    return std::make_unique<LibraryReader>(std::move(table), options.decimalsAsFloat);
}

std::string FilterLibraryName() { return DBF_FILTER_LIBRARY_NAME; }

}  // namespace pydbf
