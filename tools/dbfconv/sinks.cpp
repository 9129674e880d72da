#include "sinks.h"

#include <cstring>

namespace dbfconv {

namespace {

RecordSink &SinkOf(uint64_t user) {
    return *reinterpret_cast<RecordSink *>(static_cast<uintptr_t>(user));
}

// The routines, each typed as its id's routine type.
struct RecordRoutines {
    static void CharOut(uint16_t code, uint64_t user, uint64_t) { SinkOf(user).OnChar(code); }
    static void SpecialOut(int16_t code, uint64_t user, uint64_t) { SinkOf(user).OnSpecial(code); }
    static int16_t BreakOut(int16_t kind, int32_t value, uint64_t user, uint64_t) {
        return SinkOf(user).OnBreak(kind, value);
    }
    static void FieldTextOut(const char *text, uint64_t user, uint64_t) { SinkOf(user).OnFieldText(text); }
    static void BeginFieldDefs(uint64_t user, uint64_t) { SinkOf(user).OnBeginFieldDefs(); }
    static void FieldDefOut(const FieldDef *def, uint64_t user, uint64_t) { SinkOf(user).OnFieldDef(*def); }
    static void EndFieldDefs(uint64_t user, uint64_t) { SinkOf(user).OnEndFieldDefs(); }
    // The host chose the character set itself: these two need nothing.
    static void SectionKind(int32_t, int32_t, int32_t, uint64_t, uint64_t) {}
    static void SectionCharSet(uint32_t, uint64_t, uint64_t) {}
    static void BeginTextField(uint64_t user, uint64_t) { SinkOf(user).OnBeginTextField(); }
};

bool IsAscii(const char *text, size_t length) {
    unsigned char any = 0;
    for (size_t i = 0; i < length; ++i) any |= static_cast<unsigned char>(text[i]);
    return any < 0x80;
}

}  // namespace

RecordSink::RecordSink(Format &format, TextDecoder &decoder, StopControl &control,
                       std::vector<char> fieldTypes, bool header, RecordSource source, TypedRow *typed)
    : format_(format), decoder_(decoder), control_(control), fieldTypes_(std::move(fieldTypes)),
      header_(header), source_(source), typed_(typed) {
    decoded_.reserve(1024);
}

hostkit::RoutineBinding RecordSink::Routines() {
    hostkit::RoutineBinding binding;
    binding.routines = hostkit::RoutineSetOf<RecordRoutines>();
    binding.user = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(this));
    binding.userData = kUserData;
    return binding;
}

Column MakeColumn(const char *name, size_t length, char type, uint32_t width, TextDecoder &decoder) {
    Column column;
    if (IsAscii(name, length) && decoder.AsciiCompatible()) {
        column.name.assign(name, length);
    } else {
        decoder.Decode(reinterpret_cast<const uint8_t *>(name), length, column.name);
    }
    column.type = type;
    column.numeric = type == 'N' || type == 'F';
    column.width = width;
    return column;
}

void RecordSink::OnFieldDef(const FieldDef &def) {
    if (columns_.size() >= fieldTypes_.size()) return;  // a filler: its values fall past the columns
    const size_t length = strnlen(def.DefName, sizeof def.DefName);
    const uint32_t width = def.DefWidth > def.DefDisplayWidth ? def.DefWidth : def.DefDisplayWidth;
    columns_.push_back(MakeColumn(def.DefName, length, fieldTypes_[columns_.size()], width, decoder_));
}

void RecordSink::OnEndFieldDefs() {
    AssignKeys(columns_);
    format_.Begin(columns_, header_);
    begun_ = true;
    fieldIndex_ = 0;
}

void RecordSink::EmitBytes(const uint8_t *bytes, size_t count, bool ascii) {
    if (fieldIndex_++ >= columns_.size()) return;  // more values than columns: not ours to show
    if (ascii && decoder_.AsciiCompatible()) {
        format_.Value(reinterpret_cast<const char *>(bytes), count);
        return;
    }
    decoded_.clear();
    decoder_.Decode(bytes, count, decoded_);
    format_.Value(decoded_.data(), decoded_.size());
}

void RecordSink::OnFieldText(const char *text) {
    if (text == nullptr) {
        if (fieldIndex_++ < columns_.size()) format_.Null();
        return;
    }
    // Length and ASCII test in one pass: the texts are a few bytes long.
    size_t length = 0;
    unsigned char any = 0;
    for (unsigned char c; (c = static_cast<unsigned char>(text[length])) != 0; ++length) any |= c;
    EmitBytes(reinterpret_cast<const uint8_t *>(text), length, any < 0x80);
}

void RecordSink::OnSpecial(int16_t) { EmitBytes(raw_, used_, high_ < 0x80); }

void RecordSink::EndRecord() {
    // A record the data ended inside has fewer values: the rest are empty.
    while (fieldIndex_ < columns_.size()) {
        format_.Null();
        ++fieldIndex_;
    }
    format_.EndRecord();
    fieldIndex_ = 0;
    ++records_;
    if (format_.Failed()) control_.abort = true;
}

int16_t RecordSink::OnBreak(int16_t kind, int32_t value) {
    if (dropped_) return 1;
    if (kind == BreakRecord) {
        if (!source_.Whole(static_cast<uint32_t>(value))) {
            format_.DropRecord();
            dropped_ = true;
            control_.abort = true;
            return 1;
        }
        if (typed_ != nullptr) typed_->AtRecord(static_cast<uint32_t>(value));
        EndRecord();
        return control_.OnRecordBreak(static_cast<uint32_t>(value));
    }
    if (kind == BreakEndOfData && fieldIndex_ > 0 && source_.DataEnded()) {
        format_.DropRecord();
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

bool RecordSink::Finish(std::string *error) {
    control_.Publish();
    if (!begun_) return true;  // nothing was opened
    return format_.Finish(error);
}

int16_t TraceSink::BreakOut(int16_t kind, int32_t value) {
    // The line; stops are ours to answer.
    const auto position = static_cast<uint32_t>(value);
    const int64_t own = kind == BreakRecord && view_ != nullptr ? view_->FileOffset(position) : -1;
    BreakLine(kind, own >= 0 ? static_cast<uint64_t>(own) : position);
    std::string &text = Text();
    if (text.size() >= (1u << 16)) {
        out_.Append(text);
        text.clear();
        if (out_.Failed()) control_.abort = true;
    }
    return kind == BreakRecord ? control_.OnRecordBreak(static_cast<uint32_t>(value)) : 0;
}

bool TraceSink::Finish(std::string *error) {
    control_.Publish();
    out_.Append(Text());
    Text().clear();
    if (out_.Flush()) return true;
    *error = "cannot write the output: " + out_.Error();
    return false;
}

}  // namespace dbfconv
