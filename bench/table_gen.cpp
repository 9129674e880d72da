/*
 * Builds dBase tables from a shape and a seed, giving the same bytes for the same input. FieldsOf
 * turns the shape into a field list, from which the record and header lengths follow. Generate
 * checks both lengths, then sends the header, chunks of whole records and an end byte to the sink
 * in that order. All values come from one Random passed through the field writers, so an added or
 * dropped draw changes everything after it. GenerateBytes is the same path with a sink that
 * collects into memory.
 */
#include "table_gen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace benchgen {

namespace {

constexpr uint8_t kBlank = 0x20;
// Target size of the record buffer; Generate goes slightly above it so as to hold whole records.
constexpr size_t kChunk = 1 << 20;

// xorshift64*: fast, and the same sequence everywhere.
class Random {
public:
    // The added constant gives seed 0 a usable state. The test below catches the one seed that
    // still lands on zero, where xorshift would return zeros forever.
    explicit Random(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {
        if (state_ == 0) state_ = 1;
    }
    uint64_t Next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        // The multiplication shapes the output only; the state itself stays the plain xorshift
        // value.
        return state_ * 0x2545F4914F6CDD1Dull;
    }
    // 0 .. bound-1
    uint32_t Below(uint32_t bound) { return static_cast<uint32_t>((Next() >> 32) % bound); }
    // The top 53 bits are scaled to a fraction from 0 to just under 1, so 0 percent never hits and
    // 100 always does. One number is drawn whatever the percentage, so a different share of
    // deleted records leaves the field values unchanged.
    bool Percent(double percent) {
        return static_cast<double>(Next() >> 11) * 0x1.0p-53 * 100.0 < percent;
    }

private:
    uint64_t state_;
};

const char *const kWords[] = {
    "Smith",   "Jones",  "Miller",   "Garcia",  "Anna",      "Peter",   "Maria",    "John",
    "Street",  "Road",   "Avenue",   "Lane",    "North",     "South",   "Harbour",  "Hill",
    "Company", "Ltd",    "Trading",  "Supply",  "Services",  "of",      "and",      "the",
    "London",  "Berlin", "Valencia", "Osaka",   "Montreal",  "Lagos",   "Sydney",   "Lima",
    "order",   "paid",   "pending",  "shipped", "returned",  "invoice", "customer", "note",
    "42",      "7B",     "Suite",    "Floor",   "Building",  "Unit",    "Box",      "Dept",
};
constexpr uint32_t kWordCount = sizeof kWords / sizeof kWords[0];

// The same words with their first vowel accented (a -> 0xE1 and so on).
struct Latin1Words {
    // Zero-filled, with 16 bytes per word; the words have at most 8 letters, so each stays
    // terminated.
    char words[kWordCount][16] = {};
    Latin1Words() {
        static const char kVowels[] = "aeiouAEIOU";
        static const unsigned char kAccented[] = {0xE1, 0xE9, 0xED, 0xF3, 0xFA, 0xC1, 0xC9, 0xCD, 0xD3, 0xDA};
        for (uint32_t w = 0; w < kWordCount; ++w) {
            std::snprintf(words[w], sizeof words[w], "%s", kWords[w]);
            for (char &c : words[w]) {
                // strchr also finds the terminator, so a zero byte has to be kept out or it would
                // count as a vowel.
                const char *vowel = c != 0 ? std::strchr(kVowels, c) : nullptr;
                if (vowel != nullptr) {
                    // Both vowel lists share one order, so the index carries over: the i in
                    // "Smith" is at 2 and becomes 0xED. One byte replaces one byte, so word
                    // lengths, and with them the layout of the table, match the plain version.
                    c = static_cast<char>(kAccented[vowel - kVowels]);
                    break;
                }
            }
        }
    }
};

const FieldShape kMixed[] = {
    {"NAME", 'C', 30, 0},   {"CITY", 'C', 20, 0}, {"AMOUNT", 'N', 12, 2}, {"QTY", 'N', 6, 0},
    {"ORDERED", 'D', 8, 0}, {"PAID", 'L', 1, 0},  {"RATE", 'F', 14, 6},   {"NOTE", 'C', 80, 0},
};
const FieldShape kCharacter[] = {
    {"NAME", 'C', 30, 0}, {"CITY", 'C', 20, 0}, {"NOTE", 'C', 80, 0},
    {"CODE", 'C', 12, 0}, {"STREET", 'C', 40, 0},
};
const FieldShape kNumeric[] = {
    {"AMOUNT", 'N', 12, 2}, {"QTY", 'N', 6, 0},    {"RATE", 'F', 14, 6},
    {"COUNT", 'N', 10, 0},  {"TOTAL", 'N', 18, 4}, {"SCORE", 'N', 3, 0},
};

// Taking the array by reference lets the compiler deduce its length, so a field added to a mix
// needs no count elsewhere.
template <size_t N>
std::vector<FieldShape> Base(const FieldShape (&fields)[N]) {
    return std::vector<FieldShape>(fields, fields + N);
}

// Writes byte by byte, so the result does not depend on the machine's byte order: 289 (0x0121) is
// stored as 0x21, 0x01.
void PutLittle16(uint8_t *at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void PutLittle32(uint8_t *at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Fills the field with blanks, then lays words from the left up to a random target. For length 30
// the target is 10 plus 0 to 20. The first word that does not fit ends the value, even if a
// shorter one would.
void Character(Random &random, uint8_t *out, int length, bool latin1) {
    static const Latin1Words kLatin1;
    std::memset(out, kBlank, static_cast<size_t>(length));
    if (random.Percent(2.0)) return;  // an empty value now and then
    // Filled to between a third and all of the field, as real tables are.
    const int target = length / 3 + static_cast<int>(random.Below(static_cast<uint32_t>(length - length / 3 + 1)));
    int n = 0;
    while (n < target) {
        const uint32_t pick = random.Below(kWordCount);
        const char *word = latin1 ? kLatin1.words[pick] : kWords[pick];
        const int wordLength = static_cast<int>(std::strlen(word));
        if (n + wordLength > target) {
            if (n == 0) {  // a field narrower than the word: its start
                std::memcpy(out, word, static_cast<size_t>(target));
                n = target;
            }
            break;
        }
        std::memcpy(out + n, word, static_cast<size_t>(wordLength));
        n += wordLength + 1;  // the blank after it is already there
    }
}

// Right-aligned, with `decimals` digits after the point, a sign now and then.
void Number(Random &random, uint8_t *out, int length, int decimals) {
    std::memset(out, kBlank, static_cast<size_t>(length));
    if (random.Percent(2.0)) return;
    // Room for digits before the point: length 12 with 2 decimals leaves 12 - 3 - 1 = 8. A field
    // without room for a single digit stays blank.
    const int intDigitsRoom = length - (decimals > 0 ? decimals + 1 : 0) - 1;  // one for a sign
    if (intDigitsRoom < 1) return;
    const int intDigits = 1 + static_cast<int>(random.Below(static_cast<uint32_t>(intDigitsRoom < 9 ? intDigitsRoom : 9)));
    char digits[40];
    int n = 0;
    uint64_t whole = random.Next() % 1000000000ull;
    uint64_t bound = 1;
    // Caps the value by digit count: 3 digits give a bound of 1000 and so 0 to 999. Smaller values
    // come out shorter, since no leading zeros are written.
    for (int i = 0; i < intDigits; ++i) bound *= 10;
    whole %= bound;
    // At most 20 decimals, a point, 9 digits and a sign make 31 characters, which fits the buffer.
    for (int i = 0; i < decimals && i < 20; ++i) digits[n++] = static_cast<char>('0' + random.Below(10));
    if (decimals > 0) digits[n++] = '.';
    // The loop runs at least once, so a whole part of zero still gets its digit.
    do {
        digits[n++] = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    if (random.Percent(10.0)) digits[n++] = '-';
    // digits holds the text backwards
    int at = length - 1;
    for (int i = 0; i < n && at >= 0; ++i) out[at--] = static_cast<uint8_t>(digits[i]);
}

// Writes year, month and day as eight digits, such as 20240307. Days stop at 28, so each date
// exists in any month without a calendar check.
void Date(Random &random, uint8_t *out, int length) {
    std::memset(out, kBlank, static_cast<size_t>(length));
    if (random.Percent(1.0)) return;
    char text[9];
    const unsigned year = 1950 + random.Below(80), month = 1 + random.Below(12), day = 1 + random.Below(28);
    const unsigned parts[8] = {year / 1000, year / 100 % 10, year / 10 % 10, year % 10,
                               month / 10,  month % 10,      day / 10,       day % 10};
    for (int i = 0; i < 8; ++i) text[i] = static_cast<char>('0' + parts[i]);
    std::memcpy(out, text, static_cast<size_t>(length < 8 ? length : 8));
}

void Logical(Random &random, uint8_t *out, int length) {
    // Repeated letters set the weights: T and F each hold 3 of the 12 places. The draw leaves out
    // the string's terminator.
    static const char kLetters[] = "TFTFTFYN?tf ";
    std::memset(out, kBlank, static_cast<size_t>(length));
    if (length > 0) out[0] = static_cast<uint8_t>(kLetters[random.Below(sizeof kLetters - 1)]);
}

// Each writer blanks the full width before it puts anything in. Generate reuses its buffer, so a
// writer that skipped this would leave bytes of an earlier record behind.
void Value(Random &random, const FieldShape &field, uint8_t *out, bool latin1) {
    switch (field.type) {
        case 'C': Character(random, out, field.length, latin1); break;
        case 'N':
        case 'F': Number(random, out, field.length, field.decimals); break;
        case 'D': Date(random, out, field.length); break;
        case 'L': Logical(random, out, field.length); break;
        default: std::memset(out, kBlank, field.length); break;
    }
}

}  // namespace

// Without a field count the mix is used as it stands. Otherwise its fields are repeated in turn:
// 10 fields of the mixed set are its 8 and then the first two again, all renamed.
std::vector<FieldShape> FieldsOf(const TableShape &shape) {
    std::vector<FieldShape> base;
    switch (shape.mix) {
        case Mix::Mixed: base = Base(kMixed); break;
        case Mix::Character: base = Base(kCharacter); break;
        case Mix::Numeric: base = Base(kNumeric); break;
    }
    if (shape.fields <= 0) return base;
    std::vector<FieldShape> fields;
    for (int i = 0; i < shape.fields; ++i) {
        FieldShape field = base[static_cast<size_t>(i) % base.size()];
        std::memset(field.name, 0, sizeof field.name);
        // F0001 .. F9999: unique names at any count a table can hold
        std::snprintf(field.name, sizeof field.name, "F%04d", (i + 1) % 10000);
        fields.push_back(field);
    }
    return fields;
}

// Starts at 1 for the deletion mark before each record, so the plain mixed table has 1 + 171 = 172
// bytes. A result of 0 means that the record does not fit the 16-bit length.
uint16_t RecordLengthOf(const std::vector<FieldShape> &fields) {
    uint32_t length = 1;
    for (const FieldShape &field : fields) length += field.length;
    return length > 0xFFFF ? 0 : static_cast<uint16_t>(length);
}

// Counts 32 fixed bytes, 32 per field and a terminator, so 8 fields need 289. 0 again stands for a
// shape that does not fit.
uint16_t HeaderLengthOf(const std::vector<FieldShape> &fields) {
    const uint64_t length = 32 + 32 * static_cast<uint64_t>(fields.size()) + 1;
    return length > 0x7FFF ? 0 : static_cast<uint16_t>(length);
}

// Header, records and the final end byte: 1000 plain mixed records take 289 + 172000 + 1 = 172290
// bytes.
uint64_t FileSizeOf(const TableShape &shape) {
    const auto fields = FieldsOf(shape);
    return HeaderLengthOf(fields) + static_cast<uint64_t>(RecordLengthOf(fields)) * shape.records + 1;
}

// Returns false without calling the sink when the shape does not fit, so a caller never gets a
// partial table.
bool Generate(const TableShape &shape, const Sink &sink) {
    const std::vector<FieldShape> fields = FieldsOf(shape);
    const uint16_t recordLength = RecordLengthOf(fields);
    const uint16_t headerLength = HeaderLengthOf(fields);
    if (recordLength == 0 || headerLength == 0 || fields.empty()) return false;

    std::vector<uint8_t> header(headerLength, 0);
    header[0] = 0x03;  // dBase III without memo
    header[1] = 124;   // last update 2024-01-01, fixed so the bytes never change
    header[2] = 1;
    header[3] = 1;
    PutLittle32(&header[4], shape.records);
    PutLittle16(&header[8], headerLength);
    PutLittle16(&header[10], recordLength);
    if (shape.latin1) header[29] = 0x57;
    for (size_t i = 0; i < fields.size(); ++i) {
        uint8_t *d = &header[32 + 32 * i];
        // Copied without its terminator; the header starts out zeroed, which pads shorter names.
        std::memcpy(d, fields[i].name, std::strlen(fields[i].name));
        d[11] = static_cast<uint8_t>(fields[i].type);
        d[16] = fields[i].length;
        d[17] = fields[i].decimals;
    }
    header[headerLength - 1] = 0x0D;
    sink(header.data(), header.size());

    Random random(shape.seed);
    // The added 1 guarantees at least one record per chunk. At 172 bytes this gives 6096 + 1 =
    // 6097 records, and no record is split between two sink calls.
    const size_t perChunk = kChunk / recordLength + 1;
    std::vector<uint8_t> chunk(perChunk * recordLength);
    uint32_t done = 0;
    while (done < shape.records) {
        const uint32_t count = static_cast<uint32_t>(
            std::min<uint64_t>(perChunk, static_cast<uint64_t>(shape.records) - done));
        uint8_t *out = chunk.data();
        for (uint32_t r = 0; r < count; ++r) {
            *out++ = random.Percent(shape.deletedPercent) ? '*' : ' ';
            for (const FieldShape &field : fields) {
                Value(random, field, out, shape.latin1);
                out += field.length;
            }
        }
        // The size comes from how far the output pointer moved, because the last chunk is usually
        // not full.
        sink(chunk.data(), static_cast<size_t>(out - chunk.data()));
        done += count;
    }
    const uint8_t eof = 0x1A;
    sink(&eof, 1);
    return true;
}

// Reserving the computed size up front avoids regrowing while chunks arrive. A shape that does not
// fit gives an empty vector.
std::vector<uint8_t> GenerateBytes(const TableShape &shape) {
    std::vector<uint8_t> bytes;
    bytes.reserve(FileSizeOf(shape));
    Generate(shape, [&bytes](const uint8_t *data, size_t size) { bytes.insert(bytes.end(), data, data + size); });
    return bytes;
}

// Matches the exact lower-case names that MixName returns. An unknown name leaves the target
// untouched.
bool ParseMix(const std::string &name, Mix *mix) {
    if (name == "mixed") *mix = Mix::Mixed;
    else if (name == "character") *mix = Mix::Character;
    else if (name == "numeric") *mix = Mix::Numeric;
    else return false;
    return true;
}

const char *MixName(Mix mix) {
    switch (mix) {
        case Mix::Mixed: return "mixed";
        case Mix::Character: return "character";
        case Mix::Numeric: return "numeric";
    }
    // Reached only by a value outside the enumeration, so the result can be printed in any case.
    return "?";
}

}  // namespace benchgen
