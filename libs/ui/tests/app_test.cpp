// The app object: the command road, views, input delivery and the frame logic step.
#include <cmath>
#include <filesystem>
#include <future>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/tests/fixture.h"
#include "ui/app.h"
#include "ui/control.h"

namespace app_test {

namespace {

namespace fs = std::filesystem;
namespace input = brivane::ui::input;
using brivane::json::Value;
using brivane::ui::BrivaneApp;
using brivane::ui::Frame;
using brivane::ui::View;

BrivaneApp make_app() { return BrivaneApp(brivane::engine::Session()); }

TEST(App, RoadAndStatus) {
    BrivaneApp app = make_app();
    app.session.ui_requests.push_back(brivane::engine::UiRequest::View{Value::object()});
    EXPECT_EQ(app.run("no.such", Value::object()), std::unexpected(std::string("unknown command `no.such`")));
    EXPECT_EQ(app.ui_state.status_text, "unknown command \u201cno.such\u201d");
    EXPECT_TRUE(app.session.ui_requests.empty());  // carried out after a failure too
    app.status("kept");
    ASSERT_TRUE(app.run("document.list", Value::object()));
    EXPECT_EQ(app.ui_state.status_text, "kept");  // success leaves the status alone

    // A view request the engine queued moves the current pane's view once the command has run,
    // and only once; pane 1's view is left alone.
    ASSERT_TRUE(app.run("file.new", Value::object()));
    app.pane_rect = std::array<float, 4>{0, 0, 800, 600};
    const View before = *app.view_mut();
    app.session.ui_requests.push_back(brivane::engine::UiRequest::View{Value{{"pan", {30, -20}}}});
    ASSERT_TRUE(app.run("document.list", Value::object()));
    ASSERT_NE(app.view(), nullptr);
    EXPECT_DOUBLE_EQ(app.view()->origin_x, before.origin_x - 30 / before.zoom);
    EXPECT_DOUBLE_EQ(app.view()->origin_y, before.origin_y + 20 / before.zoom);
    ASSERT_TRUE(app.run("document.list", Value::object()));
    EXPECT_DOUBLE_EQ(app.view()->origin_x, before.origin_x - 30 / before.zoom);
    EXPECT_EQ(app.views.count(app.session.active_state()->uid ^ (1ULL << 63)), 0u);
}

TEST(App, Views) {
    BrivaneApp app = make_app();
    EXPECT_EQ(app.view(), nullptr);
    EXPECT_EQ(app.view_mut(), nullptr);
    app.ui_state.snapZone = 7;
    app.ui_state.snapToDocumentGrid = true;
    auto info = app.view_info();
    EXPECT_EQ(info.zoom, 1.0);
    EXPECT_EQ(info.snap_zone, 7);
    EXPECT_TRUE(info.snapToDocumentGrid);
    EXPECT_EQ(info.units, static_cast<std::uint8_t>(brivane::geom::Unit::millimeters));

    // A document opened while pane 1 is current gets its pane-0 view at once, and only that.
    app.switch_pane(1);
    ASSERT_TRUE(app.run("file.new", Value::object()));
    const std::uint64_t uid = app.session.active_state()->uid;
    ASSERT_EQ(app.views.size(), 1u);
    EXPECT_EQ(app.views.at(uid), View{});
    EXPECT_EQ(app.view(), nullptr);
    View* one = app.view_mut();
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(app.views.count(uid ^ (1ULL << 63)), 1u);
    one->zoom = 2;
    EXPECT_EQ(app.view_info().zoom, 2);
    app.pane_rect = std::array<float, 4>{1, 2, 3, 4};
    app.switch_pane(1);  // already current: nothing changes
    EXPECT_TRUE(app.pane_rect);
    app.switch_pane(0);
    EXPECT_EQ(app.view()->zoom, 0.5);
    EXPECT_FALSE(app.pane_rect);  // pane 0 has not been laid out
    app.switch_pane(1);
    EXPECT_EQ(app.pane_rect, (std::array<float, 4>{1, 2, 3, 4}));
    app.switch_pane(0);
    EXPECT_EQ(app.view()->to_value(),
              (Value{{"fitted", false}, {"origin", {{"x", -100.0}, {"y", -100.0}}}, {"rotation", 0}, {"zoom", 0.5}}));
}

std::vector<std::vector<input::Event>> frames(BrivaneApp& app) {
    std::vector<std::vector<input::Event>> out;
    while (!app.input_queue.empty()) {
        std::vector<input::Event> events;
        app.raw_input_hook(events);
        out.push_back(std::move(events));
    }
    return out;
}

TEST(App, InputDelivery) {
    BrivaneApp app = make_app();
    const input::KeyEvent press{input::Key::A, true, {}}, release{input::Key::A, false, {}};
    app.input_queue = {press, release, input::Text{"x"}};
    const std::vector<std::vector<input::Event>> keys = {{press, release}, {input::Text{"x"}}};
    EXPECT_EQ(frames(app), keys);

    const input::PointerButton down{5, 6, input::Button::Primary, true, {}},
        up{7, 8, input::Button::Primary, false, {}};
    app.input_queue = {down, up};
    const std::vector<std::vector<input::Event>> clicks = {{input::PointerMoved{5, 6}, down},
                                                           {input::PointerMoved{7, 8}, up}};
    EXPECT_EQ(frames(app), clicks);

    std::vector<input::Event> events = {input::Text{"from the window"}};
    app.raw_input_hook(events);  // nothing queued: the window's events alone
    EXPECT_EQ(events.size(), 1u);
}

TEST(App, RecoveryInterval) {
    BrivaneApp app = make_app();
    // Below a tenth of a minute, and for what is not a number, every six seconds.
    const std::pair<double, double> cases[] = {{0, 6}, {0.05, 6}, {0.1, 6}, {0.5, 30}, {2, 120}, {NAN, 6}, {-3, 6}};
    for (auto [minutes, seconds] : cases) {
        app.session.prefs.recoveryMinutes = minutes;
        EXPECT_EQ(app.recovery_interval(), seconds) << minutes;
    }
    EXPECT_EQ(app.next_recovery_time(), std::nullopt);  // no recovery folder: never
}

TEST(App, RecoveryTimer) {
    const fs::path dir = fs::path(::testing::TempDir()) / "app_recovery";
    fs::remove_all(dir);
    BrivaneApp app = make_app();
    app.session.recovery_dir = dir;
    app.session.prefs.recoveryMinutes = 0.05;  // a tenth of a minute at least: 6 seconds
    auto doc = brivane::engine::testing::document();
    brivane::engine::testing::add_box(doc);
    app.session.add_document(brivane::engine::DocState::new_(std::move(doc)));
    const auto files = [&] {
        std::error_code ec;
        return std::distance(fs::directory_iterator(dir, ec), fs::directory_iterator());
    };
    Frame f;
    f.time = 5.9;
    app.logic(f);
    EXPECT_EQ(app.last_recovery_time, 0);
    f.time = 6.1;  // nothing unsaved: no file, but the interval restarts
    app.logic(f);
    EXPECT_EQ(app.last_recovery_time, 6.1);
    EXPECT_EQ(files(), 0);
    auto& state = *app.session.active_state();
    state.doc = std::make_shared<brivane::doc::Document>(*state.doc);  // an unsaved change
    state.preview_template = state.saved;  // a merge preview showing
    state.preview_record = 1;
    f.time = 12.0;
    app.logic(f);
    EXPECT_EQ(app.last_recovery_time, 6.1);
    f.time = 12.2;
    app.logic(f);
    EXPECT_EQ(app.last_recovery_time, 12.2);
    EXPECT_GE(files(), 1);
    EXPECT_EQ(app.next_recovery_time(), 18.2);
    // The saving is no command: the preview stays and the command log does not grow.
    EXPECT_EQ(state.preview_record, 1u);
    EXPECT_TRUE(app.session.log.empty());
    fs::remove_all(dir);
}

TEST(App, FrameRateAndRepaint) {
    BrivaneApp app = make_app();
    Frame first;  // draws nothing and asks for the next frame
    app.logic(first);
    EXPECT_TRUE(first.repaint);
    Frame f;
    f.time = 0.1;
    app.logic(f);
    EXPECT_DOUBLE_EQ(app.fps, 1.0);  // 0.1 × min(1 / 0.1, 240)
    EXPECT_FALSE(f.repaint);
    app.input_queue.push_back(input::Text{"a"});
    Frame g;
    g.time = 0.1;  // no time passed: the rate stays
    app.logic(g);
    EXPECT_DOUBLE_EQ(app.fps, 1.0);
    EXPECT_TRUE(g.repaint);
}

// Screenshots over frames, on a clock the test moves.
class Screenshots : public ::testing::Test {
protected:
    void SetUp() override {
        app.clock = [this] { return now; };
    }
    std::future<Value> request(std::optional<std::string> path = std::nullopt) {
        std::promise<Value> p;
        auto f = p.get_future();
        app.queue_screenshot(std::move(p), std::move(path));
        return f;
    }
    Frame frame(std::vector<brivane::ui::Capture> captures = {}) {
        Frame f;
        f.captures = std::move(captures);
        app.logic(f);
        return f;
    }
    static bool ready(std::future<Value>& f) {
        return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }

    double now = 1000;
    BrivaneApp app = make_app();
};

TEST_F(Screenshots, CapturedAfterThreeFramesAnd120Ms) {
    auto first = request();
    auto second = request("/nonexistent-dir/shot.png");
    EXPECT_EQ(app.screenshot_serial, 2u);
    Frame k = frame();
    EXPECT_TRUE(k.capture_requests.empty());
    EXPECT_EQ(k.repaint_after_ms, 16);
    EXPECT_TRUE(frame().capture_requests.empty());
    EXPECT_TRUE(frame().capture_requests.empty());  // third frame, but not 120 ms yet
    now += 120;
    EXPECT_EQ(frame().capture_requests, (std::vector<std::uint64_t>{1, 2}));
    // Each answered from its own capture; one for no request is dropped.
    frame({{9, 1, 1, {0, 0, 0, 0}},
           {2, 2, 1, std::vector<std::uint8_t>(8, 255)},
           {1, 3, 4, std::vector<std::uint8_t>(48)}});
    ASSERT_TRUE(ready(first) && ready(second));
    EXPECT_EQ(first.get(), (Value{{"ok", true}, {"result", {{"height", 4}, {"width", 3}}}}));
    EXPECT_EQ(second.get(), (Value{{"error", "no writer configured"}, {"ok", false}}));
    EXPECT_FALSE(frame().repaint_after_ms);
}

TEST_F(Screenshots, ExpireWithTheirText) {
    auto shot = request();
    frame();
    now += 7999;
    frame();
    EXPECT_FALSE(ready(shot));
    now += 1;
    frame();
    ASSERT_TRUE(ready(shot));
    EXPECT_EQ(shot.get(), (Value{{"error", "no frame was presented (screen locked or window hidden); use ui.render"},
                                 {"ok", false}}));
    EXPECT_TRUE(app.pending_screenshots.empty());
    EXPECT_TRUE(app.screenshot_requests.empty());
}

TEST_F(Screenshots, WrittenThroughTheHost) {
    std::string written_to;
    std::size_t size = 0;
    app.services.write_file = [&](const std::string& path, std::span<const std::uint8_t> bytes) {
        written_to = path;
        size = bytes.size();
        return std::expected<void, std::string>{};
    };
    EXPECT_EQ(brivane::ui::control::save_screenshot(app, "a.png", {1, 2, 2, std::vector<std::uint8_t>(16, 128)}),
              (Value{{"ok", true}, {"result", {{"height", 2}, {"path", "a.png"}, {"width", 2}}}}));
    EXPECT_EQ(written_to, "a.png");
    EXPECT_GT(size, 8u);
    app.services.write_file = [](const std::string&, std::span<const std::uint8_t>) {
        return std::expected<void, std::string>(std::unexpect, "disk full");
    };
    EXPECT_EQ(brivane::ui::control::save_screenshot(app, "a.png", {1, 1, 1, {0, 0, 0, 0}}),
              (Value{{"error", "disk full"}, {"ok", false}}));
}

TEST_F(Screenshots, AnsweredThroughTheDispatcher) {
    std::promise<Value> p;
    auto f = p.get_future();
    brivane::ui::control::answer(app, "ui.screenshot", {{"path", 5}, {"focus", false}}, std::move(p));
    ASSERT_EQ(app.pending_screenshots.size(), 1u);
    EXPECT_EQ(app.pending_screenshots[0].path, std::nullopt);  // "path" not a string: none
    std::promise<Value> q;
    auto g = q.get_future();
    brivane::ui::control::answer(app, "ui.quit", Value::object(), std::move(q));
    EXPECT_EQ(g.get(), (Value{{"error", "unknown method `ui.quit`"}, {"ok", false}}));
}

}  // namespace

}  // namespace app_test
