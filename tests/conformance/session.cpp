/*
 * Drives the loaded library for the conformance tests and turns broken expectations into test
 * failures. A Session is stepped by hand: Open, then Section, then Read until it finishes, with
 * the output gathering in its trace and the closing checks made on destruction. TraceOf instead
 * runs one whole conversion and returns its text.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "conformance.h"

namespace conformance {

Session::Session(std::vector<uint8_t> bytes)
    : file(std::move(bytes)), session_(Entries(), file.Host(), hostkit::RoutinesOf(&trace)) {
    file.logging = false;
    if (!session_.Started()) ADD_FAILURE() << "VwAllocProc or VwLocalUp gave null";
}

Session::~Session() {
    // Taken before Close; a session that never started was already reported by the constructor, so
    // its returned file is not checked.
    const bool started = session_.Started();
    HostFile *returned = session_.Close();
    if (started) {
        EXPECT_EQ(returned, file.Host()) << "VwLocalDown must give back the host's file";
    }
    EXPECT_EQ(trace.userDataMismatches, 0u);
}

int16_t Session::Open(uint16_t fileId, uint32_t charSet) {
    info.CharSetId = charSet;
    return session_.Open(fileId, &info);
}

void Session::Section() { EXPECT_EQ(session_.Section(), 0); }

int16_t Session::Read() { return session_.Read(); }

// A stopped read merely uses up one call and reading goes on; false means maxCalls ran out first.
bool Session::ReadToEnd(uint64_t maxCalls) {
    for (uint64_t calls = 0; calls < maxCalls; ++calls) {
        if (Read() == VwStreamReadFinished) return true;
    }
    return false;
}

// The save pair made here rather than by hostkit's session, so that
// VwStreamTell's answer is checked as well.
SaveBlock Session::Save() {
    SaveBlock block{};
    EXPECT_EQ(Entries().StreamTell(session_.Reader(), session_.Instance()), 0);
    Entries().GetData(&block, session_.Instance());
    return block;
}

int16_t Session::Restore(const SaveBlock &block) { return session_.Resume(block); }

std::string Chars(std::initializer_list<uint16_t> codes) {
    std::string out = "BeginTextField\n";
    // The longest line, "Char 0xFFFF" with newline and terminator, takes 13 bytes.
    char line[32];
    for (uint16_t code : codes) {
        std::snprintf(line, sizeof line, "Char 0x%04X\n", code);
        out += line;
    }
    return out + "Special 13\n";
}

std::string TraceOf(const std::vector<uint8_t> &bytes, const hostkit::ConversionOptions &options,
                    uint64_t stopEvery) {
    hostkit::MemoryFile file(bytes);
    file.logging = false;
    hostkit::TraceWriter trace;
    trace.stopEvery = stopEvery;
    hostkit::ConversionOptions bounded = options;
    // Only the unlimited value is replaced, so a reader that never finishes fails the check below
    // instead of hanging.
    if (bounded.maxReadCalls == UINT64_MAX) bounded.maxReadCalls = 1000000;
    const hostkit::ConversionResult result = hostkit::Convert(Entries(), file.Host(), trace, bounded);
    EXPECT_TRUE(result.allocated);
    // A refused open never gets to finish, so its nonzero result is accepted too.
    EXPECT_TRUE(result.finished || result.openResult != 0) << "VwStreamRead never returned 1";
    EXPECT_EQ(trace.userDataMismatches, 0u);
    return trace.Text();
}

}  // namespace conformance
