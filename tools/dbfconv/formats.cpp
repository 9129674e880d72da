#include "formats.h"

#include "cell_rules.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace dbfconv {

namespace {

// The formats written as text into an output buffer: a write error is kept
// by the buffer and reported when the output is finished.
class TextFormat : public Format {
public:
    explicit TextFormat(OutBuffer &out) : out_(out) {}
    bool Finish(std::string *error) override { return out_.Finish(error); }
    bool Failed() const override { return out_.Failed(); }
    void DropRecord() override { out_.DropRecord(); }

protected:
    OutBuffer &out_;
};

// csv, tsv and jsonl through the virtual interface: each value a cell by the
// format's rules (cell_rules.h), a header row of the column names for csv
// and tsv, one line a record.
template <typename Rules>
class CellFormat final : public TextFormat {
public:
    explicit CellFormat(OutBuffer &out) : TextFormat(out) {}

    void Begin(const std::vector<Column> &columns, bool header) override {
        columns_ = &columns;
        prefixes_ = cells::PrefixesOf<Rules>(columns);
        longestPrefix_ = 0;
        for (const std::string &p : prefixes_) longestPrefix_ = std::max(longestPrefix_, p.size());
        if (Rules::kJson || !header) return;
        for (const Column &c : columns) Value(c.name.data(), c.name.size());
        EndRecord();
    }
    void Value(const char *text, size_t length) override {
        if (index_ >= prefixes_.size()) return;
        char *p = Open(Rules::TextRoom(length));
        Close(cells::FilterText<Rules>(p, text, length, (*columns_)[index_ - 1].numeric));
    }
    void Null() override {
        if (index_ < prefixes_.size()) Close(cells::Null<Rules>(Open(cells::kNullRoom)));
    }
    bool Typed(const TypedValue &value) override {
        if (index_ < prefixes_.size()) Close(cells::Typed<Rules>(Open(cells::TypedRoom<Rules>(value)), value));
        return true;
    }
    bool HoldsBinary() const override { return Rules::kJson; }
    void EndRecord() override {
        out_.Wrote(cells::Close<Rules>(out_.Room(cells::kCloseRoom), prefixes_.empty()));
        out_.MarkRecord();
        index_ = 0;
    }

private:
    // The next cell's prefix written, with room for `room` bytes after it.
    char *Open(size_t room) {
        char *p = out_.Room(longestPrefix_ + room);
        return cells::Open<Rules>(p, index_++, prefixes_);
    }
    void Close(char *end) { out_.Wrote(end); }

    const std::vector<Column> *columns_ = nullptr;
    std::vector<std::string> prefixes_;
    size_t longestPrefix_ = 0;
    size_t index_ = 0;
};

// Terminal columns a UTF-8 text takes: East Asian wide characters two,
// combining marks none, everything else one.
size_t DisplayWidth(const char *text, size_t length) {
    size_t width = 0;
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    for (size_t i = 0; i < length;) {
        uint32_t cp = p[i];
        size_t n = 1;
        if (cp >= 0xF0 && i + 3 < length) {
            cp = (cp & 0x07) << 18 | (p[i + 1] & 0x3Fu) << 12 | (p[i + 2] & 0x3Fu) << 6 | (p[i + 3] & 0x3Fu);
            n = 4;
        } else if (cp >= 0xE0 && i + 2 < length) {
            cp = (cp & 0x0F) << 12 | (p[i + 1] & 0x3Fu) << 6 | (p[i + 2] & 0x3Fu);
            n = 3;
        } else if (cp >= 0xC0 && i + 1 < length) {
            cp = (cp & 0x1F) << 6 | (p[i + 1] & 0x3Fu);
            n = 2;
        }
        i += n;
        if (cp >= 0x300 && cp <= 0x36F) continue;
        const bool wide = (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
                          (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
                          (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
                          (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x20000 && cp <= 0x3FFFD);
        width += wide ? 2 : 1;
    }
    return width;
}

class TableFormat final : public TextFormat {
public:
    explicit TableFormat(OutBuffer &out) : TextFormat(out) {}

    void Begin(const std::vector<Column> &columns, bool header) override {
        columns_ = &columns;
        widths_.clear();
        for (const Column &c : columns) {
            widths_.push_back(std::max<size_t>(c.width, DisplayWidth(c.name.data(), c.name.size())));
        }
        if (!header) return;
        for (const Column &c : columns) Cell(c.name.data(), c.name.size(), false);
        EndRecord();
        for (size_t i = 0; i < widths_.size(); ++i) {
            if (i != 0) out_.Append("  ", 2);
            out_.Append(std::string(widths_[i], '-'));
        }
        out_.Put('\n');
        out_.MarkRecord();
    }
    void Value(const char *text, size_t length) override {
        if (index_ >= widths_.size()) return;
        const bool right = (*columns_)[index_].numeric;
        // A terminal line cannot hold a line break or a tab: shown as blanks.
        bool control = false;
        for (size_t i = 0; i < length; ++i) control |= static_cast<unsigned char>(text[i]) < 0x20;
        if (!control) {
            Cell(text, length, right);
            return;
        }
        std::string shown(text, length);
        for (char &c : shown) {
            if (static_cast<unsigned char>(c) < 0x20) c = ' ';
        }
        Cell(shown.data(), shown.size(), right);
    }
    void Null() override {
        if (index_ < widths_.size()) Cell("", 0, false);
    }
    void EndRecord() override {
        out_.Put('\n');
        out_.MarkRecord();
        pendingBlanks_ = 0;
        index_ = 0;
    }

private:
    void Cell(const char *text, size_t length, bool right) {
        const size_t width = widths_[index_];
        const size_t shown = DisplayWidth(text, length);
        const size_t pad = shown < width ? width - shown : 0;
        // Blanks after a cell are written only when another cell follows, so
        // that lines carry no trailing blanks.
        if (index_ != 0) Blanks(pendingBlanks_ + 2);
        pendingBlanks_ = 0;
        if (right) Blanks(pad);
        out_.Append(text, length);
        if (!right) pendingBlanks_ = pad;
        ++index_;
    }
    void Blanks(size_t count) {
        static const char kBlanks[64] = "                                                               ";
        while (count > 0) {
            const size_t n = std::min<size_t>(count, 63);
            out_.Append(kBlanks, n);
            count -= n;
        }
    }

    const std::vector<Column> *columns_ = nullptr;
    std::vector<size_t> widths_;
    size_t index_ = 0;
    size_t pendingBlanks_ = 0;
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

std::unique_ptr<Format> MakeTextFormat(OutputFormat format, OutBuffer &out) {
    switch (format) {
        case OutputFormat::Csv: return std::make_unique<CellFormat<cells::Csv>>(out);
        case OutputFormat::Tsv: return std::make_unique<CellFormat<cells::Tsv>>(out);
        case OutputFormat::Jsonl: return std::make_unique<CellFormat<cells::Json>>(out);
        case OutputFormat::Table: return std::make_unique<TableFormat>(out);
        case OutputFormat::Sqlite:
        case OutputFormat::Trace: break;
    }
    return nullptr;
}

}  // namespace dbfconv
