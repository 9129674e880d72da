// Base64 of binary memos: RFC 4648's own examples, every byte value, and
// appending after what is there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base64.h"

namespace {

std::string Base64(const std::string &bytes) {
    std::string out;
    dbfconv::AppendBase64(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), out);
    return out;
}

TEST(Base64, TheRfcExamples) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto &[bytes, encoded] : cases) EXPECT_EQ(Base64(bytes), encoded) << bytes;
}

TEST(Base64, EveryByteValue) {
    EXPECT_EQ(Base64(std::string("\x00\x00\x00", 3)), "AAAA");
    EXPECT_EQ(Base64("\xFF\xFF\xFF"), "////");
    EXPECT_EQ(Base64("\xFB\xEF\xBE"), "++++");
    EXPECT_EQ(Base64(std::string("\x1A\x00\xFF", 3)), "GgD/");
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    const std::string encoded = Base64(all);
    EXPECT_EQ(encoded.size(), 344u);
    EXPECT_EQ(encoded.substr(0, 24), "AAECAwQFBgcICQoLDA0ODxAR");
    EXPECT_EQ(encoded.substr(encoded.size() - 8), "/P3+/w==");
}

TEST(Base64, AppendsAfterWhatIsThere) {
    std::string out = "\"";
    dbfconv::AppendBase64(reinterpret_cast<const uint8_t *>("ab"), 2, out);
    out += '"';
    EXPECT_EQ(out, "\"YWI=\"");
}

}  // namespace
