// Preflight: overset text, missing fonts and glyphs, typography kept but not applied, graphics
// and their resolution, empty frames and RGB swatches, on small documents with compiled-in fonts.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "color/swatch.h"
#include "doc/anchored.h"
#include "doc/item/graphic.h"
#include "doc/item/item.h"
#include "doc/settings.h"
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "engine/cmd/preflight.h"
#include "engine/session.h"
#include "fixture.h"
#include "geom/shapes.h"
#include "json/utf8.h"

namespace preflight_test {

using namespace brivane;
using namespace brivane::engine;
using engine::testing::document;
using engine::testing::params;
namespace pf = brivane::engine::cmd::preflight;

// One paragraph's text and format changes.
struct Para {
    // Must hold no newline: `with_text` joins the texts with one and then matches entry i to
    // paragraph i of the story, so a newline inside a text would shift the formats of the
    // paragraphs after it.
    std::string text;
    // Left empty, the paragraph keeps the default format. `with_text` tests for that first, since
    // calling an empty `std::function` throws.
    std::function<void(doc::ParaFormat&)> format = {};
};

// A print document with one text frame of `rect` holding the paragraphs.
doc::Document with_text(const std::vector<Para>& paras, geom::Rect rect = {36, 36, 360, 576}) {
    doc::Document d = document();
    // Fallback is off so that a character the chosen face lacks stays missing and can be reported,
    // instead of being drawn from another font.
    d.settings.mut().glyphFallback = false;
    std::string text;
    // The break goes before each paragraph but the first, so n paragraphs get n - 1 breaks.
    // {"Hello"}, {"abc"}, {""} becomes "Hello\nabc\n": an empty last entry is how a test ends its
    // text with a break.
    for (std::size_t i = 0; i < paras.size(); ++i) text += (i ? "\n" : "") + paras[i].text;
    auto made = d.add_text_frame(doc::SpreadRef::doc(0), rect, d.layers.front().id, text, doc::ParaFormat{});
    // An EXPECT and not an ASSERT, because gtest's ASSERT macros return without a value and so
    // can't be used in a function that returns a document.
    EXPECT_TRUE(made);
    doc::Story& story = *d.story_mut(made->second);
    // The formats go on after the text is in place, one paragraph at a time. The second bound
    // keeps the index inside the story should it hold fewer paragraphs than were given.
    for (std::size_t i = 0; i < paras.size() && i < story.paras.size(); ++i)
        if (paras[i].format) paras[i].format(story.paras.mut(i));
    return d;
}

// Each call builds a session of its own around the document, so nothing an earlier check found can
// reach this one. Tests about what a session keeps between checks must hold their own `Session`.
std::vector<pf::Issue> issues_of(doc::Document d, double min_ppi = 150) {
    Session s;
    s.add_document(DocState::new_(std::move(d)));
    return pf::check(s, min_ppi);
}

// The messages of the issues, of one kind when it is given.
std::vector<std::string> messages(const std::vector<pf::Issue>& issues, std::string_view kind = {}) {
    // The order of the issues is kept, so comparing the result with a list also checks the order
    // in which they are reported. Without a kind every issue counts, and an expected empty list
    // then means no issue at all.
    std::vector<std::string> out;
    for (const pf::Issue& i : issues)
        if (kind.empty() || i.kind == kind) out.push_back(i.message);
    return out;
}

using Messages = std::vector<std::string>;

// Makes a value for `Para::format`. The name is captured by copy because the function runs later,
// inside `with_text`, when the argument given here is gone.
auto family(std::string name) {
    return [name](doc::ParaFormat& f) { f.chars.mut().fontFamily = name; };
}

TEST(Preflight, OversetOnPagesAndParents) {
    // One line's room: "abc" and the paragraph break after it do not fit.
    doc::Document d = with_text({{"Hello"}, {"abc"}, {""}}, {36, 36, 360, 58});
    // No kind is filtered out here, so the test also proves that the overset text is the only
    // thing reported. The frame is 58 - 36 = 22 points high.
    const auto found = issues_of(d);
    ASSERT_EQ(found.size(), 1u) << ::testing::PrintToString(messages(found));
    EXPECT_EQ(found[0].kind, "overset");
    EXPECT_EQ(found[0].severity, "error");
    // Four characters: a, b, c and the paragraph break after them. The empty last paragraph adds
    // none.
    EXPECT_EQ(found[0].message, "Overset text: 4 characters");
    EXPECT_EQ(found[0].page, 0u);
    const doc::StoryId story = d.stories.begin()->first;
    // The issue names the last frame of the story, the place where the text runs out.
    EXPECT_EQ(found[0].item, d.story(story)->frames.back());

    // A left indent wider than the frame: the paragraph is overset, not set out of sight.
    const doc::Document indented =
        with_text({{"Hello"}, {"abc", [](doc::ParaFormat& f) { f.para.mut().leftIndent = 1e6; }}}, {36, 36, 360, 576});
    // Three characters and not four as above, because "abc" is the last paragraph here and has no
    // break after it. "Hello" is still shown, so it isn't counted.
    EXPECT_EQ(messages(issues_of(indented), "overset"), Messages{"Overset text: 3 characters"});

    // The same story's frame on the parent spread: no page.
    doc::Document parent = document();
    // Built by hand because `with_text` puts its frame on document spread 0. The text and the
    // frame's height are those of the first case, so the count must come out the same.
    auto made = parent.add_text_frame(doc::SpreadRef::parent(0), {36, 36, 360, 58}, parent.layers.front().id,
                                      "Hello\nabc\n", doc::ParaFormat{});
    ASSERT_TRUE(made);
    const auto on_parent = issues_of(parent);
    ASSERT_EQ(on_parent.size(), 1u) << ::testing::PrintToString(messages(on_parent));
    EXPECT_EQ(on_parent[0].message, "Overset text: 4 characters");
    EXPECT_EQ(on_parent[0].item, made->first);
    EXPECT_EQ(on_parent[0].page, std::nullopt);
    // In JSON the key is left out altogether, not written as null.
    EXPECT_FALSE(on_parent[0].to_value().contains("page"));
}

TEST(Preflight, FontsAndCompositeFonts) {
    // Makes a `prepare` step that adds a composite font with one entry for each family. Paragraphs
    // refer to it as "CompositeFont/Mincho", while the font's own name has no prefix; one case
    // repeats the prefix and must still reach the same font.
    const auto composite = [](std::vector<std::string> families) {
        return [families](doc::Document& d) {
            doc::CompositeFont font{"Mincho", {}};
            for (const std::string& f : families) {
                doc::CompositeFontEntry entry;
                entry.family = f;
                font.entries.push_back(entry);
            }
            d.styles_mut().compositeFonts.push_back(font);
        };
    };
    struct Case {
        const char* name;
        std::vector<Para> paras;
        // Runs on the finished document, before the check. It is empty for the cases that need no
        // composite font.
        std::function<void(doc::Document&)> prepare;
        Messages expected;
    };
    std::vector<Para> ten;
    // Ten uses of one missing family must give one issue: fonts are reported by family, not by
    // paragraph.
    for (int i = 0; i < 10; ++i) ten.push_back({"Text", family("Nowhere Sans")});
    // A composite font is judged by its components: only the missing one is named, never the
    // composite itself, and one without components gives no issue. The last case uses Zeta, Alpha,
    // Zeta, so its answer would differ if the list were sorted by name or held repeats.
    const Case cases[] = {
        {"installed", {{"Text", family("Source Sans 3")}}, {}, {}},
        {"composite of installed families",
         {{"Text", family("CompositeFont/Mincho")}},
         composite({"Source Sans 3", "Inter"}),
         {}},
        {"composite without components", {{"Text", family("CompositeFont/Mincho")}}, composite({}), {}},
        {"composite with a missing component",
         {{"Text", family("CompositeFont/CompositeFont/Mincho")}},
         composite({"Inter", "Nowhere Mincho"}),
         {"Missing font: Nowhere Mincho"}},
        {"one issue for ten paragraphs", ten, {}, {"Missing font: Nowhere Sans"}},
        {"in first-found order",
         {{"a", family("Zeta Missing")}, {"b", family("Alpha Missing")}, {"c", family("Zeta Missing")}},
         {},
         {"Missing font: Zeta Missing", "Missing font: Alpha Missing"}},
    };
    for (const Case& c : cases) {
        doc::Document d = with_text(c.paras);
        if (c.prepare) c.prepare(d);
        // Compares the issues of every kind, so the cases with an empty list also prove that their
        // text fits and that no glyph is missing.
        EXPECT_EQ(messages(issues_of(d)), c.expected) << c.name;
    }
}

TEST(Preflight, TypographyKeptButNotApplied) {
    // Turns a setter for paragraph attributes into a `Para::format` function. `chars` below does
    // the same for character attributes, so that each case can name just the one attribute it
    // changes.
    const auto para = [](auto set) { return [set](doc::ParaFormat& f) { set(f.para.mut()); }; };
    const auto mojikumi = [&](std::string v) { return para([v](doc::ParaAttrs& a) { a.mojikumi = v; }); };
    const auto kinsoku = [&](std::string v) { return para([v](doc::ParaAttrs& a) { a.kinsokuType = v; }); };
    const auto arabic = [&](std::string v) { return para([v](doc::ParaAttrs& a) { a.arabicJustification = v; }); };
    const auto chars = [](auto set) { return [set](doc::ParaFormat& f) { set(f.chars.mut()); }; };
    // Hebrew and Arabic samples, both written right to left. Some settings are reported only for
    // certain scripts, so the cases pair one setting with different texts.
    const std::string hebrew = "\u05e9\u05dc\u05d5\u05dd";
    const std::string arabic_text = "\u0645\u0631\u062d\u0628\u0627";
    const std::string mojikumi_foo = "Mojikumi `Foo` is preserved, but its spacing table is not applied";
    struct Case {
        const char* name;
        std::vector<Para> paras;
        Messages expected;
    };
    // Most settings appear both with a value that is reported and with a value or script that is
    // not: Arabic justification `Naskh` counts in Arabic text but not in Latin, and
    // `DefaultJustification` not even in Arabic. The case "sorted" meets the mojikumi first, yet
    // expects the kinsoku message before it, unlike missing fonts, which keep the order they were
    // found in.
    const Case cases[] = {
        {"defaults in any script", {{"Latin"}, {hebrew}, {arabic_text}, {"\u65e5\u672c"}}, {}},
        {"Hebrew with mojikumi Nothing", {{hebrew, mojikumi("Nothing")}, {hebrew, mojikumi("Nothing")}}, {}},
        {"mojikumi None", {{"x", mojikumi("None")}}, {}},
        {"the same message once", {{"a", mojikumi("Foo")}, {"b", mojikumi("Foo")}}, {mojikumi_foo}},
        {"sorted",
         {{"a", mojikumi("Foo")}, {"b", kinsoku("KinsokuPushInFirst")}},
         {"Kinsoku priority `KinsokuPushInFirst` is preserved, but push-in/push-out priority is not applied",
          mojikumi_foo}},
        {"Arabic justification in Arabic text",
         {{arabic_text, arabic("Naskh")}},
         {"Arabic justification policy `Naskh` is preserved; vendor-specific Naskh/Arabic algorithms are not "
          "implemented"}},
        {"Arabic justification in Latin text", {{"Latin", arabic("Naskh")}}, {}},
        {"Arabic justification by default", {{arabic_text, arabic("DefaultJustification")}}, {}},
        {"kashida width",
         {{arabic_text, para([](doc::ParaAttrs& a) { a.paragraphKashidaWidth = 2.0; })}},
         {"Paragraph Kashida width preset is preserved; automatic elongation uses the engine's bounded allocation"}},
        {"diacritic preset on right-to-left text",
         {{arabic_text, chars([](doc::CharAttrs& a) { a.diacriticPosition = doc::DiacriticPosition::OpenTypeFromBaseline; })}},
         {"Diacritic preset `OpenTypeFromBaseline` is preserved; font OpenType anchors and explicit offsets are used"}},
        {"diacritic preset on Latin text",
         {{"Latin", chars([](doc::CharAttrs& a) { a.diacriticPosition = doc::DiacriticPosition::Tight; })}},
         {}},
        {"positional forms",
         {{arabic_text, chars([](doc::CharAttrs& a) { a.positionalForm = "Medial"; })},
          {arabic_text, chars([](doc::CharAttrs& a) { a.positionalForm = "Swash"; })}},
         {"Unknown positional form `Swash` is preserved but not applied"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(messages(issues_of(with_text(c.paras)), "unsupportedTypography"), c.expected) << c.name;
}

TEST(Preflight, MissingGlyphs) {
    // Characters the face lacks, drawn as its missing glyph (no fallback): 25 distinct ones, some
    // twice, with white space and control characters between them.
    std::string text;
    // U+4E00 to U+4E18, 25 characters in a row, each appended as UTF-8.
    for (char32_t c = 0x4E00; c < 0x4E00 + 25; ++c) json::utf8::append(text, c);
    // The space, the tab and the two repeated characters must add nothing to the list or to the
    // count.
    text += " \t\u4E00\u4E01";
    const auto found = issues_of(with_text({{text, family("Source Serif 4")}}));
    ASSERT_EQ(found.size(), 1u) << ::testing::PrintToString(messages(found));
    EXPECT_EQ(found[0].kind, "missingGlyphs");
    EXPECT_EQ(found[0].severity, "error");
    std::string listed;
    // The message lists at most 20 characters, in the order of the text, with a space between
    // them. Of the 25 distinct ones, 25 - 20 = 5 remain for the "and 5 more" at its end.
    for (char32_t c = 0x4E00; c < 0x4E00 + 20; ++c) {
        if (!listed.empty()) listed += ' ';
        json::utf8::append(listed, c);
    }
    EXPECT_EQ(found[0].message, "Missing glyphs in Source Serif 4 Regular: " + listed + " and 5 more");
    // The count of the rest is a value of its own template, not English glued to the list.
    EXPECT_EQ(found[0].reason,
              engine::Said("Missing glyphs in {} {}: {} and {} more", {"Source Serif 4", "Regular", listed, "5"}));

    // Below the limit of 20 the message ends with the list, and the reason uses a template without
    // the count. The letters a, b and c are in the face and aren't listed.
    const auto few = issues_of(with_text({{"ab\u4E00c\u4E01", family("Source Serif 4")}}));
    EXPECT_EQ(messages(few), Messages{"Missing glyphs in Source Serif 4 Regular: \u4E00 \u4E01"});
    ASSERT_EQ(few.size(), 1u);
    EXPECT_EQ(few[0].reason,
              engine::Said("Missing glyphs in {} {}: {}", {"Source Serif 4", "Regular", "\u4E00 \u4E01"}));
}

// The missing glyphs are found frame by frame, a frame whose lines only moved keeping what was
// found in it: after each edit they are what a check of the document alone finds.
TEST(Preflight, MissingGlyphsFollowEditsFrameByFrame) {
    doc::Document d = document();
    d.settings.mut().glyphFallback = false;
    std::string text;
    // Paragraphs 1 and 9 of the twelve hold one missing glyph each. They stand far apart so that
    // the findings don't all come from one frame; the first is only 80 - 36 = 44 points high.
    for (int p = 0; p < 12; ++p)
        text += std::string(p ? "\n" : "") + "Some words " + (p == 1 ? "\u4E00" : p == 9 ? "\u4E01" : "") +
                " and more words here.";
    doc::ParaFormat serif;
    serif.chars.mut().fontFamily = "Source Serif 4";
    const auto first = d.add_text_frame(doc::SpreadRef::doc(0), {36, 36, 360, 80}, d.layers.front().id, text, serif);
    const auto second = d.add_text_frame(doc::SpreadRef::doc(0), {36, 200, 360, 576}, d.layers.front().id, "", serif);
    ASSERT_TRUE(first && second);
    // Threading makes the second frame, created empty, continue the first one's story. From here
    // on `first->second` is the story that runs through both.
    ASSERT_TRUE(d.thread(first->first, second->first));
    const doc::StoryId story = first->second;
    // One session serves the whole test, so each check after the first can reuse what the earlier
    // ones found. That reuse is what is being tested.
    Session s;
    s.add_document(DocState::new_(std::move(d)));
    const auto found = [&] { return messages(pf::check(s, 150), "missingGlyphs"); };
    // The reference answer: a copy of the current document checked in a new session, which has no
    // earlier findings to draw on.
    const auto alone = [&] { return messages(issues_of(*s.active_state()->doc), "missingGlyphs"); };
    EXPECT_EQ(found(), Messages{"Missing glyphs in Source Serif 4 Regular: \u4E00 \u4E01"});
    struct Case {
        const char* what;
        std::function<void(doc::Story&)> edit;
        Messages want;
    };
    // The order matters: each edit works on the document the one before it left, and each expected
    // list builds on the last. U+4E02, typed in the first case, is still expected in the second
    // and third.
    const Case cases[] = {
        {"a missing glyph typed in the second frame", [](doc::Story& st) { st.insert(st.text.size(), "\u4E02"); },
         {"Missing glyphs in Source Serif 4 Regular: \u4E00 \u4E01 \u4E02"}},
        {"a letter typed in the first frame", [](doc::Story& st) { st.insert(2, "x"); },
         {"Missing glyphs in Source Serif 4 Regular: \u4E00 \u4E01 \u4E02"}},
        {"the first one deleted", [](doc::Story& st) {
             const std::size_t at = st.text.str().find("\u4E00");
             // Positions in a story count bytes, and each of these characters takes three bytes in
             // UTF-8.
             st.delete_(at, at + 3);
         }, {"Missing glyphs in Source Serif 4 Regular: \u4E01 \u4E02"}},
        {"all deleted", [](doc::Story& st) {
             for (const char* c : {"\u4E01", "\u4E02"}) {
                 // Looked up anew for each character, since the deletion before it moved the text
                 // that follows.
                 const std::size_t at = st.text.str().find(c);
                 st.delete_(at, at + 3);
             }
         }, {}},
    };
    for (const Case& c : cases) {
        // The edit goes through the session, as a user's would, so the check that follows has to
        // notice the change by itself.
        ASSERT_TRUE(s.edit([&](doc::Document& doc, doc::Selection&) -> EngineResult<void> {
            c.edit(*doc.story_mut(story));
            return {};
        })) << c.what;
        EXPECT_EQ(found(), c.want) << c.what;
        // The fixed list above proves the answer right; this comparison proves that the kept
        // findings agree with a full check.
        EXPECT_EQ(found(), alone()) << c.what;
    }
}

// A graphic frame on the first page showing a 600 × 400 pixel image 144 points wide, its frame
// scaled by `scale`.
struct Picture {
    // At 1 the 600 pixels span 144 points, or 2 inches: 300 ppi. At 2.5 they span 360 points, or 5
    // inches: 600 / 5 = 120 ppi. At 1.25 the result is 240 ppi.
    double scale = 1;
    // Only the PNG signature, with no image after it: the pixel size is set on the asset by hand.
    // An empty string stands for a file whose data was not read.
    std::string bytes = "\x89PNG\r\n\x1a\n";
    // When false, the graphic still refers to an asset id, but the document has no asset under it.
    bool asset = true;
    // If the data is absent, the message names this path; without a link it names the asset,
    // "photo.png".
    std::optional<std::string> link = std::nullopt;
    doc::Intent intent = doc::Intent::Print;
};

doc::Document with_picture(const Picture& p, doc::ItemId* id = nullptr) {
    doc::Document d = document();
    d.settings.mut().intent = p.intent;
    // Taken even when no asset is stored, so that the graphic below has an id that leads nowhere.
    const doc::AssetId asset{++d.nextId};
    if (p.asset) {
        auto a = std::make_shared<doc::Asset>();
        a->id = asset;
        a->name = "photo.png";
        // SVG bytes get "image/png" here too, so in the SVG case only the bytes themselves tell
        // the graphic from a bitmap.
        a->mime = p.bytes.starts_with("%PDF") ? "application/pdf" : "image/png";
        a->link = p.link;
        a->pixels = std::array<std::uint32_t, 2>{600, 400};
        // With no bytes the pointer stays null, which is what the missing-link cases rely on.
        if (!p.bytes.empty())
            a->bytes = std::make_shared<const std::vector<std::uint8_t>>(p.bytes.begin(), p.bytes.end());
        d.assets[asset] = a;
    }
    doc::Item item = doc::Item::new_(doc::ItemId{++d.nextId}, d.layers.front().id, doc::Shape::Rectangle,
                                     geom::shapes::rectangle({0, 0, 144, 96}));
    item.xf = geom::Affine::translate({50, 50}) * geom::Affine::scale(p.scale);
    doc::Graphic g;
    g.asset = asset;
    g.size = {600, 400};
    // Brings 600 × 400 down to 144 × 96, exactly the size of the frame. The enlargement comes from
    // the item's own transform, so the check has to combine both to get the effective resolution.
    g.xf = geom::Affine::scale(0.24);
    item.content = g;
    // Read before the item is moved into the document below.
    if (id) *id = item.id;
    EXPECT_TRUE(d.insert_item(doc::SpreadRef::doc(0), std::move(item)));
    return d;
}

TEST(Preflight, Graphics) {
    struct Case {
        const char* name;
        Picture picture;
        double min_ppi;
        Messages expected;
        // Null in the cases that expect no issue; the checks on kind, item and page are then
        // skipped.
        const char* kind = nullptr;
    };
    // Resolution is reported only for bitmaps in print documents: at the same scale of 2.5 the web
    // document, the PDF and the SVG give nothing. The minimum comes from the caller, so 240 ppi is
    // too low against 300 although it passes against 150.
    const Case cases[] = {
        {"300 ppi", {}, 150, {}},
        {"120 ppi", {.scale = 2.5}, 150, {"photo.png: effective 120 ppi (< 150)"}, "lowResolution"},
        {"below a higher minimum", {.scale = 1.25}, 300, {"photo.png: effective 240 ppi (< 300)"}, "lowResolution"},
        {"web document", {.scale = 2.5, .intent = doc::Intent::Web}, 150, {}},
        {"placed PDF", {.scale = 2.5, .bytes = "%PDF-1.7\n"}, 150, {}},
        {"placed SVG", {.scale = 2.5, .bytes = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"}, 150, {}},
        {"no asset", {.asset = false}, 150, {"Missing graphic"}, "missingLink"},
        {"unread link", {.bytes = "", .link = "/pictures/photo.png"}, 150, {"Missing link: /pictures/photo.png"},
         "missingLink"},
        {"no data and no link", {.bytes = ""}, 150, {"Missing link: photo.png"}, "missingLink"},
    };
    for (const Case& c : cases) {
        doc::ItemId id;
        const auto found = issues_of(with_picture(c.picture, &id), c.min_ppi);
        EXPECT_EQ(messages(found), c.expected) << c.name;
        // Keeps `found[0]` from being read when the list is empty. A wrong number of issues has
        // already failed the comparison above.
        if (found.size() != 1 || !c.kind) continue;
        EXPECT_EQ(found[0].kind, c.kind) << c.name;
        EXPECT_EQ(found[0].item, id) << c.name;
        EXPECT_EQ(found[0].page, 0u) << c.name;
    }
}

TEST(Preflight, CommandEmptyFramesAndSwatches) {
    struct Case {
        const char* name;
        // A function and not a finished document, so that each one is built only when its case
        // runs.
        std::function<doc::Document()> make;
        const char* p;
        const char* expected;
    };
    // The whole answer is compared, including which keys are absent: a swatch issue has neither
    // "item" nor "page", because a swatch lies on no page. The case with `)"` inside its text
    // needs the raw string delimiter `j`, or the literal would end there.
    const Case cases[] = {
        {"a clean document", [] { return document(); }, "{}", R"({"errors":0,"issues":[],"warnings":0})"},
        {"an empty text frame", [] { return with_text({{""}}); }, "{}",
         R"({"errors":0,"issues":[{"item":"named","args":[],"key":"Empty text frame",
            "kind":"emptyText","message":"Empty text frame","page":0,
            "severity":"warning"}],"warnings":1})"},
        {"an RGB swatch in a print document",
         [] {
             doc::Document d = document();
             d.swatches.push_back(color::Swatch{"Screen Red", color::SwatchValue::Color{color::Color::rgb(1, 0, 0)}});
             return d;
         },
         "{}",
         R"({"errors":0,"issues":[{"args":["Screen Red"],"key":"RGB swatch in a print document: {}",
            "kind":"rgbColor","message":"RGB swatch in a print document: Screen Red",
            "severity":"warning"}],"warnings":1})"},
        {"an RGB swatch in a web document",
         [] {
             doc::Document d = document();
             d.settings.mut().intent = doc::Intent::Web;
             d.swatches.push_back(color::Swatch{"Screen Red", color::SwatchValue::Color{color::Color::rgb(1, 0, 0)}});
             return d;
         },
         "{}", R"({"errors":0,"issues":[],"warnings":0})"},
        {"minPpi not a number", [] { return with_picture({.scale = 2.5}); }, R"({"minPpi": 150})",
         R"j({"errors":0,"issues":[{"item":"named","args":["photo.png","120","150"],
            "forms":["data","decimal","decimal"],"key":"{}: effective {} ppi (< {})","kind":"lowResolution",
            "message":"photo.png: effective 120 ppi (< 150)",
            "page":0,"severity":"warning"}],"warnings":1})j"},
        {"minPpi 100", [] { return with_picture({.scale = 2.5}); }, R"({"minPpi": 100})",
         R"({"errors":0,"issues":[],"warnings":0})"},
        {"errors counted",
         [] {
             doc::Document d = with_picture({.asset = false});
             d.swatches.push_back(color::Swatch{"Screen Red", color::SwatchValue::Color{color::Color::rgb(1, 0, 0)}});
             return d;
         },
         "[]",
         R"({"errors":1,"issues":[{"item":"named","args":[],"key":"Missing graphic",
            "kind":"missingLink","message":"Missing graphic","page":0,
            "severity":"error"},{"args":["Screen Red"],"key":"RGB swatch in a print document: {}",
            "kind":"rgbColor","message":"RGB swatch in a print document: Screen Red",
            "severity":"warning"}],"warnings":1})"},
    };
    for (const Case& c : cases) {
        Session s;
        s.add_document(DocState::new_(c.make()));
        auto r = s.execute("preflight.run", params(c.p));
        ASSERT_TRUE(r) << c.name << ": " << r.error().message();
        // Items are checked above; here only that one is named.
        for (json::Value& i : (*r)["issues"])
            if (i.contains("item")) i["item"] = "named";
        // Both sides are compared as JSON values, so the line breaks and indents in the expected
        // text don't count.
        EXPECT_EQ(*r, params(c.expected)) << c.name;
    }
    // A session with no document open gives an empty list, not an error.
    Session none;
    EXPECT_EQ(pf::check(none, 150), std::vector<pf::Issue>{});
}

}  // namespace preflight_test

namespace preflight_test {

// A table longer than its frame is counted in the rows no page shows, and every export says
// which story runs over and how many preflight errors the document has.
TEST(Preflight, OversetTableInRowsAndInTheExportsAnswer) {
    doc::Document d = with_text({{"Menu"}}, {36, 36, 360, 300});
    doc::Story& story = *d.story_mut(d.stories.begin()->first);
    // 61 rows of two cells, far more than a frame 300 - 36 = 264 points high can show.
    const std::vector<std::vector<std::string>> rows(61, {"Dish", "Price"});
    story.insert_table(story.text.size(), engine::testing::grid(++d.nextId, rows));
    Session s;
    s.add_document(DocState::new_(std::move(d)));
    const auto found = messages(pf::check(s, 150), "overset");
    // The hidden characters and the hidden rows of one story make one issue between them, which is
    // why the exports below count a single error.
    ASSERT_EQ(found.size(), 1u);
    unsigned chars = 0, hidden = 0;
    // The exact numbers depend on how the rows are laid out, so they are read from the message and
    // checked against a range. A result of 2 means that both were found, and `hidden` may be used.
    ASSERT_EQ(std::sscanf(found[0].c_str(), "Overset text: %u characters and %u table rows", &chars, &hidden), 2)
        << found[0];
    // More than 30 of the 61 rows are hidden, so at most 30 are shown; the next check requires at
    // least one to be shown.
    EXPECT_GT(hidden, 30u) << found[0];
    EXPECT_LT(hidden, 61u) << found[0];

    for (const char* command : {"file.exportPdf", "file.exportHtml", "file.exportEpub"}) {
        const auto r = s.execute(command, json::Value::object());
        ASSERT_TRUE(r) << command << ": " << r.error().message();
        EXPECT_EQ((*r)["preflightErrors"], 1u) << command;
        const json::Value& warnings = (*r)["warnings"];
        // Exports count pages from 1, while `Issue::page` counts from 0.
        EXPECT_NE(std::find(warnings.begin(), warnings.end(), json::Value("the story ending on page 1 is overset")),
                  warnings.end())
            << command << ": " << warnings.dump();
    }
}

// An inline object taller than a fixed leading is drawn over the lines above it: Preflight says
// so, naming the page and the paragraph; auto leading, which makes room, says nothing, and
// neither does an object on the first line of its frame, which has no text above it to cover.
TEST(Preflight, InlineObjectTallerThanAFixedLeading) {
    // The first three cases vary one thing at a time: 46 points exceed the fixed 17 and cover the
    // line above, 10 points fit within it, and auto leading grows to fit 46. The last repeats the
    // reported case with no line above to cover.
    const struct {
        const char* what;
        doc::Leading leading;
        double height;
        bool first_line;
        Messages want;
    } cases[] = {
        {"fixed 17 pt, 46 pt tall", doc::Leading::points(17), 46, false,
         {"An inline graphic on page 1 covers the lines above it: \u201cThe quadratic formula:\u201d"}},
        {"fixed 17 pt, 10 pt tall", doc::Leading::points(17), 10, false, {}},
        {"auto leading, 46 pt tall", doc::Leading::automatic(), 46, false, {}},
        {"fixed 17 pt, 46 pt tall, the frame's first line", doc::Leading::points(17), 46, true, {}},
    };
    for (const auto& c : cases) {
        // Without the opening paragraph, the one that gets the object starts on the first line of
        // the frame.
        doc::Document d = c.first_line ? with_text({{"The quadratic formula: "}})
                                       : with_text({{"A first line of the body."}, {"The quadratic formula: "}});
        for (auto& [id, story] : d.stories) {
            doc::Story& text = *d.story_mut(id);
            // Applies to the whole story, so the line above the object has the same leading as the
            // object's own.
            text.format_paras(0, text.text.size(), [&](doc::ParaFormat& f) { f.chars.mut().leading = c.leading; });
            doc::AnchoredObject object = doc::AnchoredObject::default_();
            object.item = doc::Item::new_(doc::ItemId{++d.nextId}, d.layers.front().id, doc::Shape::Rectangle,
                                          geom::shapes::rectangle({0, 0, 40, c.height}));
            // The object goes at the end, after "The quadratic formula: ". The message quotes the
            // paragraph without its trailing space.
            text.insert_object(text.text.size(), object);
            break;
        }
        const auto found = issues_of(d);
        EXPECT_EQ(messages(found, "inlineCoversText"), c.want) << c.what;
        // Checks nothing in the cases that expect no message; those are settled by the comparison
        // above.
        for (const pf::Issue& i : found)
            if (i.kind == "inlineCoversText") {
                EXPECT_EQ(i.severity, "warning");
                EXPECT_EQ(i.page, 0u);
            }
    }
}

}  // namespace preflight_test

namespace preflight_test {

// Every finding preflight makes is named, with its page, in the answer of every export: the
// missing glyphs with their characters and face, a missing font, a missing link and overset
// text; and the errors are counted.
TEST(Preflight, EveryFindingNamedInEveryExport) {
    // Two paragraphs: characters Source Serif 4 lacks, and a family nobody has; a frame one line
    // high, so the second runs over.
    doc::Document d = with_text({{"Name \u4E00\u4E01", family("Source Serif 4")}, {"Text", family("Nowhere Sans")}},
                                {36, 36, 360, 58});
    // A second page holds a picture whose file was not read.
    ASSERT_TRUE(d.insert_pages(0, 1, std::nullopt));
    // The asset has a name and a link but no bytes, which counts as a missing link. The report
    // gives the path and not the name.
    const doc::AssetId asset{++d.nextId};
    auto a = std::make_shared<doc::Asset>();
    a->id = asset;
    a->name = "gone.png";
    a->link = "/nowhere/gone.png";
    d.assets[asset] = a;
    ASSERT_EQ(d.spreads.size(), 2u);  // single pages: the second page is the second spread
    // The box is placed in the coordinates of the spread, so the page's own offset is added to
    // keep it 36 points inside the second page.
    const double x = d.spreads[1]->pages[0].x;
    const doc::ItemId frame = engine::testing::add_box(d, 1, {x + 36, 36, x + 136, 136});
    doc::Graphic g;
    g.asset = asset;
    g.size = {10, 10};
    d.item_mut(frame)->content = g;
    Session s;
    s.add_document(DocState::new_(std::move(d)));

    // One entry for each error in the document, since the count below is compared with the size of
    // this list: another error in the document needs an entry here too. The missing font is
    // expected on page 1 although its paragraph runs over and is not shown.
    const std::vector<std::string> expected = {
        "the story ending on page 1 is overset",
        "Missing font: Nowhere Sans (page 1)",
        "Missing glyphs in Source Serif 4 Regular: \u4E00 \u4E01 (page 1)",
        "Missing link: /nowhere/gone.png (page 2)",
    };
    // PDF export runs twice, the second time with the standard "x4", so that the findings are also
    // required when a standard is asked for.
    for (const auto& [command, p] : std::vector<std::pair<std::string, std::string>>{{"file.exportPdf", "{}"},
                                                                                      {"file.exportPdf", R"({"standard": "x4"})"},
                                                                                      {"file.exportEpub", "{}"},
                                                                                      {"file.exportFixedEpub", "{}"},
                                                                                      {"file.exportHtml", "{}"},
                                                                                      {"file.printBooklet", "{}"},
                                                                                      {"file.exportFolded", "{}"}}) {
        const auto r = s.execute(command, params(p.c_str()));
        ASSERT_TRUE(r) << command << ": " << r.error().message();
        EXPECT_EQ((*r)["preflightErrors"], expected.size()) << command;
        const json::Value& warnings = (*r)["warnings"];
        for (const std::string& w : expected)
            EXPECT_NE(std::find(warnings.begin(), warnings.end(), json::Value(w)), warnings.end())
                << command << " " << p << ": " << w << " in " << warnings.dump();
        // Each also as its template with the page, for the interface to translate.
        const json::Value& reasons = (*r)["warningReasons"];
        // The arguments are strings, the page number among them, and the page is counted from 1 as
        // in the finished message.
        EXPECT_NE(std::find(reasons.begin(), reasons.end(),
                            json::Value{{"args", {"/nowhere/gone.png", "2"}}, {"key", "Missing link: {} (page {})"}}),
                  reasons.end())
            << command << ": " << reasons.dump();
    }
}

}  // namespace preflight_test
