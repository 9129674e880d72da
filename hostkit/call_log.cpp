/*
 * Each function joins its arguments into one line of text and keeps no state, so different callers
 * get lines of the same shape.
 */
#include "call_log.h"

namespace hostkit {

std::string ReadLine(uint32_t size, int64_t at, const std::string &answer) {
    return "Read " + std::to_string(size) + " at " + std::to_string(at) + " -> " + answer;
}

// A seek that worked has no answer part, so the line ends after the offset.
std::string SeekLine(const char *name, int16_t whence, int64_t offset, bool failed) {
    return std::string(name) + " " + std::to_string(whence) + " " + std::to_string(offset) +
           (failed ? " -> " + kFailedCall : "");
}

std::string TellLine(const char *name, const std::string &answer) { return std::string(name) + " -> " + answer; }

std::string GetInfoLine(uint32_t id, int32_t answer) {
    return "GetInfo " + std::to_string(id) + " -> " + std::to_string(answer);
}

}  // namespace hostkit
