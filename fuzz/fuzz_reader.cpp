// Fuzz target: the buffered reader against a plain model of it.
//
// Input: byte 0 chooses the buffer (option 112: unset, 0, 1, 2, 3 KiB),
// byte 1 the host file (bit 0 Seek64/Tell64, bits 1-2 short reads, bits 3-4
// a failing call: none, Read, Seek, Tell), bytes 2-3 the file's length (up to
// 8191 bytes, filled from the seed in byte 4), byte 5 which call fails (the
// (n+1)-th); every further byte is one operation:
//   00xxxxxx  ReadByte, (x + 1) times
//   01xxxxxx  SeekReader to the position + x - 32 (a step around the cursor)
//   10xxxxxx  SeekReader to the next two bytes (little-endian) as an offset
//             near the end of the file (x bit 0) or from 0
//   110xxxxx  SeekReader far: to 2^31 - 1 - x, or, with Seek/Tell, 2^32 - 1 - x
//   111xxxxx  another party moves the host file to x * 131 (not with a
//             failing Tell: its status is not checked, and a block at offset
//             0 would then be read from wherever the file was moved)
// The model: the byte at each position below the file's end, the end-of-data
// value from there on, and after the end of the data the position stays one
// past the place where it was met. A failed Read looks exactly like the end
// of the data, and the next byte read comes from the same place; so does a
// refill whose Seek back to its block fails; a failed Seek makes SeekReader
// give -1 but the next refill goes to the target all the same; a failed
// Tell changes nothing. Another party moving the host file changes nothing
// either. ReaderPosition is checked after every operation.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "brindle.h"
#include "io/reader.h"
#include "memory_file.h"
#include "platform/heap.h"

namespace {

constexpr int64_t kBufferOptions[] = {-1, 0, 1, 2, 3};
constexpr uint32_t kShortReads[] = {0, 1, 5, 1000};
constexpr size_t kHeaderBytes = 6;
constexpr uint32_t kMoveFlag = 0x20;
constexpr int64_t kMoveStep = 131;

struct Model {
    const std::vector<uint8_t> *bytes;
    bool empty;     // a buffer of 0 bytes reads nothing at all
    uint32_t at;    // where the next byte comes from
    bool atEnd;     // the latest read met the end of the data

    int16_t Read(bool hostReadFailed) {
        if (!empty && !hostReadFailed && at < bytes->size()) {
            atEnd = false;
            return (*bytes)[at++];
        }
        atEnd = true;
        return kEndOfData;
    }
    void Seek(uint32_t target) {
        at = target;
        atEnd = false;
    }
    uint32_t Position() const { return at + (atEnd ? 1u : 0u); }
};

[[noreturn]] void Fail(const char *what, size_t op, int64_t got, int64_t expected) {
    std::fprintf(stderr, "fuzz_reader: %s at operation %zu: got %lld, expected %lld\n", what, op,
                 static_cast<long long>(got), static_cast<long long>(expected));
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < kHeaderBytes) return -1;
    const int64_t option = kBufferOptions[data[0] % 5];
    const bool use64 = (data[1] & 1u) != 0;
    const uint32_t shortReads = kShortReads[(data[1] >> 1) & 3u];
    const size_t length = (data[2] | static_cast<size_t>(data[3]) << 8) & 0x1FFF;
    std::vector<uint8_t> bytes(length);
    uint32_t state = data[4] * 2654435761u + 1;
    for (uint8_t &b : bytes) {
        state = state * 1103515245u + 12345u;
        b = static_cast<uint8_t>(state >> 16);
    }

    if (option >= 0) {
        UTSetGlobalOption(OptionReaderBufferKb, static_cast<uint32_t>(option));
    } else {
        UTRemoveGlobalOption(OptionReaderBufferKb);
    }
    hostkit::MemoryFile file(bytes);
    file.logging = false;
    file.use64 = use64;
    file.maxReadSize = shortReads;
    const uint64_t failAt = data[5] + 1u;
    const unsigned faultKind = (data[1] >> 3) & 3u;
    if (faultKind == 1) file.failReadAt = failAt;
    if (faultKind == 2) file.failSeekAt = failAt;
    if (faultKind == 3) file.failTellAt = failAt;
    // True when the host calls made since `before` include the failing one.
    const auto failedSince = [&](uint64_t before, uint64_t now) { return before < failAt && now >= failAt; };
    const int64_t liveBefore = platform::LiveAllocations();
    BufferedReader *reader = CreateReader(file.Host());
    if (reader == nullptr) Fail("CreateReader gave null", 0, 0, 1);

    Model model{&bytes, option == 0, 0, false};
    const auto Seek = [&](BufferedReader *r, uint32_t target, size_t op) {
        const uint64_t seeks = file.Seeks();
        const int16_t status = SeekReader(r, target);
        const int16_t expected = faultKind == 2 && failedSince(seeks, file.Seeks()) ? -1 : 0;
        if (status != expected) Fail("SeekReader status", op, status, expected);
    };
    for (size_t i = kHeaderBytes, op = 0; i < size; ++i, ++op) {
        const uint8_t code = data[i];
        const uint32_t x = code & 0x3Fu;
        switch (code >> 6) {
            case 0:
                for (uint32_t k = 0; k <= x; ++k) {
                    const uint64_t reads = file.Reads();
                    const uint64_t seeks = file.Seeks();
                    const int16_t got = ReadByte(reader);
                    // Any Seek during ReadByte is a refill's.
                    const bool failed = (faultKind == 1 && failedSince(reads, file.Reads())) ||
                                        (faultKind == 2 && failedSince(seeks, file.Seeks()));
                    const int16_t expected = model.Read(failed);
                    if (got != expected) Fail("ReadByte", op, got, expected);
                }
                break;
            case 1: {
                const uint32_t target = model.Position() + x - 32;
                // The filter's offsets are positioned correctly up to 2^31 - 1.
                if (target > 0x7FFFFFFFu) break;
                model.Seek(target);
                Seek(reader, target, op);
                break;
            }
            case 2: {
                if (i + 2 >= size) break;
                uint32_t target = data[i + 1] | static_cast<uint32_t>(data[i + 2]) << 8;
                i += 2;
                if ((x & 1u) != 0) target = static_cast<uint32_t>(length) + (target & 0xFF) - 128;
                if (target > 0x7FFFFFFFu) break;
                model.Seek(target);
                Seek(reader, target, op);
                break;
            }
            default: {
                if ((x & kMoveFlag) != 0) {
                    if (faultKind != 3) file.SetPosition((x & (kMoveFlag - 1)) * kMoveStep);
                    break;
                }
                // Beyond 2^31 - 1 only the 32-bit Seek/Tell positions the file
                // as the filter's offsets say; Seek64 is given a negative one.
                const uint32_t target = (use64 ? 0x7FFFFFFFu : 0xFFFFFFFFu) - x;
                model.Seek(target);
                Seek(reader, target, op);
                break;
            }
        }
        if (ReaderPosition(reader) != model.Position()) {
            Fail("ReaderPosition", op, ReaderPosition(reader), model.Position());
        }
    }

    if (ReleaseReader(reader) != file.Host()) Fail("ReleaseReader gave another file", 0, 0, 0);
    if (platform::LiveAllocations() != liveBefore) {
        Fail("blocks left allocated", 0, platform::LiveAllocations(), liveBefore);
    }
    UTRemoveGlobalOption(OptionReaderBufferKb);
    return 0;
}
