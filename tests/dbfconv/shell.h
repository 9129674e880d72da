// What the end-to-end tests of dbfconv share: a command's exit status and
// output, a file read or written whole, an argument quoted for the shell.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace shell {

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string ReadFile(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteFile(const std::filesystem::path &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// One argument, in single quotes.
inline std::string Quote(const std::string &arg) {
    std::string out = "'";
    for (const char c : arg) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

}  // namespace shell
