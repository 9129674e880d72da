// A column's PostgreSQL type, decided from its field alone, and the numbers
// that type holds exactly.
//
//   N F    numeric, without precision or scale: a field's bytes may hold
//          more digits than its header says, a point anywhere (".5" in two
//          bytes) or an exponent ("9e9" in three), and numeric alone keeps
//          every such number. A field of one byte holds one digit: integer
//   I +    integer                 Y      numeric(19,4)
//   O      double precision        D      date
//   T @    timestamp               L      boolean
//   M      text                    B G P W  bytea
//   C      varchar(length): a field of n bytes decodes to at most n characters
//          (a byte is one character, part of one, or one U+FFFD), and
//          varchar counts characters. Of the encodings glibc's iconv knows,
//          only TSCII gives more (a byte for up to three Tamil letters): such
//          a value fails the load, which then commits nothing
//
// A column whose values are not typed (the filter's text, a memo field
// without its memo file, a type letter not decoded here) is text, as is
// every column with the filter's values: text takes any value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "formats.h"

namespace dbfconv {

enum class PgsqlKind : uint8_t { Integer, Bigint, Numeric, Double, Date, Timestamp, Boolean, Varchar, Text, Bytea };

struct PgsqlType {
    PgsqlKind kind = PgsqlKind::Text;
    uint32_t precision = 0;  // Numeric: digits in all (0: any); Varchar: the length
    uint32_t scale = 0;      // Numeric: digits after the point

    // As CREATE TABLE writes it: "numeric(19,4)", "numeric", "varchar(10)".
    std::string Name() const;
    // Whether the type takes numbers.
    bool Numeric() const;
};

// typedValues: the columns' values are typed (--values typed).
PgsqlType PgsqlTypeOf(const Column &column, bool typedValues);

// The text of a number (a JSON number: "-12.50", "3e4") as the type takes
// it, in *text: a plain decimal for integer, bigint and numeric ("30000",
// "-12.5"), the text itself for double precision; `number` itself where it
// stands, else built in *scratch. False when the type cannot hold the number
// exactly: beyond its range, or with more decimals than a numeric's scale
// that are not zeros (which it would round). A numeric without precision
// holds 131072 digits before the point and 16383 after, and takes a number
// without an exponent as it stands ("34.50").
bool PgsqlNumberText(const PgsqlType &type, std::string_view number, std::string *scratch, std::string_view *text);

}  // namespace dbfconv
