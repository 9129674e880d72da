// The host side of the output routines: a sink object receives each routine
// call as a virtual call, and InstallRoutines puts the ten trampolines into an
// instance with the sink as the User value.
#pragma once

#include <dbasefilter/dbasefilter.h>

#include <cstdint>
#include <string>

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

// Installs the ten routines of a set: a type whose static members CharOut,
// SpecialOut, BreakOut, FieldTextOut, BeginFieldDefs, FieldDefOut,
// EndFieldDefs, SectionKind, SectionCharSet and BeginTextField have exactly
// the types of their routine ids.
template <typename Set>
void InstallRoutineSet(VwSetSoRtnFn setSoRtn, FilterInstance *instance) {
    const auto slot = [](auto fn) { return reinterpret_cast<SoRoutine>(fn); };
    setSoRtn(SoIdCharOut, slot(static_cast<SoCharOutFn>(&Set::CharOut)), instance);
    setSoRtn(SoIdSpecialOut, slot(static_cast<SoSpecialOutFn>(&Set::SpecialOut)), instance);
    setSoRtn(SoIdBreakOut, slot(static_cast<SoBreakOutFn>(&Set::BreakOut)), instance);
    setSoRtn(SoIdFieldTextOut, slot(static_cast<SoFieldTextOutFn>(&Set::FieldTextOut)), instance);
    setSoRtn(SoIdBeginFieldDefs, slot(static_cast<SoBeginFieldDefsFn>(&Set::BeginFieldDefs)), instance);
    setSoRtn(SoIdFieldDefOut, slot(static_cast<SoFieldDefOutFn>(&Set::FieldDefOut)), instance);
    setSoRtn(SoIdEndFieldDefs, slot(static_cast<SoEndFieldDefsFn>(&Set::EndFieldDefs)), instance);
    setSoRtn(SoIdSectionKind, slot(static_cast<SoSectionKindFn>(&Set::SectionKind)), instance);
    setSoRtn(SoIdSectionCharSet, slot(static_cast<SoSectionCharSetFn>(&Set::SectionCharSet)), instance);
    setSoRtn(SoIdBeginTextField, slot(static_cast<SoBeginTextFieldFn>(&Set::BeginTextField)), instance);
}

// The User value that makes the routines below reach the sink.
uint64_t UserOf(OutputSink *sink);
// Installs the ten routines that reach the sink named by the User value.
void InstallSinkRoutines(VwSetSoRtnFn setSoRtn, FilterInstance *instance);
// Both at once: sets User/UserData to the sink, then installs the routines.
void InstallRoutines(VwSetUserFn setUser, VwSetSoRtnFn setSoRtn, FilterInstance *instance,
                     OutputSink *sink);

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
