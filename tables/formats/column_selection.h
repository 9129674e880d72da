// --columns at the format: a Format over another that passes on the chosen
// columns' values only, in the chosen order, and gives the inner format
// those columns alone. It takes the place of the format wherever the rows go
// through the Format interface (the typed layer writes into it); csv, tsv,
// jsonl and pgsql written straight into the output block choose their
// columns there (block_values.h).
//
// A value whose turn has come goes on at once, as it came (with the inner
// format's answer to Typed); one that comes before its turn is copied,
// views and all, and goes on when its turn comes. So a choice in the table's
// own order copies nothing.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "formats.h"
#include "passing_layer.h"

namespace dbfconv {

class ColumnSelectionLayer final : public PassingLayer {
public:
    // chosen: the columns' places in the table, each at most once.
    ColumnSelectionLayer(Format &inner, std::vector<size_t> chosen);

    void Begin(const std::vector<Column> &columns, bool header) override;
    void Value(const char *text, size_t length) override;
    void Null() override;
    bool Typed(const TypedValue &value) override;
    void EndRecord() override;
    void DropRecord() override;

private:
    // A value held until its turn.
    struct Held {
        enum class Kind : unsigned char { Empty, Null, Text, Typed } kind = Kind::Empty;
        std::string text;
        std::string json;  // a typed value's
        TypedValue typed;
    };
    // The place in the output of the next value's column, or npos; and the
    // value's turn has come when it is next_.
    size_t Next();
    void PassHeld();
    void Pass(Held &held);

    std::vector<size_t> chosen_;
    std::vector<size_t> placeOf_;  // by table column: its place in the output, or npos
    std::vector<Column> columns_;
    std::vector<Held> held_;       // by place in the output
    size_t index_ = 0;             // the table column of the next value
    size_t next_ = 0;              // the place whose value goes on next
};

// The format the rows go to: `format` itself, or with columns chosen a
// selection over it, kept in *holder.
Format &SelectColumns(Format &format, const std::vector<size_t> &chosen, std::unique_ptr<Format> *holder);

}  // namespace dbfconv
