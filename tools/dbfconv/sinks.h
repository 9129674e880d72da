// The host's output routines: what dbfconv does with each call the filter
// makes.
//
// RecordSink is the data path. Its ten routines are plain functions that find
// the sink through the User value; a character field's codes are collected
// into one byte buffer of the field (a code above 0xFF as its lead and trail
// bytes), and at the field's end the bytes are decoded as a whole: a value of
// ASCII bytes goes out as it stands, with no decoder call. Each value then
// goes to the Format, which writes the record into large output blocks. With
// typed values the Format is a TypedRow (typed_row.h), told at each record
// break where the record lies.
//
// TraceSink writes the trace format through hostkit's TraceWriter, a block
// at a time.
//
// Both answer record breaks through a StopControl: a stop every N records
// (--stop-every), a stop at the last record of a range, or a stop because
// the output failed.
#pragma once

#include <dbasefilter/dbasefilter.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "driver.h"
#include "encoding.h"
#include "formats.h"
#include "os_file.h"
#include "out_buffer.h"
#include "output.h"
#include "record_bytes.h"
#include "table_view.h"
#include "typed_row.h"

namespace dbfconv {

struct StopControl {
    uint64_t stopEvery = 0;  // 0: never
    bool hasLastBreak = false;
    uint32_t lastBreak = 0;  // the break value of a range's last record
    bool lastReached = false;
    bool abort = false;      // the output failed: stop at the next break
    uint64_t recordBreaks = 0;
    std::atomic<uint64_t> *progress = nullptr;  // records done, for the progress bar
    uint64_t unpublished = 0;

    // The answer to a record break (kind 5) with this value: not 0 stops.
    int16_t OnRecordBreak(uint32_t value) {
        ++recordBreaks;
        if (progress != nullptr && ++unpublished == 4096) Publish();
        if (abort) return 1;
        if (hasLastBreak && value == lastBreak) {
            lastReached = true;
            return 1;
        }
        return (stopEvery != 0 && recordBreaks % stopEvery == 0) ? 1 : 0;
    }
    void Publish() {
        if (progress != nullptr) progress->fetch_add(unpublished, std::memory_order_relaxed);
        unpublished = 0;
    }
    // The driver's stop policy: a stop at the range's last record, or for a
    // failed output, ends the conversion; any other is saved and resumed.
    static bool EndsConversion(void *control) {
        const auto &self = *static_cast<const StopControl *>(control);
        return self.lastReached || self.abort;
    }
};

// A column as the sink makes it of a field definition: the name's bytes
// (up to 11, as the descriptor holds them) decoded as the table's text, its
// type letter from the host's header read, its width.
Column MakeColumn(const char *name, size_t length, char type, uint32_t width, TextDecoder &decoder);

// What the driver needs of a sink.
class HostSink {
public:
    virtual ~HostSink() = default;
    // The routines and user values that reach this sink.
    virtual hostkit::RoutineBinding Routines() = 0;
    // After the conversion: flush, commit. False with the reason.
    virtual bool Finish(std::string *error) = 0;
};

class RecordSink final : public HostSink {
public:
    // fieldTypes: the descriptors' type letters from the host's own header
    // read, by column (the filter's column definitions do not carry them);
    // the filter's columns past them are a view's fillers, not written.
    // typed: the format is this layer, told where each record lies.
    RecordSink(Format &format, TextDecoder &decoder, StopControl &control,
               std::vector<char> fieldTypes, bool header, RecordSource source = {}, TypedRow *typed = nullptr);

    hostkit::RoutineBinding Routines() override;
    bool Finish(std::string *error) override;

    uint64_t Records() const { return records_; }
    // Records the data ended inside (written with their missing values empty).
    uint64_t PartialRecords() const { return partial_; }
    // A record was left out because its bytes were not all the table's.
    bool RecordDropped() const { return dropped_; }

    // The routines; public for the function table in sinks.cpp.
    static constexpr uint64_t kUserData = 0xDBFC0000DBFC0001ull;
    void OnBeginFieldDefs() { columns_.clear(); }
    void OnFieldDef(const FieldDef &def);
    void OnEndFieldDefs();
    void OnFieldText(const char *text);
    void OnBeginTextField() {
        used_ = 0;
        high_ = 0;
    }
    void OnChar(uint16_t code) {
        // At most 255 codes of at most two bytes each: the buffer's bound is
        // never reached by a well-behaved filter, and is kept all the same.
        if (used_ + 2 > sizeof raw_) return;
        if (code <= 0xFF) {
            raw_[used_++] = static_cast<uint8_t>(code);
        } else {
            raw_[used_++] = static_cast<uint8_t>(code >> 8);
            raw_[used_++] = static_cast<uint8_t>(code);
        }
        high_ |= code;
    }
    void OnSpecial(int16_t code);
    int16_t OnBreak(int16_t kind, int32_t value);

private:
    void EmitBytes(const uint8_t *bytes, size_t count, bool ascii);
    void EndRecord();

    Format &format_;
    TextDecoder &decoder_;
    StopControl &control_;
    std::vector<char> fieldTypes_;
    bool header_;
    RecordSource source_;
    TypedRow *typed_;
    bool dropped_ = false;
    std::vector<Column> columns_;
    size_t fieldIndex_ = 0;
    uint64_t records_ = 0;
    uint64_t partial_ = 0;
    bool begun_ = false;
    uint8_t raw_[520];
    size_t used_ = 0;
    uint32_t high_ = 0;  // the codes OR-ed: bit 7 or above set means not ASCII
    std::string decoded_;
};

class TraceSink final : public HostSink, private hostkit::TraceWriter {
public:
    // prologue: write the Open line and the section's lines (not for the
    // second and later ranges of a table converted in parallel). view: the
    // filter reads a view of the table; record breaks give the table's
    // own positions.
    TraceSink(OutBuffer &out, StopControl &control, bool prologue, const hostkit::TableView *view = nullptr)
        : out_(out), control_(control), prologue_(prologue), view_(view) {}

    hostkit::RoutineBinding Routines() override { return hostkit::RoutinesOf(this); }
    bool Finish(std::string *error) override;

private:
    void Open(int16_t result) override {
        if (prologue_) TraceWriter::Open(result);
    }
    void SectionKind(int32_t kind, int32_t a, int32_t b) override {
        if (prologue_) TraceWriter::SectionKind(kind, a, b);
    }
    void SectionCharSet(uint32_t charSet) override {
        if (prologue_) TraceWriter::SectionCharSet(charSet);
    }
    void BeginFieldDefs() override {
        if (prologue_) TraceWriter::BeginFieldDefs();
    }
    void FieldDefOut(const FieldDef &def) override {
        if (prologue_) TraceWriter::FieldDefOut(def);
    }
    void EndFieldDefs() override {
        if (prologue_) TraceWriter::EndFieldDefs();
    }
    int16_t BreakOut(int16_t kind, int32_t value) override;

    OutBuffer &out_;
    StopControl &control_;
    bool prologue_;
    const hostkit::TableView *view_;
};

}  // namespace dbfconv
