// The table reader as the binding sees it: the library's table opened with
// the package's options, its schema and information, and its rows appended
// to columns a batch at a time. reader.cpp is the one file that calls the
// library (dbasefilter/tables.h); the rest of the binding only turns these
// columns into Python objects and arrays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pydbf {

// The kinds of a column's values, as Python sees them.
enum class Kind : uint8_t {
    Text,      // UTF-8 text
    Integer,   // 64-bit integers
    Decimal,   // exact decimals as their text ("-12.50"): decimal.Decimal
    Float,     // doubles
    Date,      // days since 1970-01-01
    DateTime,  // milliseconds since 1970-01-01T00:00
    Boolean,
    Bytes,
};

const char *KindName(Kind kind);

struct FieldInfo {
    std::string name;  // the output name
    char type = 0;     // the field's type letter
    Kind kind = Kind::Text;
    int width = 0;
    int decimals = 0;
    bool nullable = false;  // a NULL may be stored (Visual FoxPro's _NullFlags)
};

struct TableInfo {
    std::string layout;
    int version = 0;
    uint64_t records = 0;
    std::string encoding;
    std::string encodingReason;
    std::string memoFile;  // empty: none
    std::vector<std::string> warnings;
};

struct Options {
    std::string filterLibrary;  // the filter's shared library, loaded by the reader
    std::string encoding;       // empty: the table's own
    std::vector<std::string> columns;  // empty: every field
    bool filterValues = false;  // every value as the filter's text
    std::string deleted = "skip";  // skip, include, only
    bool decimalsAsFloat = true;   // N and F fields with decimals as doubles
    uint64_t first = 0;
    int64_t count = -1;  // -1: to the table's end
};

// A column's values, appended batch by batch. Row i's value is ints[i]
// (Integer, Date, DateTime, Boolean), floats[i] (Float) or the bytes from
// ends[i-1] to ends[i] of chars (Text, Decimal, Bytes); null[i] says it is
// null.
struct Column {
    Kind kind = Kind::Text;
    std::vector<uint8_t> null;
    std::vector<int64_t> ints;
    std::vector<double> floats;
    std::string chars;
    std::vector<uint64_t> ends;
    bool ascii = true;  // every byte of chars is below 0x80 (text made without decoding)

    size_t size() const { return null.size(); }
    // Room for `rows` rows in all, so that a whole table's values are not
    // copied as the vectors grow; text by the bytes per row so far.
    void Reserve(size_t rows) {
        null.reserve(rows);
        switch (kind) {
        case Kind::Float: floats.reserve(rows); break;
        case Kind::Text:
        case Kind::Decimal:
        case Kind::Bytes:
            ends.reserve(rows);
            if (!ends.empty()) chars.reserve(chars.size() / ends.size() * rows * 9 / 8);
            break;
        default: ints.reserve(rows); break;
        }
    }
    void Clear() {
        null.clear();
        ints.clear();
        floats.clear();
        chars.clear();
        ends.clear();
        ascii = true;
    }
};

// Text, decimals and bytes: a Python object per value.
inline bool IsObjectKind(Kind kind) { return kind == Kind::Text || kind == Kind::Decimal || kind == Kind::Bytes; }

// Appends the rows of `from` to `to`, a column of the same kind.
void Join(const Column &from, Column &to);

class Reader {
public:
    // Null with the library's message in *error when the table cannot be
    // opened.
    static std::unique_ptr<Reader> Open(const std::string &path, const Options &options, std::string *error);
    virtual ~Reader() = default;

    virtual const std::vector<FieldInfo> &Fields() const = 0;
    virtual TableInfo Info() const = 0;
    // Appends at most maxRows rows to columns (one per field, their kinds
    // set); *rows is how many, 0 at the table's end. False with the
    // library's message in *error when the reading fails. Called without
    // the GIL.
    virtual bool Read(std::vector<Column> &columns, size_t maxRows, size_t *rows, std::string *error) = 0;
    // Reads records first to first + count - 1 from now on (the library's
    // ranges). False with the reason in *error.
    virtual bool SetRange(uint64_t first, uint64_t count, std::string *error) = 0;
    // The warnings of the table so far, the opening's included.
    virtual std::vector<std::string> Warnings() const = 0;
};

// The platform's file name of the filter library ("libdbasefilter.so").
std::string FilterLibraryName();

}  // namespace pydbf
