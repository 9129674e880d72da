// Typed values: a field's value decoded from the record's own bytes by its
// type letter, in a form every output format can map (a CSV cell, a JSON
// value, an SQL binding).
//
//   D  YYYYMMDD, a real calendar date (years 0001-9999)  Date "YYYY-MM-DD"
//      empty, blanks or zeros                            Null
//      anything else                                     Invalid
//   L  T t Y y / F f N n                                 Boolean
//      anything else (blank, ?)                          Null
//   N F  [+-] digits [. digits] [e [+-] digits], or
//        [+-] . digits [...]                             Number
//        empty or blanks                                 Null
//        anything else (****, 1,5)                       Invalid
//
// Every value is trimmed of blanks and zero bytes on both sides first; an
// Invalid value keeps that trimmed text. Memo fields are the memo file's
// (memo_file.h), which gives Text, Binary, Null or Invalid.
//
// Decoding allocates nothing: the views point into the field's bytes, into
// static text or into the caller's ValueBuffer, and stay valid while those do
// and until the buffer is used again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace dbfconv {

enum class ValueKind : uint8_t {
    Null,
    Text,     // memo text: the table's bytes, to be decoded with its encoding
    Number,
    Boolean,
    Date,
    Invalid,  // the stored text (trimmed) of a value that does not decode
    Binary,   // memo bytes that are no text (FoxPro picture and object blocks, G, B)
};

struct TypedValue {
    ValueKind kind = ValueKind::Null;
    // Number: the stored text, trimmed ("+3", "007", ".5"); Date: YYYY-MM-DD;
    // Boolean: "true" or "false"; Invalid: the stored text, trimmed; Text and
    // Binary: the memo's bytes.
    std::string_view text;
    // Number: a JSON number with the stored digits, none rounded ("3", "7",
    // "0.5"), which is an SQL numeric literal too; otherwise the same as text.
    std::string_view json;
    bool truth = false;     // Boolean
    bool integral = false;  // Number: json has no point and no exponent
};

// A dBase field holds at most 255 bytes; normalising adds at most one.
constexpr size_t kLongestNumberText = 255;

struct ValueBuffer {
    char bytes[kLongestNumberText + 2];
};

TypedValue DecodeDate(const uint8_t *bytes, size_t length, ValueBuffer &buffer);
TypedValue DecodeLogical(const uint8_t *bytes, size_t length);
TypedValue DecodeNumber(const uint8_t *bytes, size_t length, ValueBuffer &buffer);

// The trimmed text of a field: without blanks and zero bytes on either side.
inline std::string_view TrimmedField(const uint8_t *bytes, size_t length) {
    size_t begin = 0;
    size_t end = length;
    while (begin < end && (bytes[begin] == ' ' || bytes[begin] == 0)) ++begin;
    while (end > begin && (bytes[end - 1] == ' ' || bytes[end - 1] == 0)) --end;
    return {reinterpret_cast<const char *>(bytes) + begin, end - begin};
}

// True for the type letters above (D, L, N, F).
inline bool DecodesByType(char type) { return type == 'D' || type == 'L' || type == 'N' || type == 'F'; }

// The value of a field of one of those types; Invalid for another letter.
// The one place that says how each type letter decodes.
inline TypedValue DecodeByType(char type, const uint8_t *bytes, size_t length, ValueBuffer &buffer) {
    switch (type) {
    case 'D': return DecodeDate(bytes, length, buffer);
    case 'L': return DecodeLogical(bytes, length);
    case 'N':
    case 'F': return DecodeNumber(bytes, length, buffer);
    default: break;
    }
    TypedValue invalid;
    invalid.kind = ValueKind::Invalid;
    invalid.text = invalid.json = TrimmedField(bytes, length);
    return invalid;
}

}  // namespace dbfconv
