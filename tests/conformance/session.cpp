#include <gtest/gtest.h>

#include <cstdio>

#include "conformance.h"

namespace conformance {

Session::Session(std::vector<uint8_t> bytes) : file(std::move(bytes)) {
    file.logging = false;
    const hostkit::Entries &e = Entries();
    instance = e.AllocProc();
    if (instance == nullptr) {
        ADD_FAILURE() << "VwAllocProc gave null";
        return;
    }
    e.LocalUp(file.Host(), &reader, instance);
    if (reader == nullptr) {
        ADD_FAILURE() << "VwLocalUp gave no reader";
        return;
    }
    hostkit::InstallRoutines(e.SetUser, e.SetSoRtn, instance, &trace);
}

Session::~Session() {
    const hostkit::Entries &e = Entries();
    if (reader != nullptr) {
        e.StreamClose(reader, instance);
        HostFile *returned = nullptr;
        e.LocalDown(reader, &returned);
        EXPECT_EQ(returned, file.Host()) << "VwLocalDown must give back the host's file";
    }
    if (instance != nullptr) e.FreeProc(instance);
    EXPECT_EQ(trace.userDataMismatches, 0u);
}

int16_t Session::Open(uint16_t fileId, uint32_t charSet) {
    info.CharSetId = charSet;
    const int16_t result = Entries().StreamOpen(reader, fileId, nullptr, &info, instance);
    trace.Open(result);
    return result;
}

void Session::Section() { EXPECT_EQ(Entries().StreamSection(reader, instance), 0); }

int16_t Session::Read() { return Entries().StreamRead(reader, instance); }

bool Session::ReadToEnd(uint64_t maxCalls) {
    for (uint64_t calls = 0; calls < maxCalls; ++calls) {
        if (Read() == VwStreamReadFinished) return true;
    }
    return false;
}

SaveBlock Session::Save() {
    SaveBlock block{};
    EXPECT_EQ(Entries().StreamTell(reader, instance), 0);
    Entries().GetData(&block, instance);
    return block;
}

int16_t Session::Restore(const SaveBlock &block) {
    Entries().SetData(&block, instance);
    return Entries().StreamSeek(reader, instance);
}

std::string Chars(std::initializer_list<uint16_t> codes) {
    std::string out = "BeginTextField\n";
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
    if (bounded.maxReadCalls == UINT64_MAX) bounded.maxReadCalls = 1000000;
    const hostkit::ConversionResult result = hostkit::Convert(Entries(), file.Host(), trace, bounded);
    EXPECT_TRUE(result.allocated);
    EXPECT_TRUE(result.finished || result.openResult != 0) << "VwStreamRead never returned 1";
    EXPECT_EQ(trace.userDataMismatches, 0u);
    return trace.Text();
}

}  // namespace conformance
