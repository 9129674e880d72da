// The host's output routines for the data: what dbfconv does with each call
// the filter makes, written once for every way values go out.
//
// RecordSinkOf makes the table's columns of the field definitions, counts
// the values of each record (the values past the columns are a view's
// fillers, not written), fills a record the data ended inside with empty
// values, leaves out a record whose bytes were not all the table's, and
// answers record breaks through the StopControl. The values themselves go to
// its Values, which decides how they are written:
//
//   FormatValues (format_values.h)  any Format, through its virtual calls
//   BlockValues<Rules> (block_values.h)  csv, tsv, jsonl or pgsql, straight
//                                   into the output block, chosen at compile time
//
// A Values has: Begin(columns, header); BeginText(column), Char(code),
// EndText(column) or SkipText() for a character field; FieldText(column,
// text) and Null(column) for the others; AtRecord(break value) before
// EndRecord(); DropRecord(); Finish(error); Failed(). The routines are plain
// functions of each instantiation, so a character's call reaches Char with
// no call through a pointer in between.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "sinks.h"
#include "table_columns.h"
#include "table_header.h"

namespace dbfconv {

template <typename Values>
class RecordSinkOf final : public HostSink {
public:
    // fieldTypes: the descriptors' type letters from the host's own header
    // read, by column (the filter's column definitions do not carry them).
    // The Values are the sink's own, made of `args`: a character's call
    // finds them at a fixed place in the sink.
    template <typename... Args>
    RecordSinkOf(TextDecoder &decoder, StopControl &control, std::vector<char> fieldTypes, bool header,
                 RecordSource source, Args &&...args)
        : values_(std::forward<Args>(args)...), decoder_(decoder), control_(control),
          fieldTypes_(std::move(fieldTypes)), header_(header), source_(source) {}

    hostkit::RoutineBinding Routines() override {
        hostkit::RoutineBinding binding;
        binding.routines = hostkit::RoutineSetOf<Routines_>();
        binding.user = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(this));
        binding.userData = kUserData;
        return binding;
    }
    bool Finish(std::string *error) override {
        control_.Publish();
        if (!begun_) return true;  // nothing was opened
        return values_.Finish(error);
    }

    // Fields the view leaves out (wholly past the record): columns after the
    // filter's, empty in every record.
    void AddEmptyColumns(std::vector<hostkit::FieldInfo> fields) { emptyFields_ = std::move(fields); }
    // A table read through a translated view (view_header.h): the columns
    // take the table's own names and layout (table_columns.h).
    void NameByTable(const hostkit::TableHeader &header) { table_ = &header; }

    uint64_t Records() const { return records_; }
    // Records the data ended inside (written with their missing values empty).
    uint64_t PartialRecords() const { return partial_; }
    // A record was left out because its bytes were not all the table's.
    bool RecordDropped() const { return dropped_; }

private:
    static constexpr uint64_t kUserData = 0xDBFC0000DBFC0001ull;

    static RecordSinkOf &Of(uint64_t user) { return *reinterpret_cast<RecordSinkOf *>(static_cast<uintptr_t>(user)); }
    // The routines, each typed as its id's routine type.
    struct Routines_ {
        static void CharOut(uint16_t code, uint64_t user, uint64_t) { Of(user).values_.Char(code); }
        static void SpecialOut(int16_t, uint64_t user, uint64_t) { Of(user).OnEndText(); }
        static int16_t BreakOut(int16_t kind, int32_t value, uint64_t user, uint64_t) {
            return Of(user).OnBreak(kind, value);
        }
        static void FieldTextOut(const char *text, uint64_t user, uint64_t) { Of(user).OnFieldText(text); }
        static void BeginFieldDefs(uint64_t user, uint64_t) { Of(user).columns_.clear(); }
        static void FieldDefOut(const FieldDef *def, uint64_t user, uint64_t) { Of(user).OnFieldDef(*def); }
        static void EndFieldDefs(uint64_t user, uint64_t) { Of(user).OnEndFieldDefs(); }
        // The host chose the character set itself: these two need nothing.
        static void SectionKind(int32_t, int32_t, int32_t, uint64_t, uint64_t) {}
        static void SectionCharSet(uint32_t, uint64_t, uint64_t) {}
        static void BeginTextField(uint64_t user, uint64_t) {
            RecordSinkOf &self = Of(user);
            self.values_.BeginText(self.fieldIndex_);
        }
    };

    void OnFieldDef(const FieldDef &def) {
        if (columns_.size() + emptyFields_.size() >= fieldTypes_.size()) return;  // a filler: its values fall past the columns
        const size_t length = strnlen(def.DefName, sizeof def.DefName);
        const uint32_t width = def.DefWidth > def.DefDisplayWidth ? def.DefWidth : def.DefDisplayWidth;
        columns_.push_back(MakeColumn(def.DefName, length, fieldTypes_[columns_.size()], width, decoder_));
    }
    void OnEndFieldDefs() {
        for (const hostkit::FieldInfo &f : emptyFields_) {
            if (columns_.size() >= fieldTypes_.size()) break;
            const auto width = std::max<uint32_t>(f.length, static_cast<uint32_t>(f.name.size()));
            columns_.push_back(MakeColumn(f.name.data(), f.name.size(), fieldTypes_[columns_.size()], width, decoder_));
        }
        if (table_ != nullptr) {
            TakeTableColumns(columns_, *table_, decoder_);
        } else {
            AssignKeys(columns_);
        }
        values_.Begin(columns_, header_);
        begun_ = true;
        fieldIndex_ = 0;
    }
    void OnEndText() {
        if (fieldIndex_ < columns_.size()) {
            values_.EndText(fieldIndex_);
        } else {
            values_.SkipText();  // more values than columns: not ours to show
        }
        ++fieldIndex_;
    }
    void OnFieldText(const char *text) {
        if (fieldIndex_ < columns_.size()) {
            if (text == nullptr) {
                values_.Null(fieldIndex_);
            } else {
                values_.FieldText(fieldIndex_, text);
            }
        }
        ++fieldIndex_;
    }
    void EndRecord() {
        // A record the data ended inside has fewer values: the rest are empty.
        for (; fieldIndex_ < columns_.size(); ++fieldIndex_) values_.Null(fieldIndex_);
        values_.EndRecord();
        fieldIndex_ = 0;
        ++records_;
        if (values_.Failed()) control_.abort = true;
    }
    int16_t OnBreak(int16_t kind, int32_t value) {
        if (dropped_) return 1;
        if (kind == BreakRecord) {
            if (!source_.Whole(static_cast<uint32_t>(value))) {
                values_.DropRecord();
                dropped_ = true;
                control_.abort = true;
                return 1;
            }
            values_.AtRecord(static_cast<uint32_t>(value));
            EndRecord();
            return control_.OnRecordBreak(static_cast<uint32_t>(value));
        }
        if (kind == BreakEndOfData && fieldIndex_ > 0 && source_.DataEnded()) {
            values_.DropRecord();
            dropped_ = true;
            return 0;
        }
        if (kind == BreakEndOfData && fieldIndex_ > 0) {
            EndRecord();
            --records_;
            ++partial_;
        }
        return 0;
    }

    Values values_;
    TextDecoder &decoder_;
    StopControl &control_;
    std::vector<char> fieldTypes_;
    std::vector<hostkit::FieldInfo> emptyFields_;
    const hostkit::TableHeader *table_ = nullptr;
    bool header_;
    RecordSource source_;
    bool dropped_ = false;
    std::vector<Column> columns_;
    size_t fieldIndex_ = 0;
    uint64_t records_ = 0;
    uint64_t partial_ = 0;
    bool begun_ = false;
};

}  // namespace dbfconv
