// A deterministic generator of large dBase III tables for the benchmarks and
// for bench/make-table.
//
// The records are written straight into bytes, a chunk at a time, so a table
// of any size is produced in constant memory (the test-support Table builder
// keeps every row as its own string and copies them all again, which for
// a million rows costs seconds and hundreds of megabytes). The same shape and
// seed give the same bytes on every machine: the values come from a
// xorshift generator and integer formatting only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace benchgen {

enum class Mix {
    Mixed,      // C30 C20 N12.2 N6 D8 L1 F14.6 C80
    Character,  // C30 C20 C80 C12 C40
    Numeric,    // N12.2 N6 F14.6 N10 N18.4 N3
};

struct FieldShape {
    char name[11];
    char type;
    uint8_t length;
    uint8_t decimals;
};

struct TableShape {
    Mix mix = Mix::Mixed;
    uint32_t records = 100000;
    // 0: the mix's own fields once; otherwise the mix's fields repeated in
    // order until there are this many.
    int fields = 0;
    // Share of records marked deleted, in percent (whole records, chosen at
    // random with this probability).
    double deletedPercent = 3.0;
    uint64_t seed = 1;
    // The character fields' words with a Latin-1 letter in place of their
    // first vowel (same lengths, so the same shape), the table marked as
    // code page 1252 by its language driver byte (0x57).
    bool latin1 = false;
};

std::vector<FieldShape> FieldsOf(const TableShape &shape);
uint16_t RecordLengthOf(const std::vector<FieldShape> &fields);
uint16_t HeaderLengthOf(const std::vector<FieldShape> &fields);
// The whole file's size: header, records and the end-of-file marker.
uint64_t FileSizeOf(const TableShape &shape);

// Hands the table to `sink` in pieces of at most about 1 MB, in file order.
// False when the shape cannot be a dBase table (too many fields for the
// 16-bit record or header length).
using Sink = std::function<void(const uint8_t *bytes, size_t size)>;
bool Generate(const TableShape &shape, const Sink &sink);

// The whole table in memory.
std::vector<uint8_t> GenerateBytes(const TableShape &shape);

bool ParseMix(const std::string &name, Mix *mix);
const char *MixName(Mix mix);

}  // namespace benchgen
