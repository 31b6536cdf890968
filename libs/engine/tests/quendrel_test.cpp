// The starter templates: the template table and the new-document command, option resolution, the
// builder's helpers, the layouts' geometry and the shooting notebook, and that every template
// saves, reopens and exports.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <filesystem>
#include <map>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/item/item.h"
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "doc/styles/text_styles.h"
#include "engine/cmd/file.h"
#include "engine/cmd/quendrel.h"
#include "engine/quendrel/builder.h"
#include "engine/session.h"
#include "format/base64.h"
#include "fixture.h"
#include "json/record.h"

namespace quendrel_test {

using namespace brivane;
using namespace brivane::engine;
namespace qd = brivane::engine::quendrel;
using cmd::quendrel::TemplateOptions;
using engine::testing::params;

// One inch is 72 points and 25.4 mm, so multiplying by MM turns millimetres into document points
// and dividing turns them back: 148.5 mm is about 420.94 points.
constexpr double MM = 72.0 / 25.4;
constexpr double TOL = 0.001;  // mm

// Builds straight through qd::build, with no session. A failure is recorded with EXPECT because
// ASSERT needs a function returning void; the caller then gets a default-constructed document and
// the test goes on.
doc::Document built(std::string_view key, TemplateOptions o = {}) {
    auto d = qd::build(key, o);
    EXPECT_TRUE(d) << key << ": " << (d ? "" : d.error().message());
    return d ? std::move(*d) : doc::Document{};
}

// Takes the options by value and changes only the language, so it can wrap another helper, as in
// english(without_layout()).
TemplateOptions english(TemplateOptions o = {}) {
    o.lang = "";
    return o;
}

TemplateOptions without_layout() {
    TemplateOptions o;
    o.layout = false;
    return o;
}

// Sets the page count directly in the options, so this value does not pass through the parameter
// parsing of quendrel.newFromTemplate.
TemplateOptions pages(std::uint64_t n, TemplateOptions o = {}) {
    o.pages = n;
    return o;
}

// Pages are held by spreads, and a spread may hold more than one, so the count is a sum over
// spreads and not the number of spreads.
std::uint64_t page_count(const doc::Document& d) {
    std::uint64_t n = 0;
    for (const auto& s : d.spreads) n += s->pages.size();
    return n;
}

// What the layouts place, as a test sees it.
enum class Kind { Image, Text, Other };

// `item` is borrowed from the document that placed() was given. The document must outlive the
// Placed values, which is why tests that read `item` keep the document in a named variable.
struct Placed {
    std::uint64_t page = 0;
    Kind kind = Kind::Other;
    qd::Box box;  // mm, relative to the page
    const doc::Item* item = nullptr;
};

// The top-level items of the document spreads, in spread and stacking order.
std::vector<Placed> placed(const doc::Document& d) {
    std::vector<Placed> out;
    // Index of the current spread's first page in the whole document.
    std::uint64_t first = 0;
    for (const auto& spread : d.spreads) {
        for (const auto& item : spread->items) {
            // page_of gives an index within the spread, and adding `first` makes it document-wide.
            // If the first spread has one page and the second two, an item on the second page of
            // the second spread gets 1 + 1 = 2. An item on no page counts for the spread's first
            // page.
            const std::uint64_t page = first + spread->page_of(*item).value_or(0);
            // Item bounds are measured across the spread, so the page's own x offset is taken off
            // to make boxes comparable between left and right pages. Only x is shifted; y is used
            // as it stands.
            const double px = spread->pages[page - first].x;
            const geom::Rect b = item->bounds();
            Kind kind = Kind::Other;
            // Text is tested first, so a text frame is never taken for an image. An image frame is
            // told by its rectangle shape and default graphic frame style, not by its content;
            // rules, drawn boxes and anything else stay Other.
            if (item->content.text()) kind = Kind::Text;
            else if (item->shape == doc::Shape::Rectangle && item->objectStyle == d.styles->defaultGraphicFrame)
                kind = Kind::Image;
            out.push_back({page, kind, {(b.x0 - px) / MM, b.y0 / MM, b.width() / MM, b.height() / MM}, item.get()});
        }
        // Advanced only after the spread's items are done, since both the page number and the x
        // offset above use the old value.
        first += spread->pages.size();
    }
    return out;
}

std::string story_text(const doc::Document& d, const doc::Item& item) {
    // The item must hold text: the result of content.text() is dereferenced unchecked, so callers
    // look for Kind::Text first. An unknown story gives an empty string.
    const doc::Story* s = d.story(item.content.text()->story);
    return s ? s->text.str() : std::string();
}

// The expected layout rows: page, kind, box in mm.
struct Row {
    std::uint64_t page;
    Kind kind;
    qd::Box box;
};

// Compares position by position, so `rows` must follow spread order and, within a spread, stacking
// order. Items of Kind::Other are dropped first, so decoration needs no rows.
void expect_layout(const doc::Document& d, const std::vector<Row>& rows, const std::string& what) {
    std::vector<Placed> got;
    for (const Placed& p : placed(d))
        if (p.kind != Kind::Other) got.push_back(p);
    // The sizes must match before the loop indexes `got`. In a helper, ASSERT leaves only the
    // helper, so the calling test still runs its later checks.
    ASSERT_EQ(got.size(), rows.size()) << what;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string at = fmt::format("{} row {}", what, i);
        EXPECT_EQ(got[i].page, rows[i].page) << at;
        EXPECT_EQ(got[i].kind, rows[i].kind) << at;
        EXPECT_NEAR(got[i].box.x, rows[i].box.x, TOL) << at;
        EXPECT_NEAR(got[i].box.y, rows[i].box.y, TOL) << at;
        EXPECT_NEAR(got[i].box.w, rows[i].box.w, TOL) << at;
        EXPECT_NEAR(got[i].box.h, rows[i].box.h, TOL) << at;
    }
}

// The margin box from a template's own margins (top, bottom, inside, outside) on a page side.
qd::Box margins_of(double w, double h, std::array<double, 4> m, bool left) {
    // The inside margin lies at the spine: on the left of a right page and on the right of a left
    // page. For 148 × 210 mm with {15, 20, 18, 14}, a right page starts at x 18 and a left page at
    // x 14; both boxes have y 15, width 116 and height 175.
    return {left ? m[3] : m[2], m[0], w - m[2] - m[3], h - m[0] - m[1]};
}

// ---- the template table and the new-document command

TEST(QuendrelTemplates, ListedWithoutDocument) {
    // The session has no document open, so this also holds the command to answering without one.
    Session s;
    auto r = s.execute("quendrel.templates", params("{}"));
    ASSERT_TRUE(r) << r.error().message();
    ASSERT_TRUE(r->is_array());
    std::vector<std::string> keys;
    for (const auto& t : *r) keys.push_back(t["key"]);
    // The order is part of the check, and the indexes used below rely on it: 0 is carnet, 1
    // dossier, 2 livret.
    EXPECT_EQ(keys, (std::vector<std::string>{"carnet", "dossier", "livret", "zine", "portfolio", "affiche", "vierge"}));
    const json::Value& carnet = (*r)[0];
    EXPECT_EQ(carnet["width"], 148.5);
    EXPECT_EQ(carnet["height"], 105);
    EXPECT_EQ(carnet["pages"], 16);
    EXPECT_EQ(carnet["facing"], true);
    EXPECT_EQ(carnet["folio"], false);
    // The table gives the English name, while a document made from the same template without
    // `lang` is titled "Carnet de tournage".
    EXPECT_EQ(carnet["name"], "Shooting Notebook");
    // Margins are listed as top, bottom, inside, outside, in millimetres, the order the `margins`
    // parameter takes.
    EXPECT_EQ(carnet["margins"], json::Value({9, 9, 9, 9}));
    EXPECT_EQ((*r)[2]["margins"], json::Value({15, 20, 18, 14}));
    EXPECT_EQ((*r)[2]["bleed"], 3);
    EXPECT_EQ((*r)[1]["folio"], true);
    // Pins the number of fields per entry, so a field added to or removed from the table shows up
    // here.
    for (const auto& t : *r) EXPECT_EQ(t.size(), 10u) << t.dump();
}

TEST(QuendrelTemplates, NewFromTemplateResolvesOptions) {
    struct Case {
        const char* p;
        const char* title;
        std::uint64_t pages;
        double width;  // mm
        double bleed;
        std::array<double, 4> margins;
    };
    // The zine's own margins, expected wherever a row passes none.
    const std::array<double, 4> zine{8, 10, 10, 8};
    // Each row gives the request and the values expected after defaults and bounds. Numbers
    // outside the range are pulled to the nearest bound: 5000 pages become 999, 0 pages become 1,
    // a width of 5 becomes 20. In the row with margins 300 and -4, the top margin becomes 200 mm
    // on a page 148 mm high, and that row asks for no layout.
    const Case cases[] = {
        {R"({"template": "zine"})", "Zine A6", 8, 105, 3, zine},
        {R"({"template": "zine", "lang": ""})", "A6 Zine", 8, 105, 3, zine},
        {R"({"template": "zine", "lang": "en"})", "Zine A6", 8, 105, 3, zine},
        {R"({"template": "zine", "pages": 5000})", "Zine A6", 999, 105, 3, zine},
        {R"({"template": "zine", "pages": 0})", "Zine A6", 1, 105, 3, zine},
        {R"({"template": "zine", "width": 5})", "Zine A6", 8, 20, 3, zine},
        {R"({"template": "zine", "width": 5000})", "Zine A6", 8, 2000, 3, zine},
        {R"({"template": "zine", "width": 90})", "Zine A6", 8, 90, 3, zine},
        {R"({"template": "zine", "bleed": 50})", "Zine A6", 8, 105, 20, zine},
        {R"({"template": "zine", "bleed": -1})", "Zine A6", 8, 105, 0, zine},
        {R"({"template": "zine", "margins": [10, 11, 12, 13]})", "Zine A6", 8, 105, 3, {10, 11, 12, 13}},
        {R"({"template": "zine", "margins": [300, -4, 1, 2], "layout": false})", "Zine A6", 8, 105, 3, {200, 0, 1, 2}},
        {R"({"template": "vierge", "lang": ""})", "Blank Document", 1, 210, 3, {15, 15, 15, 15}},
        {R"({"template": "vierge"})", "Document vierge", 1, 210, 3, {15, 15, 15, 15}},
        {R"({"template": "carnet"})", "Carnet de tournage", 16, 148.5, 0, {9, 9, 9, 9}},
    };
    // One session serves all the rows, so each command adds a document beside the earlier ones and
    // the returned index must rise by one.
    Session s;
    std::size_t expected_index = 0;
    for (const Case& c : cases) {
        auto r = s.execute("quendrel.newFromTemplate", params(c.p));
        ASSERT_TRUE(r) << c.p << ": " << r.error().message();
        EXPECT_EQ((*r)["index"], expected_index) << c.p;
        ++expected_index;
        ASSERT_EQ(s.docs.size(), expected_index) << c.p;  // the earlier ones stay open
        // The command makes the new document the active one, so this state belongs to the document
        // just created.
        const DocState& st = *s.active_state();
        // A freshly built document has no unsaved changes although the template has put content in
        // it, and it has no path until it is saved.
        EXPECT_FALSE(st.unsaved()) << c.p;
        EXPECT_FALSE(st.path) << c.p;
        const doc::Document& d = *st.doc;
        EXPECT_EQ(d.title, c.title) << c.p;
        EXPECT_EQ(page_count(d), c.pages) << c.p;
        EXPECT_NEAR(d.settings->pageWidth / MM, c.width, TOL) << c.p;
        // The request takes one bleed value, and every bleed entry in the settings must carry it.
        for (double b : d.settings->bleed) EXPECT_NEAR(b / MM, c.bleed, TOL) << c.p;
        // The margins are read from the first page itself and not from the settings, so this shows
        // that they reached the pages.
        const doc::Margins& m = d.spreads.front()->pages.front().margins;
        EXPECT_NEAR(m.top / MM, c.margins[0], TOL) << c.p;
        EXPECT_NEAR(m.bottom / MM, c.margins[1], TOL) << c.p;
        EXPECT_NEAR(m.inside / MM, c.margins[2], TOL) << c.p;
        EXPECT_NEAR(m.outside / MM, c.margins[3], TOL) << c.p;
        EXPECT_EQ(d.settings->horizontalUnits, geom::Unit::millimeters) << c.p;
        EXPECT_EQ(d.settings->intent, doc::Intent::Print) << c.p;
    }
    // What the template takes within its bounds is said in the answer; a value inside them is not.
    const std::pair<const char*, json::Value> said[] = {
        {R"({"template": "zine", "pages": 5000})", {"`pages` 5000 taken as 999 (from 1 to 999)"}},
        {R"({"template": "zine", "width": 5, "height": 5000})",
         {"`width` 5 taken as 20 (from 20 to 2000)", "`height` 5000 taken as 2000 (from 20 to 2000)"}},
        {R"({"template": "zine", "bleed": -1, "margins": [300, -4, 1, 2]})",
         {"`margins` 300 taken as 200 (from 0 to 200)", "`margins` -4 taken as 0 (from 0 to 200)",
          "`bleed` -1 taken as 0 (from 0 to 20)"}},
        {R"({"template": "zine", "width": 90, "pages": 1, "bleed": 20})", nullptr},
    };
    // The warnings come in the command's own order: the third request names `bleed` before
    // `margins`, yet the margin warnings come first. The last request sits on the bounds with 1
    // page and a bleed of 20, which shows that both limits are inclusive.
    for (const auto& [p, warnings] : said) {
        auto r = s.execute("quendrel.newFromTemplate", params(p));
        ASSERT_TRUE(r) << p << ": " << r.error().message();
        // With nothing to report the `warnings` key is absent, which is compared here as a JSON
        // null.
        EXPECT_EQ(r->contains("warnings") ? (*r)["warnings"] : json::Value(), warnings) << p;
    }
}

TEST(QuendrelTemplates, NewFromTemplateRefusals) {
    // A wrong type or shape is refused, whereas a number merely out of range is adjusted: -3 pages
    // is an error, but 0 pages becomes 1. Template keys are case-sensitive, and parameters that
    // are not an object count as lacking `template`.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"template": "Carnet"})", "unknown template `Carnet`"},
        {R"({})", "missing `template`"},
        {R"({"template": 3})", "`template` must be one of carnet, dossier, livret, zine, portfolio, affiche, vierge"},
        {R"({"template": "zine", "lang": 5})", "`lang` must be a text"},
        {R"({"template": "zine", "pages": -3})", "`pages` must be a whole number, 0 or more"},
        {R"({"template": "zine", "pages": 2.5})", "`pages` must be a whole number, 0 or more"},
        {R"({"template": "zine", "width": "90"})", "`width` must be a number"},
        {R"({"template": "zine", "facing": 1})", "`facing` must be true or false"},
        {R"({"template": "zine", "margins": [10, 10, 10]})", "`margins` must be four numbers (top, bottom, inside, outside)"},
        {R"({"template": "zine", "margins": [10, "x", 10, 10]})",
         "`margins` must be four numbers (top, bottom, inside, outside)"},
        {R"({"template": "zine", "margins": [10, "x", 10, 10, 10]})",
         "`margins` must be four numbers (top, bottom, inside, outside)"},
        {R"([1])", "missing `template`"},
    };
    Session s;
    for (const auto& [p, message] : cases) {
        auto r = s.execute("quendrel.newFromTemplate", params(p));
        ASSERT_FALSE(r) << p;
        // The command puts its own name before the message of the failed check.
        EXPECT_EQ(r.error().message(), fmt::format("invalid parameters for `quendrel.newFromTemplate`: {}", message));
        // The session is shared by all the rows, so it must still be empty after each one: a
        // refused request leaves no document behind.
        EXPECT_TRUE(s.docs.empty()) << p;
    }
    // Called directly, build gives the same message without the command's prefix.
    auto d = qd::build("Carnet", {});
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error().message(), "unknown template `Carnet`");
}

// ---- the builder's helpers

TEST(QuendrelBuilder, TemplateStyles) {
    // An empty optional means that the style must leave the property unset, which differs from
    // setting it to 0.0 as the last two rows do.
    struct Expect {
        const char* family;
        const char* style;
        double size;
        double leading;
        const char* fill;
        std::optional<double> before;
        std::optional<double> after;
        std::optional<std::uint32_t> keep;
        doc::Align align;
    };
    // `b` is the body text size, the one thing that differs between the two templates here. It
    // drives the fifth row: at 9 points the leading is 12.15 and the space after 5.4; at 10.5 they
    // are 14.175 and 6.3.
    for (const auto& [key, b] : {std::pair{"carnet", 9.0}, std::pair{"dossier", 10.5}}) {
        const Expect rows[7] = {
            {"Bricolage Grotesque", "ExtraBold", 30, 31.5, "#181B1C", {}, 6.0, {}, doc::Align::Left},
            {"Newsreader", "Italic", 13, 16.25, "#181B1C", {}, 4.0, {}, doc::Align::Left},
            {"Bricolage Grotesque", "Bold", 18, 19.8, "#181B1C", 6.0, 8.0, 1u, doc::Align::Left},
            {"Bricolage Grotesque", "SemiBold", 13, 15.6, "#181B1C", 4.0, 4.0, 1u, doc::Align::Left},
            {"Newsreader", "Regular", b, 1.35 * b, "#181B1C", {}, 0.6 * b, {}, doc::Align::LeftJustified},
            {"Space Mono", "Regular", 7, 9.1, "#5C6163", {}, 0.0, {}, doc::Align::Left},
            {"Space Mono", "Regular", 7, 8.4, "#5C6163", {}, 0.0, {}, doc::Align::Left},
        };
        const doc::Document d = built(key, english(without_layout()));
        // The names come in the same order as `rows`, so index `i` pairs a style with its expected
        // values.
        const auto& names = qd::style_names(false);
        for (std::size_t i = 0; i < 7; ++i) {
            // Points into d.styles, which stays valid because `d` is const and lives for the whole
            // pass.
            const doc::ParagraphStyle* st = nullptr;
            for (const auto& p : d.styles->paragraph)
                if (p.name == names[i]) st = &p;
            ASSERT_TRUE(st) << names[i];
            const Expect& e = rows[i];
            EXPECT_EQ(st->basedOn, "[Basic Paragraph]") << names[i];
            EXPECT_FALSE(st->nextStyle) << names[i];
            EXPECT_TRUE(st->shortcut.empty());
            EXPECT_EQ(st->chars.fontFamily, e.family) << names[i];
            EXPECT_EQ(st->chars.fontStyle, e.style) << names[i];
            EXPECT_EQ(st->chars.size, e.size) << names[i];
            EXPECT_EQ(st->chars.leading, doc::Leading::points(e.leading)) << names[i];
            EXPECT_EQ(st->chars.fill, e.fill) << names[i];
            // Exactly the five character properties checked above are set: family, style, size,
            // leading and fill. A sixth would stop that property from following [Basic Paragraph].
            EXPECT_EQ(st->chars.count(), 5u) << names[i];
            EXPECT_EQ(st->para.spaceBefore, e.before) << names[i];
            EXPECT_EQ(st->para.spaceAfter, e.after) << names[i];
            EXPECT_EQ(st->para.keepWithNext, e.keep) << names[i];
            EXPECT_EQ(st->para.align, e.align) << names[i];
            EXPECT_EQ(st->para.hyphenate, false) << names[i];
            // Alignment and hyphenation are set in every style, and each optional that has a value
            // adds one. The first row gives 2 + 1 = 3, the third 2 + 3 = 5.
            EXPECT_EQ(st->para.count(), 2u + e.before.has_value() + e.after.has_value() + e.keep.has_value()) << names[i];
        }
        // The templates add paragraph styles only; the character styles number the same as in a
        // plain new document.
        EXPECT_TRUE(d.styles->character.size() == doc::Document::new_({}).styles->character.size());
    }
}

TEST(QuendrelBuilder, SwatchesAndStylesMadeOnce) {
    doc::Document d = engine::testing::document(4);
    // The starting number of swatches, so the checks below count only what is added.
    const std::size_t swatches = d.swatches.size();
    qd::Builder b(d, true);
    // color() returns the name in upper case and makes the swatch on first use, so both spellings
    // lead to one swatch. Text that is no colour is still returned in upper case but gets no
    // swatch, hence one addition after three calls.
    EXPECT_EQ(b.color("#181b1c"), "#181B1C");
    EXPECT_EQ(b.color("#181B1C"), "#181B1C");
    EXPECT_EQ(b.color("nope"), "NOPE");
    EXPECT_EQ(d.swatches.size(), swatches + 1);
    ASSERT_TRUE(d.swatch("#181B1C"));
    EXPECT_TRUE(d.swatch("#181B1C")->named);
    EXPECT_FALSE(d.swatch("NOPE"));

    // A document with its own "Body Text" keeps it; "Titre 1" is not added twice.
    doc::ParagraphStyle own;
    own.name = "Body Text";
    // A size that no template style uses, so an overwritten style would be noticed.
    own.chars.size = 99.0;
    d.styles_mut().paragraph.push_back(own);
    // Captures the document by reference, so each call counts the styles as they are at that
    // moment.
    const auto count = [&](std::string_view name) {
        return std::ranges::count_if(d.styles->paragraph, [&](const auto& p) { return p.name == name; });
    };
    EXPECT_EQ(qd::ensure_styles(d, true),
              (qd::StyleNames{"Titre", "Sous-titre", "Titre 1", "Titre 2", "Texte courant", "Légende", "Folio"}));
    qd::ensure_styles(d, true);
    // The English set is added beside the French one. Its "Body Text" is already there and must be
    // left alone, and "Folio" has the same name in both languages, so it too must appear once.
    qd::ensure_styles(d, false);
    // Taken after both languages are in place, so the repeated call must add no swatch at all.
    const std::size_t after = d.swatches.size();
    qd::ensure_styles(d, false);
    EXPECT_EQ(d.swatches.size(), after);
    for (const char* name : {"Titre 1", "Légende", "Folio", "Body Text", "Heading 1"}) EXPECT_EQ(count(name), 1) << name;
    for (const auto& p : d.styles->paragraph)
        if (p.name == "Body Text") {
            EXPECT_EQ(p.chars.size, 99.0);
        }
    // The ink swatch was made by color() above and is reused by the styles, so the styles bring
    // only the grey: 1 + 1 = 2.
    EXPECT_EQ(d.swatches.size(), swatches + 2);  // ink and grey
}

TEST(QuendrelBuilder, Folios) {
    struct Case {
        bool facing;
        std::vector<doc::Align> aligns;  // of the parent's pages, in order
    };
    // A facing parent has a left and a right page, with folios aligned left and right, towards the
    // outer edges. A single-page parent has one folio, aligned right.
    const Case cases[] = {{true, {doc::Align::Left, doc::Align::Right}}, {false, {doc::Align::Right}}};
    for (const Case& c : cases) {
        doc::NewDocument nd;
        nd.facingPages = c.facing;
        nd.pages = 3;
        // Four different values, so a mix-up of top, bottom, inside or outside would move the
        // expected frame.
        nd.margins = {30, 40, 20, 10};
        doc::Document d = doc::Document::new_(nd);
        ASSERT_TRUE(qd::add_folios(d, false));
        const doc::Spread& parent = *d.parents.front();
        ASSERT_EQ(parent.items.size(), c.aligns.size());
        // Relies on the folio frames being added in page order, so that item `i` lies on the
        // parent's page `i`.
        for (std::size_t i = 0; i < c.aligns.size(); ++i) {
            const doc::Item& item = *parent.items[i];
            const doc::Page& p = parent.pages[i];
            const doc::Story* s = d.story(item.content.text()->story);
            // The story holds a marker and not a digit; the same marker is what the notebook test
            // searches for to find its folios.
            EXPECT_EQ(s->text.str(), "\xEE\x80\x80");
            EXPECT_EQ(s->paras[0].style, "Folio");
            EXPECT_EQ(s->paras[0].para->align, c.aligns[i]);
            // The outside margin of 10 is on the left of a left page and on the right of a right
            // page, so the two offsets swap with the side.
            const bool left = p.side == doc::PageSide::Left;
            const geom::Rect b = item.bounds();
            EXPECT_NEAR(b.x0, p.x + (left ? 10 : 20), 1e-9);
            EXPECT_NEAR(b.x1, p.x + p.width - (left ? 20 : 10), 1e-9);
            // The frame is 11 points high, from 27 to 16 points above the page's lower edge, which
            // puts it inside the bottom margin of 40.
            EXPECT_NEAR(b.y0, p.height - 22 - 5, 1e-9);
            EXPECT_NEAR(b.y1, p.height - 22 + 6, 1e-9);
        }
    }
    doc::Document bare = engine::testing::document(2);
    // With no parent page to carry folios the call must succeed and do nothing.
    bare.parents.clear();
    // Holds the next free id, not a number of items. If it is unchanged afterwards, no id has been
    // given out.
    const auto items = bare.nextId;
    EXPECT_TRUE(qd::add_folios(bare, true));
    EXPECT_EQ(bare.nextId, items);
}

TEST(QuendrelBuilder, HelpersOnPagesAndStories) {
    doc::Document d = engine::testing::document(4);
    qd::Builder b(d, false);
    const std::uint64_t before = d.nextId;
    // Page indexes count from 0 but messages count from 1, so index 5 is reported as page 6. Index
    // 4 is already past the end of this four-page document.
    auto missing = b.text(5, "x", {0, 0, 10, 10}, "Title");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "no page 6");
    EXPECT_EQ(b.image_frame(4, {0, 0, 1, 1}).error().message(), "no page 5");
    EXPECT_EQ(b.line(9, "#000000", false, 0, 0, 1, 1, 1).error().message(), "no page 10");
    // The page is checked before anything is created: the three failed calls have used up no id.
    EXPECT_EQ(d.nextId, before);

    auto one = b.text(1, "one paragraph", {10, 20, 30, 40}, "Title");
    ASSERT_TRUE(one);
    // A copy by value, since a reference would follow any change and the comparison below would
    // prove nothing.
    const doc::Story copy = *d.story(one->second);
    // With a single paragraph style_para changes nothing, not even the story's revision. With two
    // paragraphs, as below, the second takes the style and the first keeps its own.
    b.style_para(one->second, "Subtitle");
    EXPECT_EQ(d.story(one->second)->rev, copy.rev);
    EXPECT_EQ(d.story(one->second)->paras[0], copy.paras[0]);

    auto two = b.text(1, "a\nb", {0, 0, 10, 10}, "Title");
    ASSERT_TRUE(two);
    b.style_para(two->second, "Subtitle");
    EXPECT_EQ(d.story(two->second)->paras[1].style, "Subtitle");
    EXPECT_EQ(d.story(two->second)->paras[0].style, "Title");

    // The fill is given in lower case to show that runs() passes it through the same normalising
    // as color(), giving "#C31E73".
    const qd::Run run{"hello", "Space Mono", "Bold", "#c31e73", 5.5, doc::Align::Right};
    // The span only views the local `run`, so no array is needed for a single run.
    auto frame = b.runs(0, std::span(&run, 1), {1, 2, 3, 4});
    ASSERT_TRUE(frame);
    const doc::Story& s = *d.story(d.item(*frame)->content.text()->story);
    // Alignment and hyphenation are set on the paragraph, while fill, size and family are
    // overrides on the one character run. The font style is also found on the paragraph's own
    // character settings.
    EXPECT_EQ(s.paras[0].para->align, doc::Align::Right);
    EXPECT_EQ(s.paras[0].para->hyphenate, false);
    EXPECT_EQ(s.paras[0].chars->fontStyle, "Bold");
    ASSERT_EQ(s.chars.size(), 1u);
    EXPECT_EQ(s.chars[0].format.over->fill, "#C31E73");
    EXPECT_EQ(s.chars[0].format.over->size, 5.5);
    EXPECT_EQ(s.chars[0].format.over->fontFamily, "Space Mono");
}

// ---- layouts

TEST(QuendrelLayouts, Dossier) {
    // Every page uses the same margin box, with the inside margin on the left: 168 × 255 mm at x
    // 22, y 20.
    const qd::Box m = margins_of(210, 297, {20, 22, 22, 20}, false);
    // The image takes the top 62 % of the margin box and the text the last 32 %, starting at 68 %.
    // With a height of 255 that is 158.1 mm of image, then text from y 193.4 down to the bottom
    // margin at 275.
    const Row cover[] = {{0, Kind::Image, {m.x, m.y, m.w, 0.62 * m.h}},
                         {0, Kind::Text, {m.x, m.y + 0.68 * m.h, m.w, 0.32 * m.h}}};
    const doc::Document one = built("dossier", pages(1));
    expect_layout(one, {std::begin(cover), std::end(cover)}, "dossier 1");

    std::vector<Row> rows(std::begin(cover), std::end(cover));
    for (std::uint64_t i = 1; i < 8; ++i) {
        // True for pages 1, 4 and 7, which carry an image, an 8 mm caption and a shorter body
        // frame. The body starts at y 129.45 and is 145.55 mm high, so it still ends at 275 like
        // the full-page frames.
        if (i % 3 == 1) {
            rows.push_back({i, Kind::Image, {m.x, m.y, m.w, 0.38 * m.h}});
            rows.push_back({i, Kind::Text, {m.x, m.y + 0.39 * m.h, m.w, 8}});
            rows.push_back({i, Kind::Text, {m.x, m.y + 0.39 * m.h + 10, m.w, 0.61 * m.h - 10}});
        } else {
            rows.push_back({i, Kind::Text, m});
        }
    }
    const doc::Document d = built("dossier");
    expect_layout(d, rows, "dossier 8");
    // The body frames of pages 1 to 7 run one story holding the sample text.
    std::map<std::uint64_t, std::vector<std::uint64_t>> pages_of_story;
    // Groups the text frames by story. Cover text and captions each have a story of their own on
    // one page, so only the threaded body is listed on several pages.
    for (const Placed& p : placed(d))
        if (p.kind == Kind::Text) pages_of_story[p.item->content.text()->story.value].push_back(p.page);
    std::size_t threaded = 0;
    for (const auto& [story, on] : pages_of_story)
        if (on.size() > 1) {
            ++threaded;
            EXPECT_EQ(on, (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6, 7}));
            const doc::Story& s = *d.story(doc::StoryId{story});
            EXPECT_EQ(s.text.substr(0, 13), "Introduction\n");
            EXPECT_EQ(s.paras.size(), 3u);
            EXPECT_EQ(s.paras[0].style, "Titre 1");
            EXPECT_EQ(s.paras[1].style, "Texte courant");
            EXPECT_EQ(s.frames.size(), 7u);
        }
    // Makes sure the checks inside the loop ran, and ran for a single threaded story.
    EXPECT_EQ(threaded, 1u);
    // The cover has no parent: no folio there; the other pages keep parent "A".
    EXPECT_FALSE(d.spreads.front()->pages.front().parent);
    EXPECT_TRUE(d.spreads.back()->pages.back().parent);
}

TEST(QuendrelLayouts, Livret) {
    const double b = 3;
    // Odd pages are left pages, so the box alternates between x 14 and x 18 while its size stays
    // 116 × 175 mm.
    const auto m = [](std::uint64_t page) { return margins_of(148, 210, {15, 20, 18, 14}, page % 2 == 1); };
    const qd::Box m0 = m(0);
    // Page 0 is a right page: its bleed frame passes the right edge only.
    std::vector<Row> rows = {{0, Kind::Image, {0, -b, 148 + b, 210 + 2 * b}},
                             {0, Kind::Text, {m0.x, m0.y + 0.72 * m0.h, m0.w, 0.28 * m0.h}},
                             {1, Kind::Text, {m(1).x, m(1).y + 0.8 * m(1).h, m(1).w, 0.2 * m(1).h}}};
    // The body runs from page 2 to page 14. The condition picks pages 4, 8 and 12: on page 4, (4 -
    // 2) % 4 is 2. These hold an image 148.75 mm high and a caption from y 167.25 instead of a
    // full frame.
    for (std::uint64_t page = 2; page <= 14; ++page) {
        const qd::Box p = m(page);
        if ((page - 2) % 4 == 2) {
            rows.push_back({page, Kind::Image, {p.x, p.y, p.w, 0.85 * p.h}});
            rows.push_back({page, Kind::Text, {p.x, p.y + 0.87 * p.h, p.w, 0.13 * p.h}});
        } else {
            rows.push_back({page, Kind::Text, p});
        }
    }
    // The last page is not part of the body: it has one text frame, 40 % down the margin box.
    rows.push_back({15, Kind::Text, {m(15).x, m(15).y + 0.4 * m(15).h, m(15).w, 0.2 * m(15).h}});
    const doc::Document d = built("livret");
    expect_layout(d, rows, "livret 16");
    std::vector<std::uint64_t> images;
    for (const Placed& p : placed(d))
        if (p.kind == Kind::Image) images.push_back(p.page);
    // Page 0 is the cover; the others repeat every four pages.
    EXPECT_EQ(images, (std::vector<std::uint64_t>{0, 4, 8, 12}));

    // With three pages the body starts on page 1, which then holds both its usual lower text and a
    // full frame, and there is no closing page.
    const std::vector<Row> three = {{0, Kind::Image, {0, -b, 148 + b, 210 + 2 * b}},
                                    {0, Kind::Text, {m0.x, m0.y + 0.72 * m0.h, m0.w, 0.28 * m0.h}},
                                    {1, Kind::Text, {m(1).x, m(1).y + 0.8 * m(1).h, m(1).w, 0.2 * m(1).h}},
                                    {1, Kind::Text, m(1)},
                                    {2, Kind::Text, m(2)}};
    expect_layout(built("livret", pages(3)), three, "livret 3");
}

TEST(QuendrelLayouts, ZinePortfolioAffiche) {
    const double b = 3;
    const auto zm = [](std::uint64_t page) { return margins_of(105, 148, {8, 10, 10, 8}, page % 2 == 1); };
    // The cover image starts at the spine edge and passes the other three by 3 mm, giving 108 ×
    // 154 mm. The title lies over the top 35 % of the margin box and comes later in the stacking
    // order.
    std::vector<Row> zine = {{0, Kind::Image, {0, -b, 105 + b, 148 + 2 * b}},
                             {0, Kind::Text, {zm(0).x, zm(0).y, zm(0).w, 0.35 * zm(0).h}}};
    // Left pages hold an image from x -3 to 105, so it bleeds over the outer edge and stops at the
    // spine. Right pages hold one text frame filling the margins.
    for (std::uint64_t page = 1; page <= 6; ++page)
        if (page % 2 == 1) zine.push_back({page, Kind::Image, {-b, -b, 105 + b, 148 + 2 * b}});  // left pages
        else zine.push_back({page, Kind::Text, zm(page)});
    // Page 7 is a left page too, but as the last page it gets text in the lowest quarter of the
    // margin box instead of an image.
    zine.push_back({7, Kind::Text, {zm(7).x, zm(7).y + 0.75 * zm(7).h, zm(7).w, 0.25 * zm(7).h}});
    expect_layout(built("zine"), zine, "zine 8");
    // A single page is the cover alone; the closing text is not added to it.
    expect_layout(built("zine", pages(1)), {zine[0], zine[1]}, "zine 1");
    // Without facing pages a full-bleed frame passes both edges.
    TemplateOptions single = pages(3);
    single.facing = false;
    const doc::Document flat = built("zine", single);
    const std::vector<Placed> flat_items = placed(flat);
    ASSERT_GE(flat_items.size(), 3u);
    // Index 2 counts every placed item, whatever its kind: after the cover's image and title comes
    // the image of page 1. With no spine it is 111 mm wide, 3 mm over on each side.
    EXPECT_NEAR(flat_items[2].box.x, -b, TOL);
    EXPECT_NEAR(flat_items[2].box.w, 105 + 2 * b, TOL);

    const auto pm = [](std::uint64_t page) { return margins_of(210, 210, {14, 14, 16, 14}, page % 2 == 1); };
    std::vector<Row> portfolio = {{0, Kind::Text, {pm(0).x, pm(0).y + 0.4 * pm(0).h, pm(0).w, 0.3 * pm(0).h}}};
    // Every page after the title page has the same pair: an image over 88 % of the height and a
    // caption from 90 % to the bottom, which is 160.16 mm of image and a caption at y 177.8.
    for (std::uint64_t page = 1; page < 12; ++page) {
        const qd::Box p = pm(page);
        portfolio.push_back({page, Kind::Image, {p.x, p.y, p.w, 0.88 * p.h}});
        portfolio.push_back({page, Kind::Text, {p.x, p.y + 0.9 * p.h, p.w, 0.1 * p.h}});
    }
    expect_layout(built("portfolio"), portfolio, "portfolio 12");

    // The margin box is 267 × 390 mm. The title runs from y 284.1 to 362.1 and the details from
    // 366 to 405, the bottom margin.
    const qd::Box am = margins_of(297, 420, {15, 15, 15, 15}, false);
    const doc::Document poster = built("affiche");
    expect_layout(poster,
                  {{0, Kind::Image, {am.x, am.y, am.w, 0.66 * am.h}},
                   {0, Kind::Text, {am.x, am.y + 0.69 * am.h, am.w, 0.2 * am.h}},
                   {0, Kind::Text, {am.x, am.y + 0.9 * am.h, am.w, 0.1 * am.h}}},
                  "affiche");
    const std::vector<Placed> items = placed(poster);
    // Relies on the poster's items being placed as image, title, details, with nothing drawn
    // between them.
    const doc::Story& title = *poster.story(items[1].item->content.text()->story);
    EXPECT_EQ(title.text.str(), "TITRE DE L'ÉVÉNEMENT");
    // The poster's large sizes are overrides on the character runs, so the shared paragraph styles
    // keep their own sizes.
    for (const auto& run : title.chars) {
        EXPECT_EQ(run.format.over->size, 54.0);
        EXPECT_EQ(run.format.over->leading, doc::Leading::points(56.0));
    }
    for (const auto& run : poster.story(items[2].item->content.text()->story)->chars)
        EXPECT_EQ(run.format.over->size, 16.0);
}

TEST(QuendrelLayouts, BlankAndWithoutLayout) {
    // The blank template places nothing, and its pages have no parent.
    const doc::Document blank = built("vierge");
    EXPECT_TRUE(placed(blank).empty());
    for (const auto& s : blank.spreads)
        for (const auto& p : s->pages) EXPECT_FALSE(p.parent);
    for (const char* key : {"carnet", "dossier", "livret", "zine", "portfolio", "affiche", "vierge"}) {
        // Turning the layout off removes the items on the pages but keeps the ink swatch and the
        // paragraph styles, here under their French names.
        const doc::Document d = built(key, without_layout());
        EXPECT_TRUE(placed(d).empty()) << key;
        EXPECT_TRUE(d.swatch("#181B1C")) << key;
        EXPECT_TRUE(std::ranges::any_of(d.styles->paragraph, [](const auto& p) { return p.name == "Légende"; }));
        // Folios sit on the parent, so they stay without a layout. The livret has facing pages and
        // so two of them, the dossier one; the other templates have none.
        const bool folios = std::string_view(key) == "dossier" || std::string_view(key) == "livret";
        EXPECT_EQ(d.parents.front()->items.size(), folios ? (std::string_view(key) == "livret" ? 2u : 1u) : 0u) << key;
    }
}

TEST(QuendrelLayouts, FrenchAndEnglishDifferOnlyInTexts) {
    // The blank template is left out because it places no items to compare.
    for (const char* key : {"carnet", "dossier", "livret", "zine", "portfolio", "affiche"}) {
        const doc::Document fr = built(key);
        const doc::Document en = built(key, english());
        EXPECT_NE(fr.title, en.title);
        // Both documents stay alive to the end of the pass, as the two lists point into them.
        const std::vector<Placed> a = placed(fr), b = placed(en);
        ASSERT_EQ(a.size(), b.size()) << key;
        std::size_t differing = 0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            // Equal ids mean that both languages create their objects in the same sequence, so a
            // step done for one language only would shift every later id.
            EXPECT_EQ(a[i].item->id, b[i].item->id) << key << " " << i;
            EXPECT_EQ(a[i].page, b[i].page) << key << " " << i;
            EXPECT_EQ(a[i].kind, b[i].kind) << key << " " << i;
            EXPECT_EQ(a[i].item->path, b[i].item->path) << key << " " << i;
            EXPECT_EQ(a[i].item->stroke, b[i].item->stroke) << key << " " << i;
            EXPECT_EQ(a[i].item->fill, b[i].item->fill) << key << " " << i;
            // Some texts may be the same in both languages, so the check below asks only for at
            // least one difference.
            if (a[i].kind == Kind::Text) differing += story_text(fr, *a[i].item) != story_text(en, *b[i].item);
        }
        EXPECT_GT(differing, 0u) << key;
    }
}

// ---- the shooting notebook

TEST(QuendrelCarnet, PagesOfEachCount) {
    struct Case {
        std::uint64_t pages;
        std::vector<std::uint64_t> filled;  // pages holding items
    };
    // With 16 pages, pages 1 and 14 stay empty: the ones right after the cover and right before
    // the back page.
    std::vector<std::uint64_t> sixteen = {0};
    for (std::uint64_t p = 2; p <= 13; ++p) sixteen.push_back(p);
    sixteen.push_back(15);
    // The back page appears from 4 pages on and the inner pages from 5 on. With 5 pages that gives
    // 0, 2 and 4; with 6, pages 2 and 3 are filled as well as 0 and 5.
    const Case cases[] = {{16, sixteen}, {4, {0, 3}}, {5, {0, 2, 4}}, {3, {0}}, {2, {0}}, {1, {0}}, {6, {0, 2, 3, 5}}};
    for (const Case& c : cases) {
        const doc::Document d = built("carnet", pages(c.pages));
        std::vector<std::uint64_t> filled;
        std::vector<std::uint64_t> folios;
        for (const Placed& p : placed(d)) {
            // Comparing with the last entry is enough to avoid repeats, because placed() yields
            // the items of one page together here.
            if (filled.empty() || filled.back() != p.page) filled.push_back(p.page);
            if (p.kind == Kind::Text && story_text(d, *p.item) == "\xEE\x80\x80") folios.push_back(p.page);
        }
        EXPECT_EQ(filled, c.filled) << c.pages;
        std::vector<std::uint64_t> expected_folios;
        // Folios belong to the inner pages only, not to the cover or the back page: for 6 pages
        // they are on 2 and 3. They are items on the pages themselves, since placed() does not
        // look at parents.
        for (std::uint64_t p : c.filled)
            if (p >= 2 && p + 1 < c.pages && c.pages >= 5) expected_folios.push_back(p);
        EXPECT_EQ(folios, expected_folios) << c.pages;
        // The gradient swatch and the logo asset must be there once at every page count, even when
        // the cover is all there is.
        EXPECT_EQ(std::ranges::count_if(d.swatches, [](const auto& s) { return s.name == qd::GRADIENT_NAME; }), 1);
        EXPECT_EQ(d.assets.size(), 1u) << c.pages;
    }
}

TEST(QuendrelCarnet, SceneAndBackGeometry) {
    // Not const, because the builder further down draws into this same document again.
    doc::Document d = built("carnet");
    const std::vector<Placed> items = placed(d);
    // Page 3: row height 19 mm, four sketch frames 29.156 × 16.4 mm centred in the sketch cell.
    std::vector<qd::Box> sketches;
    std::vector<double> row_numbers;  // the tops of the row-number frames
    for (const Placed& p : items) {
        if (p.page != 3) continue;
        if (p.kind == Kind::Image) sketches.push_back(p.box);
        // Row-number frames are recognised by their place and size alone: x at the 9 mm margin and
        // 7 mm wide.
        if (p.kind == Kind::Text && std::abs(p.box.x - 9) < TOL && std::abs(p.box.w - 7) < TOL)
            row_numbers.push_back(p.box.y);
    }
    ASSERT_EQ(sketches.size(), 4u);
    // The frame leaves 2.6 mm of the 19 mm row free, so it is 16.4 mm high and 16.4 × 16 / 9 =
    // 29.156 mm wide.
    const double s = (19 - 2.6) * 16 / 9;
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(sketches[i].w, 29.156, TOL);
        EXPECT_NEAR(sketches[i].h, 16.4, TOL);
        // Centred in a cell 38.5 mm wide that starts at x 101, which gives 105.672. The first
        // frame's top is 20 + 1.3 = 21.3, and each following one lies 19 mm lower.
        EXPECT_NEAR(sketches[i].x, 101 + (38.5 - s) / 2, TOL);
        EXPECT_NEAR(sketches[i].y, 20 + 19.0 * i + (19 - 16.4) / 2, TOL);
    }
    ASSERT_EQ(row_numbers.size(), 4u);
    // Each number's frame starts 3.2 mm above the middle of its row: 26.3 for the first, 45.3 for
    // the second.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(row_numbers[i], 20 + 19.0 * i + 19.0 / 2 - 3.2, TOL);
    // The back page: nine dotted writing lines from 29.5 to 77.5 mm.
    std::vector<double> lines;
    // Lines count as Kind::Other, so they are picked out by shape.
    for (const Placed& p : items)
        if (p.page == 15 && p.item->shape == doc::Shape::GraphicLine) lines.push_back(p.box.y);
    ASSERT_EQ(lines.size(), 9u);
    for (std::size_t i = 0; i < 9; ++i) EXPECT_NEAR(lines[i], 29.5 + 6.0 * i, TOL);

    // The logo shares one asset and the gradient one swatch, however often drawn.
    qd::Builder again(d, true);
    ASSERT_TRUE(again.carnet());
    EXPECT_EQ(d.assets.size(), 1u);
    EXPECT_EQ(std::ranges::count_if(d.swatches, [](const auto& sw) { return sw.name == qd::GRADIENT_NAME; }), 1);
    // The check above has shown that there is one asset, so the first is the logo.
    const doc::Asset& logo = *d.assets.begin()->second;
    EXPECT_EQ(logo.name, "logo-carnet-clair.png");
    EXPECT_EQ(logo.mime, "image/png");
    EXPECT_EQ(logo.pixels, (std::array<std::uint32_t, 2>{512, 512}));
    // The picture is held in the document itself and does not refer to a file on disk.
    EXPECT_FALSE(logo.link);
    ASSERT_GT(logo.data().size(), 8u);
    // A PNG file opens with an eight-byte signature whose second byte is 'P'. The size check
    // before it keeps the index in range.
    EXPECT_EQ(logo.data()[1], 'P');
}

// ---- every template as a file and a PDF

std::pair<std::string, int> shell(const std::string& command) {
    // Returns the command's standard output and its exit code. Error output is discarded, and -1
    // stands for a command that could not be started or did not exit normally.
    std::string out;
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return {"", -1};
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    // pclose waits for the command to end, and its result must be unpacked with the wait macros
    // before it can be compared as an exit code.
    const int status = ::pclose(pipe);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// Drops the two time fields, so that documents are compared by content and not by when they were
// made or written.
json::Value without_times(const doc::Document& d) {
    json::Value v = json::to_value(d);
    v.erase("created");
    v.erase("modified");
    return v;
}

TEST(QuendrelFiles, EveryTemplateChecksSavesAndExports) {
    // The process id in the name keeps test runs going on at the same time out of each other's
    // files.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / fmt::format("quendrel-{}", ::getpid());
    std::filesystem::create_directories(dir);
    Session s;
    for (const auto& tpl : cmd::quendrel::templates())
        for (const char* lang : {"fr", ""})
            for (bool layout : {true, false}) {
                const std::string what = fmt::format("{} lang '{}' layout {}", tpl.key, lang, layout);
                auto made = s.execute("quendrel.newFromTemplate",
                                      json::Value{{"template", tpl.key}, {"lang", lang}, {"layout", layout}});
                ASSERT_TRUE(made) << what << ": " << made.error().message();
                // Refers into the session's active document. Nothing in the rest of the pass opens
                // another one, so the commands below work on this same document.
                const doc::Document& d = *s.active_state()->doc;
                auto checked = d.check();
                EXPECT_TRUE(checked) << what << ": " << (checked ? "" : checked.error().message());

                auto bytes = s.execute("file.serialize", params("{}"));
                ASSERT_TRUE(bytes) << what;
                // The file bytes travel as base64 inside the JSON answer and are decoded before
                // being read back as a document.
                auto read = cmd::file::from_bytes(format::base64_decode((*bytes)["base64"].get<std::string>()));
                ASSERT_TRUE(read) << what << ": " << read.error().message();
                // Comparing the JSON forms covers the whole structure at once; the assets are then
                // compared one by one as objects, by id.
                EXPECT_EQ(without_times(read->document), without_times(d)) << what;
                for (const auto& [id, asset] : d.assets)
                    EXPECT_EQ(*read->document.assets.at(id), *asset) << what;

                if (!layout && lang[0] == 0) continue;  // an empty English document adds nothing to the French one
                const auto pdf = dir / fmt::format("{}-{}-{}.pdf", tpl.key, lang, layout);
                auto exported = s.execute("file.exportPdf", json::Value{{"path", pdf.string()}});
                ASSERT_TRUE(exported) << what << ": " << exported.error().message();
                // qpdf exits with 0 only when it finds neither errors nor warnings, and a missing
                // program gives another code too, so either makes this fail.
                EXPECT_EQ(shell(fmt::format("qpdf --check '{}'", pdf.string())).second, 0) << what;
                std::istringstream fonts(shell(fmt::format("pdffonts '{}'", pdf.string())).first);
                std::string line;
                std::size_t faces = 0;
                for (std::size_t n = 0; std::getline(fonts, line); ++n) {
                    // pdffonts prints two heading lines before the first font.
                    if (n < 2 || line.empty()) continue;
                    ++faces;
                    std::istringstream cells(line);
                    // Splits the row at white space. The font type may itself be several words, so
                    // columns are counted from the end: the object id takes the last two cells,
                    // before it come unicode, subset and embedded.
                    std::vector<std::string> cell{std::istream_iterator<std::string>(cells), {}};
                    ASSERT_GE(cell.size(), 6u) << line;
                    EXPECT_EQ(cell[cell.size() - 5], "yes") << what << ": " << line;  // embedded
                    EXPECT_EQ(cell[cell.size() - 4], "yes") << what << ": " << line;  // subset
                    // The template faces are compiled in: no system font stands in for them.
                    const std::string face = cell[0].substr(cell[0].find('+') + 1);
                    // A subset font has a tag and a plus sign before its name, which the line
                    // above cuts off. Without a plus sign, find gives npos, npos + 1 wraps to 0
                    // and the whole name is kept.
                    EXPECT_TRUE(face.starts_with("BricolageGrotesque") || face.starts_with("Newsreader") ||
                                face.starts_with("SpaceMono") || face.starts_with("Inter"))
                        << what << ": " << line;
                }
                // Only a template with a layout has text to show; the blank one and those built
                // without a layout may list no font.
                if (layout && tpl.key != "vierge") {
                    EXPECT_GT(faces, 0u) << what;
                }
            }
    std::filesystem::remove_all(dir);
}

}  // namespace quendrel_test
