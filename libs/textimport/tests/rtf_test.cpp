#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "textimport/rtf.h"

namespace rtf_test {

using namespace brivane::textimport;
using namespace std::literals;

std::string text_of(std::string_view bytes) {
    auto r = rtf::import(bytes);
    if (!r) return "error: " + r.error().message();
    return r->story.text.str();
}

// Each run as "text|fontStyle|size|u|s" (empty fields for unset attributes).
std::vector<std::string> runs(const brivane::doc::Story& s) {
    std::vector<std::string> out;
    std::size_t at = 0;
    for (const auto& run : s.chars) {
        const auto& a = *run.format.over;
        std::string row = s.text.substr(at, run.len) + "|" + a.fontStyle.value_or("") + "|" +
                          (a.size ? std::to_string(*a.size).substr(0, 4) : "") + "|" + (a.underline ? "u" : "") + "|" +
                          (a.strikethrough ? "s" : "");
        out.push_back(row);
        at += run.len;
    }
    return out;
}

TEST(RtfImport, Text) {
    struct Case {
        std::string bytes, text;
    };
    const std::vector<Case> cases = {
        {"{\\rtf1 Hello\\par World}", "Hello\nWorld"},
        {"{\\rtf1 Hello\\par}", "Hello"},
        {"{\\rtf1 \\u8364? x}", "\u20AC x"},
        {"{\\rtf1\\uc2\\u8364??x}", "\u20ACx"},
        {"{\\rtf1 \\u-3913?}", "\uF0B7"},
        {"{\\rtf1 \\u8364\\'80x}", "\u20ACx"},  // the fallback may be given by byte
        {"{\\rtf1 caf\\'e9}", "caf\u00E9"},
        {"{\\rtf1 \\'80\\'81\\'9f\\'+9}", "\u20AC\u0081\u0178\t"},
        {"{\\rtf1 \\'zz\\'4}x", "x"},  // a bad byte adds nothing; its two characters are consumed
        {"{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\*\\generator X;}Text}", "Text"},
        {"{\\rtf1 {\\*\\anything {inner} words}kept}", "kept"},
        {"{\\rtf1 a\\line b\\tab c}", "a\u2028b\tc"},
        {"{\\rtf1 a\\page b\\column c\\sect d}", "a\uE004b\uE002c\nd"},
        {"{\\rtf1 \\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote}",
         "\u2014\u2013\u2022\u2018\u2019\u201C\u201D"},
        {"{\\rtf1 \\\\\\{\\}\\~\\-\\_\\|\\:}", "\\{}\u00A0\u00AD\u2011"},
        {"{\\rtf1 a\\\nb}", "a\nb"},
        {"{\\rtf1 a\r\nb}", "ab"},
        {"{\\rtf1 a}}b{c}", "abc"},  // surplus braces end nothing
        {"{\\rtf1 {{{a", "a"},
        {"  \t{\\rtf1 x}", "  \tx"},
        {"{\\rtf1 x\\", "x"},
        {"{\\rtf1 \\foo123 \\bar-5x}", "x"},
        {"{\\rtf1 \\u99999999999999999999?}", "?"},  // too large: no parameter, nothing skipped
        {"{\\rtf1 \\u55296?x}", "x"},                // a surrogate adds nothing but still skips
        // The story's own marks cannot be forged, whatever way they are written.
        {"{\\rtf1 \\u57344?\xEE\x80\x89\\u-8192?}", "\uFFFD\uFFFD\uFFFD"},
        {"\xFF{\\rtf1}", "error: can't read the file: not an RTF file"},
        {"{\\RTF1}", "error: can't read the file: not an RTF file"},
        {"", "error: can't read the file: not an RTF file"},
    };
    for (const auto& c : cases) EXPECT_EQ(text_of(c.bytes), c.text) << c.bytes;
}

TEST(RtfImport, Formats) {
    struct Case {
        std::string bytes;
        std::vector<std::string> runs;
    };
    const std::vector<Case> cases = {
        {"{\\rtf1 a{\\b b}c}", {"a||||", "b|Bold|||", "c||||"}},
        {"{\\rtf1 \\b\\i x}", {"x|Bold Italic|||"}},
        {"{\\rtf1 \\i x}", {"x|Italic|||"}},
        {"{\\rtf1 \\fs23 x}", {"x||11.5||"}},
        {"{\\rtf1 \\b\\b\\b0 x}", {"x||||"}},
        {"{\\rtf1 \\ul a\\ul0 b\\ul c\\ulnone d\\strike e}", {"a|||u|", "b||||", "c|||u|", "d||||", "e||||s"}},
        {"{\\rtf1 \\b\\fs30\\ul a\\plain b}", {"a|Bold|15.0|u|", "b||||"}},
        {"{\\rtf1 \\fs20 a\\fs b}", {"a||10.0||", "b||||"}},
    };
    for (const auto& c : cases) {
        auto r = rtf::import(c.bytes);
        ASSERT_TRUE(r) << c.bytes;
        EXPECT_EQ(runs(r->story), c.runs) << c.bytes;
        EXPECT_TRUE(r->story.check()) << c.bytes;
    }
}

TEST(RtfImport, PictureWarningOnce) {
    const auto one = rtf::import("{\\rtf1 a{\\pict 0102}b{\\*\\shppict{\\pict 03}}c}");
    ASSERT_TRUE(one);
    EXPECT_EQ(one->story.text, "abc");
    EXPECT_EQ(one->warnings, std::vector<std::string>{"Pictures in the RTF file were not imported."});
    const auto nested = rtf::import("{\\rtf1 {\\*\\x {\\pict 01}}}");
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->warnings.size(), 1u);
    const auto none = rtf::import("{\\rtf1 x}");
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->warnings.empty());
    EXPECT_TRUE(none->para_styles.empty());
    EXPECT_TRUE(none->char_styles.empty());
}

TEST(RtfImport, DeepNestingUsesNoCallStack) {
    const std::string deep = "{\\rtf1 " + std::string(200000, '{') + "\\b x" + std::string(200000, '}') + "y}";
    const auto r = rtf::import(deep);
    ASSERT_TRUE(r);
    EXPECT_EQ(runs(r->story), (std::vector<std::string>{"x|Bold|||", "y||||"}));
    // Groups that change formatting, nested and closed again, each restore their parent's state.
    std::string mixed = "{\\rtf1 a";
    for (int k = 0; k < 1000; ++k) mixed += k % 2 ? "{\\b{" : "{{\\b0 ";
    mixed += "z";
    for (int k = 0; k < 1000; ++k) mixed += "}}";
    mixed += "{{\\i}b}{\\*\\x{}y}c}";
    const auto m = rtf::import(mixed);
    ASSERT_TRUE(m);
    EXPECT_EQ(runs(m->story), (std::vector<std::string>{"a||||", "z|Bold|||", "bc||||"}));
}

}  // namespace rtf_test
