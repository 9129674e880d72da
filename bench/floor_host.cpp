// floor-host: the least a host can do with a table, to set dbfconv's floor.
// It loads the filter library as dbfconv does (the one beside it), reads the
// table through the same host file object (hostkit::OsFile with its default
// read-ahead), drives the same call sequence, and installs routines that do
// nothing but count (host_bench.h). What dbfconv takes beyond this is its
// own cost: decoding, formatting, writing.
//
//   floor-host [--filter LIBRARY] TABLE
//
// Prints the routine calls made, by kind, on stdout.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "host_bench.h"
#include "library.h"
#include "os_file.h"

int main(int argc, char **argv) {
    std::string library;
    const char *table = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--filter") == 0 && i + 1 < argc) {
            library = argv[++i];
        } else if (table == nullptr) {
            table = argv[i];
        } else {
            table = nullptr;
            break;
        }
    }
    if (table == nullptr) {
        std::fprintf(stderr, "usage: floor-host [--filter LIBRARY] TABLE\n");
        return 2;
    }
    if (library.empty()) {
        library = (std::filesystem::path(argv[0]).parent_path() / hostkit::SharedLibraryName("dbasefilter")).string();
    }
    std::string error;
    std::unique_ptr<hostkit::FilterLibrary> filter = hostkit::FilterLibrary::Load(library, &error);
    if (filter == nullptr) {
        std::fprintf(stderr, "floor-host: %s\n", error.c_str());
        return 1;
    }
    std::unique_ptr<hostkit::OsFile> file = hostkit::OsFile::Open(table, &error);
    if (file == nullptr) {
        std::fprintf(stderr, "floor-host: %s: %s\n", table, error.c_str());
        return 1;
    }
    bench::Counts counts{};
    if (!bench::ConvertCounting(filter->entries, file->Host(), &counts)) {
        std::fprintf(stderr, "floor-host: %s: the table did not open\n", table);
        return 1;
    }
    static const char *const kNames[bench::kRoutineKinds] = {
        "CharOut",      "SpecialOut",  "BreakOut",     "FieldTextOut", "BeginTextField",
        "BeginFieldDefs", "FieldDefOut", "EndFieldDefs", "SectionKind",  "SectionCharSet"};
    for (int k = 0; k < bench::kRoutineKinds; ++k) {
        std::printf("%-15s %llu\n", kNames[k], static_cast<unsigned long long>(counts.calls[k]));
    }
    std::printf("%-15s %llu\n", "total", static_cast<unsigned long long>(counts.Total()));
    return 0;
}
