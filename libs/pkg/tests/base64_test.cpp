/*
 * Checks the Base64 functions by exact sizes, by round trips, by altered input and against the
 * base64 command. The helpers supply the data: bytes turns a literal into a byte vector, and
 * random_bytes gives repeatable noise. The last test writes a temporary file and runs a shell
 * command, so it needs that tool on the path.
 */
#include "pkg/base64.h"

#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace base64_test {

using namespace brivane::pkg;

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

std::vector<std::uint8_t> random_bytes(std::size_t n) {
    // Seeded with the length, so a given size yields the same bytes on each run and a failure can
    // be repeated.
    std::mt19937 rng(static_cast<unsigned>(n));
    std::vector<std::uint8_t> data(n);
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());
    return data;
}

TEST(Base64, LinesOf76) {
    struct Case {
        std::size_t bytes;
        std::size_t chars;
        std::size_t line_feeds;
        const char* ends_with;
    };
    // 57 bytes fill one line of 76 exactly. One more byte adds a padded group and a line feed: 76
    // + 1 + 4 = 81. 1000 bytes make 334 groups, 1336 characters, and 17 line feeds, 1353 in all.
    const Case cases[] = {
        {0, 0, 0, ""},      {1, 4, 0, "=="},    {2, 4, 0, "="},      {57, 76, 0, ""},
        {58, 81, 1, "=="},  {114, 153, 1, ""},  {115, 158, 2, "=="}, {1000, 1353, 17, "="},
    };
    for (const Case& c : cases) {
        const auto data = random_bytes(c.bytes);
        const std::string text = base64_encode(data, 76);
        EXPECT_EQ(text.size(), c.chars) << c.bytes;
        EXPECT_EQ(std::ranges::count(text, '\n'), static_cast<long>(c.line_feeds)) << c.bytes;
        EXPECT_TRUE(text.ends_with(c.ends_with)) << c.bytes;
        if (c.bytes == 58) {
            EXPECT_EQ(text[76], '\n');
        }
        EXPECT_FALSE(text.starts_with('\n') || text.ends_with('\n')) << c.bytes;
        EXPECT_EQ(base64_decode(text), data) << c.bytes;
        // Without its line feeds the wrapped text must equal the default encoding, so wrapping
        // changes nothing else.
        std::string one_line = text;
        std::erase(one_line, '\n');
        EXPECT_EQ(base64_encode(data), one_line) << c.bytes;
    }
}

TEST(Base64, TolerantDecoding) {
    const auto data = random_bytes(300);
    const std::string text = base64_encode(data, 76);
    auto with = [&](auto change) {
        std::string t = text;
        change(t);
        return t;
    };
    const std::pair<const char*, std::string> variants[] = {
        {"url-safe alphabet", with([](std::string& t) {
             std::ranges::replace(t, '+', '-');
             std::ranges::replace(t, '/', '_');
         })},
        {"carriage returns", with([](std::string& t) {
             // The insertion moves the line feed to i + 1, so the search resumes at i + 2; from i
             // + 1 it would find the same one again and never end.
             for (std::size_t i = t.find('\n'); i != std::string::npos; i = t.find('\n', i + 2)) t.insert(i, "\r");
         })},
        {"spaces", with([](std::string& t) { t.insert(10, "  "); t.insert(40, " \t "); })},
        {"no padding", with([](std::string& t) { std::erase(t, '='); })},
    };
    for (const auto& [what, variant] : variants) EXPECT_EQ(base64_decode(variant), data) << what;
    // One character carries 6 bits, too few for a byte; two carry 12, enough for one.
    EXPECT_TRUE(base64_decode("Q").empty());
    EXPECT_EQ(base64_decode("QQ"), bytes("A"));
}

TEST(Base64, AgreesWithCoreutilsAtWidth76) {
    const std::pair<const char*, const char*> rfc[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, coded] : rfc) {
        EXPECT_EQ(base64_encode(bytes(plain), 76), coded);
        EXPECT_EQ(base64_decode(coded), bytes(plain));
    }
    // 57 and 58 lie on either side of a full line; the larger sizes run over many lines.
    for (const std::size_t n : {57u, 58u, 1000u, 4096u}) {
        const auto data = random_bytes(n);
        const std::string path = ::testing::TempDir() + "base64_76.bin";
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before the command reads it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        FILE* p = ::popen(("base64 -w 76 " + path).c_str(), "r");
        ASSERT_TRUE(p);
        std::string theirs;
        char buf[4096];
        for (std::size_t k; (k = std::fread(buf, 1, sizeof buf, p)) > 0;) theirs.append(buf, k);
        // The exit status arrives here: a command that failed or was not found stops the test
        // before its output is compared.
        ASSERT_EQ(::pclose(p), 0);
        ASSERT_TRUE(theirs.ends_with('\n'));
        theirs.pop_back();  // coreutils ends the last line
        EXPECT_EQ(base64_encode(data, 76), theirs) << n;
    }
}

}  // namespace base64_test
