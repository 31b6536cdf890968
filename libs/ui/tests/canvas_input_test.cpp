// Canvas input: input sequences to the current tool (presses, drags, clicks and double clicks,
// the hand tool's hold, releases outside), panning and wheel zoom, keys and typing; ruler
// guides: the hit test's tolerances and the drags that add, move and delete them; and the same
// through whole frames.
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/page.h"
#include "engine/tests/fixture.h"
#include "support/driver.h"
#include "tools/layout.h"
#include "tools/tool.h"
#include "ui/app.h"
#include "ui/canvas/guides.h"
#include "ui/canvas/input.h"
#include "ui/canvas/view.h"
#include "ui/kit/memory.h"

namespace canvas_input_test {

namespace canvas = brivane::ui::canvas;
namespace kit = brivane::ui::kit;
namespace tools = brivane::tools;
namespace input = brivane::ui::input;
using brivane::geom::Point;
using brivane::json::Value;
using brivane::ui::BrivaneApp;
using Phase = tools::PointerPhase;

// What the recording tool received.
struct ToolLog {
    std::vector<tools::PointerEvent> events;
    std::vector<std::pair<tools::ToolKey, tools::Mods>> keys;
    bool consume_keys = false;
    bool wants_text = false;
};

class RecordingTool final : public tools::Tool {
public:
    RecordingTool(std::string id, std::shared_ptr<ToolLog> log) : id_(std::move(id)), log_(std::move(log)) {}
    std::string_view id() const override { return id_; }
    std::vector<tools::Action> pointer(const tools::ToolContext&, const tools::PointerEvent& e) override {
        log_->events.push_back(e);
        return {};
    }
    std::vector<tools::Action> key(const tools::ToolContext&, tools::ToolKey k, tools::Mods m) override {
        log_->keys.emplace_back(k, m);
        if (!log_->consume_keys) return {};
        return {tools::Action{tools::Action::Cancel{}}};
    }
    bool wants_text(const tools::ToolContext&) const override { return log_->wants_text; }

private:
    std::string id_;
    std::shared_ptr<ToolLog> log_;
};

// An app with a one-page document and a recording tool; the canvas at (15, 15), 800 × 600,
// inside a pane whose ruler strips start at (0, 0); zoom 1, the canvas origin at (−400, −100).
struct Fixture {
    BrivaneApp app{brivane::engine::Session()};
    std::shared_ptr<ToolLog> log = std::make_shared<ToolLog>();
    std::vector<std::pair<std::string, Value>> runs;
    const kit::Rect canvas{15, 15, 815, 615};
    const kit::Rect area{0, 0, 815, 615};
    brivane::doc::ItemId box;

    explicit Fixture(std::string tool = "selection") {
        kit::memory().clear();
        brivane::doc::Document d = brivane::engine::testing::document(1);
        box = brivane::engine::testing::add_box(d, 0, {100, 400, 200, 500});
        app.session.add_document(brivane::engine::DocState::new_(std::move(d)));
        app.session.tool = std::make_unique<RecordingTool>(std::move(tool), log);
        canvas::store_canvas_rect(app, canvas, 0);
        auto& v = *app.view_mut();
        v.zoom = 1;
        v.origin_x = -400;
        v.origin_y = -100;
        v.fitted = true;
        app.on_run = [this](std::string_view id, const Value& args) { runs.emplace_back(std::string(id), args); };
    }
    canvas::Xf xf() const { return canvas::Xf::make(*app.view(), canvas); }
    // One frame: the pointer over the canvas unless the sample says otherwise.
    void frame(canvas::InputSample s, bool hovered = true, bool dragged = false) {
        canvas::CanvasResponse r;
        r.area = area;
        r.hovered = hovered;
        r.dragged = dragged;
        canvas::handle_input(app, s, r, canvas);
    }
    std::vector<std::string> run_ids() const {
        std::vector<std::string> out;
        for (const auto& [id, args] : runs) out.push_back(id);
        return out;
    }
    const brivane::doc::Page& page() const { return app.session.active_state()->doc->spreads[0]->pages[0]; }
};

canvas::InputSample at(double now, kit::Vec2 p) {
    canvas::InputSample s;
    s.now = now;
    s.hover = p;
    return s;
}
canvas::InputSample press(double now, kit::Vec2 p) {
    canvas::InputSample s = at(now, p);
    s.primary_pressed = true;
    s.press_origin = p;
    return s;
}
canvas::InputSample held(double now, kit::Vec2 from, kit::Vec2 p) {
    canvas::InputSample s = at(now, p);
    s.press_origin = from;
    return s;
}
canvas::InputSample release(double now, kit::Vec2 from, std::optional<kit::Vec2> p) {
    canvas::InputSample s;
    s.now = now;
    s.hover = p;
    s.press_origin = from;
    s.primary_released = true;
    return s;
}

std::vector<Phase> phases(const ToolLog& log) {
    std::vector<Phase> out;
    for (const auto& e : log.events) out.push_back(e.phase);
    return out;
}

TEST(CanvasInput, PressDragReleaseAndHover) {
    Fixture f;
    f.frame(at(0, {100, 100}));
    f.frame(press(0.1, {100, 100}));
    canvas::InputSample drag = held(0.2, {100, 100}, {130, 100});
    drag.delta = {30, 0};
    f.frame(drag, true, true);
    f.frame(drag, true, false);  // not dragging: no event, not even a hover while pressed
    f.frame(release(0.3, {100, 100}, std::nullopt));
    EXPECT_EQ(phases(*f.log), (std::vector<Phase>{Phase::Hover, Phase::Press, Phase::Drag, Phase::Release}));
    // Canvas points through the view: origin + (screen − canvas corner) / zoom.
    EXPECT_EQ(f.log->events[1].pos, Point(-400 + 85, -100 + 85));
    EXPECT_EQ(f.log->events[2].pos, Point(-400 + 115, -100 + 85));
    // A release with the pointer unknown lands at the canvas centre.
    EXPECT_EQ(f.log->events[3].pos, Point(-400 + 400, -100 + 300));
    // A press in a ruler strip goes to no tool; the hover still does.
    f.app.ui_state.guides = false;
    f.log->events.clear();
    f.frame(press(1, {5, 100}));
    EXPECT_EQ(phases(*f.log), (std::vector<Phase>{Phase::Hover}));
}

TEST(CanvasInput, OwnDoubleClickMemory) {
    Fixture f;
    const kit::Vec2 p{200, 200};
    f.frame(press(0, p));
    f.frame(release(0.05, p, p));
    f.frame(press(0.1, {202, 201}));  // within the delay and the distance
    f.frame(release(0.15, p, p));
    f.frame(press(0.2, p));  // the release of a double click forgets the click
    f.frame(release(0.25, p, p));
    f.frame(press(0.9, p));  // too late after the last click
    // Each release is followed by a hover in the same frame: the pointer is up again.
    EXPECT_EQ(phases(*f.log),
              (std::vector<Phase>{Phase::Press, Phase::Release, Phase::Hover, Phase::DoubleClick, Phase::Release,
                                  Phase::Hover, Phase::Press, Phase::Release, Phase::Hover, Phase::Press}));
    // The toolkit's own double click counts too.
    f.log->events.clear();
    f.frame(release(0.95, p, p));
    canvas::InputSample second = press(5, p);
    second.primary_double = true;
    f.frame(second);
    EXPECT_EQ(f.log->events.back().phase, Phase::DoubleClick);
}

TEST(CanvasInput, HandToolHold) {
    Fixture f("hand");
    const kit::Vec2 p{300, 300};
    f.frame(press(0, p));
    f.frame(held(0.3, p, {301, 301}));
    f.frame(held(0.6, p, {301, 301}));  // 0.5 s still: up, then down with Alt
    f.frame(held(1.2, p, {301, 301}));  // once per press
    f.frame(release(1.3, p, p));
    ASSERT_EQ(phases(*f.log),
              (std::vector<Phase>{Phase::Press, Phase::Release, Phase::Press, Phase::Release, Phase::Hover}));
    EXPECT_FALSE(f.log->events[1].mods.alt);
    EXPECT_TRUE(f.log->events[2].mods.alt);
    EXPECT_EQ(f.log->events[2].pos, Point(-400 + 286, -100 + 286));
    // Moved 3 points or more: no hold.
    f.log->events.clear();
    f.frame(press(2, p));
    f.frame(held(2.6, p, {304, 300}));
    f.frame(release(2.7, p, p));
    EXPECT_EQ(phases(*f.log), (std::vector<Phase>{Phase::Press, Phase::Release, Phase::Hover}));
}

TEST(CanvasInput, PanningAndWheel) {
    Fixture f;
    auto& view = *f.app.view_mut();
    // Space held while dragging pans and sends nothing to the tool.
    canvas::InputSample pan = held(0, {100, 100}, {120, 110});
    pan.space_held = true;
    pan.delta = {20, 10};
    view.zoom = 2;
    f.frame(pan, true, true);
    EXPECT_EQ(view.origin_x, -410);
    EXPECT_EQ(view.origin_y, -105);
    EXPECT_TRUE(f.log->events.empty());
    // While a tool press runs, Space does not pan: the drag goes on, with Space in its mods.
    f.frame(press(1, {100, 100}));
    f.frame(pan, true, true);
    EXPECT_EQ(view.origin_x, -410);
    ASSERT_EQ(phases(*f.log), (std::vector<Phase>{Phase::Press, Phase::Drag}));
    EXPECT_TRUE(f.log->events[1].mods.space);
    f.frame(release(2, {100, 100}, kit::Vec2{100, 100}));
    // Cmd and the wheel zoom about the pointer, held to 0.5 .. 2 a turn.
    const struct {
        float dy;
        double factor;
    } wheels[] = {{100, 1.3}, {1000, 2}, {-400, 0.5}};
    for (const auto& w : wheels) {
        view.zoom = 1;
        view.origin_x = -400;
        view.origin_y = -100;
        canvas::InputSample s = at(3, {215, 115});
        s.scroll = {0, w.dy};
        s.modifiers.command = s.modifiers.ctrl = true;
        const Point under = f.xf().to_canvas({215, 115});
        f.frame(s);
        EXPECT_NEAR(view.zoom, w.factor, 1e-12) << w.dy;
        const Point after = f.xf().to_canvas({215, 115});
        EXPECT_NEAR(after.x, under.x, 1e-9);
        EXPECT_NEAR(after.y, under.y, 1e-9);
    }
    // Without Cmd the canvas follows the wheel; turned a quarter, by the turned-back vector.
    view.zoom = 2;
    view.rotation = 1;
    view.origin_x = 0;
    view.origin_y = 0;
    canvas::InputSample s = at(4, {215, 115});
    s.scroll = {0, 10};
    f.frame(s);
    EXPECT_EQ(view.origin_x, -5);
    EXPECT_EQ(view.origin_y, 0);
}

TEST(CanvasInput, KeysTypingAndClipboard) {
    Fixture f;
    canvas::InputSample s = at(0, {100, 100});
    input::Modifiers shift;
    shift.shift = true;
    s.events = {input::KeyEvent{input::Key::ArrowLeft, true, shift}, input::KeyEvent{input::Key::ArrowLeft, false, {}},
                input::KeyEvent{input::Key::Space, true, {}}, input::KeyEvent{input::Key::Escape, true, {}},
                input::Text{"a"}, input::KeyEvent{input::Key::C, true, {false, true, false, false, true}}};
    f.frame(s);
    ASSERT_EQ(f.log->keys.size(), 2u);
    EXPECT_EQ(f.log->keys[0].first, tools::ToolKey::ArrowLeft);
    EXPECT_TRUE(f.log->keys[0].second.shift);
    EXPECT_EQ(f.log->keys[1].first, tools::ToolKey::Escape);
    // The Escape the tool left deselects; no caret, so no typing and no copy.
    EXPECT_EQ(f.run_ids(), (std::vector<std::string>{"edit.deselectAll"}));
    // A tool that takes text gets the typed text and the clipboard; a consumed Escape stays.
    f.runs.clear();
    f.log->consume_keys = true;
    f.log->wants_text = true;
    f.frame(s);
    EXPECT_EQ(f.run_ids(), (std::vector<std::string>{"text.insert", "edit.copy"}));
    EXPECT_EQ(f.runs[0].second, (Value{{"text", "a"}}));
    // A text field with the keyboard keeps every key from the canvas.
    f.runs.clear();
    f.log->keys.clear();
    s.text_focused = true;
    f.frame(s);
    EXPECT_TRUE(f.log->keys.empty());
    EXPECT_TRUE(f.runs.empty());
    for (const auto& [key, want] : {std::pair{input::Key::Home, tools::ToolKey::Home},
                                    {input::Key::Tab, tools::ToolKey::Tab}, {input::Key::Delete, tools::ToolKey::Delete}})
        EXPECT_EQ(canvas::tool_key_for(key), want);
    EXPECT_FALSE(canvas::tool_key_for(input::Key::Insert));
}

// A page guide through the spread's slot on screen.
kit::Vec2 screen_of(const Fixture& f, Point spread_point) {
    const auto layout = *canvas::current_layout(f.app);
    return f.xf().to_screen(layout.slots[0].xf * spread_point);
}

TEST(CanvasGuides, GuideAtTolerances) {
    Fixture f;
    auto& view = *f.app.view_mut();
    view.zoom = 2;  // 3 screen points: 1.5 document points
    brivane::engine::DocState& state = *f.app.session.active_state();
    auto d = std::make_shared<brivane::doc::Document>(*state.doc);
    auto& page = d->spreads[0]->pages[0];
    const double x0 = page.x, x1 = page.x + page.width, h = page.height;
    const brivane::doc::LayerId hidden{999};
    d->layers.push_back(brivane::doc::Layer{hidden, "Hidden", {}, false});
    using brivane::doc::Orientation;
    page.guides = {
        {Orientation::Horizontal, 100, false, false, std::nullopt, false},
        {Orientation::Vertical, x0 + 50, false, false, std::nullopt, false},
        {Orientation::Horizontal, 300, false, true, std::nullopt, false},                       // locked
        {Orientation::Horizontal, 400, false, false, hidden, false},                            // hidden layer
        {Orientation::Horizontal, 500, false, false, brivane::doc::LayerId{12345}, false},      // no such layer
    };
    state.doc = d;
    const struct {
        Point at;
        std::optional<std::uint64_t> guide;
    } cases[] = {
        {{x0 + 200, 101.4}, 0},  {{x0 + 200, 98.6}, 0},   {{x0 + 200, 101.6}, std::nullopt},
        {{x1 + 0.5, 100}, std::nullopt},  // no tolerance beyond a horizontal guide's ends
        {{x0 + 50.5, 200}, 1},   {{x0 + 50, -1.4}, 1},    {{x0 + 50, h + 1.4}, 1},
        {{x0 + 50, -1.6}, std::nullopt},  {{x0 + 200, 300}, std::nullopt}, {{x0 + 200, 400}, std::nullopt},
        {{x0 + 200, 500}, 4},
    };
    for (const auto& c : cases) {
        const auto hit = canvas::guide_at(f.app, f.xf(), screen_of(f, c.at));
        EXPECT_EQ(hit ? std::optional<std::uint64_t>(hit->guide) : std::nullopt, c.guide) << c.at.x << " " << c.at.y;
        if (hit) {
            EXPECT_EQ(hit->vertical, c.guide == 1u);
        }
    }
}

TEST(CanvasGuides, DragsAddMoveAndDelete) {
    Fixture f;
    const auto guides = [&] { return f.page().guides; };
    const kit::Vec2 target = screen_of(f, {f.page().x + 100, 150});
    // From the top ruler into the page: a horizontal page guide at the released y.
    f.frame(press(0, {300, 5}));
    EXPECT_TRUE(kit::memory().contains(canvas::guide_drag_key()));
    f.frame(held(0.1, {300, 5}, {300, 200}), true, true);
    f.frame(release(0.2, {300, 5}, target));
    EXPECT_FALSE(kit::memory().contains(canvas::guide_drag_key()));
    ASSERT_EQ(f.run_ids(), (std::vector<std::string>{"guide.add"}));
    EXPECT_EQ(f.runs[0].second["spreadGuide"], false);
    EXPECT_EQ(f.runs[0].second["page"], 0);
    ASSERT_EQ(guides().size(), 1u);
    EXPECT_NEAR(guides()[0].position, 150, 1e-3);
    EXPECT_TRUE(f.log->events.empty());  // the tool saw none of it
    // Released back on the ruler: nothing.
    f.frame(press(1, {300, 5}));
    f.frame(release(1.1, {300, 5}, kit::Vec2{300, 8}));
    EXPECT_EQ(f.runs.size(), 1u);
    // The selection tool grabs the guide and moves it; dropped outside the canvas, deletes it.
    f.frame(press(2, target));
    const kit::Vec2 lower = screen_of(f, {f.page().x + 100, 250});
    f.frame(release(2.1, target, lower));
    ASSERT_EQ(f.run_ids().back(), "guide.move");
    EXPECT_NEAR(guides()[0].position, 250, 1e-3);
    f.frame(press(3, lower));
    f.frame(release(3.1, lower, kit::Vec2{300, 5}));
    EXPECT_EQ(f.run_ids().back(), "guide.delete");
    EXPECT_TRUE(guides().empty());
    // With guides locked a ruler press starts nothing; on a guide over an item the tool wins.
    f.app.ui_state.guidesLocked = true;
    f.frame(press(4, {300, 5}));
    EXPECT_FALSE(kit::memory().contains(canvas::guide_drag_key()));
    f.frame(release(4.1, {300, 5}, kit::Vec2{300, 5}));
    f.app.ui_state.guidesLocked = false;
    ASSERT_TRUE(f.app.run("guide.add", {{"orientation", "horizontal"}, {"position", 450}, {"page", 0}}));
    f.log->events.clear();
    f.frame(press(5, screen_of(f, {150, 450})));  // on the box
    EXPECT_FALSE(kit::memory().contains(canvas::guide_drag_key()));
    EXPECT_EQ(phases(*f.log), (std::vector<Phase>{Phase::Press}));
}

TEST(CanvasGuides, NotWhileTurned) {
    Fixture f;
    f.app.view_mut()->rotation = 1;
    f.frame(press(0, {300, 5}));
    EXPECT_FALSE(kit::memory().contains(canvas::guide_drag_key()));
}

// Whole frames: the canvas drawn in its pane, input through the frame loop.
BrivaneApp frame_app(std::shared_ptr<ToolLog> log) {
    BrivaneApp app(brivane::engine::Session{});
    app.session.add_document(brivane::engine::DocState::new_(brivane::engine::testing::document(1)));
    app.session.tool = std::make_unique<RecordingTool>("selection", std::move(log));
    return app;
}

TEST(CanvasFrames, FirstFrameFitsThenInputReachesTheTool) {
    auto log = std::make_shared<ToolLog>();
    BrivaneApp app = frame_app(log);
    brivane::ui::testing::FrameDriver driver(app);
    driver.settle();
    ASSERT_TRUE(app.view());
    EXPECT_TRUE(app.view()->fitted);
    ASSERT_TRUE(app.pane_rect);
    // The rulers take 15 points at the top and left of the pane, which starts right of the tools
    // panel and below the application bar and the document tabs.
    const auto& [x, y, w, h] = *app.pane_rect;
    EXPECT_EQ(x, 40 + 15);
    EXPECT_EQ(y, 43 + 28 + 15);
    const brivane::ui::View fitted = *app.view();
    driver.step(3);
    EXPECT_EQ(*app.view(), fitted);  // fitted once
    // Whole points: the toolkit floors the pointer's position.
    const kit::Vec2 from{std::floor(x + w / 2), std::floor(y + h / 2)}, to{from.x + 40, from.y + 30};
    driver.drag(from, to);
    std::vector<Phase> got;
    for (const auto& e : log->events)
        if (e.phase != Phase::Hover) got.push_back(e.phase);
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got.front(), Phase::Press);
    EXPECT_EQ(got.back(), Phase::Release);
    EXPECT_EQ(got[1], Phase::Drag);
    const canvas::Xf xf = canvas::Xf::make(*app.view(), *canvas::canvas_rect(app));
    const Point down = xf.to_canvas(from);
    for (const auto& e : log->events)
        if (e.phase == Phase::Press) {
            EXPECT_NEAR(e.pos.x, down.x, 1e-6);
            EXPECT_NEAR(e.pos.y, down.y, 1e-6);
        }
    // A drag out of the top ruler creates a guide where it is released.
    driver.sink.commands.clear();
    driver.drag({from.x, y - 7}, to);
    ASSERT_FALSE(driver.sink.commands.empty());
    EXPECT_EQ(driver.sink.commands.back().id, "guide.add");
    EXPECT_EQ(driver.sink.commands.back().args["orientation"], "horizontal");
    const auto layout = *canvas::current_layout(app);
    EXPECT_NEAR(driver.sink.commands.back().args["position"].get<double>(), layout.slots[0].to_spread(xf.to_canvas(to)).y,
                1e-3);
}

// A script can ask for a page before any frame has laid the canvas out (the program just
// started): the first frame that does shows it, on the view it fits.
TEST(CanvasFrames, APageAskedBeforeTheCanvasIsShownByTheFirstFrame) {
    BrivaneApp app(brivane::engine::Session{});
    app.session.add_document(brivane::engine::DocState::new_(brivane::engine::testing::document(3)));
    ASSERT_FALSE(app.pane_rect);
    canvas::go_to_page(app, 2);
    brivane::ui::testing::FrameDriver driver(app);
    driver.settle();
    EXPECT_EQ(canvas::current_page(app), 2u);
    EXPECT_TRUE(app.view()->fitted);
    EXPECT_FALSE(app.view()->page_asked);
    // Asked once: a later scroll is not undone.
    app.view_mut()->origin_y -= 5000;
    driver.step(2);
    EXPECT_NE(canvas::current_page(app), 2u);
}

TEST(CanvasFrames, SecondaryClickSelectsFirst) {
    auto log = std::make_shared<ToolLog>();
    BrivaneApp app = frame_app(log);
    auto& state = *app.session.active_state();
    auto d = std::make_shared<brivane::doc::Document>(*state.doc);
    const auto box = brivane::engine::testing::add_box(*d, 0, {100, 100, 300, 300});
    state.doc = d;
    brivane::ui::testing::FrameDriver driver(app);
    driver.settle();
    const canvas::Xf xf = canvas::Xf::make(*app.view(), *canvas::canvas_rect(app));
    const auto layout = *canvas::current_layout(app);
    const kit::Vec2 on_box = xf.to_screen(layout.slots[0].xf * Point(200, 200));
    driver.send({input::PointerMoved{on_box.x, on_box.y},
                 input::PointerButton{on_box.x, on_box.y, input::Button::Secondary, true, {}},
                 input::PointerButton{on_box.x, on_box.y, input::Button::Secondary, false, {}}});
    driver.settle();
    ASSERT_FALSE(driver.sink.commands.empty());
    EXPECT_EQ(driver.sink.commands.front().id, "selection.set");
    EXPECT_EQ(driver.sink.commands.front().args, (Value{{"ids", {box.value}}}));
    EXPECT_EQ(app.session.active_state()->selection.items, (std::vector<brivane::doc::ItemId>{box}));
    EXPECT_NE(driver.widget("Paste"), nullptr);  // the object menu is open
}

}  // namespace canvas_input_test
