// Test support: one table opened the way a host opens it, with every output
// call written to a trace, and the instance and reader open to inspection.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "filter/instance.h"
#include "io/reader.h"
#include "memory_file.h"
#include "output.h"
#include "platform/heap.h"

namespace support {

using Bytes = std::vector<uint8_t>;

inline Bytes BytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Trace lines of one value: a character value's codes between begin and end,
// any other value's text (as the trace quotes it).
inline std::string Chars(std::string_view bytes) {
    std::string text = "BeginTextField\n";
    for (unsigned char byte : bytes) {
        char line[32];
        std::snprintf(line, sizeof line, "Char 0x%04X\n", byte);
        text += line;
    }
    return text + "Special 13\n";
}
inline std::string Text(const std::string &quoted) { return "FieldText \"" + quoted + "\"\n"; }
inline const std::string kNullText = "FieldText null\n";

// How often a line starting with `prefix` occurs in a trace.
inline size_t CountLines(const std::string &trace, const std::string &prefix) {
    size_t count = trace.rfind(prefix, 0) == 0 ? 1 : 0;
    for (size_t at = trace.find("\n" + prefix); at != std::string::npos;
         at = trace.find("\n" + prefix, at + 1)) {
        ++count;
    }
    return count;
}

// The trace format, plus: a stop answer at chosen record breaks, and
// optionally the instance's state as the host sees it at each record break.
class Recorder : public hostkit::TraceWriter {
public:
    int16_t BreakOut(int16_t kind, int32_t value) override {
        TraceWriter::BreakOut(kind, value);
        if (kind != BreakRecord) return 0;
        ++breaks;
        if (showState && instance != nullptr) {
            Text() += "  done " + std::to_string(instance->RecordsDone) + " next " +
                      std::to_string(instance->NextRecordPos) + " at " +
                      std::to_string(ReaderPosition(instance->Reader)) + "\n";
        }
        return stopAt.count(breaks) != 0 ? stopAnswer : int16_t{0};
    }

    const FilterInstance *instance = nullptr;
    bool showState = false;
    std::set<uint64_t> stopAt;  // record break numbers, from 1, answered with a stop
    int16_t stopAnswer = 1;     // any value but 0 asks for a stop
    uint64_t breaks = 0;
};

// hostkit's session over a MemoryFile, with the filter linked in, the ten
// routines into a Recorder; the tear-down checks that nothing the filter
// allocated is left behind.
class Session {
public:
    explicit Session(Bytes bytes, uint32_t charSet = 0)
        : file(std::move(bytes)), session_(hostkit::EntriesFrom(&VwGetRtns), file.Host(), Binding(trace)) {
        info.CharSetId = charSet;
        trace.instance = instance;
    }
    ~Session() {
        session_.Close();
        EXPECT_EQ(platform::LiveAllocations(), baseline_) << "blocks left allocated";
        EXPECT_EQ(trace.userDataMismatches, 0u);
    }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    int16_t Open(uint16_t fileId = FileIdDbase3) { return session_.Open(fileId, &info); }
    // Open and section start; the trace so far is dropped.
    void Start() {
        ASSERT_EQ(Open(), 0);
        session_.Section();
        Take();
    }
    int16_t Read() { return session_.Read(); }
    void ReadRecord(uint32_t position) { session_.ReadRecord(position); }
    // The trace since the last Take.
    std::string Take() {
        std::string text = std::move(trace.Text());
        trace.Text().clear();
        return text;
    }

private:
    // The routines into the recorder, without the trace's Open line.
    static hostkit::RoutineBinding Binding(Recorder &recorder) {
        hostkit::RoutineBinding binding = hostkit::RoutinesOf(&recorder);
        binding.opened = nullptr;
        return binding;
    }

    // Declared in the order they are made: the heap's count before the
    // session allocates, the file and recorder it is bound to, the session.
    int64_t baseline_ = platform::LiveAllocations();

public:
    hostkit::MemoryFile file;
    Recorder trace;
    FileInfo info{};

private:
    hostkit::Session session_;

public:
    FilterInstance *const instance = session_.Instance();
    BufferedReader *const reader = session_.Reader();
};

}  // namespace support
