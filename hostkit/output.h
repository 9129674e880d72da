// The host side of the output routines: a sink object receives each routine
// call as a virtual call, through ten trampolines bound with the sink as the
// User value (RoutinesOf).
#pragma once

#include <dbasefilter/dbasefilter.h>

#include <cstdint>
#include <string>

#include "driver.h"

namespace hostkit {

class OutputSink {
public:
    virtual ~OutputSink() = default;

    // The host's own line for VwStreamOpen's result, before any routine call.
    virtual void Open(int16_t result) { (void)result; }
    virtual void SectionKind(int32_t kind, int32_t a, int32_t b) { (void)kind, (void)a, (void)b; }
    virtual void SectionCharSet(uint32_t charSet) { (void)charSet; }
    virtual void BeginFieldDefs() {}
    virtual void FieldDefOut(const FieldDef &def) { (void)def; }
    virtual void EndFieldDefs() {}
    virtual void FieldText(const char *text) { (void)text; }  // null: an empty value
    virtual void BeginTextField() {}
    virtual void CharOut(uint16_t code) { (void)code; }
    virtual void SpecialOut(int16_t code) { (void)code; }
    // The answer to a record break: not 0 asks the filter to stop.
    virtual int16_t BreakOut(int16_t kind, int32_t value) { (void)kind, (void)value; return 0; }

    // Every routine call checks that UserData arrived unchanged.
    uint64_t expectedUserData = 0x5EED0000CAFEF00Dull;
    uint64_t userDataMismatches = 0;
    uint64_t routineCalls = 0;
};

// The ten routines that reach the sink, the sink as the User value, and the
// sink's Open for the open's result.
RoutineBinding RoutinesOf(OutputSink *sink);

// A whole conversion into the sink: Convert with RoutinesOf(&sink).
ConversionResult Convert(const Entries &entries, HostFile *file, OutputSink &sink,
                         const ConversionOptions &options = {});

// The exact trace format: one line per routine call, byte for byte comparable.
class TraceWriter : public OutputSink {
public:
    void Open(int16_t result) override;
    void SectionKind(int32_t kind, int32_t a, int32_t b) override;
    void SectionCharSet(uint32_t charSet) override;
    void BeginFieldDefs() override;
    void FieldDefOut(const FieldDef &def) override;
    void EndFieldDefs() override;
    void FieldText(const char *text) override;
    void BeginTextField() override;
    void CharOut(uint16_t code) override;
    void SpecialOut(int16_t code) override;
    int16_t BreakOut(int16_t kind, int32_t value) override;

    std::string &Text() { return text_; }
    // Answers every stopEvery-th record break (kind 5) with a stop; 0: never.
    uint64_t stopEvery = 0;
    uint64_t recordBreaks = 0;

protected:
    // A break's line with its value as a position of any size: a host that
    // shows the filter a view of a table writes the table's own positions.
    void BreakLine(int16_t kind, uint64_t value);

private:
    std::string text_;
};

// A quoted text: bytes 0x20-0x7E but '"' and '\' as themselves, others \xHH.
std::string QuoteTraceText(const char *text, size_t maxLength = SIZE_MAX);

}  // namespace hostkit
