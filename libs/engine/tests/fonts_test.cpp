// Fonts in the document and font replacement, through the command table.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "doc/cjk.h"
#include "doc/document.h"
#include "doc/story.h"
#include "doc/table.h"
#include "doc/styles/styles.h"
#include "doc/styles/text_styles.h"
#include "engine/session.h"
#include "fixture.h"
#include "page_fixture.h"

namespace fonts_test {

using namespace brivane;
using namespace brivane::engine;
using json::Value;

// Builds one-story documents whose fonts come from local formatting, a composite font and named
// styles, then checks how font.list counts those fonts and font.replace renames them. Each
// open_text makes a fresh document and keeps the id of its story, so text() reads the story opened
// last. The commands run through the base fixture, which answers with JSON text that the tests
// compare directly or parse first. Table cells get a test of their own because their text lies
// apart from the story's characters.
struct Fonts : engine::testing::PageSession {
    doc::StoryId story;

    // One story of `text`; each (start, end, family, style) sets local formatting ("" leaves unset).
    struct Local {
        // Byte offsets into the text as passed in, end exclusive, counted before an anchor mark is
        // put in front.
        std::size_t start, end;
        std::string family, style;
    };
    // Everything is prepared on a document outside the session and handed over by open at the end,
    // so the commands under test meet it complete. Every document gets the composite font Mix and
    // the styles PS and CS, whether or not the text uses them.
    void open_text(std::string_view text, const std::vector<Local>& locals, bool anchor = false) {
        doc::Document d = engine::testing::document();
        auto made = d.add_text_frame(doc::SpreadRef::doc(0), {36, 36, 500, 700}, d.layers.front().id, text,
                                     doc::ParaFormat{});
        // A failed assertion leaves this helper only, not the test that called it.
        ASSERT_TRUE(made);
        story = made->second;
        doc::Story& s = *d.story_mut(story);
        for (const Local& l : locals)
            s.format_chars(l.start, l.end, [&](doc::CharFormat& f) {
                // Only a non-empty part is written, so a local with just a style leaves the family
                // unset and the run takes it from its surroundings, as the first run in List does.
                if (!l.family.empty()) f.over.mut().fontFamily = l.family;
                if (!l.style.empty()) f.over.mut().fontStyle = l.style;
            });
        // This has to follow the formatting: a mark put in first would shift the text and move
        // each range off its letters. At position 0 the mark joins the first run, which is why
        // List counts 3 characters for the two letters of ab.
        if (anchor) s.insert_anchor(0, "a");
        doc::CompositeFont mix;
        mix.name = "Mix";
        // Both entries claim b. List expects b under Testfam Bold and only a under Source Sans 3,
        // so the later entry wins.
        mix.entries = {{.name = "", .characters = "ab", .family = "Source Sans 3", .style = "Regular"},
                       {.name = "", .characters = "b", .family = "Testfam", .style = "Bold"}};
        d.styles_mut().compositeFonts.push_back(mix);
        doc::ParagraphStyle ps;
        ps.name = "PS";
        // The family is spelled testfam here, TESTFAM in CS and Testfam in Mix, so a replacement
        // reaches all three only if it compares without case. PS also sets no style, which the
        // case with a style in Replace depends on.
        ps.chars.fontFamily = "testfam";
        d.styles_mut().paragraph.push_back(ps);
        doc::CharacterStyle cs;
        cs.name = "CS";
        cs.chars.fontFamily = "TESTFAM";
        cs.chars.fontStyle = "Bold";
        d.styles_mut().character.push_back(cs);
        open(std::move(d));
    }
    const doc::Story& text() { return *d().story(story); }
};

TEST_F(Fonts, List) {
    open(engine::testing::document());
    // A document without text lists no fonts, whatever its styles name.
    EXPECT_EQ(run("font.list", "{}"), "[]");
    // "ab" local: Source Serif 4 Wobbly (a style the family lacks); "\n" alone in a missing font
    // (its paragraph is empty: listed with 0); "cab" composite: c unclaimed; the anchor mark counts.
    open_text("ab\n\ncab", {{0, 2, "", "wobbly"}, {3, 4, "Nofont", "Regular"}, {4, 7, "CompositeFont/Mix", ""}}, true);
    const Value got = Value::parse(run("font.list", "{}"));
    // The order of rows counts in this comparison, the order of keys does not. Rows with a missing
    // family or style stand before the one that is complete. The first line break ends a paragraph
    // that has letters, so it adds no row, and neither do PS and CS, which no text uses.
    const Value want = Value::parse(R"([
        {"family":"Nofont","style":"Regular","characters":0,"missing":true,"styleMissing":false,"source":null},
        {"family":"Source Serif 4","style":"wobbly","characters":3,"missing":false,"styleMissing":true,"source":"bundled"},
        {"family":"Testfam","style":"Bold","characters":1,"missing":true,"styleMissing":false,"source":null},
        {"family":"Source Sans 3","style":"Regular","characters":1,"missing":false,"styleMissing":false,"source":"bundled"}
    ])");
    EXPECT_EQ(got, want) << got.dump();
    // ASCII letters compare without case; other letters do not.
    open_text("ab", {{0, 1, "", "bold"}, {1, 2, "", "\u00C9"}});
    const Value styles = Value::parse(run("font.list", "{}"));
    // The size is asserted, not just expected, because the lines below index both rows.
    ASSERT_EQ(styles.size(), 2u) << styles.dump();
    // The second letter's style comes first in the list because the family lacks it, while bold is
    // found as the family's Bold.
    EXPECT_EQ(styles[0]["style"], "\u00C9");
    EXPECT_EQ(styles[0]["styleMissing"], true);
    EXPECT_EQ(styles[1]["style"], "bold");
    EXPECT_EQ(styles[1]["styleMissing"], false);
}

TEST_F(Fonts, Replace) {
    // The number changed adds up runs, styles and composite entries. For the whole family that is
    // 3 runs, PS, CS and one entry of Mix, so 6. With style bold it is the first run, CS and the
    // entry, so 3.
    struct Case {
        const char* params;
        int changed;
        std::vector<std::string> families;  // of the three runs afterwards
        std::vector<std::string> styles;
    };
    const Case cases[] = {
        // Styles (paragraph, character, composite entry) and every run of the family.
        {R"({"family": "TESTFAM", "toFamily": "New"})", 6, {"New", "New", "New"}, {"Bold", "Italic", ""}},
        // With a style: an unset style never matches.
        {R"({"family": "testfam", "style": "bold", "toFamily": "New", "toStyle": "Black"})", 3,
         {"New", "Testfam", "Testfam"}, {"Black", "Italic", ""}},
        {R"({"family": "Testfam", "toFamily": "New", "redefineStyles": false})", 3, {"New", "New", "New"},
         {"Bold", "Italic", ""}},
        {R"({"family": "Testfam", "toFamily": "New", "redefineStyles": true})", 6, {"New", "New", "New"},
         {"Bold", "Italic", ""}},
        {R"({"family": "Unused", "toFamily": "New"})", 0, {"Testfam", "Testfam", "Testfam"}, {"Bold", "Italic", ""}},
    };
    for (const Case& c : cases) {
        // A new document for each case keeps one replacement from feeding the next. The three runs
        // differ in style, so they stay separate even when all end up with the same family.
        open_text("abc", {{0, 1, "Testfam", "Bold"}, {1, 2, "Testfam", "Italic"}, {2, 3, "Testfam", ""}});
        EXPECT_EQ(run("font.replace", c.params), "{\"changed\":" + std::to_string(c.changed) + "}") << c.params;
        std::vector<std::string> families, styles;
        for (const doc::CharRun& r : text().chars) {
            // An unset family or style reads as an empty string, which is how the table above
            // writes it.
            families.push_back(r.format.over->fontFamily.value_or(""));
            styles.push_back(r.format.over->fontStyle.value_or(""));
        }
        EXPECT_EQ(families, c.families) << c.params;
        EXPECT_EQ(styles, c.styles) << c.params;
    }
    // Without redefining, the styles keep their family.
    open_text("abc", {{0, 3, "Testfam", ""}});
    ASSERT_EQ(run("font.replace", R"({"family": "Testfam", "toFamily": "New", "redefineStyles": false})"),
              R"({"changed":1})");
    // The lower-case spelling shows the style was left alone, not rewritten with an equal name.
    EXPECT_EQ(d().styles->find_paragraph("PS")->chars.fontFamily, "testfam");
    EXPECT_EQ(refused("font.replace", R"({"toFamily": "x"})"), "invalid parameters for `font.replace`: missing family");
    EXPECT_EQ(refused("font.replace", R"({"family": "x", "toFamily": 5})"),
              "invalid parameters for `font.replace`: `toFamily` must be a text");
    EXPECT_EQ(refused("font.replace", R"({"family": "x"})"), "invalid parameters for `font.replace`: missing toFamily");
    // With both parameters absent the family is the one reported.
    EXPECT_EQ(refused("font.replace", "{}"), "invalid parameters for `font.replace`: missing family");
}

// Table cells are counted and replaced like the story's own text.
TEST_F(Fonts, TableCells) {
    open_text("abc", {});
    change([&](doc::Document& d) {
        doc::Story& s = *d.story_mut(story);
        // The table goes in after the first letter, with an id taken from the document's counter
        // so that it clashes with no other object.
        const std::uint64_t id = s.table_at(s.insert_table(1, engine::testing::grid(++d.nextId, {{"xy", "z"}}))).value();
        // Only the cell holding xy is formatted. The cell with z keeps the default font, so the
        // count of 2 below comes from this cell alone.
        s.table_mut(id)->cells[0].text.mut().format_chars(0, 2, [](doc::CharFormat& f) { f.over.mut().fontFamily = "Testfam"; });
    });
    const Value listed = Value::parse(run("font.list", "{}"));
    ASSERT_FALSE(listed.empty());
    // Testfam is missing, so it is listed ahead of the default font that the story's own letters
    // use.
    EXPECT_EQ(listed[0]["family"], "Testfam") << listed.dump();
    EXPECT_EQ(listed[0]["characters"], 2) << listed.dump();
    // With styles left out, the single change is the run in the cell. Otherwise PS, CS and the
    // entry of Mix would be counted too.
    EXPECT_EQ(run("font.replace", R"({"family": "testfam", "toFamily": "New", "redefineStyles": false})"),
              R"({"changed":1})");
    const doc::Table& table = *text().tables.begin()->second;
    EXPECT_EQ(table.cells[0].text->chars.front().format.over->fontFamily, "New");
}

}  // namespace fonts_test
