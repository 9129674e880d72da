// Character sets, the host's side: which encoding a table's text is in, which
// character-set id the filter is handed for it, and the decoder that turns
// the table's bytes into UTF-8.
//
// The filter converts no character set: it hands over the table's own bytes,
// a character field as one code per character (a double-byte character as
// lead × 256 + trail). The host turns the codes back into the byte string and
// decodes whole values, so the pairing never splits a character here.
//
// The decoder is one small interface. The single-byte code pages decode from
// dbfconv's own tables (code_pages.h), the same on every platform; the others
// (UTF-8, the double-byte sets, any other name) through iconv on POSIX and
// MultiByteToWideChar on Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace dbfconv {

struct EncodingChoice {
    std::string name;    // an iconv name ("CP1252", "SHIFT_JIS", "UTF-8")
    std::string source;  // where it came from, for messages and --info
};

// The encoding of a language-driver id (header byte 29), or "" when the id is
// not one of the common ones.
std::string EncodingOfLanguageDriver(uint8_t id);

// The encoding named by a .cpg file's text ("UTF-8", "1252", "88591", "SJIS"),
// or "" when the text is empty.
std::string EncodingOfCpgText(const std::string &text);

// The .cpg file beside a table (people.dbf: people.cpg or people.CPG), or ""
// when there is none.
std::string CpgPathFor(const std::string &tablePath);

// The character-set id the host hands the filter for an encoding: one of the
// four double-byte ids for Shift-JIS, GB2312/GBK, KS C 5601/EUC-KR and Big5,
// else 0.
uint32_t CharSetIdFor(const std::string &encoding);

class TextDecoder {
public:
    virtual ~TextDecoder() = default;

    // Appends the UTF-8 text of the bytes to out. A byte that does not decode
    // becomes U+FFFD and is counted, never dropped.
    void Decode(const uint8_t *bytes, size_t count, std::string &out);

    // True when bytes 0x00-0x7F decode to themselves, so that a value of
    // ASCII bytes needs no decoding at all.
    bool AsciiCompatible() const { return asciiCompatible_; }

    // One byte per character (Latin-1, the Windows and DOS code pages): each
    // byte's UTF-8 comes from a table, and DecodeSingleBytes writes it
    // straight into room of kMostBytesPerByte bytes a byte.
    bool SingleByte() const { return singleByte_; }
    // Single-byte and ASCII-compatible, and every byte at or above 0x80
    // decodes to bytes at or above 0x80: the bytes a format quotes or escapes
    // can be looked for before decoding.
    bool KeepsAscii() const { return keepsAscii_; }
    static constexpr size_t kMostBytesPerByte = 4;
    char *DecodeSingleBytes(const uint8_t *bytes, size_t count, char *out) {
        size_t i = 0;
        uint64_t replaced = 0;
        while (i < count) {
            // Runs of ASCII a word at a time: most text is mostly ASCII.
            if (asciiCompatible_ && count - i >= 8) {
                uint64_t word;
                std::memcpy(&word, bytes + i, 8);
                if ((word & 0x8080808080808080ull) == 0) {
                    std::memcpy(out, bytes + i, 8);
                    out += 8;
                    i += 8;
                    continue;
                }
            }
            const size_t end = count - i >= 8 ? i + 8 : count;
            for (; i < end; ++i) {
                const uint8_t b = bytes[i];
                std::memcpy(out, table_[b], 4);
                out += tableLength_[b];
                replaced += undecodable_[b];
            }
        }
        replaced_ += replaced;
        return out;
    }
    // The UTF-8 text of the bytes: the bytes themselves where they are ASCII
    // and decode to themselves, else decoded into scratch (replacing it).
    std::string_view DecodedText(const uint8_t *bytes, size_t count, std::string &scratch) {
        if (asciiCompatible_ && AllAscii(bytes, count)) return {reinterpret_cast<const char *>(bytes), count};
        scratch.clear();
        Decode(bytes, count, scratch);
        return scratch;
    }
    uint64_t Replaced() const { return replaced_; }
    const std::string &Name() const { return name_; }

    // Null with a message when the encoding is not known.
    static std::unique_ptr<TextDecoder> Open(const std::string &encoding, std::string *error);
    // The same for an encoding a table's text can be read in: also null with
    // a message for one whose bytes 0x00-0x7F are not ASCII (UTF-16, UTF-32,
    // EBCDIC), which the filter's text, given a byte at a time with names
    // and labels in ASCII, cannot be decoded with.
    static std::unique_ptr<TextDecoder> OpenForTables(const std::string &encoding, std::string *error);

protected:
    static bool AllAscii(const uint8_t *bytes, size_t count) {
        uint64_t high = 0;
        if (count < 8) {
            for (size_t i = 0; i < count; ++i) high |= bytes[i];
            return (high & 0x80) == 0;
        }
        uint64_t word;
        for (size_t i = 0; i + 8 < count; i += 8) {
            std::memcpy(&word, bytes + i, 8);
            high |= word;
        }
        std::memcpy(&word, bytes + count - 8, 8);  // the last word, overlapping the one before
        return ((high | word) & 0x8080808080808080ull) == 0;
    }
    // Decodes a prefix of the bytes into out and returns its length; stops
    // before the first byte that does not decode (or an incomplete sequence).
    virtual size_t DecodeSome(const uint8_t *bytes, size_t count, std::string &out) = 0;

private:
    // The platform's converter; null with a message when it does not know
    // the encoding.
    static std::unique_ptr<TextDecoder> OpenPlatform(const std::string &encoding, std::string *error);
    void Prepare();

    std::string name_;
    bool asciiCompatible_ = false;
    // For encodings of one byte per character: each byte's UTF-8, worked out
    // once, so that decoding is a table lookup (length 0: does not decode).
    bool singleByte_ = false;
    bool keepsAscii_ = false;
    char table_[256][4] = {};  // a byte that does not decode: U+FFFD
    uint8_t tableLength_[256] = {};
    uint8_t undecodable_[256] = {};
    uint64_t replaced_ = 0;
};

}  // namespace dbfconv
