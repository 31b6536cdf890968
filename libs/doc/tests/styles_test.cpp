/*
 * Tests the style sheet: its built-in content, its JSON form, lookups by name, inheritance and
 * copy on write. Resolution runs in a fixed order. The chain of a paragraph style is applied from
 * its root down, then the paragraph's own overrides, and the character properties that result are
 * the base on which resolve_char lays a character style and the run's overrides. A caller
 * therefore resolves the paragraph first and passes its chars on. Names are compared exactly
 * throughout, including case and spaces.
 */
#include "doc/styles/styles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doc/shared.h"
#include "doc/story.h"
#include "json/record.h"
#include "style_test_util.h"

namespace brivane::doc {
namespace styles_test {
namespace {

using style_test::P;
using style_test::read_back;

// Builds a style with nothing set but its name, so comparing it with a built-in style also proves
// that the other fields are unset.
template <class S>
S named(std::string name, std::optional<std::string> basedOn = {}) {
    S s;
    s.name = std::move(name);
    // The check is made at compile time for each style type; for a type without a basedOn field
    // the argument is simply dropped.
    if constexpr (requires { s.basedOn; }) s.basedOn = std::move(basedOn);
    return s;
}

std::vector<std::string> keys_written(const Styles& s) {
    std::vector<std::string> keys;
    const json::Value v = *json::parse(*json::to_file_text(s));
    // The parsed tree sorts its keys; the text keeps the written order, so read them from it.
    const std::string text = *json::to_file_text(s);
    // Top-level keys are found by their indentation of exactly two spaces. Deeper keys have more
    // spaces before the quote, and a line feed inside a JSON string is escaped, so neither can
    // match.
    for (size_t at = 0; (at = text.find("\n  \"", at)) != std::string::npos;) {
        // Skips the four matched characters (line feed, two spaces, quote) to land on the first
        // letter of the key.
        at += 4;
        keys.push_back(text.substr(at, text.find('"', at) - at));
    }
    // Guards the text search: if the file layout changed, the number of keys found would no longer
    // match the parsed object.
    EXPECT_EQ(keys.size(), v.size());
    return keys;
}

TEST(Styles, BuiltInSheet) {
    const Styles s = Styles::default_();

    ASSERT_EQ(s.paragraph.size(), 2u);
    EXPECT_EQ(s.paragraph[0], named<ParagraphStyle>("[No Paragraph Style]"));
    ParagraphStyle basic = named<ParagraphStyle>("[Basic Paragraph]");
    // The basic style names itself as the next style, unlike the first one, which leaves the field
    // unset.
    basic.nextStyle = "[Basic Paragraph]";
    EXPECT_EQ(s.paragraph[1], basic);
    ASSERT_EQ(s.character.size(), 1u);
    EXPECT_EQ(s.character[0], named<CharacterStyle>("[None]"));
    ASSERT_EQ(s.object.size(), 3u);
    EXPECT_EQ(s.object[0], named<ObjectStyle>("[None]"));
    ObjectStyle graphics = named<ObjectStyle>("[Basic Graphics Frame]");
    graphics.stroke = Stroke::default_();
    EXPECT_EQ(s.object[1], graphics);
    ObjectStyle text = named<ObjectStyle>("[Basic Text Frame]");
    // Fill and stroke are set to an explicit none here, which is a stored value and differs from a
    // field left unset. The graphics frame above leaves its fill unset.
    text.fill = Fill::none();
    text.stroke = Stroke::none();
    text.paragraphStyle = "[Basic Paragraph]";
    EXPECT_EQ(s.object[2], text);
    EXPECT_EQ(s.object[2].stroke->swatch, "[None]");
    ASSERT_EQ(s.cell.size(), 1u);
    EXPECT_EQ(s.cell[0], named<CellStyle>("[None]"));
    ASSERT_EQ(s.table.size(), 1u);
    EXPECT_EQ(s.table[0], named<TableStyle>("[Basic Table]"));
    EXPECT_EQ(s.defaultParagraph, "[Basic Paragraph]");
    EXPECT_EQ(s.defaultCharacter, "[None]");
    EXPECT_EQ(s.defaultTextFrame, "[Basic Text Frame]");
    EXPECT_EQ(s.defaultGraphicFrame, "[Basic Graphics Frame]");
    EXPECT_TRUE(s.compositeFonts.empty() && s.mojikumiTables.empty() && s.exportTags.empty());

    // Nine of the twelve fields are written: the three empty collections checked above are left
    // out, whereas an empty cell or table list is still written, as JsonForms shows.
    EXPECT_EQ(keys_written(s), (std::vector<std::string>{"paragraph", "character", "object", "cell", "table",
                                                         "defaultParagraph", "defaultCharacter", "defaultTextFrame",
                                                         "defaultGraphicFrame"}));
    auto back = json::from_text<Styles>(*json::to_file_text(s));
    ASSERT_TRUE(back.has_value()) << back.error().message();
    EXPECT_EQ(*back, s);
}

// Covers what the reader accepts, what it fills in and which message it gives. When several fields
// are missing, the message names the first in field order: the input without character and
// defaultTextFrame reports character.
TEST(Styles, JsonForms) {
    const std::string names =
        R"("defaultParagraph":"P","defaultCharacter":"C","defaultTextFrame":"T","defaultGraphicFrame":"G")";
    // These three lists are required. The cell and table lists may be missing and are then written
    // back as empty lists, which is the difference between minimal and minimal_out.
    const std::string lists = R"("paragraph":[],"character":[],"object":[])";
    const std::string minimal = "{" + lists + "," + names + "}";
    const std::string minimal_out = "{" + lists + R"(,"cell":[],"table":[],)" + names + "}";
    struct Case {
        std::string input;
        std::string want;  // written back, or the message
    };
    // Unknown keys are skipped, and "Paragraph" with a capital counts as unknown. Records may also
    // be arrays in field order, so ["span", "em"] fills tag and class. In a short array, fields
    // with defaults are filled in until a required one is reached, and the length in the message
    // is that field's index: [] stops at 3, and six elements stop at 8 because cell and table, 6
    // and 7, have defaults. A paragraph style needs a name, while object, cell and table styles
    // fall back to an empty one.
    const Case cases[] = {
        {minimal, minimal_out},
        {R"({"zzz": 1, "Paragraph": 2, )" + lists + "," + names + "}", minimal_out},
        {R"({"exportTags": {"p:A": {"tag": "h1"}, "c:A": ["span", "em"], "q": []}, )" + lists + "," + names + "}",
         R"({"exportTags":{"c:A":{"tag":"span","class":"em"},"p:A":{"tag":"h1","class":""},"q":{"tag":"","class":""}},)" +
             lists + R"(,"cell":[],"table":[],)" + names + "}"},
        {R"({"paragraph": [{"name": "Body"}], "character": [], "object": [{}], "cell": [[]], "table": [{}], )" +
             names + "}",
         R"({"paragraph":[{"name":"Body","para":{},"chars":{}}],"character":[],"object":[{"name":""}],)"
         R"("cell":[{"name":""}],"table":[{"name":""}],)" +
             names + "}"},
        {R"({"paragraph": [], "character": [], )" + names + "}", "missing field `object`"},
        {R"({"paragraph": [], "object": [], "defaultParagraph": "P", "defaultCharacter": "C",
             "defaultGraphicFrame": "G"})",
         "missing field `character`"},
        {"{" + lists + R"(, "defaultCharacter": "C", "defaultTextFrame": "T", "defaultGraphicFrame": "G"})",
         "missing field `defaultParagraph`"},
        {"{" + lists + R"(, "defaultParagraph": 5, "defaultCharacter": "C", "defaultTextFrame": "T",
             "defaultGraphicFrame": "G"})",
         "invalid type: integer `5`, expected a string"},
        {R"({"exportTags": {"p:A": 3}, )" + lists + "," + names + "}",
         "invalid type: integer `3`, expected struct ExportTag"},
        {R"({"exportTags": {"p:A": ["a", "b", "c"]}, )" + lists + "," + names + "}",
         "invalid length 3, expected fewer elements in array"},
        {R"({"paragraph": [{}], "character": [], "object": [], )" + names + "}", "missing field `name`"},
        {R"([[], [], {}, [], [], [], [], [], "P", "C", "T", "G"])", minimal_out},
        {R"([[], [], {}, [], [], []])", "invalid length 8, expected struct Styles with 12 elements"},
        {R"([])", "invalid length 3, expected struct Styles with 12 elements"},
        {R"([[], [], {}, [], [], [], [], [], "P", "C", "T", "G", 1])",
         "invalid length 13, expected fewer elements in array"},
        {R"("styles")", "invalid type: string \"styles\", expected struct Styles"},
        {R"(null)", "invalid type: null, expected struct Styles"},
    };
    // read_back returns either the rewritten text or the error message, so accepted and rejected
    // inputs share one comparison.
    for (const Case& c : cases) EXPECT_EQ(read_back<Styles>(c.input), c.want) << c.input;
}

// The key is "p:" or "c:" followed by the name, with nothing trimmed. " Body" therefore finds "p:
// Body", the empty character name finds "c:", and the entry "Body" without a prefix is not reached
// by any of these names.
TEST(Styles, ExportTagLookup) {
    Styles s;
    s.exportTags = {{"p:Body", {"p", "body"}},
                    {"c:Body", {"span", "b"}},
                    {"c:", {"em", ""}},
                    {"Body", {"div", ""}},
                    {"p: Body", {"x", ""}}};
    struct Case {
        std::string_view name;
        bool character;
        std::string_view tag;  // "-": none
    };
    const Case cases[] = {
        {"Body", false, "p"}, {"Body", true, "span"}, {"body", false, "-"}, {"Body ", false, "-"},
        {"", true, "em"},     {"", false, "-"},       {" Body", false, "x"}, {"Missing", true, "-"},
    };
    for (const Case& c : cases) {
        // The result is a pointer, null when there is no entry, so it has to be checked before the
        // tag is read.
        const ExportTag* tag = s.export_tag(c.name, c.character);
        EXPECT_EQ(tag ? std::string_view(tag->tag) : "-", c.tag) << c.name << " " << c.character;
    }
    // Lookups must not add entries, as operator[] on a map would for a missing key.
    EXPECT_EQ(s.exportTags.size(), 5u);
}

// The chain follows basedOn from the named style and is returned root first. It ends at a style
// without a base, at a base that is not found, or before a style it already holds, so A and B
// based on each other give B, A when asked for A. With duplicate names the first in the list
// counts: X based on P uses the P at position 1, which has no base, and never reaches Q.
TEST(Styles, ParagraphChain) {
    struct Case {
        std::vector<std::pair<std::string, std::optional<std::string>>> sheet;  // name, basedOn
        std::string name;
        std::vector<size_t> want;  // positions in the list, root first
    };
    // Forty styles, each based on the next, with S39 as the root.
    std::vector<std::pair<std::string, std::optional<std::string>>> line;
    for (int i = 0; i < 40; ++i)
        line.emplace_back("S" + std::to_string(i),
                          i + 1 < 40 ? std::optional<std::string>("S" + std::to_string(i + 1)) : std::nullopt);
    std::vector<size_t> line_want;
    // Following S0 stops after 32 styles, so the expected positions run from 31 down to 0 and S32
    // to S39 are left out. Once i has been 0 it wraps to the largest value, where i + 1 is 0 and
    // the loop ends.
    for (size_t i = 31; i + 1 > 0; --i) line_want.push_back(i);

    const Case cases[] = {
        {line, "S0", line_want},
        {line, "S38", {39, 38}},
        {{{"A", "B"}, {"B", "A"}}, "A", {1, 0}},
        {{{"A", "B"}, {"B", "A"}}, "B", {0, 1}},
        {{{"A", "A"}}, "A", {0}},
        {{{"A", "B"}, {"B", "Missing"}}, "A", {1, 0}},
        {{{"A", "C"}, {"A", "B"}, {"B", {}}, {"C", {}}}, "A", {3, 0}},
        {{{"X", "P"}, {"P", {}}, {"P", "Q"}, {"Q", {}}}, "X", {1, 0}},
        {{{"A", "B"}, {"B", "C"}, {"C", "B"}}, "A", {2, 1, 0}},
        {{{"Body", {}}}, "body", {}},
        {{{"Body", {}}}, "Body ", {}},
        {{{"Body", {}}}, "", {}},
        {{{"", "Body"}, {"Body", {}}}, "", {1, 0}},
    };
    for (const Case& c : cases) {
        Styles s;
        for (const auto& [name, basedOn] : c.sheet) s.paragraph.push_back(named<ParagraphStyle>(name, basedOn));
        std::vector<size_t> got;
        // The position is the distance from the start of the list, which works because the chain
        // refers to the sheet's own styles and not to copies. The sheet must not grow while a
        // chain is in use, since the vector could move its elements.
        for (const ParagraphStyle& style : s.para_chain(c.name))
            got.push_back(static_cast<size_t>(&style - s.paragraph.data()));
        EXPECT_EQ(got, c.want) << c.name << " in a sheet of " << c.sheet.size();
    }
}

CharAttrs sized(double size) {
    CharAttrs a;
    a.size = size;
    return a;
}

TEST(Styles, ResolutionLayers) {
    // Each layer sets the font size to its own number when present; the last present wins.
    for (unsigned mask = 0; mask < 16; ++mask) {
        // Each bit of mask switches one layer on, so the 16 values cover every combination. Mask 5
        // sets the paragraph style and the character style, and the expected size is 3.
        const bool para_style = mask & 1, para_own = mask & 2, char_style = mask & 4, run_own = mask & 8;
        Styles s = Styles::default_();
        // The size is set on Root while the paragraph uses Body, so the first layer also has to
        // come through inheritance.
        s.paragraph.emplace_back(named<ParagraphStyle>("Root")).chars = para_style ? sized(1) : CharAttrs{};
        s.paragraph.push_back(named<ParagraphStyle>("Body", "Root"));
        s.character.emplace_back(named<CharacterStyle>("Strong")).chars = char_style ? sized(3) : CharAttrs{};
        ParaFormat format = ParaFormat::default_();
        format.style = "Body";
        if (para_own) format.chars = sized(2);
        CharFormat run;
        run.style = "Strong";
        if (run_own) run.over = sized(4);

        // Tests the layers from the strongest to the weakest; with none present the size is the
        // default of CharProps.
        const double want = run_own ? 4 : char_style ? 3 : para_own ? 2 : para_style ? 1 : CharProps{}.size;
        const ResolvedPara para = s.resolve_para(format);
        EXPECT_EQ(s.resolve_char(para.chars, run).size, want) << mask;
    }
}

TEST(Styles, ResolutionAlongChains) {
    Styles s = Styles::default_();
    ParaAttrs root, child;
    // Root and Child both set spaceBefore, so the child's 2 must replace 1, while leftIndent 5 is
    // set on the root alone and must be inherited.
    root.spaceBefore = 1;
    root.leftIndent = 5;
    child.spaceBefore = 2;
    s.paragraph.emplace_back(named<ParagraphStyle>("Root")).para = root;
    s.paragraph.emplace_back(named<ParagraphStyle>("Child", "Root")).para = child;
    CharAttrs italic, bold;
    italic.fontStyle = "Italic";
    italic.tracking = 10;
    bold.fontStyle = "Bold";
    s.character.emplace_back(named<CharacterStyle>("Italic")).chars = italic;
    // The base of Bold does not exist. That ends the chain without an error, and Bold's own
    // attributes still apply.
    s.character.emplace_back(named<CharacterStyle>("Bold", "Missing")).chars = bold;

    ParaFormat format = ParaFormat::default_();
    format.style = "Child";
    format.para.mut().rightIndent = 7;
    const auto [para, chars] = s.resolve_para(format);
    EXPECT_EQ(para.spaceBefore, 2);
    EXPECT_EQ(para.leftIndent, 5);
    EXPECT_EQ(para.rightIndent, 7);

    // Resolving by name alone leaves out the paragraph's own overrides, so rightIndent is 0 here
    // and 7 above.
    const auto style_only = s.resolve_para_style("Child");
    EXPECT_EQ(style_only.para.spaceBefore, 2);
    EXPECT_EQ(style_only.para.rightIndent, 0);

    // An overlay style resolved first, then the run's own format on its result.
    CharFormat overlay, run;
    overlay.style = "Italic";
    run.style = "Bold";
    // The order matters: both styles set fontStyle and the later call wins, giving Bold. Tracking
    // 10 from Italic survives because Bold does not set it. Swapping the calls would give Italic.
    const CharProps layered = s.resolve_char(s.resolve_char(chars, overlay), run);
    EXPECT_EQ(layered.fontStyle, "Bold");
    EXPECT_EQ(layered.tracking, 10);

    // A run without a style or overrides keeps its base.
    const CharProps same = s.resolve_char(layered, CharFormat::default_());
    EXPECT_EQ(json::to_value(same), json::to_value(layered));
    // A name that finds no style adds only the own overrides.
    ParaFormat stray = ParaFormat::default_();
    // Differs from Child by case alone. There is no fallback to a similar or default style, so
    // spaceBefore stays 0 and not 2.
    stray.style = "child";
    stray.para.mut().rightIndent = 3;
    EXPECT_EQ(s.resolve_para(stray).para.spaceBefore, 0);
    EXPECT_EQ(s.resolve_para(stray).para.rightIndent, 3);
}

// The built-in styles must not set any attribute that moves a result away from the program's
// defaults.
TEST(Styles, BuiltInSheetResolvesToDefaults) {
    const Styles s = Styles::default_();
    const ResolvedPara r = s.resolve_para(ParaFormat::default_());
    EXPECT_EQ(json::to_value(r.para), json::to_value(ParaProps::defaults()));
    EXPECT_EQ(json::to_value(r.chars), json::to_value(CharProps::defaults()));
}

// A free name is returned unchanged; otherwise a space and a number from 2 up are added until a
// free name is found. Gaps are used, so Frame and Frame 3 give Frame 2. A number already in the
// wanted name is not counted up, which turns "Paragraph Style 1" into "Paragraph Style 1 2".
TEST(Styles, UniqueName) {
    struct Case {
        std::vector<std::string> names;
        std::string wanted;
        std::string want;
    };
    const Case cases[] = {
        {{}, "Frame", "Frame"},
        {{"Frame"}, "Frame", "Frame 2"},
        {{"Frame", "Frame 2"}, "Frame", "Frame 3"},
        {{"Frame 2"}, "Frame", "Frame"},
        {{"frame"}, "Frame", "Frame"},
        {{"Frame", "Frame 3"}, "Frame", "Frame 2"},
        {{"Paragraph Style 1"}, "Paragraph Style 1", "Paragraph Style 1 2"},
        {{""}, "", " 2"},
    };
    for (const Case& c : cases) EXPECT_EQ(Styles::unique_name(c.names, c.wanted), c.want) << c.wanted;

    // Every candidate up to the list's length taken: the search tries one more and ends.
    std::vector<std::string> taken{"W"};
    // Fifty names are taken, W and W 2 to W 50. The search asks for W and then W 2 to W 51, which
    // makes 51 questions, each candidate once.
    for (int n = 2; n <= 50; ++n) taken.push_back("W " + std::to_string(n));
    int asked = 0;
    const std::string got = Styles::unique_name("W", [&](std::string_view name) {
        ++asked;
        return std::find(taken.begin(), taken.end(), name) != taken.end();
    });
    EXPECT_EQ(got, "W 51");
    EXPECT_EQ(asked, 51);
}

TEST(Styles, CopyOnWriteKeepsEarlierSheet) {
    Shared<Styles> first = make_shared_part<Styles>(Styles::default_());
    Shared<Styles> second = first;
    // The first make_mut finds the sheet shared and gives second its own copy. The second call
    // must go on working on that copy, so the spacing set here is still there at the end.
    make_mut(second).paragraph[1].para.spaceBefore = 12;
    make_mut(second).exportTags["p:Body"] = ExportTag{"h1", ""};
    EXPECT_FALSE(same_part(first, second));
    EXPECT_EQ(*first, Styles::default_());
    EXPECT_EQ(second->paragraph[1].para.spaceBefore, 12);
}

}  // namespace
}  // namespace styles_test
}  // namespace brivane::doc
