// make-table: writes a generated benchmark table to a .dbf file.
//
//   make-table [--mix mixed|character|numeric] [--records N] [--fields N]
//              [--deleted PERCENT] [--seed S] [--latin1] -o FILE
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "table_gen.h"

namespace {

// Returns 2, so a caller can tell a wrong command line from a failure to produce the file, which
// gives 1.
int Usage() {
    std::fprintf(stderr,
                 "usage: make-table [--mix mixed|character|numeric] [--records N] [--fields N]\n"
                 "                  [--deleted PERCENT] [--seed S] [--latin1] -o FILE\n");
    return 2;
}

// Accepts a decimal number only if the whole text is used up: "12x" and an empty string fail.
// errno is cleared first because strtoull sets it on overflow but does not reset it on success.
bool Number(const char *text, unsigned long long max, unsigned long long *value) {
    char *end = nullptr;
    errno = 0;
    *value = std::strtoull(text, &end, 10);
    return errno == 0 && end != text && *end == 0 && *value <= max;
}

}  // namespace

int main(int argc, char **argv) {
    benchgen::TableShape shape;
    const char *output = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--latin1") {
            shape.latin1 = true;
            continue;
        }
        // From here on each option takes a value, which is why --latin1 is dealt with above. An
        // option standing last without a value ends in the usage text.
        if (i + 1 >= argc) return Usage();
        const char *value = argv[++i];
        unsigned long long n = 0;
        if (arg == "--mix") {
            if (!benchgen::ParseMix(value, &shape.mix)) return Usage();
        } else if (arg == "--records") {
            if (!Number(value, 0xFFFFFFFFull, &n)) return Usage();
            shape.records = static_cast<uint32_t>(n);
        } else if (arg == "--fields") {
            // A coarse limit only. A header has room for 1022 fields, so 1023 to 2000 pass here
            // and are turned down by Generate.
            if (!Number(value, 2000, &n)) return Usage();
            shape.fields = static_cast<int>(n);
        } else if (arg == "--seed") {
            if (!Number(value, ~0ull, &n)) return Usage();
            shape.seed = n;
        } else if (arg == "--deleted") {
            char *end = nullptr;
            shape.deletedPercent = std::strtod(value, &end);
            if (end == value || *end != 0 || shape.deletedPercent < 0 || shape.deletedPercent > 100) return Usage();
        } else if (arg == "-o") {
            output = value;
        } else {
            return Usage();
        }
    }
    if (output == nullptr) return Usage();

    std::FILE *file = std::fopen(output, "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "make-table: cannot create %s: %s\n", output, std::strerror(errno));
        return 1;
    }
    bool written = true;
    const bool valid = benchgen::Generate(shape, [&](const uint8_t *bytes, size_t size) {
        // The sink cannot stop the generator, so after the first failed write the remaining chunks
        // are just skipped.
        if (written && std::fwrite(bytes, 1, size, file) != size) written = false;
    });
    // Closing flushes buffered data, so a full disk may show up only here.
    if (std::fclose(file) != 0) written = false;
    // Generate refuses a shape before it emits a byte, but the file has been created by then and
    // has to be removed.
    if (!valid) {
        std::fprintf(stderr, "make-table: %d fields do not fit a dBase record\n", shape.fields);
        std::remove(output);
        return 1;
    }
    if (!written) {
        std::fprintf(stderr, "make-table: cannot write %s: %s\n", output, std::strerror(errno));
        std::remove(output);
        return 1;
    }
    return 0;
}
