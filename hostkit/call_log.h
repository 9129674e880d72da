// The lines of a host file call log, one call each: its name and arguments,
// then " -> " and what it answered. MemoryFile writes them for the calls it
// gets; a FaultyFile over a memory file writes the calls it fails in their
// place in the same log.
#pragma once

#include <cstdint>
#include <string>

namespace hostkit {

// The answer of a call that failed.
inline const std::string kFailedCall = "fail";

// "Read 2048 at 0 -> 2048"
std::string ReadLine(uint32_t size, int64_t at, const std::string &answer);
// "Seek 0 2048", "Seek64 0 2048 -> fail"
std::string SeekLine(const char *name, int16_t whence, int64_t offset, bool failed);
// "Tell -> 77", "Tell64 -> fail"
std::string TellLine(const char *name, const std::string &answer);
// "GetInfo 24 -> 1"
std::string GetInfoLine(uint32_t id, int32_t answer);

}  // namespace hostkit
