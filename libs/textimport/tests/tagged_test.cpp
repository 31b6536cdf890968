/*
 * Checks two directions of one format: bytes of tagged text imported into a story, and a story
 * written out as tagged text. Imports pass through read(), which also checks the story itself and
 * flattens the result into a Read, so that a whole import is compared with one expected value. The
 * writing tests build stories by hand and compare the exact output, and the last one feeds such
 * output back to the importer. The tests share helpers but no changing state, so their order is
 * free.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "doc/document.h"
#include "json/utf8.h"
#include "textimport/tagged.h"

namespace tagged_test {

using namespace brivane::textimport;
using namespace std::literals;
namespace doc = brivane::doc;

// "text|paragraph style" per paragraph, then "text|char style|font|typeface|size" per run.
struct Read {
    // The expected values below fill these by position, so a change to this order changes what the
    // cases mean without a compile error.
    std::vector<std::string> paras, runs, paraStyles, charStyles, warnings;
    bool operator==(const Read&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Read;
// without it a failed comparison prints raw bytes.
void PrintTo(const Read& r, std::ostream* os) {
    for (const auto* list : {&r.paras, &r.runs, &r.paraStyles, &r.charStyles, &r.warnings}) {
        *os << "{";
        for (const auto& s : *list) *os << '"' << s << "\" ";
        *os << "} ";
    }
}

Read read(std::string_view bytes) {
    const auto r = tagged::import(bytes);
    EXPECT_TRUE(r);
    Read out;
    // An ASSERT macro can't be used here, since it returns without a value. The failure is already
    // recorded, and the empty Read also differs from what the callers expect.
    if (!r) return out;
    const auto& s = r->story;
    EXPECT_TRUE(s.check());
    const auto ranges = s.para_ranges();
    for (std::size_t p = 0; p < ranges.size(); ++p)
        out.paras.push_back(s.text.substr(ranges[p].start, ranges[p].end - ranges[p].start) + "|" + s.paras[p].style);
    std::size_t at = 0;
    for (const auto& run : s.chars) {
        const auto& a = *run.format.over;
        // [None] is written as nothing, so a plain run of ab reads ab||||. std::to_string gives
        // six decimals, hence 12.000000 for a size of 12.
        out.runs.push_back(s.text.substr(at, run.len) + "|" + (run.format.style == "[None]" ? "" : run.format.style) +
                           "|" + a.fontFamily.value_or("") + "|" + a.fontStyle.value_or("") + "|" +
                           (a.size ? std::to_string(*a.size) : ""));
        at += run.len;
    }
    for (const auto& st : r->para_styles) out.paraStyles.push_back(st.name);
    for (const auto& st : r->char_styles) out.charStyles.push_back(st.name);
    out.warnings = r->warnings;
    return out;
}

// Writes the byte order mark, then two bytes for a code unit: U+00E9 becomes E9 00 when little, 00
// E9 otherwise. The zero bytes survive because the pairs are built from character lists, not from
// C strings.
std::string utf16(std::string_view utf8_text, bool little) {
    std::string out = little ? "\xFF\xFE"s : "\xFE\xFF"s;
    for (char16_t u : brivane::json::utf8::to_utf16(utf8_text)) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += little ? std::string{lo, hi} : std::string{hi, lo};
    }
    return out;
}

doc::Story story_of(std::string_view text) {
    return doc::Story::with_text(doc::StoryId(0), text, doc::ParaFormat::default_());
}

constexpr std::string_view HEADER = "<ASCII-WIN>\r\n<Version:7>\r\n";

TEST(TaggedRecognise, Headers) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"  <ASCII-MAC>", true},
        {"<ascii-mac>", false},
        {"<ANSI-WIN>x", true},
        {"<UNICODE-WIN>", true},
        {"<Version:7>", false},
        {utf16("<UNICODE-WIN>\r\nx", true), true},
        {utf16("<UNICODE-MAC>", false), true},
        {"\xEF\xBB\xBF<ASCII-WIN>", true},
        {"", false},
    };
    for (const auto& [bytes, tagged] : cases) EXPECT_EQ(tagged::is_tagged(bytes), tagged) << bytes;
}

TEST(TaggedImport, Cases) {
    struct Case {
        std::string bytes;
        Read expected;
    };
    // A bad size doesn't keep the old one: abc and inf both clear the 12 set before. After x come
    // two breaks, a lone CR and a CR LF pair, hence the empty paragraph; the breaks straight after
    // the header and after the opening ParaStyle tag make none. In the last case U+E000, U+E001,
    // U+E009 and U+E1FF become U+FFFD whether written as a tag, raw or behind a backslash, while
    // U+E200, just past them, stays.
    const std::vector<Case> cases = {
        {"<ASCII-WIN>\r\n", {{"|[Basic Paragraph]"}, {"||||"}, {}, {}, {}}},
        {"<ASCII-WIN>\n<ParaStyle:Body>Hello\nWorld",
         {{"Hello|Body", "World|Body"}, {"Hello\nWorld||||"}, {"Body"}, {}, {}}},
        {"<ASCII-WIN><CharStyle:Emph>a<CharStyle:>b",
         {{"ab|[Basic Paragraph]"}, {"a|Emph|||", "b||||"}, {}, {"Emph"}, {}}},
        {"<ASCII-WIN><CharStyle:Emph>a<CharStyle:Emph>b", {{"ab|[Basic Paragraph]"}, {"ab|Emph|||"}, {}, {"Emph"}, {}}},
        {"<ASCII-WIN><cSize:12>a<cSize:abc>b", {{"ab|[Basic Paragraph]"}, {"a||||12.000000", "b||||"}, {}, {}, {}}},
        {"<ASCII-WIN><cSize:12>a<cSize:inf>b<cSize: +1.5 >c",
         {{"abc|[Basic Paragraph]"}, {"a||||12.000000", "b||||", "c||||1.500000"}, {}, {}, {}}},
        {"<ASCII-WIN><cFont:X Y><cTypeface:Bold>a<cFont:>b",
         {{"ab|[Basic Paragraph]"}, {"a||X Y|Bold|", "b|||Bold|"}, {}, {}, {}}},
        {"<ASCII-WIN><0x00e9><0x+E9><0xD800><0x110000><0x1FFFFFFFF><0x><0x-1>",
         {{"\u00E9\u00E9|[Basic Paragraph]"}, {"\u00E9\u00E9||||"}, {}, {}, {}}},
        {"<ASCII-WIN><Foo:1><Bar>x", {{"x|[Basic Paragraph]"}, {"x||||"}, {}, {}, {"2 formatting tag(s) not kept"}}},
        {"<ASCII-WIN><DefineParaStyle:Title=<cSize:24>><DefineCharStyle: C ><ParaStyle:Title>x",
         {{"x|Title"}, {"x||||"}, {"Title"}, {"C"}, {}}},
        {"<ASCII-WIN>a\\<b\\>\\\\c\\", {{"a<b>\\c\\|[Basic Paragraph]"}, {"a<b>\\c\\||||"}, {}, {}, {}}},
        {"<ASCII-WIN>a<cFont:X", {{"a|[Basic Paragraph]"}, {"a||||"}, {}, {}, {}}},
        {"<ASCII-WIN>\r\n\r\n<ParaStyle:A>\r\nx\r\r\ny", {{"x|A", "|A", "y|A"}, {"x\n\ny||||"}, {"A"}, {}, {}}},
        // A surrogate pair written as two tags is one character; a lone one is nothing.
        {"<ASCII-WIN><0xD83D><0xDE00><0xD83D>x<0xDE00>",
         {{"\U0001F600x|[Basic Paragraph]"}, {"\U0001F600x||||"}, {}, {}, {}}},
        // The story's own marks cannot be written in a file.
        {"<ASCII-WIN><0xE009>\xEE\x80\x80\\\xEE\x80\x81<0xE1FF><0xE200>",
         {{"\uFFFD\uFFFD\uFFFD\uFFFD\uE200|[Basic Paragraph]"}, {"\uFFFD\uFFFD\uFFFD\uFFFD\uE200||||"}, {}, {}, {}}},
    };
    for (const auto& c : cases) EXPECT_EQ(read(c.bytes), c.expected) << c.bytes;
}

TEST(TaggedImport, Utf16Copies) {
    const std::string text = "<UNICODE-WIN>\r\n<ParaStyle:K\u00F6rper>caf\u00E9 \U0001F600";
    const Read expected{{"caf\u00E9 \U0001F600|K\u00F6rper"}, {"caf\u00E9 \U0001F600||||"}, {"K\u00F6rper"}, {}, {}};
    EXPECT_EQ(read(text), expected);
    EXPECT_EQ(read(utf16(text, true)), expected);
    EXPECT_EQ(read(utf16(text, false)), expected);
}

TEST(TaggedText, Writes) {
    const doc::Document document;
    EXPECT_EQ(tagged::tagged_text(document, doc::Story::new_(doc::StoryId(0))),
              std::string(HEADER) + "<ParaStyle:[Basic Paragraph]>");

    // Characters that delimit tags are escaped in text but dropped from a style name, so A:B<> is
    // written as AB. Characters outside ASCII go out as UTF-16 units, which makes U+1F600 the pair
    // 0xD83D and 0xDE00; the tab stays as it is.
    doc::Story s = story_of("1 < 2 \\ x>\n\u00E9\U0001F600\u2028\t");
    s.paras.mut(0).style = "A:B<>";
    EXPECT_EQ(tagged::tagged_text(document, s), std::string(HEADER) +
                                                    "<ParaStyle:AB>1 \\< 2 \\\\ x\\>\r\n"
                                                    "<ParaStyle:[Basic Paragraph]><0x00E9><0xD83D><0xDE00><0x2028>\t");

    doc::Story f = doc::Story::new_(doc::StoryId(0));
    doc::CharFormat fmt;
    fmt.style = "Em:ph";
    fmt.over.mut().size = 12;
    fmt.over.mut().fontFamily = "Serif";
    fmt.over.mut().fontStyle = "Bold";
    f.insert_with_raw(0, "a", fmt);
    f.insert_with_raw(1, "b", doc::CharFormat::default_());
    // The b has no formatting, so what the a opened is closed by empty tags in reverse order:
    // size, typeface, font, style.
    EXPECT_EQ(tagged::tagged_text(document, f),
              std::string(HEADER) +
                  "<ParaStyle:[Basic Paragraph]><CharStyle:Emph><cFont:Serif><cTypeface:Bold><cSize:12.000000>a"
                  "<cSize:><cTypeface:><cFont:><CharStyle:>b");
}

TEST(TaggedText, LeavesOutHiddenAndDeleted) {
    doc::Document document;
    document.conditions.push_back(doc::Condition{.name = "Hidden", .color = {}, .visible = false});
    document.conditions.push_back(doc::Condition{.name = "Shown", .color = {}, .visible = true});
    doc::Story s = doc::Story::new_(doc::StoryId(0));
    const auto run = [&](std::string_view text, std::vector<std::string> conditions, bool deleted) {
        doc::CharFormat f;
        if (!conditions.empty()) f.over.mut().conditions = std::move(conditions);
        if (deleted) f.over.mut().change = doc::ChangeMark::Deleted;
        s.insert_with_raw(s.text.size(), text, f);
    };
    // A run is left out when it has conditions and each of them is hidden in the document. So b
    // stays through Shown, c stays because an undefined condition doesn't hide, and e goes
    // although its one hidden condition is listed twice. The d goes for its deletion mark, which
    // needs no conditions and so also holds in the empty document below.
    run("a", {"Hidden"}, false);
    run("b", {"Hidden", "Shown"}, false);
    run("c", {"Undefined"}, false);
    run("d", {}, true);
    run("e", {"Hidden", "Hidden"}, false);
    run("f", {}, false);
    EXPECT_EQ(tagged::tagged_text(document, s), std::string(HEADER) + "<ParaStyle:[Basic Paragraph]>bcf");
    // Without conditions in the document nothing is hidden.
    EXPECT_EQ(tagged::tagged_text(doc::Document{}, s), std::string(HEADER) + "<ParaStyle:[Basic Paragraph]>abcef");
}

TEST(TaggedText, RoundTrip) {
    doc::Story s = story_of("Caf\u00E9 <x>\n\U0001F600 \\ end");
    s.paras.mut(1).style = "Body";
    const auto back = tagged::import(tagged::tagged_text(doc::Document{}, s));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->story.text, s.text);
    EXPECT_EQ(back->story.paras[1].style, "Body");
}

}  // namespace tagged_test
