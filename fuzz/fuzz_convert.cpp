// Fuzz target: a whole host conversion of the input, straight through and
// with stops, save and resume; the checks are in convert_check.h, the input's
// first four bytes choose the host's settings (fuzz_settings.h):
//   byte 0  file id: 1201, 1202, or one the filter does not know
//   byte 1  character-set id: the four double-byte sets, 0, or one with bit 0x100
//   byte 2  option 112 (the reader's buffer in KiB): unset, 0, 1, 2, 64
//   byte 3  stops: bits 0-2 stop at every (n+1)-th record break; bit 3 the
//           host reads the next record directly at each stop; bit 4 the host
//           file is positioned with Seek64/Tell64; bits 5-6 short reads of at
//           most 1, 7 or 300 bytes (0: none); bit 7 the direct reads are
//           made at offset 1, over the header
// The rest is the table. A failed check aborts, so that libFuzzer keeps the
// input.
#include <cstdio>
#include <cstdlib>

#include "convert_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < fuzz::kSettingsBytes) return -1;  // not kept in the corpus
    const std::string failure = fuzz::CheckConversion(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "fuzz_convert: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
