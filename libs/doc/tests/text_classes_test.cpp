// The character classes and one-character case maps of doc/text.h against the Unicode
// database's own tables (unicode-data, named in scripts/install-deps).

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc/text.h"
#include "json/utf8.h"

namespace text_classes_test {

using namespace brivane;

// The highest Unicode code point. Tables indexed by code point need LAST + 1 entries.
constexpr char32_t LAST = 0x10FFFF;

// Code points with `property` in a property file ("XXXX..YYYY ; Property # ...").
std::vector<bool> property(const char* file, const std::string& name) {
    // One flag for each code point, so those the file doesn't list stay false.
    std::vector<bool> out(LAST + 1, false);
    std::ifstream in(file);
    // The test goes on after this failure, with a table that is false throughout.
    EXPECT_TRUE(in) << file << " from unicode-data is needed";
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        const auto semi = line.find(';');
        if (semi == std::string::npos) continue;
        // Takes the text between the semicolon and the comment. Without a '#', find returns npos,
        // the length becomes huge, and substr stops at the end of the line.
        std::string value = line.substr(semi + 1, line.find('#') - semi - 1);
        value.erase(0, value.find_first_not_of(' '));
        value.erase(value.find_last_not_of(' ') + 1);
        if (value != name) continue;
        const std::string range = line.substr(0, line.find_first_of(" ;"));
        const auto dots = range.find("..");
        const auto lo = std::stoul(range.substr(0, dots), nullptr, 16);
        // A line may name one code point or a range, both ends included: "0041..005A" gives 0x41
        // to 0x5A, while "00AA" has no dots and is its own end.
        const auto hi = dots == std::string::npos ? lo : std::stoul(range.substr(dots + 2), nullptr, 16);
        for (auto c = lo; c <= hi; ++c) out[c] = true;
    }
    return out;
}

// UnicodeData.txt: the general category and simple upper-case mapping of every listed code point
// (ranges given by First/Last pairs take the category of their ends).
struct Entry {
    std::string category;
    // Zero means that no mapping is listed, and the case test then expects the character
    // unchanged.
    char32_t upper = 0;
};
std::map<char32_t, Entry> unicode_data() {
    std::map<char32_t, Entry> out;
    std::ifstream in("/usr/share/unicode/UnicodeData.txt");
    EXPECT_TRUE(in) << "UnicodeData.txt from unicode-data is needed";
    char32_t first = 0;
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        std::stringstream fields(line);
        for (std::string x; std::getline(fields, x, ';');) f.push_back(x);
        // getline gives no piece after a final semicolon, so a line with an empty last field
        // yields one piece fewer than it has fields. Thirteen pieces are enough for f[12], the
        // upper-case mapping.
        if (f.size() < 13) continue;
        const auto c = static_cast<char32_t>(std::stoul(f[0], nullptr, 16));
        Entry e{f[2], f[12].empty() ? 0 : static_cast<char32_t>(std::stoul(f[12], nullptr, 16))};
        // A large range is given as two lines, one for each end. The first line only leaves its
        // start here; the second fills in everything before itself, and its own entry is added
        // below as for any other line.
        if (f[1].ends_with(", First>")) first = c;
        if (f[1].ends_with(", Last>"))
            for (char32_t k = first; k < c; ++k) out[k] = Entry{e.category, 0};
        out[c] = e;
    }
    return out;
}

TEST(TextClasses, WordCharactersAndUppercaseAgreeWithTheDatabase) {
    const auto alphabetic = property("/usr/share/unicode/DerivedCoreProperties.txt", "Alphabetic");
    const auto uppercase = property("/usr/share/unicode/DerivedCoreProperties.txt", "Uppercase");
    const auto data = unicode_data();
    int checked = 0;
    // Every code point below 0x3000 is tested, and every seventh from there on. That makes 12288 +
    // 157404 = 169692 checks, well over the minimum asserted after the loop.
    for (char32_t c = 0; c <= LAST; c += (c < 0x3000 ? 1 : 7)) {
        const auto it = data.find(c);
        // Code points absent from the file are unassigned, which is category Cn.
        const std::string category = it == data.end() ? "Cn" : it->second.category;
        // Letters and all three number categories count as word characters. So do the straight and
        // the curly apostrophe, which keeps "don't" one word.
        const bool word =
            alphabetic[c] || category == "Nd" || category == "Nl" || category == "No" || c == U'\'' || c == 0x2019;
        EXPECT_EQ(doc::text::is_word_char(c), word) << std::hex << static_cast<unsigned>(c);
        EXPECT_EQ(doc::text::is_uppercase(c), static_cast<bool>(uppercase[c])) << std::hex << static_cast<unsigned>(c);
        ++checked;
    }
    EXPECT_GT(checked, 100000);
    // Marks of the model's private-use characters separate words.
    for (char32_t mark = 0xE000; mark <= 0xE010; ++mark) EXPECT_FALSE(doc::text::is_word_char(mark));
}

TEST(TextClasses, FullUpperCaseMapOfOneCharacter) {
    // Unconditional special cases first, then every simple mapping the database lists.
    std::map<char32_t, std::u32string> special;
    std::ifstream in("/usr/share/unicode/SpecialCasing.txt");
    ASSERT_TRUE(in) << "SpecialCasing.txt from unicode-data is needed";
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        // The comment is cut off before splitting, but the blank in front of it stays as a fifth
        // piece. An unconditional line thus has five pieces, and a condition adds a sixth.
        std::stringstream fields(line.substr(0, line.find('#')));
        for (std::string x; std::getline(fields, x, ';');) f.push_back(x);
        if (f.size() != 5) continue;  // a condition follows: not a one-character map
        std::u32string upper;
        // The upper-case form may be several code points separated by spaces: for 00DF it is "0053
        // 0053", which becomes "SS".
        std::stringstream cps(f[3]);
        for (std::string cp; cps >> cp;) upper.push_back(static_cast<char32_t>(std::stoul(cp, nullptr, 16)));
        special[static_cast<char32_t>(std::stoul(f[0], nullptr, 16))] = upper;
    }
    const auto as_utf8 = [](const std::u32string& s) {
        std::string out;
        for (char32_t c : s) json::utf8::append(out, c);
        return out;
    };
    const auto upper = [](char32_t c) {
        std::string out;
        doc::text::append_upper(out, c);
        return out;
    };
    EXPECT_EQ(upper(0xDF), "SS");
    EXPECT_EQ(upper(U'a'), "A");
    EXPECT_EQ(upper(U'1'), "1");
    int checked = 0;
    for (const auto& [c, e] : unicode_data()) {
        const auto s = special.find(c);
        // A special mapping wins over the simple one, and a character with neither maps to itself.
        const std::string expected = s != special.end() ? as_utf8(s->second)
                                     : e.upper          ? as_utf8(std::u32string(1, e.upper))
                                                        : as_utf8(std::u32string(1, c));
        // Surrogates are listed in the database but are not characters and have no valid UTF-8
        // form, so they are not compared.
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        EXPECT_EQ(upper(c), expected) << std::hex << static_cast<unsigned>(c);
        ++checked;
    }
    // An empty or short table would let the loop pass without testing much; this count catches
    // that.
    EXPECT_GT(checked, 30000);
}

}  // namespace text_classes_test
