// A host file object over a byte buffer, for tests, fuzzing and benchmarks.
//
// It logs every call it gets with its arguments (call_log.h) and answers
// GetInfo(24) either way. Host faults come from a FaultyFile (faulty_file.h)
// wrapped around it.
#pragma once

#include <dbasefilter/dbasefilter.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host_file_ops.h"

namespace hostkit {

class MemoryFile {
public:
    explicit MemoryFile(std::vector<uint8_t> bytes);
    MemoryFile(const MemoryFile &) = delete;
    MemoryFile &operator=(const MemoryFile &) = delete;

    HostFile *Host() { return &handle_.ops; }

    // GetInfo(24) answers 0 (use Seek64/Tell64) when true, 1 when false.
    bool use64 = false;
    // Log every call (off for benchmarks).
    bool logging = true;


    const std::vector<std::string> &Log() const { return log_; }
    std::string LogText() const;  // one call per line
    void ClearLog() { log_.clear(); }
    // Adds a line to the log when logging: a wrapper's note of a call that
    // never reached the file.
    void Note(std::string line);
    int64_t Position() const { return position_; }
    void SetPosition(int64_t position) { position_ = position; }
    uint64_t Reads() const { return reads_; }
    uint64_t Seeks() const { return seeks_; }
    uint64_t Tells() const { return tells_; }
    uint64_t Calls() const { return reads_ + seeks_ + tells_ + infos_; }
    const std::vector<uint8_t> &Bytes() const { return bytes_; }

private:
    static MemoryFile *From(HostFile *file);
    HOSTKIT_HOST_FILE_OPERATIONS;

    // The filter sees only the operations at the start of the handle.
    struct Handle {
        HostFile ops;
        MemoryFile *owner;
    } handle_;
    std::vector<uint8_t> bytes_;
    int64_t position_ = 0;
    uint64_t reads_ = 0, seeks_ = 0, tells_ = 0, infos_ = 0;
    std::vector<std::string> log_;
};

}  // namespace hostkit
