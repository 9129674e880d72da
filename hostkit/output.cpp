#include "output.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace hostkit {

namespace {

OutputSink &SinkOf(uint64_t user, uint64_t userData) {
    auto *sink = reinterpret_cast<OutputSink *>(static_cast<uintptr_t>(user));
    ++sink->routineCalls;
    if (userData != sink->expectedUserData) ++sink->userDataMismatches;
    return *sink;
}

// The sink's routines, each of its id's type.
struct SinkRoutines {
    static void CharOut(uint16_t code, uint64_t user, uint64_t userData) {
        SinkOf(user, userData).CharOut(code);
    }
    static void SpecialOut(int16_t code, uint64_t user, uint64_t userData) {
        SinkOf(user, userData).SpecialOut(code);
    }
    static int16_t BreakOut(int16_t kind, int32_t value, uint64_t user, uint64_t userData) {
        return SinkOf(user, userData).BreakOut(kind, value);
    }
    static void FieldTextOut(const char *text, uint64_t user, uint64_t userData) {
        SinkOf(user, userData).FieldText(text);
    }
    static void BeginFieldDefs(uint64_t user, uint64_t userData) {
        SinkOf(user, userData).BeginFieldDefs();
    }
    static void FieldDefOut(const FieldDef *def, uint64_t user, uint64_t userData) {
        SinkOf(user, userData).FieldDefOut(*def);
    }
    static void EndFieldDefs(uint64_t user, uint64_t userData) { SinkOf(user, userData).EndFieldDefs(); }
    static void SectionKind(int32_t kind, int32_t a, int32_t b, uint64_t user, uint64_t userData) {
        SinkOf(user, userData).SectionKind(kind, a, b);
    }
    static void SectionCharSet(uint32_t charSet, uint64_t user, uint64_t userData) {
        SinkOf(user, userData).SectionCharSet(charSet);
    }
    static void BeginTextField(uint64_t user, uint64_t userData) {
        SinkOf(user, userData).BeginTextField();
    }
};

void AppendF(std::string &out, const char *format, auto... args) {
    char line[128];
    const int n = std::snprintf(line, sizeof line, format, args...);
    out.append(line, static_cast<size_t>(n));
}

}  // namespace

RoutineBinding RoutinesOf(OutputSink *sink) {
    RoutineBinding binding;
    binding.routines = RoutineSetOf<SinkRoutines>();
    binding.user = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(sink));
    binding.userData = sink->expectedUserData;
    binding.opened = [](int16_t result, uint64_t user) {
        reinterpret_cast<OutputSink *>(static_cast<uintptr_t>(user))->Open(result);
    };
    return binding;
}

ConversionResult Convert(const Entries &entries, HostFile *file, OutputSink &sink,
                         const ConversionOptions &options) {
    return Convert(entries, file, RoutinesOf(&sink), options);
}

std::string QuoteTraceText(const char *text, size_t maxLength) {
    std::string out = "\"";
    for (size_t i = 0; i < maxLength && text[i] != 0; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte <= 0x7E && byte != '"' && byte != '\\') {
            out += static_cast<char>(byte);
        } else {
            AppendF(out, "\\x%02X", byte);
        }
    }
    out += '"';
    return out;
}

void TraceWriter::Open(int16_t result) { AppendF(text_, "Open %d\n", result); }

void TraceWriter::SectionKind(int32_t kind, int32_t a, int32_t b) {
    AppendF(text_, "SectionKind %d %d %d\n", kind, a, b);
}

void TraceWriter::SectionCharSet(uint32_t charSet) {
    AppendF(text_, "SectionCharSet 0x%08X\n", charSet);
}

void TraceWriter::BeginFieldDefs() { text_ += "BeginFieldDefs\n"; }

void TraceWriter::FieldDefOut(const FieldDef &def) {
    AppendF(text_, "FieldDef %u %u %u %u %u %u ", def.DefWidth, def.DefCode, def.DefZero1,
            def.DefZero2, def.DefDisplayWidth, def.DefNumericMark);
    text_ += QuoteTraceText(def.DefName, sizeof def.DefName);
    text_ += '\n';
}

void TraceWriter::EndFieldDefs() { text_ += "EndFieldDefs\n"; }

void TraceWriter::FieldText(const char *text) {
    if (text == nullptr) {
        text_ += "FieldText null\n";
        return;
    }
    text_ += "FieldText ";
    text_ += QuoteTraceText(text);
    text_ += '\n';
}

void TraceWriter::BeginTextField() { text_ += "BeginTextField\n"; }

void TraceWriter::CharOut(uint16_t code) { AppendF(text_, "Char 0x%04X\n", code); }

void TraceWriter::SpecialOut(int16_t code) { AppendF(text_, "Special %d\n", code); }

void TraceWriter::BreakLine(int16_t kind, uint64_t value) {
    AppendF(text_, "Break %d %" PRIu64 "\n", kind, value);
}

int16_t TraceWriter::BreakOut(int16_t kind, int32_t value) {
    BreakLine(kind, static_cast<uint32_t>(value));
    if (kind == BreakRecord && stopEvery != 0 && ++recordBreaks % stopEvery == 0) return 1;
    return 0;
}

}  // namespace hostkit
