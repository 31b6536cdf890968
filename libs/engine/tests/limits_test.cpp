// Values at their limits across the command families: each refused with its own text and the
// document, selection and history left as they were; the value just inside the limit taken.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compose/cache.h"
#include "doc/document.h"
#include "doc/story.h"
#include "engine/cmd/spec.h"
#include "engine/session.h"
#include "json/record.h"
#include "render/renderer.h"
#include "fixture.h"
#include "page_fixture.h"

namespace limits_test {

using namespace brivane;

struct Limits : engine::testing::PageSession {
    doc::ItemId box, frame;
    doc::StoryId story;
    std::uint64_t table = 0;

    void SetUp() override {
        doc::Document d = engine::testing::document(3);
        box = engine::testing::add_box(d);
        auto made = d.add_text_frame(doc::SpreadRef::doc(0), {36, 300, 336, 600}, d.layers.front().id, "x", {});
        ASSERT_TRUE(made);
        frame = made->first;
        story = made->second;
        doc::Story& text = *d.story_mut(story);
        table =
            text.table_at(text.insert_table(0, engine::testing::grid(++d.nextId, {{"a", "b"}, {"c", "d"}}))).value();
        open(std::move(d));
        st->selection.items = {box};
    }
};

std::string far(std::string_view key) {
    return fmt::format("`{}` out of range: coordinates and lengths lie within ±1e9 pt", key);
}
const std::string START = "`startNumber` must be a whole number from 1 to 4294967295, or null";

TEST_F(Limits, RefusedWithTheirTexts) {
    struct Case {
        const char* command;
        std::string params;
        std::string refusal;
    };
    const Case cases[] = {
        // Page numbers are 32-bit: a numbering whose later pages would wrap to "0" is refused.
        {"layout.section", R"({"page": 2, "startNumber": 4294967295})", "page numbers would pass 4294967295"},
        {"layout.section", R"({"page": 1, "startNumber": 4294967294})", "page numbers would pass 4294967295"},
        {"layout.documentSetup", R"({"startPage": 4294967296})", "`startPage` must be a whole number from 1 to 4294967295"},
        {"layout.documentSetup", R"({"startPage": 4294967294})", "page numbers would pass 4294967295"},
        // A transform or a gap move keeps every coordinate within 1e9 pt.
        {"transform.move", R"({"dx": 1e308})", far("dx")},
        {"transform.move", R"({"dy": -2e9})", far("dy")},
        {"transform.move", R"({"dx": 999999900})", "result out of range"},
        {"gap.move", R"({"at": [300, 150], "delta": -1e308})", far("delta")},
        // Every coordinate and length a command is given keeps within the same bound.
        {"frame.create", R"({"rect": [0, 0, 1e308, 1e308]})", far("rect")},
        {"frame.create", R"({"rect": [0, 0, 5e9, 10]})", far("rect")},
        {"frame.create", R"({"rect": [-1e300, 0, 10, 10]})", far("rect")},
        {"line.create", R"({"a": [0, 0], "b": [1e39, 0]})", far("b")},
        {"path.create", R"({"anchors": [{"p": [0, 0]}, {"p": [5, 5], "out": [1e308, 0]}]})", far("anchors")},
        {"layout.marginsAndColumns", R"({"margins": 1e308})", far("margins")},
        {"layout.marginsAndColumns", R"({"margins": {"top": 1e39}})", far("margins")},
        {"layout.marginsAndColumns", R"({"gutter": -1e308})", far("gutter")},
        {"guide.add", R"({"orientation": "vertical", "position": 1e308, "page": 0})", far("position")},
        {"layout.documentSetup", R"({"width": 1e39})", far("width")},
        {"layout.pageSize", R"({"pages": [1], "height": 1e308})", far("height")},
        {"object.textFrameOptions", R"({"inset": [0, 0, 1e39, 0]})", far("inset")},
        {"object.textWrap", R"({"mode": "boundingBox", "offset": 1e308})", far("offset")},
        {"object.stroke", R"({"weight": 1e308})", far("weight")},
        {"object.cornerOptions", R"({"shape": "rounded", "size": 1e39})", far("size")},
        {"edit.stepAndRepeat", R"({"dx": 1e308})", far("dx")},
        // An angle so far out that a turn taken off it is nobody's angle.
        {"transform.set", R"({"rotation": 1e308})", far("rotation")},
        {"transform.set", R"({"shear": -1e39})", far("shear")},
        {"transform.rotate", R"({"angle": 1e308})", far("angle")},
        {"transform.shear", R"({"angle": 1e308})", far("angle")},
        // Character lengths in styles (and in text, below).
        {"style.character.create", R"({"name": "Far", "chars": {"underlineOffset": 1e308}})",
         far("chars.underlineOffset")},
        {"style.paragraph.edit", R"({"name": "[Basic Paragraph]", "chars": {"baselineShift": 1e308}})",
         far("chars.baselineShift")},
        // Dash and gap lengths: neither too short to draw nor past the bound.
        {"strokeStyle.new", R"({"name": "Far", "type": "dash", "pattern": [1e308, 1]})", far("pattern")},
        {"object.stroke", R"({"type": {"kind": "dashed", "pattern": [1, 1e39]}})", far("type")},
        // A kind that does not read is refused, not answered with "changed".
        {"object.stroke", R"({"type": {"kind": "dash", "pattern": [4, 2]}})",
         "`type`: unknown variant `dash`, expected one of `solid`, `dashed`, `dotted`, `thickThin`, `thinThick`, "
         "`thinThin`, `thickThick`, `thinThickThin`, `thickThinThick`, `wavy`, `hashed`, `stripes`, `style`"},
        // Numbers out of their range are refused, not dropped.
        {"layout.section", R"({"page": 2, "startNumber": 1e30})", START},
        {"layout.section", R"({"page": 2, "startNumber": -5})", START},
        {"layout.section", R"({"page": 2, "startNumber": 2.5})", START},
        {"layout.section", R"({"page": 3, "startNumber": 4294967296.0})", START},
        {"style.table.create", R"({"name": "T", "altRows": {"first": -1}})",
         "`altRows`: `first` must be a whole number from 0 to 4294967295"},
        {"style.table.create", R"({"name": "T", "altRows": {"first": 2.5}})",
         "`altRows`: `first` must be a whole number from 0 to 4294967295"},
        {"style.table.create", R"({"name": "T", "altRows": {"first": 1e20}})",
         "`altRows`: `first` must be at most 4294967295"},
        // Dashes a viewer could not finish drawing.
        {"strokeStyle.new", R"({"name": "Fine", "type": "dash", "pattern": [1e-9, 1e-9]})",
         "dash and gap lengths must be 0.01 pt or more"},
        {"strokeStyle.new", R"({"name": "Fine", "type": "dash", "pattern": [4, 0.005]})",
         "dash and gap lengths must be 0.01 pt or more"},
        {"strokeStyle.new", R"({"name": "Fine", "type": "dash", "pattern": [0.02, 0.02, 0, 0.05]})",
         "a dash `pattern` must be 0.1 pt long or more"},
        // Colour components outside their range are no colour to name.
        {"object.color", R"({"color": [1e39, 0, 0]})", "`color[0]` must be between 0 and 255"},
        {"object.color", R"({"color": [256, 0, 0]})", "`color[0]` must be between 0 and 255"},
        {"object.color", R"({"color": [-1, 0, 0]})", "`color[0]` must be between 0 and 255"},
        {"object.color", R"({"color": {"c": 0, "m": 101, "y": 0, "k": 0}})", "`color.m` must be between 0 and 100"},
        // Alternating-fill counts are 32-bit: 4294967297 would wrap to 1 (the table options
        // share this check; the table style is reachable without a caret in a table).
        {"style.table.create", R"({"name": "T", "altRows": {"next": 4294967296}})",
         "`altRows`: `next` must be at most 4294967295"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refused(c.command, c.params), fmt::format("invalid parameters for `{}`: {}", c.command, c.refusal))
            << c.command << " " << c.params;
    // The text frame's story: its character lengths.
    st->selection.items = {frame};
    for (const auto& [params, key] :
         {std::pair<const char*, const char*>{R"({"attrs": {"baselineShift": 1e308}})", "attrs.baselineShift"},
          {R"({"attrs": {"leading": {"kind": "points", "value": -1e39}}})", "attrs.leading"}})
        EXPECT_EQ(refused("type.char", params), fmt::format("invalid parameters for `type.char`: {}", far(key)))
            << params;
    st->selection.items = {box};

    // The table's own options, and a table past the cells one holds (at the caret in the story).
    st->selection = doc::Selection{};
    doc::TextSel in_cell;
    in_cell.story = story;
    in_cell.cell = doc::CellAddr{table, 0, 0};
    st->selection.text = in_cell;
    for (const char* first : {"-1", "1e20", "2.5"}) {
        const std::string p = fmt::format(R"({{"altRows": {{"first": {}}}}})", first);
        EXPECT_TRUE(
            refused("table.options", p).starts_with("invalid parameters for `table.options`: `altRows`: `first`"))
            << p;
    }
    st->selection = doc::Selection{};
    doc::TextSel caret;
    caret.story = story;
    st->selection.text = caret;
    EXPECT_EQ(refused("table.insert", R"({"rows": 1000000000, "cols": 1000000000})"),
              "invalid parameters for `table.insert`: 1000000000 rows of 1000000000 columns is more than the 100000 "
              "cells a table holds");
    EXPECT_EQ(refused("table.insert", R"({"rows": 400, "headerRows": 101, "cols": 200})"),
              "invalid parameters for `table.insert`: 501 rows of 200 columns is more than the 100000 cells a table "
              "holds");
}

// Numbered up to 4294967295, the document takes no further page by any road: each refused with
// the limit named and nothing changed.
TEST_F(Limits, NoPagePastTheLastNumber) {
    ASSERT_EQ(run("layout.section", R"({"page": 1, "startNumber": 4294967293})"),
              R"({"names":["4294967293","4294967294","4294967295"]})");
    const std::string limit = "page numbers would pass 4294967295";
    const char* roads[][2] = {
        {"layout.pages.insert", "{}"},
        {"layout.pages.duplicateSpread", R"({"spread": 0})"},
        {"layout.documentSetup", R"({"pages": 5})"},
    };
    for (const auto& [command, params] : roads)
        EXPECT_EQ(refused(command, params), fmt::format("invalid parameters for `{}`: {}", command, limit)) << command;
}

// Every number a command takes keeps its type and its range, whatever road it came by: a
// fraction past 1 (tints and opacities are fractions), a count that is no whole number, a start
// number that is none, a negative dash, a string where a number goes: each refused with the
// parameter named, nothing changed.
TEST_F(Limits, NumbersKeepTheirTypesAndRanges) {
    const std::string huge = "9007199254740993";
    const auto between = [](std::string_view key, std::string_view hi) {
        return fmt::format("`{}` must be between 0 and {}", key, hi);
    };
    const auto number = [](std::string_view key) { return fmt::format("`{}` must be a number", key); };
    const auto whole = [](std::string_view key) { return fmt::format("`{}` must be a whole number, 0 or more", key); };
    struct Case {
        const char* command;
        std::string params;
        std::string refusal;
    };
    const Case cases[] = {
        {"object.stroke", R"({"tint": )" + huge + "}", between("tint", "1")},
        {"object.stroke", R"({"tint": -0.5})", between("tint", "1")},
        {"object.fill", R"({"swatch": "[Black]", "tint": 2})", between("tint", "1")},
        {"object.dropShadow", R"({"on": true, "opacity": )" + huge + "}", between("opacity", "1")},
        {"object.bevel", R"({"on": true, "highlightOpacity": )" + huge + "}", between("highlightOpacity", "1")},
        {"object.satin", R"({"on": true, "opacity": 1.5})", between("opacity", "1")},
        {"layout.marginsAndColumns", R"({"margins": "NaN"})", number("margins")},
        {"layout.marginsAndColumns", R"({"margins": {"top": "12"}})", number("margins")},
        {"layout.marginsAndColumns", R"({"gutter": "4"})", number("gutter")},
        {"layout.documentSetup", R"({"width": "NaN"})", number("width")},
        {"layout.documentSetup", R"({"pages": 1e9})", whole("pages")},
        {"layout.documentSetup", R"({"pages": -3})", whole("pages")},
        {"layout.documentSetup", R"({"pages": "3"})", number("pages")},
        {"layout.pages.insert", R"({"count": 1e9})", whole("count")},
        {"layout.pages.insert", R"({"count": 2.5})", whole("count")},
        {"layout.pages.insert", R"({"count": "2"})", number("count")},
        {"layout.section", R"({"page": 2, "startNumber": "7"})", START},
        {"strokeStyle.new", R"({"name": "Neg", "type": "dash", "pattern": [-1, 5]})",
         "every entry of `pattern` must be between 0 and 1000000000"},
        {"strokeStyle.new", R"({"name": "Str", "type": "dash", "pattern": "4 2"})", "`pattern` must be a list of numbers"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refused(c.command, c.params), fmt::format("invalid parameters for `{}`: {}", c.command, c.refusal))
            << c.command << " " << c.params;
    // Just inside: taken.
    EXPECT_FALSE(run("object.stroke", R"({"tint": 1})").starts_with("invalid"));
    EXPECT_FALSE(run("layout.pages.insert", R"({"count": 2})").starts_with("invalid"));
    EXPECT_FALSE(run("layout.section", R"({"page": 2, "startNumber": null})").starts_with("invalid"));
}

TEST_F(Limits, JustInsideIsTaken) {
    EXPECT_EQ(run("layout.section", R"({"page": 3, "startNumber": 4294967295})"),
              R"({"names":["1","2","4294967295"]})");
    EXPECT_EQ(run("layout.section", R"({"page": 1, "startNumber": 4294967293})"),
              R"({"names":["4294967293","4294967294","4294967295"]})");
    EXPECT_FALSE(run("transform.move", R"({"dx": 5e8})").starts_with("invalid")) << "5e8 pt is inside the limit";
    EXPECT_EQ(run("strokeStyle.new", R"({"name": "Fine", "type": "dash", "pattern": [0.05, 0.05]})"),
              R"({"name":"Fine"})");
    EXPECT_EQ(run("object.color", R"({"color": [255, 0, 0]})"), R"({"swatch":"R=255 G=0 B=0"})");
    EXPECT_EQ(run("style.table.create", R"({"name": "T", "altRows": {"next": 4294967295}})"), R"({"name":"T"})");
}

}  // namespace limits_test

namespace extreme_numbers_test {

using namespace brivane;

// Rows whose run leaves the document for the file system, a printer, another program or the
// session itself; they take no coordinates or lengths worth the risk here.
bool side_effects(std::string_view id) {
    for (std::string_view prefix : {"file.", "app.", "book.", "script.", "links.", "library.", "snippet.", "place.",
                                    "data.", "quendrel.", "media.", "spelling.", "font.", "recovery", "prefs."})
        if (id.starts_with(prefix)) return true;
    return id.find("export") != std::string_view::npos || id.find("print") != std::string_view::npos ||
           id.find("open") != std::string_view::npos || id.find("load") != std::string_view::npos;
}

// The parameter names a row documents: every word that stands where a key stands in "{a, b?: …}".
std::vector<std::string> documented_keys(std::string_view doc) {
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < doc.size(); ++i) {
        if (doc[i] != '{' && doc[i] != ',' && doc[i] != '|') continue;
        std::size_t j = i + 1;
        while (j < doc.size() && doc[j] == ' ') ++j;
        std::size_t k = j;
        while (k < doc.size() && (std::isalnum(static_cast<unsigned char>(doc[k])) != 0)) ++k;
        if (k == j || std::isdigit(static_cast<unsigned char>(doc[j])) != 0) continue;
        if (k < doc.size() && (doc[k] == '?' || doc[k] == ':' || doc[k] == ',' || doc[k] == '}' || doc[k] == ' '))
            if (std::ranges::find(keys, doc.substr(j, k - j)) == keys.end()) keys.emplace_back(doc.substr(j, k - j));
    }
    return keys;
}

// The first floating-point number of the document file past the bound, as its path; empty when
// none. Swatch components are colours with their own range, not drawing geometry.
std::string far_number(const json::Value& v, const std::string& at) {
    if (at == "document.swatches") return {};
    if (v.is_number_float()) return std::abs(v.get<double>()) > 1e9 ? at : std::string();
    if (v.is_array()) {
        for (std::size_t i = 0; i < v.size(); ++i)
            if (auto found = far_number(v[i], fmt::format("{}[{}]", at, i)); !found.empty()) return found;
    } else if (v.is_object()) {
        for (const auto& [key, member] : v.items())
            if (auto found = far_number(member, at + "." + key); !found.empty()) return found;
    }
    return {};
}

struct ExtremeNumbers : limits_test::Limits {};

// Every command's documented parameters given 1e308, -1e308 and 1e39, as a number, a point, a
// rectangle, a list of anchors and a record of sides: each command refuses or keeps the value
// within the bound; the document stays consistent, holds no number past 1e9 and still draws.
TEST_F(ExtremeNumbers, EveryCommandRefusesOrBounds) {
    const engine::DocPtr base = st->doc;
    const doc::Selection selection = st->selection;
    compose::Cache cache;
    render::Renderer renderer;
    std::size_t tried = 0, accepted = 0;
    for (const engine::cmd::CommandSpec& row : engine::cmd::command_specs()) {
        if (side_effects(row.id)) continue;
        for (const std::string& key : documented_keys(row.params)) {
            for (const double v : {1e308, -1e308, 1e39}) {
                const json::Value forms[] = {
                    v,
                    json::Value::array({v, v}),
                    json::Value::array({0, 0, v, v}),
                    json::Value::array({json::Value{{"p", {v, v}}}, json::Value{{"p", {0, v}}}}),
                    json::Value{{"top", v},
                                {"bottom", v},
                                {"inside", v},
                                {"outside", v},
                                {"weight", v},
                                {"pattern", {v, 1}},
                                {"kind", "dashed"}},
                };
                for (const json::Value& form : forms) {
                    st->doc = base;
                    st->selection = selection;
                    json::Value params = {{"id", box.value}, {key, form}};
                    ++tried;
                    auto r = s.execute(row.id, params);
                    if (!s.active_state()) {
                        open(base->clone());
                        continue;
                    }
                    st = s.active_state();
                    if (!r || st->doc == base) continue;
                    ++accepted;
                    const std::string where = fmt::format("{} {}", row.id, params.dump());
                    EXPECT_TRUE(st->doc->check()) << where;
                    EXPECT_EQ(far_number(json::to_value(*st->doc), "document"), "") << where;
                    // The change still draws (the first page at a tenth of a pixel a point).
                    EXPECT_TRUE(renderer.render_page(*st->doc, cache, 0, false, 0.1, {})) << where;
                }
            }
        }
    }
    EXPECT_GT(tried, 1000u);
    EXPECT_GT(accepted, 0u);
}

}  // namespace extreme_numbers_test
