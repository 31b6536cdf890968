// Colour values read from parameters, names by value, and swatches and colour groups by command.

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "color/swatch.h"
#include "doc/notes.h"
#include "doc/story.h"
#include "json/record.h"
#include "engine/cmd/style.h"
#include "engine/session.h"
#include "fixture.h"

namespace swatches_test {

using namespace brivane;
using namespace brivane::engine;
using color::Color;
using engine::testing::document;
using engine::testing::params;

TEST(ParseColor, Forms) {
    struct Case {
        const char* value;
        std::optional<Color> colour;
    };
    const Color orange = Color::rgb(1, static_cast<float>(128.0 / 255.0), 0);
    const Case cases[] = {
        {R"("#FF8000")", orange},
        {R"("ff8000")", orange},
        {R"("  #ff8000 ")", orange},
        {R"("#ff800080")", orange},
        {R"("#f80")", Color::rgb(1, static_cast<float>(136.0 / 255.0), 0)},
        {R"("orange")", std::nullopt},
        {R"("#ff80")", std::nullopt},
        {R"([255, 128, 0])", orange},
        {R"([255, 128, 0, "x"])", orange},
        {R"([1, 1, 1])", Color::rgb(1, 1, 1)},
        {R"([0.5, 0, 0])", Color::rgb(0.5f, 0, 0)},
        {R"([2, 0, 0])", Color::rgb(static_cast<float>(2.0 / 255.0), 0, 0)},
        {R"([300, -4, 0])", std::nullopt},  // beyond the scale
        {R"([0, 0, 0, 99])", Color::rgb(0, 0, 0)},
        {R"([255, 0])", std::nullopt},
        {R"(["255", 0, 0])", std::nullopt},
        {R"([1e300, 0, 0])", std::nullopt},
        {R"({"c": 100, "m": 0, "y": 0, "k": 0})", Color::cmyk(1, 0, 0, 0)},
        {R"({"c": 1, "m": 0, "y": 0, "k": 0})", Color::cmyk(1, 0, 0, 0)},
        {R"({"c": 1.5, "m": 0, "y": 0, "k": 0, "model": "rgb"})", Color::cmyk(0.015f, 0, 0, 0)},
        {R"({"c": 1e300, "m": 0, "y": 0, "k": 0})", std::nullopt},
        {R"({"c": 0, "m": 0, "y": 0})", std::nullopt},
        {R"({"c": 0, "m": 0, "y": 0, "k": "0"})", std::nullopt},
        {R"({"model": "rgb", "r": 1, "g": 0, "b": 0})", std::nullopt},
        {R"(null)", std::nullopt},
        {R"(true)", std::nullopt},
        {R"(255)", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto read = cmd::style::read_color(params(c.value), "color");
        EXPECT_EQ(read ? std::optional(*read) : std::nullopt, c.colour) << c.value;
    }
}

TEST(ValueName, CmykAndRgb) {
    struct Case {
        Color colour;
        const char* name;
    };
    const Case cases[] = {
        {Color::cmyk(0, 0.5f, 1, 0), "C=0 M=50 Y=100 K=0"},  {Color::cmyk(0.125f, 0, 0, 0), "C=13 M=0 Y=0 K=0"},
        {Color::cmyk(0, 0, 0, 0.999f), "C=0 M=0 Y=0 K=100"}, {Color::rgb(1, 0.5f, 0), "R=255 G=128 B=0"},
        {Color::gray(0.25f), "R=191 G=191 B=191"},
    };
    for (const Case& c : cases) EXPECT_EQ(cmd::style::value_name(c.colour), c.name) << c.name;
}

struct Swatches : ::testing::Test {
    Session s;
    DocState* st = nullptr;

    void SetUp() override {
        s.add_document(DocState::new_(document()));
        st = s.active_state();
    }
    // The answer's text, or the error's.
    std::string run(const char* id, const char* p) {
        auto r = s.execute(id, params(p));
        return r ? r->dump() : r.error().message();
    }
    const color::Swatch& last() const { return st->doc->swatches.back(); }
    std::string groups() const {
        std::string out;
        for (const doc::ColorGroup& g : st->doc->colorGroups) {
            out += g.name + ":";
            for (const std::string& n : g.swatches) out += n + ",";
            out += ";";
        }
        return out;
    }
};

TEST_F(Swatches, CreateNamesAndKinds) {
    struct Case {
        const char* p;
        const char* answer;
    };
    const Case cases[] = {
        {R"({"color": {"c": 0, "m": 50, "y": 100, "k": 0}})", R"({"name":"C=0 M=50 Y=100 K=0"})"},
        {R"({"color": {"c": 0, "m": 50, "y": 100, "k": 0}})", R"({"name":"C=0 M=50 Y=100 K=0 2"})"},
        {R"({"color": {"c": 0, "m": 50, "y": 100, "k": 0}, "name": 4})",
         "invalid parameters for `swatch.create`: `name` must be a text"},
        {R"({"color": {"c": 0, "m": 50, "y": 100, "k": 0}})", R"({"name":"C=0 M=50 Y=100 K=0 3"})"},
        {R"({"color": "#ff8000", "name": "Brand"})", R"({"name":"Brand"})"},
        {R"({"color": "#ff8000", "name": "Brand 2"})", R"({"name":"Brand 2"})"},
        {R"({"color": "#ff8000", "name": "Brand"})", R"({"name":"Brand 3"})"},
        {R"({"color": [0, 0, 0], "name": "[Black]"})", R"({"name":"[Black] 2"})"},
        {R"({"color": [0, 0, 0], "name": ""})", R"({"name":""})"},
        {R"({"color": [0, 0, 0], "name": ""})", R"({"name":" 2"})"},
        {R"({"color": [255, 128, 0], "spot": true})", R"({"name":"R=255 G=128 B=0"})"},
        {R"({"color": [255, 128, 0], "spot": "true"})", "invalid parameters for `swatch.create`: `spot` must be true or false"},
        {R"({"color": [255, 128, 0], "spot": false})", R"({"name":"R=255 G=128 B=0 2"})"},
        {R"({})", "invalid parameters for `swatch.create`: missing color"},
        {R"([])", "invalid parameters for `swatch.create`: missing color"},
        {R"({"color": null})", "invalid parameters for `swatch.create`: `color` must be \"#rrggbb\", [r, g, b] (0–255) or c, m, y and k (0–100)"},
        {R"({"color": [1e300, 0, 0]})", "invalid parameters for `swatch.create`: `color[0]` must be between 0 and 255"},
    };
    for (const Case& c : cases) {
        const auto before = st->doc;
        const std::string got = run("swatch.create", c.p);
        EXPECT_EQ(got, c.answer) << c.p;
        if (c.answer[0] == '{') {
            EXPECT_EQ(last().name, params(c.answer)["name"]) << c.p;
            EXPECT_TRUE(last().named && !last().locked && !last().hidden) << c.p;
        } else {
            EXPECT_EQ(st->doc, before) << c.p;
        }
    }
    const auto* spot = st->doc->swatches[st->doc->swatches.size() - 2].value.get<color::SwatchValue::Color>();
    ASSERT_TRUE(spot);
    EXPECT_EQ(spot->color_type, color::ColorType::Spot);
    EXPECT_EQ(last().value.get<color::SwatchValue::Color>()->color_type, color::ColorType::Process);
}

TEST_F(Swatches, DeleteAndGroups) {
    ASSERT_EQ(run("swatch.create", R"({"color": "#ff0000", "name": "Red"})"), R"({"name":"Red"})");
    ASSERT_EQ(run("swatch.create", R"({"color": "#00ff00", "name": "Green"})"), R"({"name":"Green"})");
    ASSERT_EQ(run("swatch.create", R"({"color": "#0000ff", "name": "Blue"})"), R"({"name":"Blue"})");
    struct Case {
        const char* id;
        const char* p;
        const char* answer;
        const char* groups;  // the colour groups afterwards
    };
    const Case cases[] = {
        {"swatch.newColorGroup", R"({})", R"({"name":"Color Group 1"})", "Color Group 1:;"},
        {"swatch.newColorGroup", R"({"name": "Warm", "swatches": ["Red", 4, "Green", "Red"]})", R"({"name":"Warm"})",
         "Color Group 1:;Warm:Red,Green,Red,;"},
        {"swatch.newColorGroup", R"({"name": "Warm", "swatches": ["[Black]"]})",
         "invalid parameters for `swatch.newColorGroup`: `[Black]` can't go in a group",
         "Color Group 1:;Warm:Red,Green,Red,;"},
        {"swatch.newColorGroup", R"({"name": "Warm", "swatches": ["Blue"]})",
         "invalid parameters for `swatch.newColorGroup`: a group named `Warm` exists",
         "Color Group 1:;Warm:Red,Green,Red,;"},
        {"swatch.newColorGroup", R"({"name": "Cool", "swatches": ["Nope"]})",
         "invalid parameters for `swatch.newColorGroup`: `Nope` can't go in a group",
         "Color Group 1:;Warm:Red,Green,Red,;"},
        {"swatch.newColorGroup", R"({"swatches": ["Green"]})", R"({"name":"Color Group 2"})",
         "Color Group 1:;Warm:Red,Red,;Color Group 2:Green,;"},
        {"swatch.moveToGroup", R"({"swatches": ["Blue", "Red", "Gone", "[Paper]"], "group": "Color Group 1"})", "null",
         "Color Group 1:Blue,Red,;Warm:;Color Group 2:Green,;"},
        {"swatch.moveToGroup", R"({"swatches": ["Blue"], "group": "Nowhere"})",
         "invalid parameters for `swatch.moveToGroup`: no color group `Nowhere`",
         "Color Group 1:Blue,Red,;Warm:;Color Group 2:Green,;"},
        {"swatch.moveToGroup", R"({"swatches": ["Blue"], "group": null})", "null",
         "Color Group 1:Red,;Warm:;Color Group 2:Green,;"},
        {"swatch.renameColorGroup", R"({"name": "Warm", "to": "Warm"})",
         "invalid parameters for `swatch.renameColorGroup`: can't rename to `Warm`",
         "Color Group 1:Red,;Warm:;Color Group 2:Green,;"},
        {"swatch.renameColorGroup", R"({"name": "Warm", "to": " \t "})",
         "invalid parameters for `swatch.renameColorGroup`: can't rename to ``",
         "Color Group 1:Red,;Warm:;Color Group 2:Green,;"},
        {"swatch.renameColorGroup", R"({"name": "Nope", "to": "Hot"})",
         "invalid parameters for `swatch.renameColorGroup`: no color group `Nope`",
         "Color Group 1:Red,;Warm:;Color Group 2:Green,;"},
        {"swatch.renameColorGroup", R"({"name": "Warm", "to": "  Color Group 3 "})", "null",
         "Color Group 1:Red,;Color Group 3:;Color Group 2:Green,;"},
        {"swatch.delete", R"({"name": "[Paper]"})",
         "invalid parameters for `swatch.delete`: special swatches can't be deleted",
         "Color Group 1:Red,;Color Group 3:;Color Group 2:Green,;"},
        {"swatch.delete", R"({"name": "Red"})", "null", "Color Group 1:;Color Group 3:;Color Group 2:Green,;"},
        {"swatch.delete", R"({"name": "Ghost"})", "null", "Color Group 1:;Color Group 3:;Color Group 2:Green,;"},
        {"swatch.renameColorGroup", R"({"name": "Color Group 3", "to": "Color Group 1"})",
         "invalid parameters for `swatch.renameColorGroup`: can't rename to `Color Group 1`",
         "Color Group 1:;Color Group 3:;Color Group 2:Green,;"},
        {"swatch.ungroupColorGroup", R"({"name": "Nope"})",
         "invalid parameters for `swatch.ungroupColorGroup`: no color group `Nope`",
         "Color Group 1:;Color Group 3:;Color Group 2:Green,;"},
        {"swatch.ungroupColorGroup", R"({"name": "Color Group 2"})", "null", "Color Group 1:;Color Group 3:;"},
    };
    for (const Case& c : cases) {
        const auto before = st->doc;
        EXPECT_EQ(run(c.id, c.p), c.answer) << c.id << " " << c.p;
        EXPECT_EQ(groups(), c.groups) << c.id << " " << c.p;
        if (c.answer[0] == 'i') {
            EXPECT_EQ(st->doc, before) << c.id << " " << c.p;
        }
    }
    EXPECT_TRUE(std::ranges::none_of(st->doc->swatches, [](const color::Swatch& s) { return s.name == "Red"; }));
    EXPECT_EQ(st->doc->swatches.size(), color::swatch::default_swatches().size() + 2);
}

TEST_F(Swatches, DeletedSwatchsFillsTakeBlackAndTwiceNamedGroupsGo) {
    const doc::ItemId box = [&] {
        doc::Document d = st->doc->clone();
        const doc::ItemId id = engine::testing::add_box(d);
        d.item_mut(id)->fill = doc::Fill::of_swatch("Red");
        d.colorGroups = {{"Twice", {"Red"}}, {"Twice", {}}};
        st->doc = std::make_shared<const doc::Document>(std::move(d));
        return id;
    }();
    ASSERT_EQ(run("swatch.create", R"({"color": "#ff0000", "name": "Red"})"), R"({"name":"Red"})");
    ASSERT_EQ(run("swatch.delete", R"({"name": "Red"})"), "null");
    EXPECT_EQ(st->doc->item(box)->fill.swatch, "[Black]");
    EXPECT_EQ(groups(), "Twice:;Twice:;");
    ASSERT_EQ(run("swatch.ungroupColorGroup", R"({"name": "Twice"})"), "null");
    EXPECT_EQ(groups(), "");
}

// A story with a two-cell table and the swatches "Zinnia" and "Teal".
struct SwatchUsers : engine::testing::TableStory {
    std::uint64_t table = 0;

    void reopen() {
        table = open_table("Hello world", 11, {{"a", "b"}});
        ASSERT_TRUE(run("swatch.create", {{"color", "#00a0a0"}, {"name", "Zinnia"}}));
        ASSERT_TRUE(run("swatch.create", {{"color", "#a000a0"}, {"name", "Teal"}}));
    }
    void edit(const std::function<void(doc::Document&)>& change) {
        doc::Document d = st().doc->clone();
        change(d);
        st().doc = std::make_shared<const doc::Document>(std::move(d));
    }
    std::uint64_t uses(const char* name) {
        return (*run("swatch.uses", {{"name", name}}))["uses"].get<std::uint64_t>();
    }
    // Whether any text of the document's saved form is exactly `name`.
    bool named_anywhere(std::string_view name) {
        std::function<bool(const json::Value&)> has = [&](const json::Value& v) {
            if (v.is_string()) return v.get_ref<const std::string&>() == name;
            if (v.is_array() || v.is_object())
                for (const json::Value& e : v)
                    if (has(e)) return true;
            return false;
        };
        return has(json::to_value(*st().doc));
    }
    void box(const std::function<void(doc::Item&)>& paint, doc::SpreadRef on = doc::SpreadRef::doc(0)) {
        edit([&](doc::Document& d) {
            auto item = doc::Item::new_(doc::ItemId{++d.nextId}, d.layers.front().id, doc::Shape::Rectangle,
                                        geom::shapes::rectangle({100, 100, 200, 200}));
            paint(item);
            ASSERT_TRUE(d.insert_item(on, std::move(item)));
        });
    }
};

// Every kind of record that names a swatch names the replacement once the swatch is deleted, and
// the deleted name is left nowhere in the document.
TEST_F(SwatchUsers, EveryUserTakesTheReplacement) {
    using Use = std::function<void(SwatchUsers&)>;
    const auto chars = [](json::Value attrs) {
        return Use([attrs](SwatchUsers& t) {
            t.caret(0, 5);
            ASSERT_TRUE(t.run("type.char", {{"attrs", attrs}}));
        });
    };
    const auto para = [](json::Value attrs) {
        return Use([attrs](SwatchUsers& t) {
            t.caret(0, 5);
            ASSERT_TRUE(t.run("type.para", {{"attrs", attrs}}));
        });
    };
    struct Case {
        const char* user;
        Use use;
    };
    const Case cases[] = {
        {"item fill", [](SwatchUsers& t) { t.box([](doc::Item& i) { i.fill.swatch = "Zinnia"; }); }},
        {"item stroke", [](SwatchUsers& t) { t.box([](doc::Item& i) { i.stroke.swatch = "Zinnia"; }); }},
        {"stroke gap", [](SwatchUsers& t) { t.box([](doc::Item& i) { i.stroke.gapSwatch = "Zinnia"; }); }},
        {"drop shadow", [](SwatchUsers& t) { t.box([](doc::Item& i) { i.effects.dropShadow.color = "Zinnia"; }); }},
        {"item on a parent spread",
         [](SwatchUsers& t) { t.box([](doc::Item& i) { i.fill.swatch = "Zinnia"; }, doc::SpreadRef::parent(0)); }},
        {"column rule",
         [](SwatchUsers& t) {
             t.edit([&](doc::Document& d) { d.item_mut(t.frame)->content.text()->options.columnRuleColor = "Zinnia"; });
         }},
        {"text fill", chars({{"fill", "Zinnia"}})},
        {"text stroke", chars({{"stroke", "Zinnia"}})},
        {"underline", chars({{"underline", true}, {"underlineColor", "Zinnia"}})},
        {"strikethrough", chars({{"strikethrough", true}, {"strikethroughColor", "Zinnia"}})},
        {"paragraph rule", para({{"ruleAbove", {{"on", true}, {"color", "Zinnia"}}}})},
        {"paragraph shading", para({{"shadingColor", "Zinnia"}})},
        {"paragraph style",
         [](SwatchUsers& t) {
             ASSERT_TRUE(t.run("style.paragraph.create", {{"name", "P"}, {"chars", {{"fill", "Zinnia"}}}}));
         }},
        {"character style",
         [](SwatchUsers& t) {
             ASSERT_TRUE(t.run("style.character.create", {{"name", "C"}, {"chars", {{"stroke", "Zinnia"}}}}));
         }},
        {"object style",
         [](SwatchUsers& t) {
             ASSERT_TRUE(t.run("style.object.create", {{"name", "O"}, {"fromSelection", false}, {"fill", "Zinnia"}}));
         }},
        {"table cell",
         [](SwatchUsers& t) {
             t.caret(0, 0, doc::CellAddr{t.table, 0, 1});
             ASSERT_TRUE(t.run("table.setCell", {{"fill", "Zinnia"}}));
         }},
        {"text in a table cell",
         [](SwatchUsers& t) {
             t.caret(0, 1, doc::CellAddr{t.table, 0, 0});
             ASSERT_TRUE(t.run("type.char", {{"attrs", {{"fill", "Zinnia"}}}}));
         }},
        {"footnote rule",
         [](SwatchUsers& t) { t.edit([](doc::Document& d) { d.footnoteOptions.mut().rule.color = "Zinnia"; }); }},
        {"tint",
         [](SwatchUsers& t) {
             t.edit([](doc::Document& d) {
                 d.swatches.push_back({"Zinnia 40%", color::SwatchValue::Tint{"Zinnia", 0.4f}, false, true, false});
             });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        reopen();
        c.use(*this);
        const std::uint64_t used = uses("Zinnia"), teal = uses("Teal");
        EXPECT_GE(used, 1u);
        ASSERT_EQ(error("swatch.delete", {{"name", "Zinnia"}, {"replaceWith", "Teal"}}), "(ok)");
        EXPECT_FALSE(named_anywhere("Zinnia"));
        EXPECT_EQ(uses("Teal"), teal + used);
        EXPECT_TRUE(st().doc->check()) << st().doc->check().error().message();
        ASSERT_TRUE(run("edit.undo"));
        EXPECT_EQ(uses("Zinnia"), used);
    }
}

// Without a replacement, [Black]; a replacement that does not exist, is the swatch itself or a
// tint of it is refused and nothing changes; a tint's tints follow its base, a gradient's take
// the colour they showed; a swatch nothing uses goes whatever is asked.
TEST_F(SwatchUsers, ReplacementsAndRefusals) {
    reopen();
    box([](doc::Item& i) { i.fill.swatch = "Zinnia"; });
    const doc::ItemId painted{st().doc->nextId};
    edit([](doc::Document& d) {
        d.swatches.push_back({"Zinnia 40%", color::SwatchValue::Tint{"Zinnia", 0.4f}, false, true, false});
        d.swatches.push_back({"Teal 50%", color::SwatchValue::Tint{"Teal", 0.5f}, false, true, false});
        color::Gradient g;
        g.stops = {{0, color::Color::rgb(1, 0, 0)}, {1, color::Color::rgb(0, 0, 1)}};
        d.swatches.push_back({"Sky", color::SwatchValue::Gradient{g}, false, true, false});
    });
    struct Refusal {
        const char* with;
        const char* message;
    };
    const Refusal refusals[] = {
        {"Nope", "invalid parameters for `swatch.delete`: no swatch `Nope` to take its place"},
        {"Zinnia", "invalid parameters for `swatch.delete`: no swatch `Zinnia` to take its place"},
        {"Zinnia 40%", "invalid parameters for `swatch.delete`: `Zinnia 40%` is a tint of `Zinnia` and goes with it"},
    };
    for (const Refusal& r : refusals) {
        const DocPtr before = st().doc;
        EXPECT_EQ(error("swatch.delete", {{"name", "Zinnia"}, {"replaceWith", r.with}}), r.message);
        EXPECT_EQ(st().doc, before);
    }
    const auto tint_of = [&](const char* name) {
        return *st().doc->swatch(name)->value.get<color::SwatchValue::Tint>();
    };

    ASSERT_EQ(error("swatch.delete", {{"name", "Zinnia"}, {"replaceWith", "Teal 50%"}}), "(ok)");
    EXPECT_EQ(tint_of("Zinnia 40%"), (color::SwatchValue::Tint{"Teal", 0.4f * 0.5f}));
    ASSERT_TRUE(run("edit.undo"));
    const auto shown = color::swatch::resolve(st().doc->swatches, "Zinnia 40%", 1.0f);
    ASSERT_TRUE(shown);
    ASSERT_EQ(error("swatch.delete", {{"name", "Zinnia"}, {"replaceWith", "Sky"}}), "(ok)");
    const auto* baked = st().doc->swatch("Zinnia 40%")->value.get<color::SwatchValue::Color>();
    ASSERT_TRUE(baked);
    EXPECT_EQ(baked->color, *shown);
    EXPECT_EQ(st().doc->item(painted)->fill.swatch, "Sky");
    ASSERT_TRUE(run("edit.undo"));
    ASSERT_EQ(error("swatch.delete", {{"name", "Zinnia"}}), "(ok)");
    EXPECT_EQ(st().doc->item(painted)->fill.swatch, "[Black]");
    EXPECT_EQ(tint_of("Zinnia 40%"), (color::SwatchValue::Tint{"[Black]", 0.4f}));
    EXPECT_FALSE(named_anywhere("Zinnia"));

    ASSERT_EQ(error("swatch.delete", {{"name", "Teal 50%"}, {"replaceWith", "Nope"}}), "(ok)");
    EXPECT_EQ(st().doc->swatch("Teal 50%"), nullptr);
}

// Two boxes at the top level, a group holding a third on the first spread.
struct Unnamed : Swatches {
    doc::ItemId a{0}, b{0}, member{0}, group{0};

    void SetUp() override {
        Swatches::SetUp();
        doc::Document d = st->doc->clone();
        a = engine::testing::add_box(d);
        b = engine::testing::add_box(d);
        const doc::ItemId inner = engine::testing::add_box(d);
        doc::Item box = *d.item(inner);
        ASSERT_TRUE(d.remove_item(inner));
        doc::Item g = doc::Item::new_(doc::ItemId{++d.nextId}, box.layer, doc::Shape::Group, {});
        member = box.id;
        g.content = doc::Content::Group{{std::make_shared<doc::Item>(std::move(box))}};
        group = *d.insert_item(doc::SpreadRef::doc(0), std::move(g));
        st->doc = std::make_shared<const doc::Document>(std::move(d));
        st->selection = {};
        st->selection.items = {a};
    }
    std::string ids(const char* p, doc::ItemId id) {
        json::Value v = params(p);
        v["ids"] = json::Value::array({id.value});
        return v.dump();
    }
    std::size_t count() const { return st->doc->swatches.size(); }
};

TEST_F(Unnamed, ApplyColorReusesOrMakesHiddenSwatches) {
    const std::size_t start = count();
    struct Case {
        std::string p;
        const char* answer;
        std::size_t made;  // swatches added by this step
    };
    const Case cases[] = {
        {R"({"color": [255, 128, 0]})", R"({"swatch":"R=255 G=128 B=0"})", 1},
        {ids(R"({"color": "#ff8000"})", b), R"({"swatch":"R=255 G=128 B=0"})", 0},
        {R"({"color": {"c": 0, "m": 0, "y": 0, "k": 100}, "target": "stroke"})", R"({"swatch":"[Black]"})", 0},
        {R"({"color": {"c": 0, "m": 0, "y": 0, "k": 99.9}})", R"({"swatch":"C=0 M=0 Y=0 K=100"})", 1},
        {R"({"color": {"c": 0, "m": 0, "y": 0, "k": 99.8}, "target": "Stroke"})", R"({"swatch":"C=0 M=0 Y=0 K=100 2"})",
         1},
        {ids(R"({"color": [1, 0, 0.5]})", doc::ItemId{999}), R"({"swatch":"R=255 G=0 B=128"})", 1},
        {R"({"color": "orange"})", "invalid parameters for `object.color`: `color` must be \"#rrggbb\", [r, g, b] (0–255) or c, m, y and k (0–100)", 0},
        {R"({"colour": [1, 1, 1]})",
         "invalid parameters for `object.color`: `colour` is not a parameter of `object.color` (did you mean `color`?)", 0},
        {R"({})", "invalid parameters for `object.color`: missing or bad color", 0},
    };
    std::size_t made = start;
    for (const Case& c : cases) {
        EXPECT_EQ(run("object.color", c.p.c_str()), c.answer) << c.p;
        made += c.made;
        EXPECT_EQ(count(), made) << c.p;
        if (c.made) {
            EXPECT_TRUE(last().hidden && !last().named && !last().locked) << c.p;
            EXPECT_EQ(last().name, params(c.answer)["swatch"]) << c.p;
        }
    }
    EXPECT_EQ(st->doc->item(a)->fill.swatch, "C=0 M=0 Y=0 K=100 2");
    EXPECT_EQ(st->doc->item(a)->stroke.swatch, "[Black]");
    EXPECT_EQ(st->doc->item(b)->fill.swatch, "R=255 G=128 B=0");
    EXPECT_EQ(st->doc->item(b)->fill.tint, 1.0f);
}

TEST_F(Unnamed, AddToSwatchesRenamesThroughGroupsAndItems) {
    ASSERT_EQ(run("object.color", ids(R"({"color": [255, 128, 0]})", member).c_str()),
              R"({"swatch":"R=255 G=128 B=0"})");
    ASSERT_EQ(run("object.color", ids(R"({"color": [255, 128, 0], "target": "stroke"})", a).c_str()),
              R"({"swatch":"R=255 G=128 B=0"})");
    {
        doc::Document d = st->doc->clone();
        d.item_mut(a)->stroke.gapSwatch = "R=255 G=128 B=0";
        d.colorGroups = {{"Warm", {"R=255 G=128 B=0"}}};
        st->doc = std::make_shared<const doc::Document>(std::move(d));
    }
    struct Case {
        const char* p;
        const char* answer;
    };
    const Case cases[] = {
        {R"({})", "invalid parameters for `swatch.addToSwatches`: special swatches are already listed"},
        {R"({"swatch": "Nope"})", "invalid parameters for `swatch.addToSwatches`: no swatch `Nope`"},
        {R"({"swatch": "R=255 G=128 B=0", "name": "[Black]"})",
         "invalid parameters for `swatch.addToSwatches`: a swatch named `[Black]` exists"},
        {R"({"target": "stroke", "name": "R=255 G=128 B=0"})", R"({"name":"R=255 G=128 B=0"})"},
        {R"({"target": "stroke", "name": "Orange"})", R"({"name":"Orange"})"},
    };
    for (const Case& c : cases) {
        const auto before = st->doc;
        EXPECT_EQ(run("swatch.addToSwatches", c.p), c.answer) << c.p;
        if (c.answer[0] == 'i') {
            EXPECT_EQ(st->doc, before) << c.p;
        }
    }
    const auto orange = std::ranges::find(st->doc->swatches, "Orange", &color::Swatch::name);
    ASSERT_NE(orange, st->doc->swatches.end());
    EXPECT_FALSE(orange->hidden);
    EXPECT_TRUE(orange->named);
    EXPECT_EQ(st->doc->item(member)->fill.swatch, "Orange");
    EXPECT_EQ(st->doc->item(a)->stroke.swatch, "Orange");
    EXPECT_EQ(st->doc->item(a)->stroke.gapSwatch, "R=255 G=128 B=0");
    EXPECT_EQ(groups(), "Warm:Orange,;");

    st->selection = {};
    EXPECT_EQ(run("swatch.addToSwatches", "{}"),
              "invalid parameters for `swatch.addToSwatches`: select an object or give `swatch`");
    st->selection.items = {doc::ItemId{999}};
    EXPECT_EQ(run("swatch.addToSwatches", "{}"), "invalid parameters for `swatch.addToSwatches`: no such item");
}

TEST_F(Unnamed, AddUnnamedListsEveryHiddenSwatch) {
    ASSERT_TRUE(s.execute("object.color", params(R"({"color": [1, 0, 0]})")));
    ASSERT_TRUE(s.execute("object.color", params(R"({"color": [0, 1, 0]})")));
    ASSERT_TRUE(s.execute("object.color", params(R"({"color": [0, 0, 1]})")));
    EXPECT_EQ(run("swatch.addUnnamed", "{}"), R"({"added":3})");
    EXPECT_TRUE(std::ranges::none_of(st->doc->swatches, &color::Swatch::hidden));
    EXPECT_EQ(run("swatch.addUnnamed", "{}"), R"({"added":0})");
}

}  // namespace swatches_test
