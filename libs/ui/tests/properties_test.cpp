// The Properties panel: the selection summary over small documents, the page-size names and the
// page-count rule, the transform edits, the Text Frame Options opener, and each section's
// commands through frames of the whole app.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "engine/cmd/spec.h"
#include "engine/tests/fixture.h"
#include "geom/shapes.h"
#include "ui/app.h"
#include "ui/dialogs/objects.h"
#include "ui/dialogs/dialog.h"
#include "ui/kit/memory.h"
#include "ui/menus/bar.h"
#include "ui/panels/properties/document.h"
#include "ui/panels/properties/frame.h"
#include "ui/panels/properties/panel.h"
#include "ui/panels/properties/sel_info.h"
#include "ui/panels/properties/text.h"
#include "ui/panels/properties/transform.h"
#include "support/driver.h"
#include "support/panel_frames.h"

namespace properties_test {

namespace doc = brivane::doc;
namespace geom = brivane::geom;
namespace panels = brivane::ui::panels;
namespace props = brivane::ui::panels::properties;
namespace input = brivane::ui::input;
using brivane::json::Value;
using brivane::ui::BrivaneApp;
using brivane::ui::testing::FrameDriver;

// Sets only the page count and the facing flag; the page size comes from NewDocument's defaults,
// so a test that relies on page coordinates has to check them first.
doc::Document facing_document(std::uint64_t pages) {
    doc::NewDocument nd;
    nd.pages = pages;
    nd.facingPages = true;
    return doc::Document::new_(nd);
}

// Takes the item by value, so a caller that has finished shaping it moves it in. The returned
// identifier is what the tests put into selections.
doc::ItemId add(doc::Document& d, doc::SpreadRef at, doc::Item item) {
    auto placed = d.insert_item(at, std::move(item));
    EXPECT_TRUE(placed);
    return *placed;
}

// Builds an item without inserting it. The identifier comes from advancing d.nextId and the layer
// from d itself, so the item has to go into the same document it was built from. The outline is a
// rectangle path whatever shape is named, so the bounds equal r even for an oval or a polygon.
doc::Item box(doc::Document& d, geom::Rect r, doc::Shape shape = doc::Shape::Rectangle) {
    return doc::Item::new_(doc::ItemId{++d.nextId}, d.layers.front().id, shape, geom::shapes::rectangle(r));
}

// Fills in selected items and no text caret, so summaries made from it follow the object path
// rather than text mode.
doc::Selection selecting(std::vector<doc::ItemId> ids) {
    doc::Selection s;
    s.items = std::move(ids);
    return s;
}

// ---- the summary

TEST(SelInfo, SummariesOfSmallDocuments) {
    // Letter pages side by side: spread 0 holds page 1 alone, spread 1 pages 2 and 3 (x 0 and 612).
    doc::Document d = facing_document(3);
    // The coordinates below are chosen against this layout: 612 is where the right page starts, so
    // a box from 500 to 600 sits on the left page and one from 640 on the right. If the default
    // page size changed, these checks stop the test before the cases mislead.
    ASSERT_EQ(d.spreads.size(), 2u);
    ASSERT_EQ(d.spreads[1]->pages.size(), 2u);
    const double right = d.spreads[1]->pages[1].x;
    ASSERT_EQ(right, 612);

    // This one item feeds both stroke cases. Its 10-point stroke is centred on the outline, so 5
    // points fall outside on each side and {10, 20, 110, 70} becomes {5, 15, 115, 75}.
    doc::Item stroked = box(d, {10, 20, 110, 70});
    stroked.stroke.swatch = "[Black]";
    stroked.stroke.weight = 10;
    stroked.fill.swatch = "[Paper]";
    // One half has an exact float value, so the later comparison with the double 0.5 can be exact.
    stroked.opacity = 0.5f;
    stroked.locked = true;
    stroked.wrap.mode = doc::WrapMode::Contour;
    stroked.wrap.invert = true;
    // Only the first corner is changed, and the summary is expected to report its shape and size
    // for the item.
    stroked.corners.corners[0] = {geom::corners::CornerShape::rounded, 6};
    const doc::ItemId rect = add(d, doc::SpreadRef::doc(0), std::move(stroked));
    // Two boxes across the middle of spread 1, the first on its left page: their centre lies
    // on the right page.
    const doc::ItemId left_box = add(d, doc::SpreadRef::doc(1), box(d, {500, 100, 600, 200}));
    const doc::ItemId right_box = add(d, doc::SpreadRef::doc(1), box(d, {640, 100, 900, 200}));
    const doc::ItemId past_right = add(d, doc::SpreadRef::doc(1), box(d, {1300, 0, 1400, 50}, doc::Shape::Oval));
    const doc::ItemId past_left = add(d, doc::SpreadRef::doc(1), box(d, {-300, 0, -200, 50}, doc::Shape::Polygon));
    const doc::ItemId parent_item = add(d, doc::SpreadRef::parent(0), box(d, {700, 10, 800, 60}));
    doc::Item odd = box(d, {0, 0, 10, 10}, doc::Shape::Group);  // outline "group", no content
    const doc::ItemId odd_id = add(d, doc::SpreadRef::doc(0), std::move(odd));
    doc::Item turned = box(d, {100, 100, 200, 200});
    // A quarter of a half turn about the square's own centre: move (150, 150) to the origin,
    // rotate, move back. In another order the square would swing about the origin and leave its
    // place. Its corners end up 50 times the root of 2, about 70.71, from the centre, so the box
    // runs from about 79.29 to 220.71.
    turned.xf = geom::Affine::translate({-150, -150}).then(geom::Affine::rotate(M_PI / 4)).then(geom::Affine::translate({150, 150}));
    const doc::ItemId rotated = add(d, doc::SpreadRef::doc(0), std::move(turned));
    // The group's own outline is an empty rectangle at the origin. The expected bounds, {300, 300,
    // 350, 400}, are those of its one member, so a summary that took in the outline as well would
    // start at 0 and fail.
    doc::Item group = box(d, {0, 0, 0, 0}, doc::Shape::Group);
    doc::Content::Group members;
    members.items.push_back(doc::make_shared_part<doc::Item>(box(d, {300, 300, 350, 400})));
    group.content = std::move(members);
    const doc::ItemId group_id = add(d, doc::SpreadRef::doc(0), std::move(group));
    // Adding a text frame gives back a pair on success; its first part is the identifier of the
    // frame.
    auto tf = d.add_text_frame(doc::SpreadRef::doc(0), {36, 36, 300, 300}, d.layers.front().id, "hello",
                               doc::ParaFormat{});
    ASSERT_TRUE(tf);
    const doc::ItemId text = tf->first;

    // One row of the table. With bounds left empty the row expects no summary at all, and the
    // fields after it are not compared.
    struct Case {
        const char* what;
        std::vector<doc::ItemId> ids;
        bool stroke;
        std::optional<geom::Rect> bounds;  // none: no summary
        std::string_view kind = {};
        bool is_text = false, is_image = false;
    };
    // Two rows need more than a glance. One identifier that is not in the document withdraws the
    // whole summary, even though rect beside it exists. In the last row the first item, the text
    // frame, decides the kind, while the bounds join both items: {36, 36, 300, 300} with {10, 20,
    // 110, 70} gives {10, 20, 300, 300}.
    const std::vector<Case> cases = {
        {"nothing selected", {}, true, std::nullopt},
        {"a vanished identifier", {rect, doc::ItemId{9999}}, true, std::nullopt},
        {"the geometric box", {rect}, false, geom::Rect{10, 20, 110, 70}, "<rectangle>"},
        {"the box with its centred stroke", {rect}, true, geom::Rect{5, 15, 115, 75}, "<rectangle>"},
        // Measured from the rulers' zero, the left edge of the spread's pages, wherever the
        // centre lies: a box across the spine shows where the ruler puts it.
        {"two boxes across the spine", {left_box, right_box}, false, geom::Rect{500, 100, 900, 200}, "<rectangle>"},
        {"right of every page", {past_right}, false, geom::Rect{1300, 0, 1400, 50}, "<ellipse>"},
        {"left of every page", {past_left}, false, geom::Rect{-300, 0, -200, 50}, "<polygon>"},
        {"a parent item, from its parent spread's zero", {parent_item}, false, geom::Rect{700, 10, 800, 60},
         "<rectangle>"},
        {"an empty outline of shape group", {odd_id}, false, geom::Rect{0, 0, 10, 10}, "<path>"},
        {"a rotated square", {rotated}, false,
         geom::Rect{150 - 50 * M_SQRT2, 150 - 50 * M_SQRT2, 150 + 50 * M_SQRT2, 150 + 50 * M_SQRT2}, "<rectangle>"},
        {"a group", {group_id}, false, geom::Rect{300, 300, 350, 400}, "<group>"},
        {"a text frame", {text, rect}, false, geom::Rect{10, 20, 300, 300}, "<text frame>", true},
    };
    for (const Case& c : cases) {
        const auto s = panels::summarize(d, selecting(c.ids), c.stroke);
        // Fatal on a mismatch, because the lines below read both optionals; past the skip that
        // follows, both are known to hold a value.
        ASSERT_EQ(s.has_value(), c.bounds.has_value()) << c.what;
        if (!s) continue;
        EXPECT_NEAR(s->bounds.x0, c.bounds->x0, 1e-6) << c.what;
        EXPECT_NEAR(s->bounds.y0, c.bounds->y0, 1e-6) << c.what;
        EXPECT_NEAR(s->bounds.x1, c.bounds->x1, 1e-6) << c.what;
        EXPECT_NEAR(s->bounds.y1, c.bounds->y1, 1e-6) << c.what;
        EXPECT_EQ(s->kind, c.kind) << c.what;
        EXPECT_EQ(s->is_text, c.is_text) << c.what;
        EXPECT_EQ(s->is_image, c.is_image) << c.what;
        EXPECT_EQ(s->count, c.ids.size()) << c.what;
        // The column count doubles as a marker: it is present for a selection whose summary is
        // text and absent for the others.
        EXPECT_EQ(s->text_columns.has_value(), c.is_text) << c.what;
    }
    // The first item's appearance, read as it is.
    const auto s = panels::summarize(d, selecting({rect, left_box}), true);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->fill, "[Paper]");
    EXPECT_EQ(s->stroke, "[Black]");
    EXPECT_EQ(s->stroke_type, "solid");
    EXPECT_EQ(s->stroke_weight, 10);
    EXPECT_EQ(s->opacity, 0.5);
    EXPECT_TRUE(s->locked);
    EXPECT_EQ(s->wrap_mode, "contour");
    EXPECT_TRUE(s->wrap_invert);
    EXPECT_EQ(s->corner_shape, geom::corners::CornerShape::rounded);
    EXPECT_EQ(s->corner_size, 6);
    EXPECT_EQ(panels::summarize(d, selecting({left_box}), true)->opacity, 1);
    EXPECT_EQ(panels::summarize(d, selecting({text}), true)->text_columns, 1u);
}

TEST(SelInfo, FollowsTheSessionFrameByFrame) {
    BrivaneApp app{brivane::engine::Session()};
    std::optional<panels::SelInfo> seen;
    // The summary is taken inside the frame, and seen keeps the result of the latest one. A change
    // made between steps therefore shows after the next step, not at once.
    FrameDriver d([&] { seen = panels::sel_info(app); });
    d.step();
    EXPECT_FALSE(seen);  // no document
    doc::Document doc = brivane::engine::testing::document();
    const doc::ItemId a = brivane::engine::testing::add_box(doc, 0, {100, 100, 200, 200});
    app.session.add_document(brivane::engine::DocState::new_(std::move(doc)));
    d.step();
    EXPECT_FALSE(seen);  // nothing selected
    // The selection is written straight into the state, with no command run, and the next frame
    // still has to pick it up.
    app.session.active_state()->selection.items = {a};
    d.step();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->bounds, (geom::Rect{100, 100, 200, 200}));
    EXPECT_EQ(seen->stroke, "[None]");
    // No identifiers are passed, so the command works on the selection set above. No weight is
    // passed either; the bounds two checks down show that it comes to 1 point.
    ASSERT_TRUE(app.session.execute("object.stroke", {{"swatch", "[Black]"}}));
    d.step();
    EXPECT_EQ(seen->stroke, "[Black]");
    EXPECT_EQ(seen->bounds, (geom::Rect{99.5, 99.5, 200.5, 200.5}));  // the 1-point stroke, centred
    // This changes neither the document nor the selection, yet the very next frame has to show
    // other bounds. Any caching of the summary must take this preference into account.
    app.session.prefs.dimensionsIncludeStroke = false;
    d.step();
    EXPECT_EQ(seen->bounds, (geom::Rect{100, 100, 200, 200}));
    // Reference point 0 is the top left corner, so that corner stays at (100, 100) and the right
    // edge moves from 200 to 150. The height is not sent and stays 100.
    ASSERT_TRUE(app.session.execute("transform.set", {{"width", 50}, {"ref", 0}}));
    d.step();
    EXPECT_EQ(seen->bounds, (geom::Rect{100, 100, 150, 200}));
    // An identifier the document does not hold: the summary goes away again instead of keeping its
    // last values.
    app.session.active_state()->selection.items = {doc::ItemId{4242}};
    d.step();
    EXPECT_FALSE(seen);
}

// ---- pure rules

TEST(PresetName, NineSizesEitherOrientationWithinSixTenths) {
    // The comparison covers the order as well as the names, so adding, dropping or moving a size
    // in the table fails here.
    std::vector<std::string_view> names;
    for (const props::PageSize& s : props::page_sizes()) names.push_back(s.name);
    EXPECT_EQ(names, (std::vector<std::string_view>{"Letter", "Legal", "Tabloid", "Letter - Half", "Legal - Half", "A3",
                                                    "A4", "A5", "B5"}));
    struct Case {
        double w, h;
        std::string_view want;
    };
    // Both sides have to lie within 0.6 of a listed size, taken either way round. 612.59 by 791.41
    // is off by 0.59 on each side and is still Letter; 612.61 is off by 0.61 and becomes Custom. A
    // width that is not a number is within no distance of anything, so it is Custom too.
    const Case cases[] = {
        {612, 792, "Letter"},           {792, 612, "Letter"},        {612.59, 791.41, "Letter"},
        {612.61, 792, "Custom"},        {612, 1008, "Legal"},        {1224, 792, "Tabloid"},
        {396, 612, "Letter - Half"},    {504, 612, "Legal - Half"},  {612, 504, "Legal - Half"},
        {841.89, 1190.55, "A3"},        {841.89, 595.276, "A4"},     {595.276, 841.89, "A4"},
        {419.528, 595.276, "A5"},       {498.898, 708.661, "B5"},    {500, 500, "Custom"},
        {1920, 1080, "Custom"},         {252, 144, "Custom"},        {std::nan(""), 792, "Custom"},
    };
    for (const Case& c : cases) EXPECT_EQ(props::preset_name(c.w, c.h), c.want) << c.w << " x " << c.h;
}

// Halves round up, so 2.5 gives 3 and 2.49 gives 2, while 0.4 rounds to 0 and is lifted to 1. In
// C++ converting 1e300 or a NaN to an integer type is undefined, so the range has to be applied
// before the conversion, with NaN landing on 1.
TEST(PageCount, RoundedAndHeldWithinOneAndNineThousand) {
    const std::pair<double, std::uint64_t> cases[] = {{0, 1},    {-4, 1},          {0.4, 1},    {2.5, 3},     {2.49, 2},
                                                      {5, 5},    {9999.4, 9999},   {20000, 9999}, {1e12, 9999},
                                                      {1e300, 9999}, {std::nan(""), 1}};
    for (const auto& [typed, want] : cases) EXPECT_EQ(props::page_count_target(typed), want) << typed;
}

TEST(TransformEdits, ValuesAtTheReferencePointAndWhatAnEditSends) {
    // The reference points are numbered along the rows from the top left: 2 is the top right, 4
    // the centre, 8 the bottom right. For this box the centre is ((10 + 110) / 2, (20 + 70) / 2),
    // that is (60, 45). Width and height are the same at any of the points.
    const geom::Rect b{10, 20, 110, 70};
    EXPECT_EQ(props::transform_values(b, 0), (std::array<double, 4>{10, 20, 100, 50}));
    EXPECT_EQ(props::transform_values(b, 4), (std::array<double, 4>{60, 45, 100, 50}));
    EXPECT_EQ(props::transform_values(b, 2), (std::array<double, 4>{110, 20, 100, 50}));
    EXPECT_EQ(props::transform_values(b, 8), (std::array<double, 4>{110, 70, 100, 50}));
    using E = std::array<std::optional<double>, 4>;
    // Stands for a field the user did not touch; the four places are x, y, width and height.
    constexpr std::nullopt_t no = std::nullopt;
    // The line has no width, so there is no ratio by which a linked height could follow.
    const std::array<double, 4> frame{0, 0, 100, 50}, line{0, 0, 0, 50};
    struct Case {
        const char* what;
        E edits;
        std::array<double, 4> shown;
        bool linked;
        Value want;
    };
    // With the link on, the other side is scaled by the same factor as the edited one: a width
    // going from 100 to 200 takes the height from 50 to 100, and a height going from 50 to 25
    // takes the width from 100 to 50. The link does not touch x and y. Without an edit the result
    // is an empty object, with not even the reference point in it, which tells the caller there is
    // nothing to send.
    const std::vector<Case> cases = {
        {"nothing", E{}, frame, true, Value::object()},
        {"a width, unlinked", E{no, no, 200, no}, frame, false, {{"width", 200}, {"ref", 3}}},
        {"a width, linked", E{no, no, 200, no}, frame, true, {{"width", 200}, {"height", 100}, {"ref", 3}}},
        {"a height, linked", E{no, no, no, 25}, frame, true, {{"height", 25}, {"width", 50}, {"ref", 3}}},
        {"a width, linked, of no width", E{no, no, 20, no}, line, true, {{"width", 20}, {"ref", 3}}},
        {"an x alone", E{5, no, no, no}, frame, true, {{"x", 5}, {"ref", 3}}},
        {"x and y together", E{5, 6, no, no}, frame, false, {{"x", 5}, {"y", 6}, {"ref", 3}}},
    };
    for (const Case& c : cases) EXPECT_EQ(props::transform_edit(c.edits, c.shown, c.linked, 3), c.want) << c.what;
}

TEST(TextChip, TheLetterContrasts) {
    using brivane::ui::widgets::ChipPaint;
    // The switch lies between two neighbouring greys: 127, 127, 127 still takes a dark letter, and
    // one step less blue takes a light one. A chip with no colour at all counts as dark ground.
    EXPECT_TRUE(props::dark_letter_on(ChipPaint{brivane::ui::kit::Rgba{255, 255, 255, 255}, std::nullopt}));
    EXPECT_TRUE(props::dark_letter_on(ChipPaint{brivane::ui::kit::Rgba{127, 127, 127, 255}, std::nullopt}));
    EXPECT_FALSE(props::dark_letter_on(ChipPaint{brivane::ui::kit::Rgba{127, 127, 126, 255}, std::nullopt}));
    EXPECT_FALSE(props::dark_letter_on(ChipPaint{brivane::ui::kit::Rgba{0, 0, 0, 255}, std::nullopt}));
    EXPECT_FALSE(props::dark_letter_on(ChipPaint{}));
    // The section is 8 narrower than the panel, 300 giving 292, but has a least width: 40 would
    // leave 32 and is held at 60.
    EXPECT_EQ(props::section_width(40), 60);
    EXPECT_EQ(props::half_button_width(40), 25);
    EXPECT_EQ(props::section_width(300), 292);
}

// ---- frames of the whole app

struct PanelApp {
    BrivaneApp app{brivane::engine::Session()};
    // Starts a test with one open document of the given page count and nothing selected by the
    // fixture itself. The tests build their FrameDriver after this, once the document is there.
    PanelApp(std::uint64_t pages = 3) {
        app.ui_state.language = "";
        app.session.add_document(brivane::engine::DocState::new_(brivane::engine::testing::document(pages)));
        // The widget memory belongs to no particular app and outlives it. Without this, a link
        // button toggled in an earlier test would still be toggled here.
        brivane::ui::kit::memory().clear();
    }
    // Runs the real command, so the new frame also changes the selection; creating a text frame
    // leaves the caret in it. Tests that need a certain selection set it afterwards. A refused
    // command is recorded as a failure and gives 0.
    std::uint64_t create(Value params) {
        auto made = app.session.execute("frame.create", params);
        EXPECT_TRUE(made) << made.error().message();
        return made ? (*made)["id"].get<std::uint64_t>() : 0;
    }
    // Replaces the selection rather than adding to it. An empty list clears a text caret as well
    // as the items.
    void select(std::vector<std::uint64_t> ids) {
        auto r = app.session.execute("selection.set", {{"ids", ids}});
        EXPECT_TRUE(r) << r.error().message();
    }
    // Refers into the document that is current now. An edit can put another document in its place,
    // so call this again after a command instead of keeping the reference.
    const doc::Document& doc() { return *app.session.active_state()->doc; }
    // A frame holding a graphic (no image behind it).
    std::uint64_t add_graphic(geom::Rect r) {
        brivane::engine::DocState& st = *app.session.active_state();
        // The edit is made on a copy which then replaces the shared document, so anyone still
        // holding the earlier pointer sees it unchanged.
        doc::Document d = *st.doc;
        doc::Item item = box(d, r);
        item.content = doc::Graphic{};
        const doc::ItemId id = add(d, doc::SpreadRef::doc(0), std::move(item));
        st.doc = std::make_shared<doc::Document>(std::move(d));
        // No command ran here, so the state has to be told by hand that its document was replaced.
        st.bump();
        return id.value;
    }
    // Pages are stored in their spreads, so the total is a sum over the spreads.
    std::uint64_t pages() {
        std::uint64_t n = 0;
        for (const auto& s : doc().spreads) n += s->pages.size();
        return n;
    }
};

using brivane::ui::testing::sent;
using brivane::ui::testing::type_into;

TEST(PropertiesFrames, NoDocumentShowsOnlyItsLabel) {
    BrivaneApp app{brivane::engine::Session()};
    app.ui_state.language = "";
    FrameDriver d(app);
    d.settle();
    // The driver gives a null pointer for a widget that was not drawn, which is how these tests
    // check that a section is absent.
    EXPECT_EQ(d.widget("pagecount"), nullptr);
    EXPECT_EQ(d.widget("x"), nullptr);
    EXPECT_TRUE(d.sink.commands.empty());
}

TEST(PropertiesFrames, DocumentSectionsPagesMarginsAndViews) {
    PanelApp p(3);
    FrameDriver d(p.app);
    d.settle();
    ASSERT_TRUE(d.widget("pagecount"));
    EXPECT_EQ(d.widget("pagecount")->text, "3");
    // The size list is found by the text it shows, so its name changes with the page size. The
    // click on "Letter" further down opens the list, and the next click picks from it.
    EXPECT_EQ(d.widget("Letter")->kind, "dropdown");

    // Page count: grows by insertion after the last page, shrinks from the end, held at 1.
    type_into(d, "pagecount", "5");
    EXPECT_EQ(p.pages(), 5u);
    type_into(d, "pagecount", "0");
    EXPECT_EQ(p.pages(), 1u);
    type_into(d, "pagecount", "2.5");
    EXPECT_EQ(p.pages(), 3u);
    // The three entries as commands, with pages counted from 0. From 3 to 5: insert 2 after page
    // 2. Then 0 is held at 1, so pages 1 to 4 are deleted. Then 2.5 rounds to 3, so 2 are inserted
    // after page 0. The list holds what was sent since the sink was last cleared.
    const auto pages_sent = sent(d);
    ASSERT_EQ(pages_sent.size(), 3u);
    EXPECT_EQ(pages_sent[0], (std::pair<std::string, Value>{"layout.pages.insert", {{"after", 2}, {"count", 2}}}));
    EXPECT_EQ(pages_sent[1], (std::pair<std::string, Value>{"layout.pages.delete", {{"pages", {1, 2, 3, 4}}}}));
    EXPECT_EQ(pages_sent[2], (std::pair<std::string, Value>{"layout.pages.insert", {{"after", 0}, {"count", 2}}}));
    // Unreadable entries send nothing and revert.
    d.sink.commands.clear();
    // The last of these is too large for a double, so it has to be turned down like text that is
    // no number.
    for (const char* bad : {"abc", "nan", "1e400"}) type_into(d, "pagecount", bad);
    type_into(d, "width", "nan");
    EXPECT_TRUE(d.sink.commands.empty());
    EXPECT_EQ(d.widget("pagecount")->text, "3");
    // A count beyond the most pages is refused with the reason, never cut down.
    for (const char* beyond : {"1e308", "10000"}) type_into(d, "pagecount", beyond);
    EXPECT_TRUE(d.sink.commands.empty());
    EXPECT_EQ(p.pages(), 3u);
    // The field checks the typed number before the rounding rule could hold it at 9999. The
    // message names the later of the two entries.
    EXPECT_EQ(p.app.ui_state.status_text, "\u201c10000\u201d is too large: at most 9999");

    // Orientation and a size from the list keep the orientation.
    ASSERT_TRUE(d.click("orient-landscape"));
    EXPECT_EQ(p.doc().settings->pageWidth, 792);
    EXPECT_EQ(p.doc().settings->pageHeight, 612);
    ASSERT_TRUE(d.click("Letter"));
    ASSERT_TRUE(d.click("A4"));
    // A4 is 595.276 by 841.89 upright; the page was lying on its side, so the longer side becomes
    // the width.
    EXPECT_NEAR(p.doc().settings->pageWidth, 841.89, 0.01);
    EXPECT_NEAR(p.doc().settings->pageHeight, 595.28, 0.01);
    EXPECT_TRUE(d.widget("orient-landscape")->checked);

    // Margins: linked by default, then one side alone.
    d.sink.commands.clear();
    type_into(d, "margin-top", "10");
    // The button is named for its present state: "link" while the sides are tied together,
    // "link-broken" once they are not. Clicking it here unties them.
    ASSERT_TRUE(d.click("link"));
    type_into(d, "margin-bottom", "20");
    const auto m = sent(d);
    ASSERT_EQ(m.size(), 2u);
    // A bare number is read in the document's units, which here are 12 points each, so 10 becomes
    // 120 and 20 becomes 240. All four margins are sent even when one was edited, the others with
    // their present values.
    EXPECT_EQ(m[0].second["margins"], (Value{{"top", 120}, {"bottom", 120}, {"inside", 120}, {"outside", 120}}));
    EXPECT_EQ(m[1].second["margins"], (Value{{"top", 120}, {"bottom", 240}, {"inside", 120}, {"outside", 120}}));
    EXPECT_EQ(p.doc().spreads.back()->pages.back().margins.bottom, 240);

    // Views: the document grid flips with no command, the others through their actions.
    d.sink.commands.clear();
    const bool grid = p.app.ui_state.documentGrid, rulers = p.app.ui_state.rulers, locked = p.app.ui_state.guidesLocked;
    ASSERT_TRUE(d.click("grid-document"));
    ASSERT_TRUE(d.click("rulers"));
    ASSERT_TRUE(d.click("guides-lock"));
    EXPECT_EQ(p.app.ui_state.documentGrid, !grid);
    EXPECT_EQ(p.app.ui_state.rulers, !rulers);
    EXPECT_EQ(p.app.ui_state.guidesLocked, !locked);
    // Three flags flipped but one command was sent: locking the guides, like the document grid,
    // changes the interface state alone.
    EXPECT_EQ(sent(d), (std::vector<std::pair<std::string, Value>>{{"view.rulers", Value::object()}}));

    // Insert and Delete Page act at the page in view (the first).
    d.sink.commands.clear();
    ASSERT_TRUE(d.click("style-new"));
    ASSERT_TRUE(d.click("trash"));
    // The insertion goes after page 0 and leaves that page in view, so the deletion that follows
    // takes page 0 and not the new one. The count goes from 3 to 4 and back to 3.
    EXPECT_EQ(sent(d), (std::vector<std::pair<std::string, Value>>{
                           {"layout.pages.insert", {{"after", 0}, {"count", 1}}},
                           {"layout.pages.delete", {{"pages", {0}}}}}));
    EXPECT_EQ(p.pages(), 3u);
    d.sink.commands.clear();
    ASSERT_TRUE(d.click("Facing Pages"));
    EXPECT_EQ(sent(d), (std::vector<std::pair<std::string, Value>>{{"layout.documentSetup", {{"facingPages", true}}}}));
}

TEST(PropertiesFrames, ObjectSectionsTransformAndQuickActions) {
    PanelApp p(1);
    const std::uint64_t a = p.create({{"rect", {100, 100, 200, 150}}});
    const std::uint64_t b = p.create({{"rect", {300, 100, 400, 150}}});
    p.select({a});
    // Makes W and H the plain outline size, 100 by 50, so the numbers sent below can be worked out
    // without the stroke.
    p.app.session.prefs.dimensionsIncludeStroke = false;
    FrameDriver d(p.app);
    d.settle();
    ASSERT_TRUE(d.widget("width"));
    EXPECT_EQ(d.widget("pagecount"), nullptr);
    // One rectangle: Arrange and Lock, then Convert Shape.
    EXPECT_TRUE(d.widget("Lock"));
    EXPECT_FALSE(d.widget("Group"));
    EXPECT_TRUE(d.widget("Convert Shape"));
    EXPECT_FALSE(d.widget("tfcols"));
    EXPECT_FALSE(d.widget("fit-fill"));

    // W with the link off, then on; the reference point chosen first.
    ASSERT_TRUE(d.click("refpt.8"));
    EXPECT_EQ(p.app.ui_state.refPoint, 8);
    type_into(d, "width", "200pt");
    ASSERT_TRUE(d.click("link-broken"));
    type_into(d, "height", "100pt");
    // None of these may send anything, including the negative width, which reads well as a number
    // with a unit but is no possible size. The count of two commands below is the proof.
    for (const char* bad : {"abc", "-5mm", "nan", "1e400"}) type_into(d, "width", bad);
    const auto t = sent(d);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0], (std::pair<std::string, Value>{"transform.set", {{"width", 200}, {"ref", 8}}}));
    // The frame is 200 by 50 by now. Taking the height to 100 doubles it, and with the link on the
    // width doubles too, to 400.
    EXPECT_EQ(t[1], (std::pair<std::string, Value>{"transform.set", {{"height", 100}, {"width", 400}, {"ref", 8}}}));
    const auto now = panels::summarize(p.doc(), p.app.session.active_state()->selection, false);
    ASSERT_TRUE(now);
    EXPECT_NEAR(now->bounds.x1 - now->bounds.x0, 400, 1e-6);
    ASSERT_TRUE(d.click("More Options"));
    EXPECT_EQ(p.app.ui_state.openPanel, "info");

    // Arrange and Convert Shape popups.
    d.sink.commands.clear();
    ASSERT_TRUE(d.click("Arrange"));
    ASSERT_TRUE(d.click("Send to Back"));
    ASSERT_TRUE(d.click("Convert Shape"));
    ASSERT_TRUE(d.click("Ellipse"));
    // Locking comes last, since a locked frame would refuse the change of shape before it.
    ASSERT_TRUE(d.click("Lock"));
    EXPECT_EQ(sent(d), (std::vector<std::pair<std::string, Value>>{{"object.sendToBack", Value::object()},
                                                                    {"object.convertShape", {{"to", "ellipse"}}},
                                                                    {"object.lock", Value::object()}}));
    EXPECT_EQ(p.doc().item(doc::ItemId{a})->shape, doc::Shape::Oval);

    // Two selected: Group; then the group: Ungroup.
    p.select({a, b});
    d.settle();
    EXPECT_FALSE(d.widget("Lock"));
    ASSERT_TRUE(d.click("Group"));
    d.settle();
    // Grouping leaves the new group selected, so the panel offers the opposite action without a
    // further selection.
    EXPECT_TRUE(d.widget("Ungroup"));
    EXPECT_FALSE(d.widget("Convert Shape"));
}

TEST(PropertiesFrames, CaretFrameTransformFieldsShowAndMoveThatFrame) {
    PanelApp p(1);
    ASSERT_TRUE(p.app.session.execute("document.preferences", {{"horizontalUnits", "millimeters"},
                                                               {"verticalUnits", "millimeters"}}));
    const std::uint64_t other = p.create({{"rect", {36, 36, 300, 90}}, {"content", "text"}, {"text", "first"}});
    const std::uint64_t held = p.create({{"rect", {72, 144, 272, 300}}, {"content", "text"}, {"text", "hello"}});
    p.app.session.prefs.dimensionsIncludeStroke = false;
    // Puts the session in text mode: no items selected, and a caret in the second frame. Both ends
    // of the range are 2, so no characters are selected.
    brivane::engine::DocState& st = *p.app.session.active_state();
    st.selection.items.clear();
    st.selection.text = doc::TextSel{p.doc().item(doc::ItemId{held})->content.text()->story, 2, 2, doc::ItemId{held},
                                     std::nullopt};
    FrameDriver d(p.app);
    d.settle();
    // The caret's frame, in millimetres, above the text sections that text mode keeps.
    ASSERT_TRUE(d.widget("x"));
    // The frame starts at (72, 144) points. 72 points are 25.4 mm and 144 are 50.8 mm.
    EXPECT_EQ(d.widget("x")->text, "25.4 mm");
    EXPECT_EQ(d.widget("y")->text, "50.8 mm");
    EXPECT_TRUE(d.widget("csize"));
    type_into(d, "x", "50");
    // The typed 50 is millimetres and is sent as about 141.73 points. The values are compared
    // exactly, so the expected one is written as a multiplication followed by a division. No
    // identifier is sent: the engine finds the caret's frame by itself, and the next two checks
    // show that it moved this frame and not the other.
    EXPECT_EQ(sent(d), (std::vector<std::pair<std::string, Value>>{{"transform.set", {{"x", 50 * 72 / 25.4}, {"ref", 0}}}}));
    EXPECT_NEAR(p.doc().item(doc::ItemId{held})->bounds().x0, 50 * 72 / 25.4, 1e-6);
    EXPECT_NEAR(p.doc().item(doc::ItemId{other})->bounds().x0, 36, 1e-9);
    // The caret stays, and so does text mode.
    ASSERT_TRUE(p.app.session.active_state()->selection.text);
    EXPECT_TRUE(p.app.session.active_state()->selection.items.empty());
    d.settle();
    EXPECT_EQ(d.widget("x")->text, "50 mm");
}

TEST(PropertiesFrames, ConvertShapeRefusalIsPrefixed) {
    PanelApp p(1);
    const std::uint64_t a = p.create({{"rect", {100, 100, 200, 150}}});
    p.select({a});
    // The engine refuses the shape of a locked frame, or of one it cannot find; a table row
    // replaced by one that always fails shows the prefix either way.
    std::vector<brivane::engine::cmd::CommandSpec> rows(brivane::engine::cmd::command_specs().begin(),
                                                        brivane::engine::cmd::command_specs().end());
    // Just this one row gets a failing action; the rest of the copied table works as usual. Which
    // error it returns does not matter, since the check looks at the prefix alone.
    for (auto& row : rows)
        if (row.id == "object.convertShape")
            row.run = [](brivane::engine::Session&, const Value&) -> brivane::engine::EngineResult<Value> {
                return std::unexpected(brivane::engine::EngineError::no_document());
            };
    p.app.session.table = rows;
    const auto before = p.app.session.active_state()->doc;
    FrameDriver d(p.app);
    d.settle();
    ASSERT_TRUE(d.click("Convert Shape"));
    ASSERT_TRUE(d.click("Triangle"));
    EXPECT_TRUE(p.app.ui_state.status_text.starts_with("Convert Shape: ")) << p.app.ui_state.status_text;
    // Compares pointers, not contents: a refused command must leave the very same document in
    // place.
    EXPECT_EQ(p.app.session.active_state()->doc, before);
}

TEST(PropertiesFrames, TextFrameAndFittingSections) {
    PanelApp p(1);
    p.app.ui_state.taskBar = false;  // its "Group" is not the panel's
    const std::uint64_t t = p.create({{"rect", {36, 36, 300, 300}}, {"content", "text"}, {"text", "hello"}});
    const std::uint64_t g = p.add_graphic({300, 300, 400, 400});
    p.select({t});
    FrameDriver d(p.app);
    d.settle();
    ASSERT_TRUE(d.widget("tfcols"));
    EXPECT_FALSE(d.widget("fit-fill"));
    // The text sections above make the panel taller than the window: the dock scrolls to the
    // Text Frame section.
    for (int notch = 0; notch < 60; ++notch) {
        // The position is read anew after each notch, as the last one moved it. Scrolling goes to
        // what lies under the pointer, so the pointer is first put over the panel, using the x of
        // one of its own fields. The limit of 60 notches ends the loop if the field does not come
        // into reach.
        const auto* w = d.widget("tfgut");
        if (w && w->rect.y1 < 800) break;
        const float x = d.widget("tfcols")->rect.centre().x;
        d.send({brivane::ui::input::PointerMoved{x, 600}, brivane::ui::input::Scroll{0, -100, std::nullopt}});
        d.settle();
    }
    EXPECT_TRUE(d.widget("Fill with Placeholder Text"));
    EXPECT_TRUE(d.widget("Edit in Story Editor"));
    type_into(d, "tfcols", "50");
    type_into(d, "tfcols", "2.7");
    type_into(d, "tfgut", "20000");
    // Entries out of range are pulled in rather than refused: 50 columns become 40 and a gutter of
    // 20000 becomes 1440. A fraction of a column is dropped, so 2.7 gives 2, unlike the page
    // count, which rounds.
    EXPECT_EQ(sent(d), (std::vector<std::pair<std::string, Value>>{
                           {"object.textFrameOptions", {{"columns", 40}}},
                           {"object.textFrameOptions", {{"columns", 2}}},
                           {"object.textFrameOptions", {{"gutter", 1440}}}}));
    // Options opens the dialog seeded from the frame.
    ASSERT_TRUE(d.click("Options"));
    ASSERT_TRUE(p.app.ui_state.open_dialog);
    EXPECT_EQ(p.app.ui_state.open_dialog->id, "textFrameOptions");
    EXPECT_EQ(p.app.ui_state.open_dialog->fields.at("columns"), 2);
    EXPECT_EQ(p.app.ui_state.open_dialog->m("gutter"), 1440);
    // Closed by hand so that the clicks that follow reach the panel and not the dialog.
    p.app.ui_state.open_dialog.reset();

    // A graphic frame: fitting buttons, and Text Wrap instead of Text Frame.
    p.select({g});
    d.settle();
    d.sink.commands.clear();
    EXPECT_FALSE(d.widget("tfcols"));
    const auto image = panels::summarize(p.doc(), p.app.session.active_state()->selection, true);
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->is_image) << image->kind;
    ASSERT_TRUE(d.widget("fit-center")) << d.widget("fit-center");
    ASSERT_TRUE(d.click("fit-center"));
    ASSERT_TRUE(d.click("fit-fill"));
    EXPECT_EQ(sent(d), (std::vector<std::pair<std::string, Value>>{{"object.fit", {{"mode", "centerContent"}}},
                                                                    {"object.fit", {{"mode", "fillProportionally"}}}}));
    EXPECT_FALSE(d.widget("fit-fill")->checked);
    // Two text frames: no Text Frame section, the text-frame quick actions.
    const std::uint64_t t2 = p.create({{"rect", {36, 400, 300, 500}}, {"content", "text"}});
    p.select({t, t2});
    d.settle();
    EXPECT_FALSE(d.widget("tfcols"));
    EXPECT_TRUE(d.widget("Edit in Story Editor"));
    // Two plain rectangles are offered Group in this place; two text frames get the text actions
    // instead.
    EXPECT_FALSE(d.widget("Group"));
}

TEST(TextFrameOptions, EveryOpenerSeedsFromTheFirstSelectedTextFrame) {
    PanelApp p(1);
    const std::uint64_t box = p.create({{"rect", {10, 10, 20, 20}}});
    const std::uint64_t t = p.create({{"rect", {36, 36, 300, 300}}, {"content", "text"}});
    // The frame is named by its identifier, and values unlike the defaults are set, so a dialog
    // seeded from anything else would show it.
    ASSERT_TRUE(p.app.session.execute("object.textFrameOptions", {{"ids", {t}},
                                                                  {"columns", 3},
                                                                  {"gutter", 18},
                                                                  {"inset", 6},
                                                                  {"verticalJustification", "center"}}));
    // The caret in the new frame, nothing selected: that frame's values.
    ASSERT_TRUE(p.app.session.active_state()->selection.text);
    EXPECT_EQ(brivane::ui::dialogs::text_frame_options_dialog(p.app).fields.at("columns"), 3);
    // Nothing selected and no caret: the defaults.
    p.select({});
    auto d0 = brivane::ui::dialogs::text_frame_options_dialog(p.app);
    EXPECT_EQ(d0, brivane::ui::Dialog::new_("textFrameOptions", Value::object()));
    // The plain box comes first and has no text options, so the seed has to pass over it to the
    // text frame behind it.
    p.select({box, t});
    const auto seeded = brivane::ui::dialogs::text_frame_options_dialog(p.app);
    EXPECT_EQ(seeded.fields.at("columns"), 3);
    EXPECT_EQ(seeded.m("gutter"), 18);
    EXPECT_EQ(seeded.m("inset"), 6);
    EXPECT_EQ(seeded.s("verticalJustification"), "center");

    // The menu, the tools panel and the panel open the same dialog.
    brivane::ui::menus::activate(p.app, "object.textFrameOptions", Value());
    ASSERT_TRUE(p.app.ui_state.open_dialog);
    EXPECT_EQ(*p.app.ui_state.open_dialog, seeded);
    // Emptied before the next opener is tried; otherwise the dialog from the menu would satisfy
    // the checks below.
    p.app.ui_state.open_dialog.reset();
    FrameDriver d(p.app);
    d.settle();
    ASSERT_TRUE(d.click("Text Frame Options"));
    ASSERT_TRUE(p.app.ui_state.open_dialog);
    EXPECT_EQ(*p.app.ui_state.open_dialog, seeded);
}

TEST(PropertiesFrames, ToolsProxyShowsTheSelectionsPaints) {
    PanelApp p(1);
    const std::uint64_t a = p.create({{"rect", {100, 100, 200, 150}}});
    ASSERT_TRUE(p.app.session.execute("object.fill", {{"ids", {a}}, {"swatch", "[Paper]"}}));
    ASSERT_TRUE(p.app.session.execute("object.stroke", {{"ids", {a}}, {"swatch", "[None]"}}));
    p.select({a});
    FrameDriver d(p.app);
    d.settle();
    // Swap sends each selected object's own paints crossed over, tints with them.
    ASSERT_TRUE(d.click("Swap Fill and Stroke (Shift+X)"));
    // Both paints have to be read before either command runs. If the stroke were read after the
    // fill had been changed, it would be sent "[None]" and the "[Paper]" paint would be lost.
    EXPECT_EQ(sent(d), (std::vector<std::pair<std::string, Value>>{
                           {"object.fill", {{"ids", {a}}, {"swatch", "[None]"}, {"tint", 1.0}}},
                           {"object.stroke", {{"ids", {a}}, {"swatch", "[Paper]"}, {"tint", 1.0}}}}));
}

TEST(PropertiesFrames, BandModes) {
    panels::SelInfo s;
    s.count = 1;
    const std::pair<std::string_view, std::string_view> kinds[] = {
        {"<line>", "Line"},       {"<group>", "Group"},     {"<image>", "Image"},         {"<ellipse>", "Ellipse"},
        {"<polygon>", "Polygon"}, {"<rectangle>", "Rectangle"}, {"<text frame>", "Text Frame"}, {"<path>", "Path"},
        {"<other>", "Path"}};
    // One summary is reused with just its kind changed. A kind the panel has no word for falls
    // back to "Path".
    for (const auto& [kind, word] : kinds) {
        s.kind = kind;
        EXPECT_EQ(props::band_text(false, &s), word) << kind;
    }
    // Text mode takes precedence: the same summary that named an object a moment ago now gives
    // "Characters". The count is looked at before the kind, so two objects read the same whatever
    // they are.
    EXPECT_EQ(props::band_text(true, &s), "Characters");
    EXPECT_EQ(props::band_text(false, nullptr), "No Selection");
    s.count = 2;
    EXPECT_EQ(props::band_text(false, &s), "Multiple Objects");
    // The two temporary booleans: absent until written.
    brivane::ui::kit::memory().clear();
    // Empty is distinct from false: a caller can tell a toggle nobody has touched and apply its
    // own default. Writing one name leaves the other empty.
    EXPECT_EQ(props::temp_bool("constrain_wh"), std::nullopt);
    props::set_temp_bool("constrain_wh", true);
    EXPECT_EQ(props::temp_bool("constrain_wh"), true);
    EXPECT_EQ(props::temp_bool("margins_linked"), std::nullopt);
}

}  // namespace properties_test
