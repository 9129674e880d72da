#include "formats.h"

#include "base64.h"
#include "pgsql_format.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace dbfconv {

namespace {

// Bytes that make a CSV value need quotes, and that JSON must escape.
struct ByteClass {
    bool csv[256] = {};
    bool json[256] = {};
    bool tsv[256] = {};
    constexpr ByteClass() {
        csv[static_cast<unsigned char>('"')] = csv[static_cast<unsigned char>(',')] = true;
        csv[static_cast<unsigned char>('\r')] = csv[static_cast<unsigned char>('\n')] = true;
        for (int i = 0; i < 0x20; ++i) json[i] = true;
        json[static_cast<unsigned char>('"')] = json[static_cast<unsigned char>('\\')] = true;
        tsv[static_cast<unsigned char>('\t')] = tsv[static_cast<unsigned char>('\n')] = true;
        tsv[static_cast<unsigned char>('\r')] = tsv[static_cast<unsigned char>('\\')] = true;
    }
};
constexpr ByteClass kClass;

inline bool AnyOf(const bool (&table)[256], const char *text, size_t length) {
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    bool any = false;
    // No early exit: a branch-free loop over a short value is the faster one.
    for (size_t i = 0; i < length; ++i) any |= table[p[i]];
    return any;
}

// The formats written as text into an output buffer: a write error is kept
// by the buffer and reported when the output is finished.
class TextFormat : public Format {
public:
    explicit TextFormat(OutBuffer &out) : out_(out) {}
    bool Finish(std::string *error) override {
        if (out_.Flush()) return true;
        *error = "cannot write the output: " + out_.Error();
        return false;
    }
    bool Failed() const override { return out_.Failed(); }
    void DropRecord() override { out_.DropRecord(); }

protected:
    OutBuffer &out_;
};

// RFC 4180: a value with a quote, comma or line break goes in quotes, its
// quotes doubled; every record ends with CRLF.
struct CsvRules {
    static constexpr char kSeparator = ',';
    static constexpr const char kLineEnd[] = "\r\n";
    static void Write(OutBuffer &out, const char *text, size_t length) {
        if (!AnyOf(kClass.csv, text, length)) {
            out.Append(text, length);
            return;
        }
        out.Put('"');
        const char *end = text + length;
        for (;;) {
            const auto *quote = static_cast<const char *>(std::memchr(text, '"', static_cast<size_t>(end - text)));
            if (quote == nullptr) break;
            out.Append(text, static_cast<size_t>(quote - text) + 1);
            out.Put('"');
            text = quote + 1;
        }
        out.Append(text, static_cast<size_t>(end - text));
        out.Put('"');
    }
};

// A tab or line break cannot stand in a TSV value: written as \t, \n, \r,
// and the backslash itself as \\.
struct TsvRules {
    static constexpr char kSeparator = '\t';
    static constexpr const char kLineEnd[] = "\n";
    static void Write(OutBuffer &out, const char *text, size_t length) {
        if (!AnyOf(kClass.tsv, text, length)) {
            out.Append(text, length);
            return;
        }
        for (size_t i = 0; i < length; ++i) {
            switch (text[i]) {
            case '\t': out.Append("\\t", 2); break;
            case '\n': out.Append("\\n", 2); break;
            case '\r': out.Append("\\r", 2); break;
            case '\\': out.Append("\\\\", 2); break;
            default: out.Put(text[i]);
            }
        }
    }
};

// Values between separators, a header row of the column names, one line a
// record; the rules say how a value is written.
template <typename Rules>
class DelimitedFormat final : public TextFormat {
public:
    explicit DelimitedFormat(OutBuffer &out) : TextFormat(out) {}

    void Begin(const std::vector<Column> &columns, bool header) override {
        if (!header) return;
        for (const Column &c : columns) Value(c.name.data(), c.name.size());
        EndRecord();
    }
    void Value(const char *text, size_t length) override {
        if (index_++ != 0) out_.Put(Rules::kSeparator);
        Rules::Write(out_, text, length);
    }
    void Null() override {
        if (index_++ != 0) out_.Put(Rules::kSeparator);
    }
    void EndRecord() override {
        out_.Append(Rules::kLineEnd, sizeof Rules::kLineEnd - 1);
        out_.MarkRecord();
        index_ = 0;
    }

private:
    size_t index_ = 0;
};

using CsvFormat = DelimitedFormat<CsvRules>;
using TsvFormat = DelimitedFormat<TsvRules>;

// Into an OutBuffer on the hot path, into a std::string for the keys.
struct StringOut {
    std::string &s;
    void Put(char c) { s += c; }
    void Append(const char *p, size_t n) { s.append(p, n); }
};

template <typename Out>
void AppendJsonString(Out &out, const char *text, size_t length) {
    out.Put('"');
    if (!AnyOf(kClass.json, text, length)) {
        out.Append(text, length);
    } else {
        for (size_t i = 0; i < length; ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (!kClass.json[c]) {
                out.Put(static_cast<char>(c));
                continue;
            }
            switch (c) {
            case '"': out.Append("\\\"", 2); break;
            case '\\': out.Append("\\\\", 2); break;
            case '\n': out.Append("\\n", 2); break;
            case '\r': out.Append("\\r", 2); break;
            case '\t': out.Append("\\t", 2); break;
            default: {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04X", c);
                out.Append(escape, 6);
            }
            }
        }
    }
    out.Put('"');
}

class JsonlFormat final : public TextFormat {
public:
    explicit JsonlFormat(OutBuffer &out) : TextFormat(out) {}

    void Begin(const std::vector<Column> &columns, bool) override {
        columns_ = &columns;
        // Each key with its quotes and colon, ready to copy.
        keys_.clear();
        for (const Column &c : columns) {
            std::string key;
            StringOut into{key};
            AppendJsonString(into, c.key.data(), c.key.size());
            keys_.push_back(key + ':');
        }
    }
    void Value(const char *text, size_t length) override {
        if (!Key()) return;
        const Column &c = (*columns_)[index_ - 1];
        if (c.numeric) {
            size_t n = length;
            while (n > 0 && text[n - 1] == ' ') --n;  // a number's trailing blanks are kept by the filter
            if (IsJsonNumber(text, n)) {
                out_.Append(text, n);
                return;
            }
        }
        AppendJsonString(out_, text, length);
    }
    void Null() override {
        if (Key()) out_.Append("null", 4);
    }
    bool Typed(const TypedValue &value) override {
        if (!Key()) return true;
        switch (value.kind) {
            case ValueKind::Null:
            case ValueKind::Invalid: out_.Append("null", 4); break;
            case ValueKind::Boolean: out_.Append(value.truth ? "true" : "false", value.truth ? 4 : 5); break;
            case ValueKind::Number: out_.Append(value.json.data(), value.json.size()); break;
            case ValueKind::Text:
            case ValueKind::Date: AppendJsonString(out_, value.text.data(), value.text.size()); break;
            case ValueKind::Binary:
                base64_.clear();
                AppendBase64(reinterpret_cast<const uint8_t *>(value.text.data()), value.text.size(), base64_);
                AppendJsonString(out_, base64_.data(), base64_.size());
                break;
        }
        return true;
    }
    bool HoldsBinary() const override { return true; }
    void EndRecord() override {
        out_.Append(index_ == 0 ? "{}\n" : "}\n", index_ == 0 ? 3 : 2);
        out_.MarkRecord();
        index_ = 0;
    }

private:
    bool Key() {
        if (index_ >= keys_.size()) return false;
        out_.Put(index_ == 0 ? '{' : ',');
        out_.Append(keys_[index_]);
        ++index_;
        return true;
    }

    const std::vector<Column> *columns_ = nullptr;
    std::vector<std::string> keys_;
    size_t index_ = 0;
    std::string base64_;
};

}  // namespace

bool Format::Typed(const TypedValue &value) {
    if (value.kind == ValueKind::Null) {
        Null();
    } else {
        Value(value.text.data(), value.text.size());
    }
    return true;
}

bool IsJsonNumber(const char *text, size_t length) {
    size_t i = 0;
    auto digit = [&](size_t k) { return k < length && text[k] >= '0' && text[k] <= '9'; };
    if (i < length && text[i] == '-') ++i;
    if (!digit(i)) return false;
    if (text[i] == '0') {
        ++i;
    } else {
        while (digit(i)) ++i;
    }
    if (i < length && text[i] == '.') {
        ++i;
        if (!digit(i)) return false;
        while (digit(i)) ++i;
    }
    if (i < length && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < length && (text[i] == '+' || text[i] == '-')) ++i;
        if (!digit(i)) return false;
        while (digit(i)) ++i;
    }
    return i == length;
}

std::string SqlFolded(std::string name) {
    for (char &c : name) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return name;
}

std::string SqlQuoted(const std::string &name) {
    std::string out = "\"";
    for (const char c : name) {
        out += c;
        if (c == '"') out += '"';
    }
    return out + '"';
}

void AssignKeys(std::vector<Column> &columns) {
    std::set<std::string> taken;
    for (size_t i = 0; i < columns.size(); ++i) {
        std::string base = columns[i].name.empty() ? "FIELD" + std::to_string(i + 1) : columns[i].name;
        std::string key = base;
        for (int n = 2; taken.count(SqlFolded(key)) != 0; ++n) key = base + "_" + std::to_string(n);
        taken.insert(SqlFolded(key));
        columns[i].key = key;
    }
}

std::unique_ptr<Format> MakeTextFormat(OutputFormat format, OutBuffer &out, const DumpTable &dump) {
    switch (format) {
        case OutputFormat::Csv: return std::make_unique<CsvFormat>(out);
        case OutputFormat::Tsv: return std::make_unique<TsvFormat>(out);
        case OutputFormat::Jsonl: return std::make_unique<JsonlFormat>(out);
        case OutputFormat::Pgsql: return MakePgsqlFormat(out, dump);
        case OutputFormat::Table:  // table_format.h: one format for the whole table
        case OutputFormat::Sqlite:
        case OutputFormat::Trace: break;
    }
    return nullptr;
}

std::string_view ClosingOf(OutputFormat format) { return format == OutputFormat::Pgsql ? kPgsqlClosing : ""; }

}  // namespace dbfconv
