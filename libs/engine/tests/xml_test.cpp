// The XML family through the command table: tags on items and text, reading order, export,
// import and the DTD commands.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "doc/story.h"
#include "engine/cmd/edit.h"
#include "engine/cmd/xml.h"
#include "object_fixture.h"

namespace xml_test {

using namespace brivane;
using namespace brivane::engine;
using geom::Rect;
using json::Value;
namespace xml = engine::cmd::xml;
namespace fs = std::filesystem;

// Runs a shell command; its exit status.
int shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// The fixture for the tests below. Helpers that edit the document directly go through change(),
// which hands back what its callback returns; callbacks with nothing to hand back return 0. What
// is under test goes through run() and error() by command name.
struct Xml : engine::testing::ObjectSession {
    // A text frame of `r` showing `text` (paragraphs in `styles`, in order, when given), tagged `tag`.
    doc::ItemId frame(Rect r, std::string_view text, std::string tag, std::vector<std::string> styles = {}) {
        return change([&](doc::Document& d) {
            auto made = d.add_text_frame(doc::SpreadRef::doc(0), r, d.layers.front().id, text, doc::ParaFormat{});
            d.item_mut(made->first)->xmlTag = tag;
            doc::Story& s = *d.story_mut(made->second);
            // Stops at the shorter of the two lists: paragraphs beyond `styles` keep the style
            // they were made with, and names beyond the paragraphs are ignored.
            for (std::size_t i = 0; i < styles.size() && i < s.paras.size(); ++i) s.paras.mut(i).style = styles[i];
            return made->first;
        });
    }
    doc::ItemId box(Rect r, std::string tag) {
        // Adding and tagging are two edits, as the id has to exist before the tag can be set on
        // it.
        const doc::ItemId id = add(r);
        change([&](doc::Document& d) {
            d.item_mut(id)->xmlTag = std::move(tag);
            return 0;
        });
        return id;
    }
    // Looks the story up in the document current at the call. A test that edits in between calls
    // it again and doesn't keep the old reference.
    const doc::Story& story_of(doc::ItemId f) const { return *st->doc->story(item(f).content.text()->story); }
    // Gives the runs of the frame's story these lengths and inline tags ("" for none).
    void runs(doc::ItemId f, std::vector<std::pair<std::size_t, std::string>> list) {
        const doc::StoryId id = item(f).content.text()->story;
        change([&](doc::Document& d) {
            doc::Story& s = *d.story_mut(id);
            // The old runs are dropped, so the new lengths have to cover the whole text: "one two"
            // takes {3, 4}, seven in all. An empty tag leaves the run without any override.
            s.chars.clear();
            for (auto& [len, tag] : list) {
                doc::CharRun run{len, {}};
                if (!tag.empty()) run.format.over.mut().xmlTag = tag;
                s.chars.push_back(std::move(run));
            }
            return 0;
        });
    }
    // Without a path the command returns the document as text and writes no file.
    std::string exported() { return (*run("file.exportXml"))["text"]; }
    Value tags() { return (*run("xml.tags"))["tags"]; }
    // ASSERT_TRUE leaves only this helper when it fails, not the test that called it.
    void paragraph_style(const char* name) { ASSERT_TRUE(run("style.paragraph.create", {{"name", name}})); }
};

constexpr const char* DECLARATION = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

TEST(XmlNames, ValidName) {
    // "\xC3\xA9" and "1" are separate literals because a hex escape takes in every hex digit after
    // it, so the 1 would become part of the escape. The superscript two is allowed after a letter
    // but not as the first character, and the colon is refused everywhere.
    const std::pair<const char*, bool> cases[] = {
        {"_a", true},   {"\xC3\xA9" "1", true}, {"a-b.c", true}, {"chapter", true}, {"\xE0\xA4\x95", true},
        {"a\xC2\xB2", true},  // a superscript two is numeric (No)
        {"", false},    {"1a", false},  {"-a", false},   {".a", false},    {"a b", false},
        {"a:b", false}, {"a/b", false}, {"\xC2\xB2", false},
    };
    for (const auto& [name, ok] : cases) EXPECT_EQ(xml::valid_name(name), ok) << name;
}

TEST(XmlNames, PlainIsTheCopyFilter) {
    // Comparing addresses shows that both names are one function, so tags and copied text can't
    // come to filter differently.
    EXPECT_EQ(&xml::plain, &cmd::edit::plain);
    // U+2028 becomes a line feed, U+E000 to U+E1FF are tried at both ends and dropped, and U+E200,
    // the next one, is kept.
    EXPECT_EQ(xml::plain("a\u2028b\nc\uE000\uE0FF\uE1FFd\uE200"), "a\nb\ncd\uE200");
}

TEST_F(Xml, NewTagTrimsAndTakesThePaletteInTurn) {
    EXPECT_EQ(*run("xml.newTag", {{"name", "  head  "}}), (Value{{"name", "head"}}));
    const auto snapshot = st->doc;
    // Adding a name that is there already succeeds but leaves the document as it was, so there is
    // one undo step and not two.
    EXPECT_EQ(*run("xml.newTag", {{"name", "head"}}), (Value{{"name", "head"}}));
    EXPECT_EQ(st->doc, snapshot);
    EXPECT_EQ(undo_labels(), std::vector<std::string>{"New Tag"});
    EXPECT_EQ(tags().size(), 1u);
    // A missing name is treated as an empty one, which is why the message shows nothing between
    // the backquotes.
    EXPECT_EQ(error("xml.newTag"), "invalid parameters for `xml.newTag`: `` isn't a valid XML name");
    EXPECT_EQ(error("xml.newTag", {{"name", "a b"}}), "invalid parameters for `xml.newTag`: `a b` isn't a valid XML name");
    // Six more names make seven tags, enough to see the palette start over.
    for (const char* name : {"b", "c", "d", "e", "f", "g"}) ASSERT_TRUE(run("xml.newTag", {{"name", name}}));
    const Value list = tags();
    ASSERT_EQ(list.size(), 7u);
    // The colour follows from how many tags there are when one is added. The first is added at
    // count 0 and the seventh at count 6, and both get the same colour, so the palette has six.
    EXPECT_EQ(list[0], (Value{{"name", "head"}, {"color", {230, 120, 40}}}));
    EXPECT_EQ(list[1]["color"], (Value{60, 140, 220}));
    EXPECT_EQ(list[5]["color"], (Value{200, 170, 40}));
    EXPECT_EQ(list[6]["color"], (Value{230, 120, 40}));
    // Deleting one and adding another: the colour of the count at that moment.
    ASSERT_TRUE(run("xml.deleteTag", {{"name", "b"}}));
    ASSERT_TRUE(run("xml.newTag", {{"name", "h"}}));
    // After the delete six tags are left, so `h` is added at count 6 and starts the palette over.
    // It shares its colour with `head` and `g`: colours aren't unique.
    EXPECT_EQ(tags()[6], (Value{{"name", "h"}, {"color", {230, 120, 40}}}));
    EXPECT_EQ(*run("xml.tags"), (Value{{"root", "Root"}, {"tags", tags()}, {"styleMap", Value::array()}, {"dtd", false}}));
}

TEST_F(Xml, DeleteTagUntagsFramesOnly) {
    paragraph_style("Head");
    const doc::ItemId f = frame({36, 36, 300, 200}, "one two", "note");
    // The same name is used for the frame and for the first three characters, so the test can tell
    // what the delete clears and what it leaves.
    runs(f, {{3, "note"}, {4, ""}});
    ASSERT_TRUE(run("xml.newTag", {{"name", "note"}}));
    ASSERT_TRUE(run("xml.mapStyle", {{"style", "Head"}, {"tag", "note"}}));
    ASSERT_TRUE(run("xml.deleteTag", {{"name", "note"}}));
    EXPECT_EQ(item(f).xmlTag, "");
    // The tag inside the text outlives the delete, though the frame's tag, the entry in the list
    // and the style mapping are gone.
    EXPECT_EQ(story_of(f).chars.front().format.over->xmlTag, "note");
    EXPECT_EQ(tags(), Value::array());
    EXPECT_EQ((*run("xml.tags"))["styleMap"], Value::array());
    // Deleting a name that isn't in the list is no error.
    EXPECT_TRUE(run("xml.deleteTag", {{"name", "never"}}));
}

TEST_F(Xml, TagTargetsAndUntagging) {
    const doc::ItemId a = add(), b = add({0, 100, 50, 150});
    select({a});
    // `a` is selected, yet an empty list is taken at its word: the selection is used only when
    // `ids` isn't given.
    EXPECT_EQ(error("xml.tag", {{"tag", "fig"}, {"ids", Value::array()}}),
              "invalid parameters for `xml.tag`: select objects to tag");
    // Entries that can't be ids are passed over. As nothing remains, the answer is the same as for
    // an empty list.
    EXPECT_EQ(error("xml.tag", {{"tag", "fig"}, {"ids", {"x", -1}}}),
              "invalid parameters for `xml.tag`: select objects to tag");
    EXPECT_EQ(error("xml.tag", {{"tag", "1fig"}}), "invalid parameters for `xml.tag`: `1fig` isn't a valid XML name");
    // "ids" that is no list is refused: it once fell back to the selection.
    EXPECT_EQ(error("xml.tag", {{"tag", "fig"}, {"ids", 5}}), "invalid parameters for `xml.tag`: `ids` must be a list of object ids");
    // None of the refused calls may have tagged the selected object.
    EXPECT_EQ(item(a).xmlTag, "");
    ASSERT_TRUE(run("xml.tag", {{"tag", "fig"}}));
    EXPECT_EQ(item(a).xmlTag, "fig");
    EXPECT_EQ(item(b).xmlTag, "");
    // The unknown id 999 is ignored as long as another one in the list exists.
    ASSERT_TRUE(run("xml.tag", {{"tag", "fig"}, {"ids", {b.value, 999}}}));
    EXPECT_EQ(item(b).xmlTag, "fig");
    // Tagging also adds a new name to the tag list, and only once though two objects now use it.
    EXPECT_EQ(tags().size(), 1u);
    // Leaving out `tag` removes the object's tag.
    ASSERT_TRUE(run("xml.tag", {{"ids", {a.value}}}));
    EXPECT_EQ(item(a).xmlTag, "");
    select({});
    EXPECT_EQ(error("xml.tag", {{"tag", "fig"}}), "invalid parameters for `xml.tag`: select objects to tag");
}

TEST_F(Xml, TagTextRunsTypeChar) {
    const doc::ItemId f = frame({36, 36, 300, 200}, "one two", "body");
    st->selection = {};
    // Both ends of the selection are 0, so it is a caret with no text in it.
    st->selection.text = doc::TextSel{item(f).content.text()->story, 0, 0, f, std::nullopt};
    // The name is checked before the selection: there is no text selected here either, but the
    // message is about the name.
    EXPECT_EQ(error("xml.tagText", {{"tag", "a:b"}}), "invalid parameters for `xml.tagText`: `a:b` isn't a valid XML name");
    EXPECT_EQ(error("xml.tagText", {{"tag", "em"}}), "invalid parameters for `xml.tagText`: select some text");
    // Moving the focus to 3 selects "one", so the tag should land on the first run of the story.
    st->selection.text->focus = 3;
    // The streamed error() is evaluated only if the assertion fails. It runs the command a second
    // time, just to get the message.
    ASSERT_TRUE(run("xml.tagText", {{"tag", "em"}})) << error("xml.tagText", {{"tag", "em"}});
    EXPECT_EQ(story_of(f).chars.front().format.over->xmlTag, "em");
    EXPECT_EQ(tags()[0]["name"], "em");
    // Two undo steps: the inner command's, then the added tag's.
    ASSERT_EQ(undo_labels().size(), 2u);
    EXPECT_EQ(undo_labels().back(), "Tag Text");
    // Without a tag the command takes the inline tag off the selected text again.
    ASSERT_TRUE(run("xml.tagText", Value::object()));
    EXPECT_NE(story_of(f).chars.front().format.over->xmlTag, "em");
}

TEST_F(Xml, MapStyleReplacesAndRefusesBadNames) {
    paragraph_style("Head");
    paragraph_style("Body");
    ASSERT_TRUE(run("xml.mapStyle", {{"style", "Head"}, {"tag", "h1"}}));
    ASSERT_TRUE(run("xml.mapStyle", {{"style", "Body"}, {"tag", "p"}}));
    // Mapping `Head` a second time replaces its tag, so the list below has one pair for each
    // style.
    ASSERT_TRUE(run("xml.mapStyle", {{"style", "Head"}, {"tag", "title"}}));
    // Value::array is written out because nlohmann::json reads a braced list of pairs that start
    // with a string as an object, and the command returns an array of arrays.
    EXPECT_EQ((*run("xml.tags"))["styleMap"], Value::array({Value::array({"Body", "p"}), Value::array({"Head", "title"})}));
    EXPECT_EQ(error("xml.mapStyle", {{"style", "None"}, {"tag", "x"}}),
              "invalid parameters for `xml.mapStyle`: no paragraph style `None`");
    // An empty string is a bad name here and doesn't remove the mapping. Only null does, as the
    // next call shows.
    for (const char* bad : {"", "a b", "1x"})
        EXPECT_EQ(error("xml.mapStyle", {{"style", "Head"}, {"tag", bad}}),
                  fmt::format("invalid parameters for `xml.mapStyle`: `{}` isn't a valid XML name", bad));
    ASSERT_TRUE(run("xml.mapStyle", {{"style", "Head"}, {"tag", nullptr}}));
    EXPECT_EQ((*run("xml.tags"))["styleMap"], Value::array({Value::array({"Body", "p"})}));
}

TEST_F(Xml, StructureListsKindsInReadingOrder) {
    // The text holds a line separator and a private-use character, so the expected "a\nb\nc" shows
    // that the structure lists text after the plain() filter.
    const doc::ItemId t = frame({36, 36, 300, 100}, "a\u2028b\nc\uE000", "story");
    const doc::ItemId in = box({40, 300, 60, 320}, "inner");
    const doc::ItemId g = group_of({in});
    change([&](doc::Document& d) {
        d.item_mut(g)->xmlTag = "set";
        return 0;
    });
    // The text frame is higher on the page and comes first. The group comes before its own member,
    // and both are objects whose text is null, not "".
    EXPECT_EQ(*run("xml.structure"),
              (Value{{"root", "Root"},
                     {"elements",
                      {{{"tag", "story"}, {"id", t.value}, {"kind", "text"}, {"text", "a\nb\nc"}},
                       {{"tag", "set"}, {"id", g.value}, {"kind", "object"}, {"text", nullptr}},
                       {{"tag", "inner"}, {"id", in.value}, {"kind", "object"}, {"text", nullptr}}}}}));
}

// The fixture for reading order, on a spread whose pages don't touch, so that objects can lie on a
// page, between the two or outside both.
struct XmlOrder : Xml {
    XmlOrder() {
        // Two pages with a gap between them: 0..300 and 400..700.
        change([](doc::Document& d) {
            auto& pages = doc::make_mut(d.spreads.mut(0)).pages;
            pages.push_back(pages.front());
            pages[0].width = 300;
            pages[1].width = 300;
            pages[1].x = 400;
            return 0;
        });
    }
};

// The order is by page, then by top edge in whole tenths of a point, then by left edge. Tenths are
// cut off, not rounded: 100.02, 100.07 and 100.08 all count as 100.0, so x decides (10, 50, 90),
// while 100.12 counts as 100.1 and comes later though its x is 0.
TEST_F(XmlOrder, TenthsOfAPointPagesAndWalkOrder) {
    const doc::ItemId right = box({50, 100.07, 60, 110}, "a");  // same tenth as `left`: x decides
    const doc::ItemId left = box({10, 100.02, 20, 110}, "b");
    const doc::ItemId lower = box({0, 100.12, 5, 110}, "c");     // a later tenth than `upper`
    const doc::ItemId upper = box({90, 100.08, 95, 110}, "d");
    const doc::ItemId same1 = box({100, 200, 110, 210}, "e");    // equal keys: stored order
    const doc::ItemId same2 = box({100, 200, 110, 210}, "f");
    // The centre is at x = 350, between the pages. It counts to the second page, where y = 0 puts
    // it before `second` at y = 50.
    const doc::ItemId gap = box({340, 0, 360, 10}, "g");         // centre in the gap: the rightmost page
    const doc::ItemId far_left = box({-100, 0, -50, 10}, "h");   // left of the leftmost page
    const doc::ItemId far_right = box({900, 0, 950, 10}, "i");   // beyond the rightmost page
    const doc::ItemId second = box({400, 50, 450, 60}, "j");
    const doc::ItemId member = box({30, 500, 40, 510}, "k");
    // This one has no tag and must not appear in the result, though it is in a tagged group.
    const doc::ItemId untagged = add({30, 500, 40, 510});
    const doc::ItemId grp = group_of({member, untagged});
    change([&](doc::Document& d) {
        d.item_mut(grp)->xmlTag = "l";
        return 0;
    });
    // `far_left` opens the first page because its y is 0. On the second page `gap` and `far_right`
    // share y = 0, so x decides, 340 before 900.
    const std::vector<doc::ItemId> want{far_left, left, right, upper, lower, same1, same2, grp, member,
                                        gap,      far_right, second};
    EXPECT_EQ(xml::tagged(*st->doc), want);
}

TEST_F(Xml, ExportWritesTheTaggedContent) {
    // Without tagged objects the root is still written, with its end tag on a line of its own.
    EXPECT_EQ(exported(), std::string(DECLARATION) + "<Root>\n</Root>\n");
    paragraph_style("Head");
    // A tag in the list that no object uses leaves no trace in the export.
    ASSERT_TRUE(run("xml.newTag", {{"name", "x"}}));
    change([](doc::Document& d) {
        d.xml.mut().root = "book";
        return 0;
    });
    // Covers what is escaped: `&`, `<`, `>` and the double quote are, the apostrophe and the line
    // feeds are kept.
    const doc::ItemId plain = frame({36, 36, 300, 60}, "a & b < c > d \"q\" it's\nline two\nthree", "p");
    const doc::ItemId inline_ = frame({36, 80, 300, 100}, "abcdefgh", "runs");
    // The two `em` runs stand side by side and are joined into one element around "abcd". The
    // untagged run stays as bare text between the elements.
    runs(inline_, {{2, "em"}, {2, "em"}, {2, ""}, {2, "b"}});
    ASSERT_TRUE(run("xml.mapStyle", {{"style", "Head"}, {"tag", "title"}}));
    // One paragraph has a mapped style and one hasn't. The mapping makes the frame's content go on
    // lines of its own: the first paragraph as a `title` element, the second as bare text at the
    // same indent. The frames above have no mapped style and stay on one line with their tags.
    frame({36, 120, 300, 140}, "Heading\nbody text", "chapter", {"Head", "[Basic Paragraph]"});
    const doc::ItemId linked = box({36, 160, 100, 200}, "fig");
    const doc::ItemId embedded = box({36, 220, 100, 260}, "fig");
    const doc::ItemId missing = box({36, 280, 100, 300}, "fig");
    change([&](doc::Document& d) {
        for (auto [id, asset, name, link] : {std::tuple{linked, 900u, "a.png", std::optional<std::string>("/i/a&b.png")},
                                             std::tuple{embedded, 901u, "b.png", std::optional<std::string>()},
                                             std::tuple{missing, 902u, "", std::optional<std::string>()}}) {
            doc::Graphic g;
            g.asset = doc::AssetId{asset};
            d.item_mut(id)->content = g;
            // An empty name marks the third case: its graphic refers to asset 902, which is never
            // added.
            if (!*name) continue;
            auto a = std::make_shared<doc::Asset>();
            a->id = doc::AssetId{asset};
            a->name = name;
            a->link = link;
            d.assets[a->id] = a;
        }
        return 0;
    });
    // The group and its member should come out as two empty elements side by side. The export is
    // flat and doesn't nest them.
    const doc::ItemId in = box({36, 400, 50, 410}, "member");
    const doc::ItemId g = group_of({in});
    change([&](doc::Document& d) {
        d.item_mut(g)->xmlTag = "set";
        return 0;
    });
    (void)plain;
    const std::string want = std::string(DECLARATION) +
                             "<book>\n"
                             "  <p>a &amp; b &lt; c &gt; d &quot;q&quot; it's\nline two\nthree</p>\n"
                             "  <runs><em>abcd</em>ef<b>gh</b></runs>\n"
                             "  <chapter>\n"
                             "    <title>Heading</title>\n"
                             "    body text\n"
                             "  </chapter>\n"
                             "  <fig href=\"file:///i/a&amp;b.png\"/>\n"
                             "  <fig href=\"file://b.png\"/>\n"
                             "  <fig href=\"file://\"/>\n"
                             "  <set/>\n"
                             "  <member/>\n"
                             "</book>\n";
    EXPECT_EQ(exported(), want);
    // A path that is no text is refused and not treated as absent, which would have returned the
    // text.
    EXPECT_EQ(error("file.exportXml", {{"path", 5}}), "invalid parameters for `file.exportXml`: `path` must be a text");
    EXPECT_EQ(*run("file.exportXml"), (Value{{"text", want}, {"bytes", want.size()}}));

    const fs::path dir = fs::temp_directory_path() / ("xml_test_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path out = dir / "out.xml";
    // With a path the result gives the path and the number of bytes and leaves out the text, so
    // the file is read back and compared.
    EXPECT_EQ(*run("file.exportXml", {{"path", out.string()}}), (Value{{"path", out.string()}, {"bytes", want.size()}}));
    std::ifstream in_file(out);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in_file), {}), want);
    // A second reader has to accept the file. This needs xmllint to be installed: without it the
    // shell's status isn't 0.
    EXPECT_EQ(shell("xmllint --noout '" + out.string() + "'"), 0);
    // rfind with position 0 finds only a match at the start, so this asks that the message begin
    // with the path. The rest of the message isn't compared.
    EXPECT_EQ(error("file.exportXml", {{"path", (dir / "no" / "such.xml").string()}}).rfind((dir / "no").string(), 0),
              0u);
    fs::remove_all(dir);
}

// Text XML cannot carry (C0 controls, U+FFFE, U+FFFF) is left out of the export, which says so.
TEST_F(Xml, ExportLeavesOutWhatXmlCannotCarry) {
    (void)frame({36, 36, 300, 60}, "a\x01" "b\x1F\tc\xEF\xBF\xBE\xEF\xBF\xBF" "d", "p");
    const Value result = *run("file.exportXml");
    // \x01, \x1F, U+FFFE and U+FFFF go, which makes the 4 in the warning. The tab is a control
    // character too, but XML allows it.
    EXPECT_EQ(result["text"], std::string(DECLARATION) + "<Root>\n  <p>ab\tcd</p>\n</Root>\n");
    EXPECT_EQ(result["warnings"],
              Value::array({"4 characters that XML cannot carry (control characters, U+FFFE, U+FFFF) were left out"}));
}

// The other writers of XML leave out the same characters and say so too.
TEST_F(Xml, EveryXmlExportSaysWhatItLeftOut) {
    (void)frame({36, 36, 300, 200}, "first line\na\x01" "b\x1F\tc\xEF\xBF\xBE\xEF\xBF\xBF" "d", "p");
    // The same four characters as in the test before, so the count in the warning has to be the
    // same in each format.
    const Value said =
        Value::array({"4 characters that XML cannot carry (control characters, U+FFFE, U+FFFF) were left out"});
    // The exports that ship pages say what preflight finds as well: the two non-characters are
    // glyphs no face has.
    Value with_preflight = said;
    // The preflight line comes after the one about left-out characters, and the arrays are
    // compared in order.
    with_preflight.push_back("Missing glyphs in Source Serif 4 Regular: \uFFFE \uFFFF (page 1)");
    for (const char* command : {"file.exportEpub", "file.exportFixedEpub", "file.exportHtml", "file.exportIdml"}) {
        const auto result = run(command, Value::object());
        ASSERT_TRUE(result) << command;
        // The IDML export is the one of the four without the preflight line. A string_view is made
        // because comparing two `const char*` would compare addresses.
        const bool checked = std::string_view(command) != "file.exportIdml";
        // value() gives null when there is no "warnings" key, so a command that says nothing shows
        // up as a plain mismatch and not as an exception.
        EXPECT_EQ(result->value("warnings", Value()), checked ? with_preflight : said) << command;
    }
}

TEST_F(Xml, ImportPoursElementsIntoTaggedFrames) {
    // Two frames share the tag `p`, and the upper one is filled first. The frame tagged `q` shows
    // that other tags are left alone.
    const doc::ItemId first = frame({36, 36, 300, 60}, "old one", "p");
    const doc::ItemId second = frame({36, 100, 300, 120}, "old two", "p");
    const doc::ItemId other = frame({36, 200, 300, 220}, "other", "q");
    struct Case {
        const char* xml;
        Value result;
        std::vector<std::string> texts;  // of first, second, other
    };
    // Elements go to frames with the same tag in turn: of three `p`, two are placed and the third
    // is unmatched. A prefix is ignored, so `ns:q` fills `q`. If children have text of their own,
    // they become the paragraphs, and the element's own text and deeper text are dropped, which
    // gives "child\nrest". If they have none, the element's own text is used. An undeclared entity
    // such as `&nbsp;` leaves nothing behind.
    const Case cases[] = {
        {"<r><x>1</x></r>", {{"placed", 0}, {"unmatched", 1}}, {"old one", "old two", "other"}},
        {"<r><p> A </p><p>B\n  C </p><p>D</p></r>", {{"placed", 2}, {"unmatched", 1}}, {"A", "B\nC", "other"}},
        {"<r><ns:q/></r>", {{"placed", 1}, {"unmatched", 0}}, {"old one", "old two", ""}},
        {"<r><q>own text<b>child</b> more<c><i>deep</i> rest</c></q></r>",
         {{"placed", 1}, {"unmatched", 0}},
         {"old one", "old two", "child\nrest"}},
        {"<r><q><b/>x</q></r>", {{"placed", 1}, {"unmatched", 0}}, {"old one", "old two", "x"}},
        {"<r><q>&nbsp;caf&#233;&#xE9;&amp;<![CDATA[<z>]]>\uE000</q></r>",
         {{"placed", 1}, {"unmatched", 0}},
         {"old one", "old two", "caf\u00E9\u00E9&<z>"}},
        {"<?xml version=\"1.0\" standalone=\"yes\"?><r><q>&nbsp;x</q></r>",
         {{"placed", 1}, {"unmatched", 0}},
         {"old one", "old two", "x"}},
    };
    for (const Case& c : cases) {
        // The path leads nowhere on purpose: with `text` given the file isn't opened, or each case
        // would fail.
        EXPECT_EQ(*run("file.importXml", {{"text", c.xml}, {"path", "/no/such/file.xml"}}), c.result) << c.xml;
        EXPECT_EQ((std::vector<std::string>{story_of(first).text.str(), story_of(second).text.str(),
                                            story_of(other).text.str()}),
                  c.texts)
            << c.xml;
        // One undo puts all three texts back, so the next case starts from "old one", "old two"
        // and "other" again.
        ASSERT_TRUE(run("edit.undo"));
    }
    // The import has to read the whole text before it changes anything, so after all the faults
    // the document must still equal this one.
    const auto before = st->doc;
    // Columns count from 1: in "<r><p>x</q></r>" the name `q` in the end tag is the tenth
    // character. An empty text and one whose root is never closed get the same message.
    const std::pair<const char*, const char*> faults[] = {
        {"<r><p>x</q></r>", "not well-formed XML: mismatched tag at line 1, column 10"},
        {"", "not well-formed XML: no root element"},
        {"<r><p>x</p>", "not well-formed XML: no root element"},
        {"<r>&#1;</r>", "not well-formed XML: reference to invalid character number at line 1, column 4"},
        // A name with two colons (or an empty side) is no prefixed name: refused, not cut.
        {"<r><a:b:c>x</a:b:c></r>", "not well-formed XML: `a:b:c` is not a valid element name"},
        {"<r><p><:q>x</:q></p></r>", "not well-formed XML: `:q` is not a valid element name"},
        {"<r><n:/></r>", "not well-formed XML: `n:` is not a valid element name"},
    };
    for (const auto& [text, message] : faults)
        EXPECT_EQ(error("file.importXml", {{"text", text}}), fmt::format("invalid parameters for `file.importXml`: {}", message));
    EXPECT_EQ(st->doc, before);
    EXPECT_EQ(error("file.importXml"), "invalid parameters for `file.importXml`: `path` or `text` required");
    // A file that can't be opened is reported by its path and the system's reason, without the
    // "invalid parameters" prefix of the other errors.
    EXPECT_EQ(error("file.importXml", {{"path", "/no/such/file.xml"}}), "/no/such/file.xml: No such file or directory");
}

TEST_F(Xml, ImportedStoryKeepsItsFramesAndTakesStyles) {
    paragraph_style("Head");
    paragraph_style("Body");
    // The spaces around "Some body" are there to be lost: the round trip through export and import
    // trims each paragraph.
    const doc::ItemId f = frame({36, 36, 300, 200}, "Title\n  Some body  \nMore", "chapter", {"Head", "Body", "Body"});
    ASSERT_TRUE(run("xml.mapStyle", {{"style", "Head"}, {"tag", "title"}}));
    ASSERT_TRUE(run("xml.mapStyle", {{"style", "Body"}, {"tag", "para"}}));
    const std::string text = exported();
    // The number is copied before the import, because the story is looked up anew afterwards.
    const std::uint64_t rev = story_of(f).rev;
    EXPECT_EQ(*run("file.importXml", {{"text", text}}), (Value{{"placed", 1}, {"unmatched", 0}}));
    const doc::Story& s = story_of(f);
    // Each of the three child elements becomes a paragraph and gets its style back by the mapping
    // from tag to style.
    EXPECT_EQ(s.text, "Title\nSome body\nMore");
    ASSERT_EQ(s.paras.size(), 3u);
    EXPECT_EQ(s.paras[0].style, "Head");
    EXPECT_EQ(s.paras[1].style, "Body");
    EXPECT_EQ(s.paras[2].style, "Body");
    // The story is refilled in place: it stays in the same frame, and its revision goes up by
    // exactly one, though text and styles both change.
    EXPECT_EQ(s.frames, std::vector<doc::ItemId>{f});
    EXPECT_EQ(s.rev, rev + 1);
    EXPECT_TRUE(s.check());
    // A line feed inside a child makes two paragraphs, and the styles after it come early.
    ASSERT_TRUE(run("file.importXml", {{"text", "<r><chapter><para>a\nb</para><title>c</title></chapter></r>"}}));
    EXPECT_EQ(story_of(f).text, "a\nb\nc");
    // Styles are handed out by position. The second child is `title`, so the second paragraph gets
    // `Head`, though it is "b", the rest of the first child.
    EXPECT_EQ(story_of(f).paras[1].style, "Head");
}

TEST_F(Xml, ImportFixturesAreWellFormedForXmlwf) {
    // Without xmlwf there is nothing to compare with, so the test is skipped.
    if (shell("command -v xmlwf") != 0) GTEST_SKIP() << "xmlwf (Debian package expat) is not installed";
    const fs::path dir = fs::temp_directory_path() / ("xml_wf_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Two well-formed texts and two faulty ones of the kinds used above, to show that the import
    // and xmlwf agree on which is which.
    const std::pair<const char*, bool> fixtures[] = {
        {"<r><p>A</p></r>", true},
        {"<r><q>&#233;&amp;<![CDATA[<z>]]></q></r>", true},
        {"<r><p>x</q></r>", false},
        {"<r>&#1;</r>", false},
    };
    for (const auto& [text, ok] : fixtures) {
        const fs::path file = dir / "f.xml";
        // The stream is a temporary, so the file is closed and complete before xmlwf and the
        // import read it. Each round overwrites the same file.
        std::ofstream(file) << text;
        // xmlwf prints what is wrong and exits 0 either way: well-formed means no output.
        const bool clean = shell("test -z \"$(xmlwf '" + file.string() + "')\"") == 0;
        EXPECT_EQ(clean, ok) << text;
        // No frame is tagged here, so nothing can be placed. The import still succeeds for
        // well-formed text, which makes has_value() a verdict on the text alone.
        EXPECT_EQ(run("file.importXml", {{"path", file.string()}}).has_value(), ok) << text;
    }
    fs::remove_all(dir);
}

TEST_F(Xml, TextOrPathReadsOnlySmallRegularUtf8Files) {
    const fs::path dir = fs::temp_directory_path() / ("xml_src_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The byte 0xFF can't occur in UTF-8, so one is enough to have the whole file refused.
    std::ofstream(dir / "bad.xml", std::ios::binary) << "<r>\xFF</r>";
    { std::ofstream big(dir / "big.xml"); }
    // One byte over the limit. resize_file sets the length without any content being written from
    // here; the stream above sits in its own block so that it is closed first.
    fs::resize_file(dir / "big.xml", xml::MAX_SOURCE_BYTES + 1);
    std::ofstream(dir / "ok.dtd") << "<!ELEMENT r EMPTY>";
    // Turns the result into one string. The command name is passed only to be put into the error
    // messages.
    const auto read = [&](Value p) {
        auto r = xml::text_or_path(p, "xml.loadDtd");
        return r ? *r : "error: " + r.error().message();
    };
    // `text` wins over `path`, as in the import, so the path isn't looked at.
    EXPECT_EQ(read({{"text", "t"}, {"path", "/nowhere"}}), "t");
    EXPECT_EQ(read({{"path", (dir / "ok.dtd").string()}}), "<!ELEMENT r EMPTY>");
    EXPECT_EQ(read({{"path", (dir / "bad.xml").string()}}),
              "error: " + (dir / "bad.xml").string() + ": stream did not contain valid UTF-8");
    // For the large file and the directory only the path at the start is checked. Neither may be
    // read as text.
    EXPECT_EQ(read({{"path", (dir / "big.xml").string()}}).rfind("error: " + (dir / "big.xml").string() + ": ", 0), 0u);
    EXPECT_EQ(read({{"path", dir.string()}}).rfind("error: " + dir.string() + ": ", 0), 0u);
    // A `text` that isn't a string counts as not given. With no path either, the message asks for
    // one of the two.
    EXPECT_EQ(read({{"text", 1}}), "error: invalid parameters for `xml.loadDtd`: `path` or `text` required");
    fs::remove_all(dir);
}

TEST_F(Xml, DtdCommands) {
    // With no DTD loaded the commands are unavailable, which is a different error from being
    // called with bad parameters.
    EXPECT_EQ(error("xml.deleteDtd"), "command `xml.deleteDtd` is not available right now: no DTD loaded");
    EXPECT_EQ(error("xml.validate"), "command `xml.validate` is not available right now: load a DTD first");
    const char* dtd = "<!ELEMENT a:b (chapter*)> <!ELEMENT chapter (#PCDATA)> <!ELEMENT chapter ANY>";
    // `elements` counts declarations, so `chapter` counts twice.
    EXPECT_EQ(*run("xml.loadDtd", {{"text", dtd}}), (Value{{"elements", 3}}));
    const Value after = *run("xml.tags");
    // The first declared element becomes the root, even with a colon in its name. It isn't added
    // to the tags, as a tag may not contain a colon, and `chapter` is added once.
    EXPECT_EQ(after["root"], "a:b");
    ASSERT_EQ(after["tags"].size(), 1u);
    EXPECT_EQ(after["tags"][0]["name"], "chapter");
    // Loading the same DTD again has to leave root and tags as they are, with no second `chapter`.
    EXPECT_EQ(*run("xml.loadDtd", {{"text", dtd}}), (Value{{"elements", 3}}));
    EXPECT_EQ(*run("xml.tags"), after);
    EXPECT_EQ(error("xml.loadDtd", {{"text", ""}}), "invalid parameters for `xml.loadDtd`: no element declarations");
    EXPECT_EQ(error("xml.loadDtd", {{"text", "<!ELEMENT x (a,|b)>"}}),
              "invalid parameters for `xml.loadDtd`: <!ELEMENT x>: unexpected `|` in a content model");
    // Both refused texts leave the DTD loaded before them in place.
    EXPECT_EQ(st->doc->xml->dtd, dtd);

    // The export is "<a:b>" with one chapter of text.
    frame({36, 36, 300, 60}, "words", "chapter");
    EXPECT_EQ(*run("xml.validate"), (Value{{"valid", true}, {"problems", Value::array()}}));
    box({36, 100, 50, 110}, "figure");
    // One stray frame gives two problems: the parent's content doesn't fit its model, and the
    // element itself isn't declared. It is the second child but the first `figure`, hence
    // `figure[1]`. `reason` holds the message in parts: putting `args` into the `{}` of `key` in
    // order gives `message`.
    EXPECT_EQ(*run("xml.validate"),
              (Value{{"valid", false},
                     {"problems",
                      {{{"message", "`a:b` contains chapter, figure; the DTD asks for (chapter*)"},
                        {"path", "a:b"},
                        {"reason",
                         {{"args", {"a:b", "chapter, figure", "(chapter*)"}},
                          {"key", "`{}` contains {}; the DTD asks for {}"}}}},
                       {{"message", "`figure` isn't declared in the DTD"},
                        {"path", "a:b/figure[1]"},
                        {"reason", {{"args", {"figure"}}, {"key", "`{}` isn't declared in the DTD"}}}}}}}));
    ASSERT_TRUE(run("xml.deleteDtd"));
    EXPECT_EQ(error("xml.validate"), "command `xml.validate` is not available right now: load a DTD first");
    // Deleting the DTD keeps the tags it brought in.
    EXPECT_EQ(after["tags"], (*run("xml.tags"))["tags"]);
    ASSERT_TRUE(run("edit.undo"));
    // The delete is a single undo step that brings back the same text.
    EXPECT_EQ(st->doc->xml->dtd, dtd);
    // A kept text that no longer reads.
    change([](doc::Document& d) {
        // The document keeps the DTD as text, and validation reads it anew. Setting it directly
        // gets round the check made on loading, so the error has to come from xml.validate.
        d.xml.mut().dtd = "<!-- nothing -->";
        return 0;
    });
    EXPECT_EQ(error("xml.validate"), "invalid parameters for `xml.validate`: no element declarations");

    // A session without a document. The two DTD commands answer as if merely the DTD were absent,
    // while xml.tags says that no document is open.
    Session none;
    EXPECT_EQ(none.execute("xml.deleteDtd", Value::object()).error().message(),
              "command `xml.deleteDtd` is not available right now: no DTD loaded");
    EXPECT_EQ(none.execute("xml.validate", Value::object()).error().message(),
              "command `xml.validate` is not available right now: load a DTD first");
    EXPECT_EQ(none.execute("xml.tags", Value::object()).error().message(),
              "command `xml.tags` is not available right now: no document open");
}

}  // namespace xml_test
