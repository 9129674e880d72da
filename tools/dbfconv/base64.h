// Base64 (RFC 4648, the standard alphabet, with padding): binary memos in
// JSON.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace dbfconv {

void AppendBase64(const uint8_t *bytes, size_t count, std::string &out);

}  // namespace dbfconv
