// The dispatcher over a real engine session.
#include <cmath>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "format/package.h"
#include "ui/control.h"

namespace {

using brivane::json::Value;
using brivane::ui::BrivaneApp;

// A host whose writer replaces files whole.
brivane::ui::Services writer() {
    brivane::ui::Services s;
    s.write_file = [](const std::string& path,
                      std::span<const std::uint8_t> bytes) -> std::expected<void, std::string> {
        if (auto r = brivane::format::write_file(path, bytes); !r) return std::unexpected(r.error().message());
        return {};
    };
    return s;
}

BrivaneApp make_app() { return BrivaneApp(brivane::engine::Session(), writer()); }

// The reply of a method answered at once.
Value handle(BrivaneApp& app, std::string_view method, const Value& params) {
    auto outcome = brivane::ui::control::handle(app, method, params);
    EXPECT_TRUE(std::holds_alternative<Value>(outcome)) << method;
    return std::holds_alternative<Value>(outcome) ? std::get<Value>(outcome) : Value();
}

TEST(Control, CommandParameters) {
    BrivaneApp app = make_app();
    struct Case {
        const char* name;
        Value params;
        Value reply;
    };
    const Case cases[] = {
        {"not an object", Value::array({1}), {{"error", "missing `command`"}, {"ok", false}}},
        {"null", Value(), {{"error", "missing `command`"}, {"ok", false}}},
        {"no id", {{"params", {}}}, {{"error", "missing `command`"}, {"ok", false}}},
        {"id not a string", {{"command", 5}}, {{"error", "missing `command`"}, {"ok", false}}},
        {"command over id",
         {{"command", "nope.one"}, {"id", "document.list"}},
         {{"error", "unknown command `nope.one`"}, {"ok", false}}},
        {"id alone", {{"id", "document.list"}, {"params", nullptr}}, {{"ok", true}, {"result", Value::array()}}},
    };
    for (const Case& c : cases) EXPECT_EQ(handle(app, "command", c.params), c.reply) << c.name;
    EXPECT_EQ(app.status_text, "unknown command `nope.one`");  // engine errors reach the status text
    EXPECT_EQ(handle(app, "engine.execute", {{"command", "document.list"}}),
              handle(app, "command", {{"id", "document.list"}}));
}

TEST(Control, UnknownMethodsAndCase) {
    BrivaneApp app = make_app();
    for (const char* m : {"App.quit", "ui.menu.list", "ui.dialog.open", "nothing"})
        EXPECT_EQ(handle(app, m, Value::object()),
                  (Value{{"error", fmt::format("unknown method `{}`", m)}, {"ok", false}}));
    EXPECT_FALSE(app.quit_requested);
    EXPECT_EQ(handle(app, "app.quit", Value::object()), (Value{{"ok", true}, {"result", nullptr}}));
    EXPECT_TRUE(app.quit_requested);
}

TEST(Control, DocumentRoundTrip) {
    BrivaneApp app = make_app();
    ASSERT_EQ(handle(app, "command", {{"command", "file.new"}})["ok"], true);
    const std::string path = ::testing::TempDir() + "control_roundtrip.qdrl";
    EXPECT_EQ(handle(app, "app.save", {{"path", path}})["ok"], true);
    const Value before = handle(app, "document.inspect", Value::object());
    ASSERT_EQ(before["ok"], true);
    EXPECT_EQ(handle(app, "command", {{"command", "file.close"}})["ok"], true);
    EXPECT_EQ(handle(app, "app.open", {{"path", path}})["ok"], true);
    EXPECT_EQ(handle(app, "document.inspect", Value::object()), before);
    const Value missing = handle(app, "app.open", {{"path", 5}});
    EXPECT_EQ(missing["ok"], false);
}

TEST(Control, SetKeys) {
    BrivaneApp app = make_app();
    app.ui_state.openPanel = "swatches";
    // Same values as the state: nothing runs, the reply is null.
    EXPECT_EQ(handle(app, "ui.set", {{"rulers", true}, {"baselineGrid", false}, {"status", "hi"}}),
              (Value{{"ok", true}, {"result", nullptr}}));
    EXPECT_EQ(app.status_text, "hi");
    EXPECT_EQ(handle(app, "ui.set", {{"closePanel", false}, {"controlBar", true}, {"dockExpanded", false}}),
              (Value{{"ok", true}, {"result", nullptr}}));
    EXPECT_FALSE(app.ui_state.openPanel);
    EXPECT_TRUE(app.ui_state.controlBar);
    EXPECT_FALSE(app.ui_state.dockExpanded);
    // Interface actions are not there yet: the road's answer; the last one run is the reply.
    EXPECT_EQ(handle(app, "ui.set", {{"rulers", false}, {"zoom", 2}}),
              (Value{{"error", "unknown command `view.zoom`"}, {"ok", false}}));
    EXPECT_EQ(handle(app, "ui.set", Value::array()), (Value{{"ok", true}, {"result", nullptr}}));
}

TEST(Control, Inspect) {
    BrivaneApp app = make_app();
    const Value empty = handle(app, "ui.inspect", Value::object())["result"];
    EXPECT_EQ(empty.size(), 10u);
    EXPECT_EQ(empty["activeDocument"], nullptr);
    EXPECT_EQ(empty["documents"], Value::array());
    EXPECT_EQ(empty["window"], Value::array({1440.0, 900.0}));
    handle(app, "command", {{"command", "file.new"}});
    handle(app, "command", {{"command", "file.new"}});
    handle(app, "ui.resize", {{"width", std::nan("")}, {"height", 700}});
    const Value two = handle(app, "ui.inspect", Value::object())["result"];
    EXPECT_EQ(two["activeDocument"], 1);
    EXPECT_EQ(two["documents"][1], (Value{{"dirty", false}, {"title", "Untitled-2"}}));
    EXPECT_EQ(two["tool"], "selection");
    EXPECT_EQ(two["window"], (Value::array({nullptr, 700.0})));
}

TEST(Control, RenderPage) {
    BrivaneApp app = make_app();
    const auto error = [](const char* text) { return Value{{"error", text}, {"ok", false}}; };
    EXPECT_EQ(handle(app, "ui.render", {{"page", 0}}), error("no document"));
    handle(app, "command", {{"command", "file.new"}});
    EXPECT_EQ(handle(app, "ui.render", {{"page", 1}}), error("no such page"));
    const Value image = handle(app, "ui.render", {{"page", 2.0}, {"scale", 0.25}})["result"];  // 2.0: page 0
    EXPECT_EQ(image["width"], 153);
    EXPECT_EQ(image["height"], 198);
    EXPECT_EQ(image["pngBase64"].get<std::string>().substr(0, 8), "iVBORw0K");  // the PNG signature
    const std::string path = ::testing::TempDir() + "control_render.png";
    EXPECT_EQ(handle(app, "ui.render", {{"path", path}, {"scale", 0.25}}),
              (Value{{"ok", true}, {"result", {{"height", 198}, {"path", path}, {"width", 153}}}}));
    app.services.write_file = nullptr;
    EXPECT_EQ(handle(app, "ui.render", {{"path", path}}), error("no writer"));
}

TEST(Control, Resize) {
    BrivaneApp app = make_app();
    handle(app, "ui.resize", {{"width", 800}});
    EXPECT_EQ(app.window_width, 800);
    EXPECT_EQ(app.window_height, 900);
    handle(app, "ui.resize", nullptr);
    EXPECT_EQ(app.window_width, 1440);
}

}  // namespace
