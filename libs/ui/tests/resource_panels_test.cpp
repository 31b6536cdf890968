// The Layers, Library, Book and Scripts panels, the condition row menu and the panels' action
// buttons, drawn in frames of their own: row order and expansion, the commands each click sends,
// the context menus, the hints and status texts of failures, and the scripts kept byte for byte.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <expected>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "engine/cmd/spec.h"
#include "engine/session.h"
#include "engine/tests/fixture.h"
#include "json/write.h"
#include "ui/actions/run_ui.h"
#include "ui/app.h"
#include "ui/kit/log.h"
#include "ui/kit/memory.h"
#include "ui/panels/action_buttons.h"
#include "ui/panels/conditions_menu.h"
#include "ui/panels/layers.h"
#include "ui/panels/library.h"
#include "ui/ui_state.h"
#include "ui/widgets.h"
#include "support/driver.h"

namespace resource_panels_test {

namespace fs = std::filesystem;
namespace kit = brivane::ui::kit;
namespace layers = brivane::ui::panels::layers;
namespace library = brivane::ui::panels::library;
namespace input = brivane::ui::input;
using brivane::engine::DocState;
using brivane::engine::Session;
using brivane::json::Value;
using brivane::ui::BrivaneApp;
using brivane::ui::testing::FrameDriver;

// An app over a one-page document, English texts, every command it runs recorded.
struct PanelApp {
    // Starts with an empty session; the constructor adds the document, which the tests then reach
    // as the active one.
    BrivaneApp app{Session()};
    // Filled by the on_run callback in the order the commands ran, and emptied by take().
    std::vector<std::pair<std::string, Value>> runs;

    // The callback captures `this`, so a PanelApp has to stay where it was built: a copy's
    // callback would still write to the first one's `runs`. Commands that the engine refuses are
    // recorded too, which the tests on deleting the last layer depend on.
    explicit PanelApp(std::uint64_t pages = 1) {
        app.ui_state.language = "";
        app.session.add_document(DocState::new_(brivane::engine::testing::document(pages)));
        app.on_run = [this](std::string_view id, const Value& args) { runs.emplace_back(std::string(id), args); };
    }
    // Sets up state by running the command straight on the session. That goes past the app's
    // on_run, so nothing run here shows up in `runs` and the tests can count clicks alone. On
    // failure the expectation is reported with the engine's message and a null Value comes back,
    // so the test goes on.
    Value ok(const char* id, Value args = Value::object()) {
        auto r = app.session.execute(id, args);
        EXPECT_TRUE(r) << id << ": " << r.error().message();
        return r ? *r : Value();
    }
    // Follows the active state anew on each call, so it shows the document as it is after the last
    // command. It needs an active document: once a test has reset session.active it must not be
    // called.
    const brivane::doc::Document& doc() { return *app.session.active_state()->doc; }
    // The commands run since the last look, dropping them.
    std::vector<std::pair<std::string, Value>> take() { return std::exchange(runs, {}); }
};

// Frames of `body` in a window 300 points wide.
template <class F>
FrameDriver panel_frames(F body) {
    // The body is copied into the frame function, but the tests' bodies capture their app by
    // reference, so the app has to be declared before the driver and outlive it. The position and
    // size are set before Begin in each frame, which keeps the layout the same from run to run.
    return FrameDriver([body] {
        ImGui::SetNextWindowPos(ImVec2(10, 10));
        ImGui::SetNextWindowSize(ImVec2(300, 700));
        ImGui::Begin("resource-panels", nullptr, ImGuiWindowFlags_NoDecoration);
        body();
        ImGui::End();
    });
}

// A key is present only if the widget was logged as drawn, so its absence is how the tests see
// closed rows, closed menus and hidden hints.
bool has_key(const FrameDriver& d, std::string_view key) { return d.widget(key) != nullptr; }

// Clicks with modifier keys held, sending them with both the press and the release. The ASSERT
// returns from this helper alone: if the widget is missing, the failure is recorded and the
// calling test carries on.
void click_with(FrameDriver& d, std::string_view key, input::Modifiers m) {
    const kit::WidgetRecord* w = d.widget(key);
    ASSERT_TRUE(w) << key;
    // The centre is copied out first, so the record is not touched again once new frames replace
    // the log.
    const kit::Vec2 c = w->rect.centre();
    d.send({input::PointerMoved{c.x, c.y}, input::PointerButton{c.x, c.y, input::Button::Primary, true, m},
            input::PointerButton{c.x, c.y, input::Button::Primary, false, m}});
    d.settle();
}

// ---- Layers

TEST(LayersPanel, ExcerptsOfStories) {
    const std::string mark = "\xEE\x80\x80";  // U+E000, a story's mark character
    // Each text goes with the label expected for it. Blank texts give an empty label, not "<>",
    // and white space, marks and control characters collapse to one space. In the word case, "abc
    // def ghi jkl mno pqr" is 23 characters and " stu" would make 27, over the limit of 24, so the
    // cut falls after "pqr". A single word of 30 letters has no space to cut at and is cut at 24,
    // while one of exactly 24 gets no "…".
    const struct {
        std::string text, label;
    } cases[] = {
        {"", ""},
        {" \n\t ", ""},
        {"one   two\nthree", "<one two three>"},
        {"one" + mark + "two\x01three", "<one two three>"},
        // 40 characters of short words: whole words within 24, then "…".
        {"abc def ghi jkl mno pqr stu vwx yza bcd", "<abc def ghi jkl mno pqr\xE2\x80\xA6>"},
        {std::string(30, 'w'), "<" + std::string(24, 'w') + "\xE2\x80\xA6>"},
        {std::string(24, 'w'), "<" + std::string(24, 'w') + ">"},
        // Characters, not bytes, are counted.
        {"\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80", "<\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80>"},
        {std::string(23, 'a') + " b", "<" + std::string(23, 'a') + "\xE2\x80\xA6>"},
    };
    for (const auto& c : cases) EXPECT_EQ(layers::excerpt(c.text), c.label) << c.text;
}

TEST(LayersPanel, LabelsOfObjects) {
    PanelApp t;
    // The words come after 3000 spaces, so a label made from only the first stretch of the story
    // would find nothing to show.
    const Value long_story = t.ok("frame.create", {{"rect", {36, 36, 300, 300}}, {"content", "text"},
                                                   {"text", std::string(3000, ' ') + "far away words here"}});
    // One unbroken word of 2000 letters: the label is cut inside it at 24 characters and " tail"
    // is never reached.
    const Value many = t.ok("frame.create", {{"rect", {36, 36, 300, 300}}, {"content", "text"},
                                             {"text", std::string(2000, 'x') + " tail"}});
    // The line break and the space after it count as one gap, giving a single space in the label.
    const Value words = t.ok("frame.create", {{"rect", {36, 36, 300, 300}}, {"content", "text"},
                                              {"text", "alpha beta\n gamma"}});
    // A story without words has no excerpt, so the label falls back to the frame's kind.
    const Value empty = t.ok("frame.create", {{"rect", {36, 36, 300, 300}}, {"content", "text"}});
    // Looks the item up by its id in the document as it is now. A lost item gives "(missing)",
    // which fails the comparison with a readable text where a null pointer would crash.
    const auto label = [&](const Value& made) {
        const brivane::doc::Item* item = t.doc().item(brivane::doc::ItemId{made["id"].get<std::uint64_t>()});
        return item ? layers::item_label(t.doc(), *item) : std::string("(missing)");
    };
    EXPECT_EQ(label(long_story), "<far away words here>");
    EXPECT_EQ(label(many), "<" + std::string(24, 'x') + "\xE2\x80\xA6>");
    EXPECT_EQ(label(words), "<alpha beta gamma>");
    EXPECT_EQ(label(empty), "<text frame>");

    using brivane::doc::Item;
    using brivane::doc::Shape;
    // Labels an item built by hand and never put into the document, so shape, content and name can
    // be combined freely without running commands.
    const auto kind = [&](Shape shape, brivane::doc::Content content, std::string name = {}) {
        Item item;
        item.shape = shape;
        item.content = std::move(content);
        item.name = std::move(name);
        return layers::item_label(t.doc(), item);
    };
    // With no name and no content the shape decides the label, and the wording need not match the
    // enumerator: Oval reads "<ellipse>" and GraphicLine "<line>".
    EXPECT_EQ(kind(Shape::Oval, {}), "<ellipse>");
    EXPECT_EQ(kind(Shape::Rectangle, {}), "<rectangle>");
    EXPECT_EQ(kind(Shape::Polygon, {}), "<polygon>");
    EXPECT_EQ(kind(Shape::GraphicLine, {}), "<line>");
    EXPECT_EQ(kind(Shape::Path, {}), "<path>");
    EXPECT_EQ(kind(Shape::Group, brivane::doc::Content::Group{}), "<group>");
    // Content goes before shape: the same rectangle is an image when it holds a graphic and a text
    // frame when it holds a story.
    EXPECT_EQ(kind(Shape::Rectangle, brivane::doc::Graphic{}), "<image>");
    EXPECT_EQ(kind(Shape::Rectangle, brivane::doc::TextFrame{brivane::doc::StoryId{987654}, {}}), "<text frame>");
    // A name goes before the kind and is shown as it is, without angle brackets.
    EXPECT_EQ(kind(Shape::Oval, {}, "Logo"), "Logo");

    // A kind is the interface's text, shown translated; a name or a story's words are data, even
    // when they read like a kind.
    Item box;
    box.shape = Shape::Rectangle;
    EXPECT_TRUE(layers::names_its_kind(box, "<rectangle>"));
    // The label still reads "<rectangle>", but now it comes from the name, so it must not be
    // translated.
    box.name = "<rectangle>";
    EXPECT_FALSE(layers::names_its_kind(box, "<rectangle>"));
    Item frame;
    frame.content = brivane::doc::TextFrame{brivane::doc::StoryId{987654}, {}};
    // The label also has to be this item's own kind: "<group>" on a text frame can only be the
    // words of its story.
    EXPECT_FALSE(layers::names_its_kind(frame, "<group>"));
    EXPECT_TRUE(layers::names_its_kind(frame, "<text frame>"));
    // French puts a space before the colon and has its own singular and plural, so both counts are
    // checked.
    EXPECT_EQ(layers::footer_label("fr", "A", 1), "Page : A, 1 calque");
    EXPECT_EQ(layers::footer_label("fr", "1", 3), "Page : 1, 3 calques");
}

TEST(LayersPanel, RowsTopmostFirstAndTheActiveLayerOpen) {
    PanelApp t;
    FrameDriver d = panel_frames([&] { layers::show(t.app); });
    d.step(2);
    // One layer: one row, open, the footer in the singular.
    EXPECT_EQ(d.keys_of("layerRow"), std::vector<std::string>{"Layer 1"});
    // Stops the test here if the footer is missing, because the next line reads through the
    // pointer.
    ASSERT_TRUE(d.widget("layersFooter"));
    EXPECT_EQ(d.widget("layersFooter")->text, "Page: 1, 1 Layer");

    // Made while the document has one layer, so the box lies on "Layer 1" and stays there when the
    // new layers become active.
    const Value box = t.ok("frame.create", {{"rect", {36, 36, 100, 100}}});
    t.ok("layer.new");
    t.ok("layer.new");  // "Layer 3", first in the list and active
    ASSERT_EQ(t.doc().layers.size(), 3u);
    d.step(2);
    // New layers go to the front of the document's list, and the rows follow that order from the
    // top down.
    EXPECT_EQ(d.keys_of("layerRow"), (std::vector<std::string>{"Layer 3", "Layer 2", "Layer 1"}));
    EXPECT_EQ(d.widget("layersFooter")->text, "Page: 1, 3 Layers");
    // The box lies on the first layer, no longer active: its row is closed.
    const std::string box_row = "item/" + std::to_string(box["id"].get<std::uint64_t>());
    // A closed layer logs no rows for its objects, so the missing key shows that it is closed.
    EXPECT_FALSE(has_key(d, box_row));
    EXPECT_TRUE(d.widget("Layer 3")->checked);  // the active row

    // Its triangle opens it, and the flag stays through frames; clicking again closes it.
    const std::uint64_t first = t.doc().layers.back().id.value;
    // `first` is the id of "Layer 1": it was there before the others, so it is now at the back of
    // the list. Triangles are keyed by layer id, while the rows are keyed by layer name.
    ASSERT_TRUE(d.click("tri/" + std::to_string(first)));
    EXPECT_TRUE(has_key(d, box_row));
    EXPECT_TRUE(t.take().empty());  // the triangle runs no command
    d.step(3);
    EXPECT_TRUE(has_key(d, box_row));
    ASSERT_TRUE(d.click("tri/" + std::to_string(first)));
    EXPECT_FALSE(has_key(d, box_row));

    // A stored flag wins over becoming the active layer.
    t.ok("layer.activate", {{"id", first}});
    // The second click on the triangle stored "closed" for this layer. Being active opens only a
    // layer that has no stored flag, so the row is marked active here but stays closed.
    d.step(2);
    EXPECT_FALSE(has_key(d, box_row));
    EXPECT_TRUE(d.widget("Layer 1")->checked);
    // Absolute page numbers show the plain number.
    t.app.session.prefs.absolutePageNumbers = true;
    d.step(2);
    // With one page the plain number and the section's number are the same, so the text does not
    // change.
    EXPECT_EQ(d.widget("layersFooter")->text, "Page: 1, 3 Layers");
}

TEST(LayersPanel, ClicksSendTheirCommands) {
    // Two pages give two spreads, which the frame on spread 1 below needs.
    PanelApp t(2);
    const Value a = t.ok("frame.create", {{"rect", {36, 36, 100, 100}}});
    const Value b = t.ok("frame.create", {{"rect", {136, 36, 200, 100}}});
    t.ok("frame.create", {{"spread", 1}, {"rect", {36, 36, 100, 100}}});  // another spread: never listed
    // The document has a single layer at this point, so the front one holds all three frames.
    const std::uint64_t layer = t.doc().layers.front().id.value;
    const std::uint64_t ia = a["id"], ib = b["id"];
    FrameDriver d = panel_frames([&] { layers::show(t.app); });
    d.step(2);
    // Objects of the spread, the last first.
    EXPECT_EQ(d.keys_of("layerItem"),
              (std::vector<std::string>{"item/" + std::to_string(ib), "item/" + std::to_string(ia)}));
    // The cells of a row are keyed by a prefix and the row's own key: "eye/", "lock/" and "selsq/"
    // are put before "layer/<id>", and before "item/<id>" for an object.
    const std::string L = "layer/" + std::to_string(layer);
    // The current spread: the first whose pages reach past the page; none past the last page.
    EXPECT_EQ(layers::current_spread(t.doc(), 0), &*t.doc().spreads[0]);
    EXPECT_EQ(layers::current_spread(t.doc(), 1), &*t.doc().spreads[1]);
    EXPECT_EQ(layers::current_spread(t.doc(), 2), nullptr);
    // Takes the spread and the layer together: the layer holds three frames, but just one of them
    // is on this spread.
    EXPECT_EQ(layers::spread_items(*t.doc().spreads[1], layer).size(), 1u);

    // The eye sends the state wanted, not a request to toggle, so the first click on a visible
    // layer carries visible = false.
    ASSERT_TRUE(d.click("eye/" + L));
    auto runs = t.take();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], (std::pair<std::string, Value>{"layer.set", {{"id", layer}, {"visible", false}}}));
    EXPECT_FALSE(t.doc().layers.front().visible);
    d.step(2);
    // Objects of a hidden layer keep their eyes, dimmed; the layer's eye cell is empty.
    EXPECT_FALSE(d.widget("eye/" + L)->checked);
    // This shows the layer again and is recorded as the first of the two runs; the lock that
    // follows is the second.
    ASSERT_TRUE(d.click("eye/" + L));
    ASSERT_TRUE(d.click("lock/" + L));
    runs = t.take();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1], (std::pair<std::string, Value>{"layer.set", {{"id", layer}, {"locked", true}}}));
    // Unlocks the layer again and drops the record, so the steps below start from a visible,
    // unlocked layer and an empty list of runs.
    ASSERT_TRUE(d.click("lock/" + L));
    t.take();

    // Selects the layer's objects on the current spread, in the order of the rows with the last
    // made first. The frame on the other spread is left out although it lies on the same layer.
    ASSERT_TRUE(d.click("selsq/" + L));
    runs = t.take();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], (std::pair<std::string, Value>{"selection.set", {{"ids", {ib, ia}}}}));

    const std::string item_a = "item/" + std::to_string(ia);
    // An object's eye has the opposite sense from a layer's: it sends hidden = true, where the
    // layer's sends visible = false.
    ASSERT_TRUE(d.click("eye/" + item_a));
    ASSERT_TRUE(d.click(item_a));
    // With Shift held the same row sends add = true and extends the selection; the plain click
    // before it sends add = false and replaces it.
    click_with(d, "item/" + std::to_string(ib), input::Modifiers{.shift = true});
    runs = t.take();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0], (std::pair<std::string, Value>{"object.setFlags", {{"ids", {ia}}, {"hidden", true}}}));
    EXPECT_EQ(runs[1], (std::pair<std::string, Value>{"selection.set", {{"ids", {ia}}, {"add", false}}}));
    EXPECT_EQ(runs[2], (std::pair<std::string, Value>{"selection.set", {{"ids", {ib}}, {"add", true}}}));
    d.step(2);
    EXPECT_TRUE(d.widget("selsq/" + L)->checked);  // the layer holds selected objects
    EXPECT_TRUE(d.widget("selsq/item/" + std::to_string(ia))->checked);

    // A click on the row of another layer's name activates it.
    t.ok("layer.new");
    // layer.new makes its layer the active one, so the old layer is activated again first. Without
    // this the click on "Layer 2" would have nothing to change.
    t.ok("layer.activate", {{"id", layer}});
    d.step(2);
    t.take();
    ASSERT_TRUE(d.click("Layer 2"));
    runs = t.take();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].first, "layer.activate");
    // The new layer is at the front of the list, so the front id is the one the click should have
    // made active.
    EXPECT_EQ(t.app.session.active_state()->active_layer->value, t.doc().layers.front().id.value);
}

TEST(LayersPanel, ContextMenuEntriesAndCommands) {
    PanelApp t;
    t.ok("layer.new");  // active
    // New layers go to the front, so `top` is "Layer 2", which is active, and `bottom` is "Layer
    // 1".
    const std::uint64_t top = t.doc().layers.front().id.value, bottom = t.doc().layers.back().id.value;
    FrameDriver d = panel_frames([&] { layers::show(t.app); });
    d.step(2);
    // The order matters: the comparisons below check it against the order in which the menu draws
    // its entries.
    const std::vector<std::string> all = {"Delete Layer",       "Move Selection Here", "Merge into Active Layer",
                                          "Hide Others",        "Lock Others",         "Show All Layers",
                                          "Unlock All Layers",  "Delete Unused Layers"};
    // The active layer's menu has no merge entry.
    ASSERT_TRUE(d.click("Layer 2", input::Button::Secondary));
    std::vector<std::string> entries = d.keys_of("menuItem");
    std::vector<std::string> without = all;
    // Index 2 is "Merge into Active Layer". It has to be changed together with the list above if
    // entries are added or moved.
    without.erase(without.begin() + 2);
    EXPECT_EQ(entries, without);
    // The command carries the id of the layer whose row was clicked, here the active one; the loop
    // below does the same from the other row.
    ASSERT_TRUE(d.click("Hide Others"));
    auto runs = t.take();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], (std::pair<std::string, Value>{"layer.others", {{"id", top}, {"hide", true}}}));
    d.step(2);
    EXPECT_TRUE(d.keys_of("menuItem").empty());  // the entry closed the menu

    // Each entry is paired with a JSON array holding the command's id and its arguments. The merge
    // has to stay last, because it removes the layer whose row the loop clicks.
    const std::vector<std::pair<std::string, Value>> expected = {
        {"Lock Others", {"layer.others", {{"id", bottom}, {"lock", true}}}},
        {"Show All Layers", {"layer.others", {{"id", bottom}, {"show", true}}}},
        {"Unlock All Layers", {"layer.others", {{"id", bottom}, {"unlock", true}}}},
        {"Move Selection Here", {"object.setLayer", {{"layer", bottom}}}},
        {"Merge into Active Layer", {"layer.merge", {{"ids", {top, bottom}}, {"into", top}}}},
    };
    for (const auto& [entry, command] : expected) {
        // Choosing an entry closes the menu, so each round opens it again with a right click on
        // the row.
        ASSERT_TRUE(d.click("Layer 1", input::Button::Secondary)) << entry;
        EXPECT_EQ(d.keys_of("menuItem"), all) << entry;
        ASSERT_TRUE(d.click(entry)) << entry;
        runs = t.take();
        ASSERT_EQ(runs.size(), 1u) << entry;
        EXPECT_EQ(runs[0].first, command[0]) << entry;
        EXPECT_EQ(runs[0].second, command[1]) << entry;
        // After the merge no "Layer 1" row is left to click, so the loop must not go round again.
        if (t.doc().layers.size() == 1) break;
    }
    // The merge left one layer: deleting it is refused and it stays.
    ASSERT_EQ(t.doc().layers.size(), 1u);
    d.step(2);
    // The merge went into the active layer, so the layer that is left is "Layer 2".
    ASSERT_TRUE(d.click("Layer 2", input::Button::Secondary));
    ASSERT_TRUE(d.click("Delete Layer"));
    EXPECT_EQ(t.doc().layers.size(), 1u);
    EXPECT_NE(t.app.ui_state.status_text.find("A document needs at least one layer"), std::string::npos)
        << t.app.ui_state.status_text;
    ASSERT_TRUE(d.click("Layer 2", input::Button::Secondary));
    ASSERT_TRUE(d.click("Delete Unused Layers"));
    // The refused layer.delete was recorded as well, so the last record is the one to look at.
    EXPECT_EQ(t.take().back().first, "layer.deleteUnused");
}

TEST(LayersPanel, NoDocumentDrawsNothing) {
    // Uses the app directly, because PanelApp would add a document.
    BrivaneApp app{Session()};
    FrameDriver d = panel_frames([&] { layers::show(app); });
    d.step(2);
    EXPECT_TRUE(d.keys_of("layerRow").empty());
    EXPECT_FALSE(d.widget("layersFooter"));
}

// ---- Action buttons

TEST(ActionButtons, LayerAndStyleButtons) {
    PanelApp t;
    FrameDriver d = panel_frames([&] {
        layers::show(t.app);
        // The flag chooses the kind of style: the commands recorded below show true giving a
        // paragraph style and false a character style.
        brivane::ui::panels::new_style_button(t.app, true);
        brivane::ui::panels::new_style_button(t.app, false);
    });
    d.step(2);
    // The only layer cannot go: the engine's text is the status, the layer stays.
    ASSERT_TRUE(d.click("Delete Layer"));
    EXPECT_EQ(t.doc().layers.size(), 1u);
    EXPECT_NE(t.app.ui_state.status_text.find("A document needs at least one layer"), std::string::npos);
    ASSERT_TRUE(d.click("Create New Layer"));
    EXPECT_EQ(t.doc().layers.size(), 2u);
    auto runs = t.take();
    ASSERT_EQ(runs.size(), 2u);
    // The refused delete is still the first record. Its id is compared with the back of the list
    // because the layer created afterwards went to the front.
    EXPECT_EQ(runs[0], (std::pair<std::string, Value>{"layer.delete", {{"id", t.doc().layers.back().id.value}}}));
    // Named in the interface's language.
    EXPECT_EQ(runs[1], (std::pair<std::string, Value>{"layer.new", {{"name", "Layer 2"}}}));
    // Trash rightmost, plus left of it.
    EXPECT_LT(d.widget("Create New Layer")->rect.x0, d.widget("Delete Layer")->rect.x0);

    // The new-style buttons: both send "fromSelection"; repeated clicks give the next free number.
    std::vector<const kit::WidgetRecord*> plus;
    // Both buttons log the same key, so a click by key could not tell them apart. They are taken
    // from the last frame in drawing order, paragraph first.
    for (const kit::WidgetRecord& w : d.log().last())
        if (w.key == "Create New Style from Selection") plus.push_back(&w);
    ASSERT_EQ(plus.size(), 2u);
    // The centres are copied before any click, as the pointers lead into the log of a frame that
    // the next frames replace.
    const kit::Vec2 para = plus[0]->rect.centre(), chars = plus[1]->rect.centre();
    // Two clicks on the paragraph button and one on the character button. The second finds
    // "Paragraph Style 1" taken and moves on to 2, while character styles are numbered on their
    // own and start at 1.
    for (const kit::Vec2 at : {para, para, chars}) {
        d.send({input::PointerMoved{at.x, at.y}, input::PointerButton{at.x, at.y, input::Button::Primary, true, {}},
                input::PointerButton{at.x, at.y, input::Button::Primary, false, {}}});
        d.settle();
    }
    runs = t.take();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0], (std::pair<std::string, Value>{"style.paragraph.create",
                                                      {{"name", "Paragraph Style 1"}, {"fromSelection", true}}}));
    EXPECT_EQ(runs[1], (std::pair<std::string, Value>{"style.paragraph.create",
                                                      {{"name", "Paragraph Style 2"}, {"fromSelection", true}}}));
    EXPECT_EQ(runs[2], (std::pair<std::string, Value>{"style.character.create",
                                                      {{"name", "Character Style 1"}, {"fromSelection", true}}}));
    const auto& styles = *t.doc().styles;
    EXPECT_TRUE(styles.find_paragraph("Paragraph Style 1"));
    EXPECT_TRUE(styles.find_paragraph("Paragraph Style 2"));
    EXPECT_TRUE(styles.find_character("Character Style 1"));
}

// The names the program makes for new layers, styles, parents and colour groups are in the
// interface's language, numbered from the first number free; automation keeps the engine's.
TEST(ActionButtons, NamesMadeInTheInterfaceLanguage) {
    PanelApp t;
    t.app.ui_state.language = "fr";
    // This works out a name and creates nothing. The number moves on to 2 only after the style has
    // really been created by the next line.
    EXPECT_EQ(brivane::ui::panels::new_style_name(t.app, "paragraph"), "Style de paragraphe 1");
    t.ok("style.paragraph.create", {{"name", "Style de paragraphe 1"}});
    EXPECT_EQ(brivane::ui::panels::new_style_name(t.app, "paragraph"), "Style de paragraphe 2");
    // Each kind of style is numbered separately, so the paragraph style made above does not push
    // this one to 2.
    EXPECT_EQ(brivane::ui::panels::new_style_name(t.app, "character"), "Style de caractère 1");
    EXPECT_EQ(brivane::ui::panels::new_style_name(t.app, "table"), "Style de tableau 1");
    EXPECT_EQ(brivane::ui::panels::new_style_name(t.app, "cell"), "Style de cellule 1");
    namespace actions = brivane::ui::actions;
    // Returns the arguments with a name filled in and runs nothing. The number is 2 although no
    // layer is called "Calque 1", and since no layer is made here, the English call at the end
    // gives 2 as well.
    EXPECT_EQ(actions::as_person_asks(t.app, "layer.new", Value::object()), Value({{"name", "Calque 2"}}));
    // Arguments already there are kept beside the name that is added, and a parent's name gets no
    // number.
    EXPECT_EQ(actions::as_person_asks(t.app, "layout.parents.new", Value({{"prefix", "B"}})),
              Value({{"prefix", "B"}, {"name", "Gabarit"}}));
    EXPECT_EQ(actions::as_person_asks(t.app, "swatch.newColorGroup", Value::object()),
              Value({{"name", "Groupe de couleurs 1"}}));
    // A name given is kept.
    EXPECT_EQ(actions::as_person_asks(t.app, "layer.new", Value({{"name", "Fond"}})), Value({{"name", "Fond"}}));
    // An empty language means the English texts.
    t.app.ui_state.language.clear();
    EXPECT_EQ(actions::as_person_asks(t.app, "layer.new", Value::object()), Value({{"name", "Layer 2"}}));
}

// ---- Condition row menu

TEST(ConditionRowMenu, DeleteConditionAndTheToggleTooltip) {
    PanelApp t;
    t.ok("condition.new", {{"name", "Draft"}});
    FrameDriver d = panel_frames([&] {
        // Both rows call their area "row". Dear ImGui builds a widget's identity from its name and
        // the ID stack, so without the pushed ID the two rows, and their menus, would share one
        // identity.
        ImGui::PushID("Draft");
        const kit::Response row = brivane::ui::widgets::area("row", 200, 24);
        // Logs the row under its condition's name, so that the driver can find it and click it by
        // key.
        kit::log_item("conditionRow", "Draft", "Draft");
        brivane::ui::panels::conditions::row_menu(t.app, row, "Draft");
        ImGui::PopID();
        ImGui::PushID("Gone");
        // No condition called "Gone" is ever made, so this row shows what happens when a list is
        // out of date.
        const kit::Response gone = brivane::ui::widgets::area("row", 200, 24);
        kit::log_item("conditionRow", "Gone", "Gone");
        brivane::ui::panels::conditions::row_menu(t.app, gone, "Gone");
        brivane::ui::panels::conditions::toggle_tooltip(gone);
        ImGui::PopID();
    });
    d.step(2);
    // The entry is not drawn until the row is clicked with the secondary button.
    EXPECT_FALSE(has_key(d, "Delete Condition"));
    ASSERT_TRUE(d.click("Draft", input::Button::Secondary));
    EXPECT_EQ(d.keys_of("menuItem"), std::vector<std::string>{"Delete Condition"});
    ASSERT_TRUE(d.click("Delete Condition"));
    auto runs = t.take();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], (std::pair<std::string, Value>{"condition.delete", {{"name", "Draft"}}}));
    EXPECT_TRUE(t.doc().conditions.empty());
    // A name that no longer exists: the engine's message, and the menu closes all the same.
    ASSERT_TRUE(d.click("Gone", input::Button::Secondary));
    ASSERT_TRUE(d.click("Delete Condition"));
    // The engine refuses to delete an unknown name, and its message has to reach the person
    // through the status text.
    EXPECT_FALSE(t.app.ui_state.status_text.empty());
    d.step(2);
    EXPECT_FALSE(has_key(d, "Delete Condition"));
    EXPECT_EQ(brivane::ui::panels::conditions::TOGGLE_TOOLTIP, "Show / hide text with this condition");
}

// ---- Library

TEST(LibraryPanel, HintsButtonsAndEntries) {
    PanelApp t;
    FrameDriver d = panel_frames([&] { library::show(t.app); });
    d.step(2);
    // Hints and buttons are keyed by their English wording, so a change of text breaks these
    // lookups.
    EXPECT_TRUE(has_key(d, "No library open."));
    EXPECT_FALSE(has_key(d, "Add Selection"));
    EXPECT_EQ(d.widget("Conveyor")->text, "Conveyor (0)");
    EXPECT_TRUE(has_key(d, "Collect objects with the Content Collector (B); place them with the Content Placer."));

    // A cancelled save dialog still makes a library, unsaved.
    t.app.queued_picks.push_back({});
    // The pick queued before the click answers the file dialog in its place; an empty one counts
    // as cancelled. It has to be queued first, as the dialog's answer is used during the click.
    ASSERT_TRUE(d.click("New Library\xE2\x80\xA6"));
    auto runs = t.take();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], (std::pair<std::string, Value>{"library.new", {{"path", nullptr}}}));
    d.step(2);
    EXPECT_TRUE(has_key(d, "The library is empty. Select objects and Add Selection."));
    // Greyed out without a selection: a click does nothing.
    ASSERT_TRUE(d.click("Add Selection"));
    // A true result from click() shows that the widget was found, not that it did anything. The
    // empty list of runs is what proves the button was disabled.
    EXPECT_TRUE(t.take().empty());

    // The frame and the selection are made through the session and are not recorded, so the two
    // runs checked below are just the add and the place.
    const Value box = t.ok("frame.create", {{"rect", {36, 36, 100, 100}}});
    t.ok("selection.set", {{"ids", {box["id"]}}});
    ASSERT_TRUE(d.click("Add Selection"));
    d.step(2);
    ASSERT_TRUE(has_key(d, "entry/0"));
    EXPECT_LT(d.widget("Place")->rect.x0, d.widget("Delete")->rect.x0);
    ASSERT_TRUE(d.click("Place"));
    runs = t.take();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].first, "library.add");
    EXPECT_EQ(runs[1], (std::pair<std::string, Value>{"library.place", {{"index", 0}}}));

    // Placing without a document fails under the panel's prefix.
    t.app.session.active.reset();
    // The library belongs to the session and not to a document, so its entry is still listed and
    // can be clicked with no document active. From here on t.doc() has nothing to return.
    d.step(2);
    ASSERT_TRUE(d.click("Place"));
    // rfind with position 0 can match only at the very start, so a result of 0 means that the text
    // begins with the prefix. The other status checks use the same form.
    EXPECT_EQ(t.app.ui_state.status_text.rfind("Library: ", 0), 0u) << t.app.ui_state.status_text;
    ASSERT_TRUE(d.click("Delete"));
    EXPECT_EQ(t.take().back(), (std::pair<std::string, Value>{"library.remove", {{"index", 0}}}));
    d.step(2);
    EXPECT_FALSE(has_key(d, "entry/0"));

    // A file that is no library: "Library: {}" and the open library stays.
    const fs::path bad = fs::temp_directory_path() / "resource_panels_bad.bvlib";
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before the panel opens it.
    std::ofstream(bad) << "not a library";
    t.app.queued_picks.push_back({bad.string()});
    ASSERT_TRUE(d.click("Open\xE2\x80\xA6"));
    EXPECT_EQ(t.app.ui_state.status_text.rfind("Library: ", 0), 0u) << t.app.ui_state.status_text;
    // A failed open must leave the library that was open in place.
    EXPECT_TRUE(t.app.session.library.has_value());
    fs::remove(bad);
}

TEST(LibraryPanel, ConveyorNamesAndClear) {
    PanelApp t;
    // The conveyor is filled directly with a name and no objects, as the panel needs only the
    // names for its text.
    t.app.session.conveyor.push_back({"rectangle", {}});
    t.app.session.conveyor.push_back({"text frame", {}});
    FrameDriver d = panel_frames([&] { library::show(t.app); });
    d.step(2);
    EXPECT_EQ(d.widget("Conveyor")->text, "Conveyor (2)");
    EXPECT_EQ(d.widget("conveyorNames")->text, "rectangle, text frame");
    ASSERT_TRUE(d.click("Clear"));
    EXPECT_TRUE(t.app.session.conveyor.empty());
}

// ---- Book

TEST(BookPanel, Helpers) {
    // Only the last extension is dropped, so "notes.tar.gz" keeps "notes.tar". A dot at the start
    // does not begin an extension, a slash or "/." at the end is passed over, and ".." names no
    // file and gives an empty stem. A byte that is not UTF-8 becomes the replacement character
    // U+FFFD, so the stem can still be shown as text.
    const std::pair<std::string, std::string> stems[] = {
        {"/a/b/Chapter 1.qdrl", "Chapter 1"}, {"notes.tar.gz", "notes.tar"}, {".hidden", ".hidden"},
        {"/a/..", ""},                        {"/a/b/", "b"},                {"", ""},
        {"/", ""},                            {"a.", "a"},                   {"dir/x/.", "x"},
        {"bad\xFF.qdrl", "bad\xEF\xBF\xBD"},
    };
    for (const auto& [path, stem] : stems) EXPECT_EQ(library::file_stem(path), stem) << path;
    // Takes the first page and the number of pages: 5 with 3 pages ends at 5 + 3 - 1 = 7. The
    // literal is split because a hex escape takes in every hex digit that follows, so "\x93" and
    // "7" written together would be read as one escape.
    EXPECT_EQ(library::page_range(5, 3), "5\xE2\x80\x93" "7");
    // A count of 0 still shows one page, where the plain sum would give the range 5–4.
    EXPECT_EQ(library::page_range(5, 0), "5\xE2\x80\x93" "5");
    const std::string top = std::to_string(UINT64_MAX);
    // The end stops at the largest value; 9 pages from there would wrap round to a small number.
    EXPECT_EQ(library::page_range(UINT64_MAX, 9), top + "\xE2\x80\x93" + top);

    const Value listing = Value::parse(R"({"a": 3, "b": 2.7, "c": -1, "d": "5", "e": null, "f": 1e300})");
    // The fallback is 9. A missing member, a negative number, a string and null all give it, 2.7
    // is cut down to 2, and 1e300, too large for the type, is held at UINT64_MAX.
    const std::pair<const char*, std::uint64_t> counts[] = {{"a", 3}, {"b", 2}, {"c", 9}, {"d", 9},
                                                            {"e", 9}, {"f", UINT64_MAX}, {"g", 9}};
    for (const auto& [key, want] : counts) EXPECT_EQ(library::count_member(listing, key, 9), want) << key;
    // A value that is not an object has no members, so the fallback is returned here as well.
    EXPECT_EQ(library::count_member(Value::array(), "a", 9), 9u);
}

// Two saved documents of one and three pages, and a book file beside them.
struct BookFiles {
    // The process id in the name keeps test programs that run side by side out of each other's
    // files. It has to be declared before the paths below, which are built from it in order of
    // declaration.
    fs::path dir = fs::temp_directory_path() / ("resource_panels_book_" + std::to_string(::getpid()));
    fs::path one = dir / "One.qdrl", three = dir / "Three.chapter.qdrl", book = dir / "Book.bvbook";
    BookFiles() {
        // Clears what an earlier run with the same process id may have left; a directory that is
        // not there is no error.
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Saves through the real command, so the book gets documents it can read. Each added
        // document becomes the active one, so the second save writes the three pages and not the
        // first document again.
        Session s;
        s.add_document(DocState::new_(brivane::engine::testing::document(1)));
        EXPECT_TRUE(s.execute("file.saveAs", {{"path", one.string()}}));
        s.add_document(DocState::new_(brivane::engine::testing::document(3)));
        EXPECT_TRUE(s.execute("file.saveAs", {{"path", three.string()}}));
    }
    ~BookFiles() { fs::remove_all(dir); }
};

TEST(BookPanel, RowsCommandsAndFailures) {
    // Declared before the app, so it is destroyed after it and the directory is removed last.
    BookFiles files;
    PanelApp t;
    FrameDriver d = panel_frames([&] { library::book(t.app); });
    d.step(2);
    EXPECT_TRUE(has_key(d, "No book open."));
    // A cancelled save dialog makes no book.
    t.app.queued_picks.push_back({});
    ASSERT_TRUE(d.click("New Book\xE2\x80\xA6"));
    // A library can be made without a path, but a book cannot, so no command is sent at all.
    EXPECT_TRUE(t.take().empty());
    EXPECT_FALSE(t.app.session.book);

    t.app.queued_picks.push_back({files.book.string()});
    ASSERT_TRUE(d.click("New Book\xE2\x80\xA6"));
    // Each round queues one path for the one dialog that its click opens.
    for (const fs::path& p : {files.one, files.three}) {
        t.app.queued_picks.push_back({p.string()});
        ASSERT_TRUE(d.click("Add Document\xE2\x80\xA6"));
    }
    d.step(2);
    auto runs = t.take();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0], (std::pair<std::string, Value>{"book.new", {{"path", files.book.string()}}}));
    EXPECT_EQ(runs[2], (std::pair<std::string, Value>{"book.add", {{"path", files.three.string()}}}));
    // Rows: the style source's filled diamond on the first, stems, page ranges.
    EXPECT_EQ(d.widget("styleSource/0")->text, "\xE2\x97\x86");
    // The hollow diamond marks a document that is not the style source.
    EXPECT_EQ(d.widget("styleSource/1")->text, "\xE2\x97\x87");
    EXPECT_EQ(d.widget("bookDoc/0")->text, "One");
    EXPECT_EQ(d.widget("bookDoc/1")->text, "Three.chapter");
    EXPECT_EQ(d.widget("pages/0")->text, "1\xE2\x80\x93" "1");
    // The numbering runs on through the book: the first document takes page 1, so the three pages
    // of the second are 2 to 4.
    EXPECT_EQ(d.widget("pages/1")->text, "2\xE2\x80\x93" "4");

    // A click on the diamond chooses the style source, while a click on the document's name opens
    // its file.
    ASSERT_TRUE(d.click("styleSource/1"));
    ASSERT_TRUE(d.click("bookDoc/0"));
    ASSERT_TRUE(d.click("Update Numbering"));
    ASSERT_TRUE(d.click("Synchronize"));
    runs = t.take();
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0], (std::pair<std::string, Value>{"book.styleSource", {{"index", 1}}}));
    EXPECT_EQ(runs[1], (std::pair<std::string, Value>{"file.open", {{"path", files.one.string()}}}));
    EXPECT_EQ(runs[2].first, "book.paginate");
    EXPECT_EQ(runs[3].first, "book.syncStyles");
    d.step(2);
    // The filled diamond has moved to the second row, so the panel shows the book's new state.
    EXPECT_EQ(d.widget("styleSource/1")->text, "\xE2\x97\x86");

    // A missing book file and a file that is no book: "Book: {}", and the list stays.
    const fs::path not_book = files.dir / "not.bvbook";
    // This is valid JSON, but "documents" is a number and not a list, so the contents have to be
    // checked as well as the syntax.
    std::ofstream(not_book) << R"({"documents": 5})";
    for (const fs::path& p : {files.dir / "missing.bvbook", not_book}) {
        // Cleared in each round, so that the message checked is the one from this file.
        t.app.ui_state.status_text.clear();
        t.app.queued_picks.push_back({p.string()});
        ASSERT_TRUE(d.click("Open\xE2\x80\xA6"));
        EXPECT_EQ(t.app.ui_state.status_text.rfind("Book: ", 0), 0u) << t.app.ui_state.status_text;
        d.step(2);
        EXPECT_TRUE(has_key(d, "bookDoc/1")) << p;
    }
    // Remove, from the right end of the row.
    const float row_right = d.widget("pages/1")->rect.x0;
    // The "Remove" buttons of both rows share one key, so they are collected in drawing order and
    // the index stands for the row.
    std::vector<const kit::WidgetRecord*> removes;
    for (const kit::WidgetRecord& w : d.log().last())
        if (w.key == "Remove") removes.push_back(&w);
    ASSERT_EQ(removes.size(), 2u);
    EXPECT_GT(removes[1]->rect.x0, row_right);
    // Copied before the events are sent, since the frames they cause replace the log that the
    // pointers lead into.
    const kit::Vec2 at = removes[0]->rect.centre();
    d.send({input::PointerMoved{at.x, at.y}, input::PointerButton{at.x, at.y, input::Button::Primary, true, {}},
            input::PointerButton{at.x, at.y, input::Button::Primary, false, {}}});
    d.settle();
    // The two failed opens were recorded before this, so only the last record belongs to the
    // click.
    EXPECT_EQ(t.take().back(), (std::pair<std::string, Value>{"book.remove", {{"index", 0}}}));
    d.step(2);
    // The rows are numbered by position, so the document that was second is now row 0.
    EXPECT_EQ(d.widget("bookDoc/0")->text, "Three.chapter");
    EXPECT_FALSE(has_key(d, "bookDoc/1"));
}

// The listing reads every member file, so the panel asks for it again only when the book or a
// member's file changed, not every frame.
int g_book_lists = 0;
// Holds the real handler while the counting one takes its place in the table. The test has to set
// it before book.list can run, or the call would go through a null handler.
brivane::engine::cmd::Handler g_real_book_list = nullptr;
// Counts the call and passes it on unchanged, so the panel gets the true listing and its rows can
// still be checked.
brivane::engine::EngineResult<Value> counted_book_list(Session& s, const Value& p) {
    ++g_book_lists;
    return g_real_book_list(s, p);
}

TEST(BookPanel, TheListingIsAskedOnlyWhenSomethingChanged) {
    BookFiles files;
    PanelApp t;
    // A copy of the command table, so the change to one row does not reach the table that other
    // tests use.
    std::vector<brivane::engine::cmd::CommandSpec> rows(brivane::engine::cmd::command_specs().begin(),
                                                        brivane::engine::cmd::command_specs().end());
    for (auto& row : rows)
        if (row.id == "book.list") {
            // The real handler is saved before the row is pointed at the counting one; the other
            // way round the counter would call itself without end.
            g_real_book_list = row.run;
            row.run = &counted_book_list;
        }
    // From here on the session finds its commands in the changed table.
    t.app.session.table = rows;
    t.ok("book.new", {{"path", files.book.string()}});
    t.ok("book.add", {{"path", files.one.string()}});
    FrameDriver d = panel_frames([&] { library::book(t.app); });
    // Set to zero once the book is ready, so that only listings asked for by the panel's frames
    // are counted.
    g_book_lists = 0;
    d.step(10);
    // Ten frames and one listing: the first frame asks and the other nine use the answer it kept.
    EXPECT_EQ(g_book_lists, 1);
    EXPECT_EQ(d.widget("pages/0")->text, "1\xE2\x80\x93" "1");
    // A member saved anew, and a member added: asked again, once each.
    fs::last_write_time(files.one, fs::last_write_time(files.one) + std::chrono::seconds(5));
    // The contents are the same and only the file's time has moved, by five seconds, so the change
    // of time alone makes the panel ask again.
    d.step(5);
    EXPECT_EQ(g_book_lists, 2);
    // Added through the session and not by a click in the panel, so the panel has to notice the
    // change in the book by itself.
    t.ok("book.add", {{"path", files.three.string()}});
    d.step(5);
    EXPECT_EQ(g_book_lists, 3);
    EXPECT_EQ(d.widget("pages/1")->text, "2\xE2\x80\x93" "4");
}

// ---- Scripts

TEST(ScriptsPanel, NewDeleteLoadAndNames) {
    PanelApp t;
    // Refers to the vector itself, which stays in place as scripts come and go. Its elements may
    // move when it grows, so they are read by index each time.
    auto& scripts = t.app.ui_state.scripts;
    ASSERT_EQ(scripts.size(), 2u);  // the two that come with the program
    FrameDriver d = panel_frames([&] { library::scripts(t.app); });
    d.step(2);
    ASSERT_TRUE(d.click("New"));
    ASSERT_EQ(scripts.size(), 3u);
    // The name comes from the count after adding, and the text starts with a comment line that
    // shows the form of a step.
    EXPECT_EQ(scripts[2], (std::pair<std::string, std::string>{"Script 3", "# command.id {json} per line\n"}));
    // The selection is an index kept in the kit's memory under the panel's key, not in the UI
    // state. A new script is selected at once.
    EXPECT_EQ(*kit::memory().get<std::size_t>(library::selection_key()), 2u);
    // Numbered by the count, also when that name is taken.
    scripts[0].first = "Script 4";
    // With three scripts the new one is called "Script 4", the name just given to the first. Two
    // scripts may share a name, since the selection goes by index.
    ASSERT_TRUE(d.click("New"));
    EXPECT_EQ(scripts[3].first, "Script 4");

    // Deleting the last moves the selection up; deleting the first keeps it at 0.
    ASSERT_TRUE(d.click("Delete"));
    // The script made last, at index 3, was selected. With it gone, index 3 would be past the end,
    // so the selection drops to 2.
    EXPECT_EQ(scripts.size(), 3u);
    EXPECT_EQ(*kit::memory().get<std::size_t>(library::selection_key()), 2u);
    // Only the first script has this name now, so the click selects index 0.
    ASSERT_TRUE(d.click("Script 4"));
    ASSERT_TRUE(d.click("Delete"));
    EXPECT_EQ(*kit::memory().get<std::size_t>(library::selection_key()), 0u);
    EXPECT_EQ(scripts.size(), 2u);

    // Loading a file named with two dots keeps what comes before the last.
    const fs::path file = fs::temp_directory_path() / "resource.panels.bvscript";
    std::ofstream(file) << "document.inspect {}\n";
    t.app.queued_picks.push_back({file.string()});
    ASSERT_TRUE(d.click("Load\xE2\x80\xA6"));
    ASSERT_EQ(scripts.size(), 3u);
    EXPECT_EQ(scripts[2], (std::pair<std::string, std::string>{"resource.panels", "document.inspect {}\n"}));
    EXPECT_EQ(*kit::memory().get<std::size_t>(library::selection_key()), 2u);
    // Bytes that are not UTF-8, and a file that is not there: "Scripts: {}", nothing added.
    std::ofstream(file, std::ios::binary) << "bad \xFF bytes";
    // The first path is the file just overwritten with a byte that is never valid in UTF-8; the
    // second names no file at all.
    for (const std::string& path : {file.string(), file.string() + ".missing"}) {
        t.app.queued_picks.push_back({path});
        ASSERT_TRUE(d.click("Load\xE2\x80\xA6"));
        EXPECT_EQ(t.app.ui_state.status_text.rfind("Scripts: ", 0), 0u) << t.app.ui_state.status_text;
        EXPECT_EQ(scripts.size(), 3u);
    }
    fs::remove(file);

    // A name of only spaces is refused; the field keeps what was typed.
    d.step(2);
    // Puts the focus in the name field, so that the keys below go there.
    ASSERT_TRUE(d.click("Script name"));
    // Both modifiers are held so that the shortcut selects all whichever of the two the platform
    // uses. The typed spaces then replace the old name.
    d.press(input::Key::A, {.ctrl = true, .command = true});
    d.type("   ");
    d.settle();
    EXPECT_EQ(scripts[2].first, "resource.panels");
    // The field and the stored name differ on purpose: the script keeps its last valid name while
    // the typing goes on.
    EXPECT_EQ(d.widget("Script name")->text, "   ");
    EXPECT_EQ(t.app.ui_state.status_text.rfind("Scripts: ", 0), 0u);
    d.type("Mine");
    d.settle();
    // The typing goes on after the three spaces, and once there is a visible letter the whole text
    // is accepted, with its leading spaces untrimmed.
    EXPECT_EQ(scripts[2].first, "   Mine");

    // A selection past the end selects nothing: no fields.
    kit::memory().set(library::selection_key(), std::size_t{9});
    // Three scripts are left, so index 9 is past the end. It is stored as std::size_t, the type
    // the other lookups of this key read.
    d.step(2);
    EXPECT_FALSE(has_key(d, "Script name"));
}

TEST(ScriptsPanel, RunsAndTheirStatus) {
    PanelApp t;
    auto& scripts = t.app.ui_state.scripts;
    // Replaces the scripts that come with the program, so that the names and the steps are known.
    scripts = {{"Grow", "layer.new {}\nlayer.new {}\n"}, {"Broken", "layer.new {}\nno.such.command {}\n"}};
    FrameDriver d = panel_frames([&] { library::scripts(t.app); });
    d.step(2);
    ASSERT_TRUE(d.click("Run"));
    EXPECT_EQ(t.app.ui_state.status_text, "Grow: 2 step(s) done");
    // The document starts with one layer and the two steps each add one. The run works on the
    // first script, as nothing has been selected yet.
    EXPECT_EQ(t.doc().layers.size(), 3u);
    auto runs = t.take();
    // The script is recorded as a single script.run with its whole text; its steps are not
    // recorded one by one.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], (std::pair<std::string, Value>{"script.run", {{"text", scripts[0].second}}}));
    // A double click selects and runs; the failed step's error is the status.
    const kit::WidgetRecord* broken = d.widget("Broken");
    ASSERT_TRUE(broken);
    const kit::Vec2 c = broken->rect.centre();
    // Runs one frame for each click and does not settle, so the two clicks come close enough
    // together to count as a double click.
    const auto click = [&] {
        d.send({input::PointerMoved{c.x, c.y}, input::PointerButton{c.x, c.y, input::Button::Primary, true, {}},
                input::PointerButton{c.x, c.y, input::Button::Primary, false, {}}});
        d.step();
    };
    click();
    click();
    d.settle();
    EXPECT_EQ(t.app.ui_state.status_text.rfind("Broken: ", 0), 0u) << t.app.ui_state.status_text;
    // The engine's message names the command it does not know, and it must come through to the
    // status unchanged.
    EXPECT_NE(t.app.ui_state.status_text.find("no.such.command"), std::string::npos) << t.app.ui_state.status_text;
    // A result without the count of steps is still printed, as "null", and does not throw.
    EXPECT_EQ(library::run_status("S", Value::object()), "S: null step(s) done");
    // A failure shows the error text after the script's name in place of the count.
    EXPECT_EQ(library::run_status("S", std::unexpected(std::string("bad"))), "S: bad");
}

TEST(ScriptsPanel, TheEditorKeepsCharactersAboveTheBasicPlane) {
    PanelApp t;
    t.app.ui_state.scripts = {{"Emoji", ""}};
    FrameDriver d = panel_frames([&] { library::scripts(t.app); });
    d.step(2);
    const kit::WidgetRecord* editor = nullptr;
    // The loop does not stop at a match, so if the key was logged more than once the last record
    // is the one used.
    for (const kit::WidgetRecord& w : d.log().last())
        if (w.key == "Script text") editor = &w;
    ASSERT_TRUE(editor);
    // Clicks just inside the top left corner, where the first line of the text is.
    const kit::Vec2 c{editor->rect.x0 + 20, editor->rect.y0 + 8};
    d.send({input::PointerMoved{c.x, c.y}, input::PointerButton{c.x, c.y, input::Button::Primary, true, {}},
            input::PointerButton{c.x, c.y, input::Button::Primary, false, {}}});
    d.settle();
    // The emoji is U+1F600, four bytes in UTF-8 and too large for a 16-bit character, so an editor
    // that kept 16-bit characters would lose it. The literal is split because "b" is a hex digit
    // and would otherwise join the escape before it.
    d.type("a\xF0\x9F\x98\x80" "b");
    d.settle();
    EXPECT_EQ(t.app.ui_state.scripts[0].second, "a\xF0\x9F\x98\x80" "b");
    // And through ui.json's form.
    const std::string saved = brivane::json::to_compact(t.app.ui_state.to_value());
    // Writes the state as JSON and reads it back, which shows that the character also lasts
    // through saving.
    const auto back = brivane::ui::UiState::from_bytes(saved);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->scripts, t.app.ui_state.scripts);
}

}  // namespace resource_panels_test
