// How csv, tsv and jsonl write one value (a cell) into the output block: the
// one place for their quoting and escaping rules, used by the formats
// (formats.cpp, the general path) and by the block sinks (block_values.h).
//
// Most values need no more than a copy. A scan a word at a time tells which
// need more: a byte the format quotes or escapes, or (for the block sinks,
// whose values are still the table's bytes) one at or above 0x80 that wants
// decoding. The scan reads the value's bytes only: the last partial word is
// copied into a padded word first.
//
// The writers write into room the caller made (OutBuffer::Room): at most
// TextRoom(length) bytes for a text of that length, TypedRoom(value) for a
// typed value, kNullRoom for a null, kOpenRoom plus the longest prefix before
// a cell, kCloseRoom after a record. Each returns the end of what it wrote.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base64.h"
#include "formats.h"
#include "hot_path.h"
#include "out_buffer.h"
#include "typed_value.h"

namespace dbfconv {
namespace cells {

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

inline uint64_t LoadWord(const char *at) {
    uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}
// The top bit set in each byte of the word equal to `c` (and perhaps in bytes
// above such a byte, through the borrow): exact for "is there one".
constexpr uint64_t Equal(uint64_t word, char c) {
    const uint64_t v = word ^ (kOnes * static_cast<uint8_t>(c));
    return (v - kOnes) & ~v & kHighs;
}
// The same for bytes below `bound` (at most 0x80).
constexpr uint64_t Below(uint64_t word, uint8_t bound) { return (word - kOnes * bound) & ~word & kHighs; }
constexpr uint64_t High(uint64_t word) { return word & kHighs; }

// Whether marks(word) is non-zero for any word of the text. A text of 8
// bytes or more ends with a word that overlaps the one before (bytes looked
// at twice change nothing); a shorter one is gathered into a word padded
// with 'a', which no format marks.
template <uint64_t (*Marks)(uint64_t)>
inline bool Any(const char *text, size_t length) {
    if (length < 8) {
        uint64_t word = 0x6161616161616161ull;
        std::memcpy(&word, text, length);  // the bytes past the text stay 'a'
        return Marks(word) != 0;
    }
    uint64_t found = 0;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) found |= Marks(LoadWord(text + i));
    if (i < length) found |= Marks(LoadWord(text + length - 8));
    return found != 0;
}

// RFC 4180: a value with a quote, comma or line break goes in quotes, its
// quotes doubled; every record ends with CRLF.
struct Csv {
    static constexpr bool kJson = false;
    static constexpr bool kHoldsBinary = false;  // a binary memo shows the filter's label
    static constexpr char kSeparator = ',';
    static constexpr std::string_view kNull = "";
    static constexpr std::string_view kLineEnd = "\r\n";
    // A record whose line would be empty (one column, its value empty or
    // null): readers skip blank lines, and the row with them.
    static constexpr std::string_view kEmptyLine = "\"\"";
    DBFCONV_HOT static constexpr uint64_t Marks(uint64_t w) {
        return Equal(w, '"') | Equal(w, ',') | Equal(w, '\r') | Equal(w, '\n');
    }
    static constexpr size_t TextRoom(size_t length) { return 2 * length + 2; }
    static char *Escaped(char *out, const char *text, size_t length);
};

// A tab or line break cannot stand in a TSV value: written as \t, \n, \r,
// and the backslash itself as \\.
struct Tsv {
    static constexpr bool kJson = false;
    static constexpr bool kHoldsBinary = false;
    static constexpr char kSeparator = '\t';
    static constexpr std::string_view kNull = "";
    static constexpr std::string_view kLineEnd = "\n";
    static constexpr std::string_view kEmptyLine = "";  // TSV quotes nothing
    DBFCONV_HOT static constexpr uint64_t Marks(uint64_t w) {
        return Equal(w, '\t') | Equal(w, '\n') | Equal(w, '\r') | Equal(w, '\\');
    }
    static constexpr size_t TextRoom(size_t length) { return 2 * length; }
    static char *Escaped(char *out, const char *text, size_t length);
};

// JSON lines: one object a record, its keys the columns' unique keys; text
// in quotes with the quote, the backslash and control bytes escaped, and the
// line breaks of Unicode, U+0085, U+2028 and U+2029, as well: readers that
// split lines at those would split a record. Marks are the bytes escaped
// whatever the text; the line breaks are sequences of decoded text, which
// Marked finds (a byte at or above 0x80 is decoded before it is written).
struct Json {
    static constexpr bool kJson = true;
    static constexpr bool kHoldsBinary = true;  // base64
    static constexpr bool kLineBreaks = true;  // U+0085, U+2028, U+2029 escaped
    static constexpr std::string_view kNull = "null";
    DBFCONV_HOT static constexpr uint64_t Marks(uint64_t w) { return Below(w, 0x20) | Equal(w, '"') | Equal(w, '\\'); }
    // The quotes included.
    static constexpr size_t TextRoom(size_t length) { return 6 * length + 2; }
    // Whether UTF-8 text needs escaping: a marked byte or a line break.
    static bool Marked(const char *text, size_t length);
    // The body only: what goes between the quotes.
    static char *Escaped(char *out, const char *text, size_t length) { return JsonEscaped(out, text, length, true); }
    // Whether UTF-8 text holds one of the line breaks escaped.
    static bool HasLineBreak(const char *text, size_t length);

protected:
    static char *JsonEscaped(char *out, const char *text, size_t length, bool lineBreaks);
};

// The filter's values as JSON lines (--values filter), written as they
// always were: Unicode's line breaks stand as they are.
struct FilterJson : Json {
    static constexpr bool kLineBreaks = false;
    static bool Marked(const char *text, size_t length) { return Any<Marks>(text, length); }
    static char *Escaped(char *out, const char *text, size_t length) { return JsonEscaped(out, text, length, false); }
    static bool HasLineBreak(const char *, size_t) { return false; }
};

// PostgreSQL's COPY text (pgsql_format.cpp): the backslash and the control
// characters escaped (raw, a tab or line break would end the value or the
// row), a zero byte left out, which no PostgreSQL text holds.
struct Copy {
    DBFCONV_HOT static constexpr uint64_t Marks(uint64_t w) {
        return Below(w, 0x20) | Equal(w, 0x7F) | Equal(w, '\\');
    }
    static constexpr size_t TextRoom(size_t length) { return 4 * length; }
    static char *Escaped(char *out, const char *text, size_t length);
};

// What a scan of a value found: a byte the format marks, a byte at or above
// 0x80 (still to be decoded).
constexpr unsigned kMarked = 1;
constexpr unsigned kHigh = 2;

// The scan of a text inside a buffer of the caller's that holds at least 7
// bytes after it: whole words, the last one's bytes past the text masked off
// (on a little-endian machine they are its high bytes, and a borrow only
// ever moves upward, so they cannot change what the text's own bytes show).
constexpr size_t kScanSlack = 8;
template <typename Rules>
DBFCONV_HOT unsigned SeenInRoom(const char *text, size_t length) {
    static_assert(std::endian::native == std::endian::little, "the mask keeps the low bytes");
    uint64_t marks = 0;
    uint64_t high = 0;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        const uint64_t w = LoadWord(text + i);
        marks |= Rules::Marks(w);
        high |= High(w);
    }
    if (i < length) {
        const uint64_t keep = ~uint64_t{0} >> (64 - 8 * (length - i));
        const uint64_t w = LoadWord(text + i);
        marks |= Rules::Marks(w) & keep;
        high |= High(w) & keep;
    }
    return (marks != 0 ? kMarked : 0) | (high != 0 ? kHigh : 0);
}

// The same a byte at a time, for a text being copied: what each byte is.
template <typename Rules>
struct SeenBytes {
    uint8_t seen[256] = {};
    constexpr SeenBytes() {
        for (int b = 0; b < 256; ++b) {
            seen[b] = static_cast<uint8_t>((Rules::Marks(0x6161616161616100ull | static_cast<uint8_t>(b)) != 0 ? kMarked : 0) |
                                           (b >= 0x80 ? kHigh : 0));
        }
    }
};
template <typename Rules>
inline constexpr SeenBytes<Rules> kSeenBytes{};

// Whether a text needs more than a copy: a byte its format marks (JSON:
// or one of the line breaks it escapes).
template <typename Rules>
inline bool Marked(const char *text, size_t length) {
    if constexpr (requires { Rules::Marked(text, length); }) {
        return Rules::Marked(text, length);
    } else {
        return Any<Rules::Marks>(text, length);
    }
}

// A text's body: copied when no byte is marked, else escaped.
template <typename Rules>
inline char *Body(char *out, const char *text, size_t length) {
    if (Marked<Rules>(text, length)) return Rules::Escaped(out, text, length);
    std::memcpy(out, text, length);
    return out + length;
}

// A text cell (JSON: a string, in quotes).
template <typename Rules>
inline char *Text(char *out, const char *text, size_t length) {
    if constexpr (Rules::kJson) {
        *out++ = '"';
        out = Body<Rules>(out, text, length);
        *out++ = '"';
        return out;
    } else {
        return Body<Rules>(out, text, length);
    }
}

constexpr size_t kNullRoom = 4;
constexpr size_t kCloseRoom = 5;

// A null cell: nothing between the separators, JSON's null, COPY's \N.
template <typename Rules>
inline char *Null(char *out) {
    static_assert(Rules::kNull.size() <= kNullRoom);
    std::memcpy(out, Rules::kNull.data(), Rules::kNull.size());
    return out + Rules::kNull.size();
}

// What comes before each column's cell: the separator (none before the
// first), or JSON's '{' or ',' and the key with its colon.
// lineBreaks: JSON keys with Unicode's line breaks escaped (Json, not FilterJson).
std::vector<std::string> Prefixes(bool json, char separator, const std::vector<Column> &columns,
                                  bool lineBreaks = false);

// The columns' prefixes, and the room the longest takes.
template <typename Rules>
class CellPrefixes {
public:
    void Of(const std::vector<Column> &columns) {
        if constexpr (Rules::kJson) {
            prefixes_ = Prefixes(true, 0, columns, Rules::kLineBreaks);
        } else {
            prefixes_ = Prefixes(false, Rules::kSeparator, columns);
        }
        longest_ = 0;
        for (const std::string &p : prefixes_) longest_ = std::max(longest_, p.size());
    }
    size_t Count() const { return prefixes_.size(); }

    size_t Longest() const { return longest_; }

    // Room in `out` for the column's prefix and `room` bytes after it; the
    // prefix written; where the cell starts.
    DBFCONV_HOT char *Open(OutBuffer &out, size_t room, size_t column) const {
        return Put(out.Room(longest_ + room), column);
    }
    // The column's prefix written at p (room for Longest() bytes); its end.
    DBFCONV_HOT char *Put(char *p, size_t column) const {
        if constexpr (Rules::kJson) {
            const std::string &prefix = prefixes_[column];
            std::memcpy(p, prefix.data(), prefix.size());
            return p + prefix.size();
        } else {
            if (column != 0) *p++ = Rules::kSeparator;
            return p;
        }
    }

private:
    std::vector<std::string> prefixes_;
    size_t longest_ = 0;
};

// The record's end (JSON: an object without columns is {}); emptyLine:
// nothing was written on the line of a record of one column.
template <typename Rules>
inline char *Close(char *out, bool noColumns, bool emptyLine = false) {
    if constexpr (Rules::kJson) {
        if (noColumns) *out++ = '{';
        *out++ = '}';
        *out++ = '\n';
        return out;
    } else {
        if (emptyLine) {
            std::memcpy(out, Rules::kEmptyLine.data(), Rules::kEmptyLine.size());
            out += Rules::kEmptyLine.size();
        }
        std::memcpy(out, Rules::kLineEnd.data(), Rules::kLineEnd.size());
        return out + Rules::kLineEnd.size();
    }
}

// A number's trailing blanks (the filter keeps them) go when what is left
// is a JSON number: written as it stands.
inline size_t JsonNumberLength(const char *text, size_t length) {
    size_t n = length;
    while (n > 0 && text[n - 1] == ' ') --n;
    return IsJsonNumber(text, n) ? n : SIZE_MAX;
}

// The filter's text of a column: JSON writes a numeric column's number
// unquoted.
template <typename Rules>
inline char *FilterText(char *out, const char *text, size_t length, bool numeric) {
    if constexpr (Rules::kJson) {
        if (numeric) {
            const size_t n = JsonNumberLength(text, length);
            if (n != SIZE_MAX) {
                std::memcpy(out, text, n);
                return out + n;
            }
        }
    }
    return Text<Rules>(out, text, length);
}

// A format with forms of its own for typed values (pgsql_format.h) gives
// its TypedRoom and Typed.
template <typename Rules>
DBFCONV_HOT size_t TypedRoom(const TypedValue &value) {
    if constexpr (requires { Rules::TypedRoom(value); }) {
        return Rules::TypedRoom(value);
    } else if constexpr (Rules::kJson) {
        switch (value.kind) {
            case ValueKind::Null:
            case ValueKind::Invalid:
            case ValueKind::Boolean: return 5;
            case ValueKind::Number: return value.json.size();
            case ValueKind::Binary: return Base64Length(value.text.size()) + 2;
            case ValueKind::Text:
            case ValueKind::Date: break;
        }
    } else if (value.kind == ValueKind::Null) {
        return 0;
    }
    return Rules::TextRoom(value.text.size());
}

// JSON's binary value: its base64 in quotes.
inline char *JsonBase64(char *out, const std::string_view &bytes) {
    *out++ = '"';
    out = WriteBase64(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), out);
    *out++ = '"';
    return out;
}

// A copy of a few bytes, most often at most 16 (a number, a date, a
// logical's word), in a handful of moves instead of a call.
DBFCONV_HOT char *CopyShort(char *out, const char *from, size_t length) {
    if (length > 16) {
        std::memcpy(out, from, length);
    } else if (length >= 8) {  // two words that may overlap
        const uint64_t head = LoadWord(from);
        const uint64_t tail = LoadWord(from + length - 8);
        std::memcpy(out, &head, 8);
        std::memcpy(out + length - 8, &tail, 8);
    } else if (length >= 4) {
        uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + length - 4, 4);
        std::memcpy(out, &head, 4);
        std::memcpy(out + length - 4, &tail, 4);
    } else if (length > 0) {
        out[0] = from[0];
        out[length / 2] = from[length / 2];
        out[length - 1] = from[length - 1];
    }
    return out + length;
}

// A typed value: JSON maps each kind to its own form; the other formats
// write its text (a null as an empty cell).
template <typename Rules>
DBFCONV_HOT char *Typed(char *out, const TypedValue &value) {
    if constexpr (requires { Rules::Typed(out, value); }) {
        return Rules::Typed(out, value);
    } else if constexpr (Rules::kJson) {
        switch (value.kind) {
            case ValueKind::Null:
            case ValueKind::Invalid: return Null<Rules>(out);
            case ValueKind::Boolean:
                std::memcpy(out, value.truth ? "true" : "false", value.truth ? 4 : 5);
                return out + (value.truth ? 4 : 5);
            case ValueKind::Number:
                std::memcpy(out, value.json.data(), value.json.size());
                return out + value.json.size();
            case ValueKind::Binary: return JsonBase64(out, value.text);
            case ValueKind::Date: break;
            case ValueKind::Text: return Text<Rules>(out, value.text.data(), value.text.size());
        }
        *out++ = '"';
    } else {
        switch (value.kind) {
            case ValueKind::Null: return out;
            case ValueKind::Invalid:
            case ValueKind::Text:
            case ValueKind::Binary: return Text<Rules>(out, value.text.data(), value.text.size());
            case ValueKind::Number:
            case ValueKind::Boolean:
            case ValueKind::Date: break;
        }
    }
    // Digits, signs, points, dashes and letters: nothing a format quotes.
    out = CopyShort(out, value.text.data(), value.text.size());
    if constexpr (Rules::kJson) *out++ = '"';
    return out;
}

}  // namespace cells
}  // namespace dbfconv
