// The suite's own main: takes --library PATH (default: the filter library
// beside this executable) and the expected build stamp before gtest sees the
// arguments, loads the library once, then runs the tests.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "conformance.h"

namespace {

std::unique_ptr<hostkit::FilterLibrary> library;
std::string buildDate;
std::string buildTime;

std::string BesideExecutable(const char *argv0) {
    const std::string name = hostkit::SharedLibraryName("dbasefilter");
    if (argv0 == nullptr || argv0[0] == 0) return name;
    return (std::filesystem::path(argv0).parent_path() / name).string();
}

int Usage(const char *why) {
    std::fprintf(stderr,
                 "conformance_tests: %s\n"
                 "usage: conformance_tests [--library PATH] [--build-date TEXT] [--build-time TEXT]"
                 " [gtest options]\n",
                 why);
    return 2;
}

}  // namespace

namespace conformance {

const hostkit::FilterLibrary &Library() { return *library; }
const std::string &ExpectedBuildDate() { return buildDate; }
const std::string &ExpectedBuildTime() { return buildTime; }

}  // namespace conformance

int main(int argc, char **argv) {
    std::string path = BesideExecutable(argv[0]);
    // Our options are taken out, the rest goes to gtest in order.
    std::vector<char *> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        std::string *target = nullptr;
        if (std::strcmp(argv[i], "--library") == 0) target = &path;
        if (std::strcmp(argv[i], "--build-date") == 0) target = &buildDate;
        if (std::strcmp(argv[i], "--build-time") == 0) target = &buildTime;
        if (target == nullptr) {
            rest.push_back(argv[i]);
            continue;
        }
        if (i + 1 >= argc) return Usage((std::string(argv[i]) + " needs a value").c_str());
        *target = argv[++i];
    }
    int restCount = static_cast<int>(rest.size());
    rest.push_back(nullptr);
    ::testing::InitGoogleTest(&restCount, rest.data());
    if (restCount > 1) return Usage((std::string("unknown argument ") + rest[1]).c_str());

    // Listing the tests (CTest's discovery) needs no library.
    if (!GTEST_FLAG_GET(list_tests)) {
        std::string error;
        library = hostkit::FilterLibrary::Load(path, &error);
        if (library == nullptr) {
            std::fprintf(stderr, "conformance_tests: %s\n", error.c_str());
            return 2;
        }
        std::printf("conformance_tests: library %s\n", path.c_str());
    }
    return RUN_ALL_TESTS();
}
