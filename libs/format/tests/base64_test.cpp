/*
 * Checks base64_encode and base64_decode against fixed tables and against the system's base64
 * command. One table runs both ways, the other holds looser input for the decoder alone. The last
 * test shares one temporary file between its own bytes and the command, so it needs a shell with
 * that tool.
 */
#include "format/base64.h"

#include <cstdio>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace base64_test {

namespace {

using namespace brivane::format;

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Base64, RfcVectorsBothWays) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, coded] : cases) {
        EXPECT_EQ(base64_encode(bytes(plain)), coded) << plain;
        EXPECT_EQ(base64_decode(coded), bytes(plain)) << coded;
    }
}

TEST(Base64, LenientDecoding) {
    // For "-_-_" the digits are 62, 63, 62, 63; their 24 bits regroup as FB FF BF, the same as
    // "+/+/".
    const std::pair<const char*, std::vector<std::uint8_t>> cases[] = {
        {"Zm9v\nYmFy", bytes("foobar")},     // line breaks skipped
        {" Zm 9v Ym Fy ", bytes("foobar")},  // blanks skipped
        {"Zm9vYg", bytes("foob")},           // two trailing characters: one byte
        {"Zm9vYmE", bytes("fooba")},         // three: two bytes
        {"Zm9vY", bytes("foo")},             // a single one: none
        {"Z=m=9=v", bytes("foo")},           // "=" anywhere is skipped
        {"-_-_", {0xFB, 0xFF, 0xBF}},        // the URL-safe alphabet
        {"+/+/", {0xFB, 0xFF, 0xBF}},
        {"!!!", {}},
    };
    for (const auto& [coded, plain] : cases) EXPECT_EQ(base64_decode(coded), plain) << coded;
}

TEST(Base64, AgreesWithCoreutils) {
    // The fixed seed gives the same bytes on each run, so a mismatch can be reproduced.
    std::mt19937 rng(7);
    // 1000 is 3 * 333 + 1, so the encoded text ends in "==".
    std::vector<std::uint8_t> data(1000);
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());
    const std::string path = ::testing::TempDir() + "base64_input.bin";
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(data.data(), 1, data.size(), f);
        // Closing flushes the buffered bytes; the command started below would otherwise read a
        // short file.
        std::fclose(f);
    }
    FILE* p = ::popen(("base64 -w 0 " + path).c_str(), "r");
    ASSERT_TRUE(p);
    std::string theirs;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) theirs.append(buf, n);
    // A nonzero status, such as from a missing command, stops the test before its output is
    // compared.
    ASSERT_EQ(::pclose(p), 0);
    EXPECT_EQ(base64_encode(data), theirs);
    // Their wrapped form decodes too.
    p = ::popen(("base64 " + path).c_str(), "r");
    std::string wrapped;
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) wrapped.append(buf, n);
    ::pclose(p);
    EXPECT_EQ(base64_decode(wrapped), data);
}

}  // namespace

}  // namespace base64_test
