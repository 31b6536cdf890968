// The walk's look at what a stop shows only on hover (tooltips) or once opened (the lists of
// closed drop-downs).
#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "walk.h"

namespace quendrel_test::walk {

namespace {

using namespace std::chrono_literals;

std::array<double, 4> box(const Value& r) {
    return {r[0].get<double>(), r[1].get<double>(), r[0].get<double>() + r[2].get<double>(),
            r[1].get<double>() + r[3].get<double>()};
}

// Whether a person can point at the widget: not scrolled out of its window's view, not empty,
// not under a modal.
bool in_view(const Value& w) {
    if (w.value("covered", false)) return false;
    const auto [x0, y0, x1, y1] = box(w["rect"]);
    if (x1 - x0 < 1 || y1 - y0 < 1) return false;
    const auto [cx0, cy0, cx1, cy1] = box(w["clip"]);
    const bool known = cx1 > cx0 && cy1 > cy0;
    const double cy = (y0 + y1) / 2, cx = (x0 + x1) / 2;
    return !known || (cy > cy0 && cy < cy1 && cx > cx0 && cx < cx1);
}

std::string identity(const Value& w) {
    return fmt::format("{} {} {}", w["kind"].get<std::string>(), w["id"].get<std::uint64_t>(),
                       w["key"].get<std::string>());
}

// The widgets of `now` that `before` did not have (by their id, kind and key).
Value added(const Value& before, const Value& now) {
    std::vector<std::string> had;
    for (const Value& w : before) had.push_back(identity(w));
    Value out = Value::array();
    for (const Value& w : now)
        if (std::ranges::find(had, identity(w)) == had.end()) out.push_back(w);
    return out;
}

Value tooltip_texts(const Value& widgets) {
    Value out = Value::array();
    for (const Value& w : widgets)
        if (w.value("inTooltip", false)) out.push_back(w);
    return out;
}

Value widgets_now(Program& app) { return app.call("test.widgets")["result"]; }

// The pointer rests where it hovers nothing.
void pointer_away(Program& app) { app.call("ui.move", {{"x", -50}, {"y", -50}}); }

// The tooltip the widget shows under the pointer: a few frames, as a hover of a person.
Value hover(Program& app, const Value& w) {
    const auto [x0, y0, x1, y1] = box(w["rect"]);
    app.call("ui.move", {{"x", (x0 + x1) / 2}, {"y", (y0 + y1) / 2}});
    for (int frame = 0; frame < 6; ++frame)
        if (!tooltip_texts(widgets_now(app)).empty()) break;
    // Once shown, the frame after, where a tooltip has taken its size and place.
    return tooltip_texts(widgets_now(app));
}

}  // namespace

void every_tooltip_and_list(Program& app, const Value& widgets, std::vector<std::string>& seen,
                            const std::function<void(const Shown&)>& look) {
    const auto first_look = [&](const Value& w) {
        const std::string id = identity(w);
        if (std::ranges::find(seen, id) != seen.end()) return false;
        seen.push_back(id);
        return true;
    };
    const auto unseen = [&](const Value& w) {
        return std::ranges::find(seen, identity(w)) == seen.end();
    };
    const auto is_list = [&](const Value& w) {
        return (w["kind"] == "dropdown" || w["kind"] == "combo") && w["enabled"] == true && in_view(w);
    };
    const bool hovers = std::ranges::any_of(widgets, [&](const Value& w) {
        return w.value("tooltip", false) && !w.value("inTooltip", false) && in_view(w) && unseen(w);
    });
    const bool lists = std::ranges::any_of(widgets, [&](const Value& w) { return is_list(w) && unseen(w); });
    // A stop whose controls were all looked at at other stops costs nothing more.
    if (!hovers && !lists) return;
    EXPECT_EQ(app.call("ui.set", {{"tooltipDelay", 0}})["ok"], true);
    for (const Value& w : widgets) {
        if (!w.value("tooltip", false) || w.value("inTooltip", false) || !in_view(w) || !first_look(w)) continue;
        const Value shown = hover(app, w);
        if (!shown.empty()) look({"tooltip", w["kind"].get<std::string>() + " " + w["key"].get<std::string>(), shown});
    }
    pointer_away(app);
    EXPECT_EQ(app.call("ui.set", {{"tooltipDelay", 0.5}})["ok"], true);
    if (!lists) return;
    const Value before = settled(app);
    for (const Value& w : widgets) {
        if (!is_list(w) || !first_look(w)) continue;
        const std::string control = w["kind"].get<std::string>() + " " + w["key"].get<std::string>();
        const auto [x0, y0, x1, y1] = box(w["rect"]);
        app.call("ui.click", {{"x", (x0 + x1) / 2}, {"y", (y0 + y1) / 2}});
        pointer_away(app);
        Value list = Value::array();
        for (int frame = 0; frame < 20 && list.empty(); ++frame) list = added(before, widgets_now(app));
        // Once open, where the list has taken its size and place.
        if (!list.empty()) list = added(before, settled(app));
        if (list.empty()) {
            look({"list", control, list, "a click opened no list"});
            continue;
        }
        look({"list", control, list});
        app.call("ui.key", {{"key", "Escape"}});
        bool closed = false;
        for (int frame = 0; frame < 20 && !closed; ++frame) closed = added(before, widgets_now(app)).empty();
        if (!closed) look({"list", control, Value::array(), "Escape left the list open"});
    }
}

}  // namespace quendrel_test::walk
