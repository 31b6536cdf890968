// The walk over the menus a user opens with the pointer: the canvas's and the panels' context
// menus, the panels' and bars' own menus, and every submenu, nested ones too, each opened with
// real X input on the program's window.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <optional>
#include <set>
#include <string_view>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "images/png_out.h"
#include "ui/chrome/dock.h"
#include "ui/chrome/toolbar.h"
#include "walk.h"

namespace quendrel_test::walk {

namespace {

using namespace std::chrono_literals;

Value widgets(Program& app) { return app.call("test.widgets")["result"]; }

// An entry of a menu: an item, a submenu's title, a tool of a tools panel's flyout.
bool is_menu_entry(const Value& w) {
    return w["kind"] == "menuItem" || w["kind"] == "menu" || w["kind"] == "toolFlyoutRow";
}

std::set<std::uint64_t> ids_of(const Value& ws) {
    std::set<std::uint64_t> out;
    for (const Value& w : ws) out.insert(w["id"].get<std::uint64_t>());
    return out;
}

// The entries of `ws` (menu items and submenu titles) that `before` did not show.
std::vector<Value> new_entries(const Value& ws, const std::set<std::uint64_t>& before) {
    std::vector<Value> out;
    for (const Value& w : ws)
        if (is_menu_entry(w) && !before.contains(w["id"].get<std::uint64_t>())) out.push_back(w);
    return out;
}

// The widgets of `ws`, of any kind, that `before` did not show.
std::vector<Value> new_widgets(const Value& ws, const std::set<std::uint64_t>& before) {
    std::vector<Value> out;
    for (const Value& w : ws)
        if (!before.contains(w["id"].get<std::uint64_t>())) out.push_back(w);
    return out;
}

std::optional<Value> by_id(const Value& ws, std::uint64_t id) {
    for (const Value& w : ws)
        if (w["id"] == id) return w;
    return std::nullopt;
}

// A widget by its id and its place.
std::string placed(const Value& w) { return w["id"].dump() + w["rect"].dump(); }

std::array<double, 2> centre(const Value& w) {
    const Value& r = w["rect"];
    return {r[0].get<double>() + r[2].get<double>() / 2, r[1].get<double>() + r[3].get<double>() / 2};
}

// The centre of the widget `key` (of `kind`, when given) once two looks in a row agree on it.
std::optional<std::array<double, 2>> steady_centre(Program& app, const std::string& kind, const std::string& key) {
    std::optional<std::array<double, 2>> seen;
    const bool steady = eventually(
        [&] {
            std::optional<std::array<double, 2>> now;
            for (const Value& w : widgets(app))
                if (w["key"] == key && (kind.empty() || w["kind"] == kind)) now = centre(w);
            const bool same = now && now == seen;
            seen = now;
            return same;
        },
        30ms);
    return steady ? seen : std::nullopt;
}

// The real pointer and keyboard on the program's window: places in window points, the pointer
// moved in the window's pixels.
class Hand {
public:
    Hand(Program& app, const Tool& tool) : app_(app), tool_(tool) {
        const auto [found, id] = tool_("xdotool search --name '^Quendrel$'");
        if (found) window_ = id.substr(0, id.find('\n'));
        const auto [known, geometry] = tool_("xdotool getwindowgeometry --shell " + window_);
        const std::size_t at = geometry.find("WIDTH=");
        const double points = app_.call("ui.inspect")["result"]["window"][0].get<double>();
        if (known && at != std::string::npos && points > 0) scale_ = std::stod(geometry.substr(at + 6)) / points;
    }
    bool ready() const { return !window_.empty(); }
    // The pointer comes to rest at (x, y), as a hand moves it there.
    bool rest(std::array<double, 2> at) { return tool_(move(at) + " sleep 0.1").first; }
    bool click(std::array<double, 2> at, int button) {
        const std::string b = std::to_string(button);
        return tool_(move(at) + " sleep 0.15 mousedown " + b + " sleep 0.08 mouseup " + b).first;
    }
    bool key(const std::string& name) { return tool_("xdotool key " + name).first; }
    // One turn of the wheel where the pointer is: down (`down`) or up.
    bool wheel(bool down) { return tool_(std::string("xdotool click ") + (down ? "5" : "4") + " sleep 0.05").first; }

private:
    std::string move(std::array<double, 2> at) const {
        return fmt::format("xdotool mousemove --window {} {} {}", window_, std::lround(at[0] * scale_),
                           std::lround(at[1] * scale_));
    }
    Program& app_;
    const Tool& tool_;
    std::string window_;
    double scale_ = 1;
};

// The window point of the point (x, y) of the first spread.
std::array<double, 2> on_canvas(Program& app, double x, double y) {
    const Value ui = app.call("ui.inspect")["result"];
    const double zoom = ui["view"]["zoom"].get<double>();
    return {ui["canvasRect"][0].get<double>() + (x - ui["view"]["origin"]["x"].get<double>()) * zoom,
            ui["canvasRect"][1].get<double>() + (y - ui["view"]["origin"]["y"].get<double>()) * zoom};
}

// The middle of the first item of the first spread of `kind` ("text frame", "image",
// "rectangle"); none when there is none.
std::optional<std::array<double, 2>> item_middle(Program& app, std::string_view kind) {
    const Value doc = app.ok("document.inspect");
    for (const Value& item : doc["spreads"][0]["items"])
        if (item["kind"] == "<" + std::string(kind) + ">") {
            const Value& b = item["bounds"];
            return on_canvas(app, (b[0].get<double>() + b[2].get<double>()) / 2,
                             (b[1].get<double>() + b[3].get<double>()) / 2);
        }
    return std::nullopt;
}

// Where a menu stop is clicked; none when its widget or item is not there.
std::optional<std::array<double, 2>> target(Program& app, const MenuStop& stop) {
    if (stop.canvas == "page") return on_canvas(app, 360, 520);
    // The canvas's lower left corner: its upper left one holds the test runs' own controls.
    if (stop.canvas == "pasteboard") {
        const Value rect = app.call("ui.inspect")["result"]["canvasRect"];
        return std::array<double, 2>{rect[0].get<double>() + 24, rect[1].get<double>() + rect[3].get<double>() - 40};
    }
    if (stop.canvas == "text") return item_middle(app, "text frame");
    if (!stop.canvas.empty()) return item_middle(app, stop.canvas);
    return steady_centre(app, stop.kind, stop.key);
}

// One walk through the menus at one size and language.
class MenuWalk {
public:
    MenuWalk(Program& app, const Tool& tool, bool submenus,
             const std::function<void(const std::string&, const Value&)>& look)
        : app_(app), hand_(app, tool), submenus_(submenus), look_(look) {}

    bool ready() const { return hand_.ready(); }

    // Opens a menu with a click of `button` at `at`, looks at it and its submenus, then closes it.
    void menu(const std::string& where, std::array<double, 2> at, int button, bool submenus = true) {
        const std::set<std::uint64_t> base = ids_of(settled(app_));
        if (!hand_.click(at, button)) {
            ADD_FAILURE() << where << ": xdotool did not click";
            return;
        }
        const auto dialog = [&] { return !app_.call("ui.inspect")["result"]["dialog"].is_null(); };
        if (!eventually([&] { return !new_entries(widgets(app_), base).empty() || dialog(); })) {
            ADD_FAILURE() << where << " did not open on a click at (" << at[0] << ", " << at[1] << ") of the window "
                          << app_.call("ui.inspect")["result"]["window"] << ", canvas "
                          << app_.call("ui.inspect")["result"]["canvasRect"];
            return;
        }
        // The click that opens a menu chooses nothing in it.
        if (dialog()) {
            ADD_FAILURE() << where << ": the click chose an entry, a dialog opened: "
                          << app_.call("ui.inspect")["result"]["dialog"]["id"];
            app_.call("ui.dialog.cancel");
            close(where, base);
            return;
        }
        const Value open = settled(app_);
        look_(where, open);
        if (submenus_ && submenus) {
            std::set<std::string> visited;
            walk_submenus(where, open, base, visited);
        }
        close(where, base);
    }

private:
    // Rests the pointer on each submenu title `shown` holds and has not been visited, in turn.
    void walk_submenus(const std::string& where, const Value& shown, const std::set<std::uint64_t>& base,
                       std::set<std::string>& visited) {
        std::vector<Value> titles;
        for (const Value& w : new_entries(shown, base))
            if (w["kind"] == "menu" && w["enabled"] == true && visited.insert(placed(w)).second) titles.push_back(w);
        const std::set<std::uint64_t> here = ids_of(shown);
        std::set<std::string> last_child;

        for (const Value& listed : titles) {
            const std::string name = where + " \xE2\x80\xBA " + listed["key"].get<std::string>();
            const std::optional<Value> title = into_view(listed["id"].get<std::uint64_t>());
            if (!title || !hand_.rest(centre(*title))) {
                ADD_FAILURE() << name << ": its title cannot be reached";
                continue;
            }
            // Open once widgets show that neither this level nor the submenu before showed (a
            // submenu may hold fields and buttons as well as entries).
            // The toolkit gives the submenus of one depth one window: an entry that two of them
            // hold has one id, and is told apart by where it lies.
            const auto opened = [&] {
                return std::ranges::any_of(new_widgets(widgets(app_), here),
                                           [&](const Value& w) { return !last_child.contains(placed(w)); });
            };
            if (!eventually(opened)) {
                ADD_FAILURE() << name << " did not open";
                continue;
            }
            const Value open = settled(app_);
            look_(name, open);
            last_child.clear();
            for (const Value& w : new_widgets(open, here)) last_child.insert(placed(w));
            walk_submenus(name, open, here, visited);
        }
    }

    // The widget `id` of an open menu, its menu scrolled by the wheel, as a person does, until it
    // lies in the menu's view; none when it cannot be brought there.
    std::optional<Value> into_view(std::uint64_t id) {
        for (int turns = 0; turns < 60; ++turns) {
            const std::optional<Value> w = by_id(turns == 0 ? widgets(app_) : settled(app_), id);
            if (!w) return std::nullopt;
            const Value &r = (*w)["rect"], &clip = (*w)["clip"];
            const double y0 = r[1].get<double>(), y1 = y0 + r[3].get<double>();
            const double top = clip[1].get<double>(), bottom = top + clip[3].get<double>();
            if (y0 >= top - 0.5 && y1 <= bottom + 0.5) return w;
            // The wheel turns the menu under the pointer: the pointer rests on its middle first.
            if (turns == 0 && !hand_.rest({clip[0].get<double>() + clip[2].get<double>() / 2, (top + bottom) / 2}))
                return std::nullopt;
            if (!hand_.wheel(y1 > bottom)) return std::nullopt;
        }
        return std::nullopt;
    }

    // Escape, one level a press, until no entry of the menu is left.
    void close(const std::string& where, const std::set<std::uint64_t>& base) {
        for (int presses = 0; presses < 6; ++presses) {
            if (new_entries(settled(app_), base).empty()) return;
            hand_.key("Escape");
        }
        EXPECT_TRUE(eventually([&] { return new_entries(widgets(app_), base).empty(); })) << where << " did not close";
    }

    Program& app_;
    Hand hand_;
    bool submenus_;
    const std::function<void(const std::string&, const Value&)>& look_;
};

bool is_tab(std::string_view id) {
    return std::ranges::any_of(brivane::ui::dock::tabs(), [&](const auto& tab) { return tab.id == id; });
}

}  // namespace

void menu_fixture(Program& app, const std::string& folder) {
    const std::vector<std::uint8_t> rgba(std::size_t{60} * 40 * 4, 140);
    const auto png = brivane::images::encode_png(rgba, 60, 40);
    ASSERT_TRUE(png);
    const std::string picture = folder + "/walk.png";
    std::ofstream(picture, std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
    // Below the text frame and the rectangle, clear of the empty page's point.
    const Value a = app.command("frame.create", {{"rect", {40, 420, 110, 470}}});
    const Value b = app.command("frame.create", {{"rect", {130, 420, 200, 470}}});
    app.command("selection.set", {{"ids", {a["id"], b["id"]}}});
    app.command("object.group");
    app.command("file.place", {{"path", picture}, {"x", 260}, {"y", 260}});
    app.command("swatch.create", {{"name", "Sea"}, {"color", "#336699"}});
    app.command("swatch.create", {{"name", "Sand"}, {"color", "#ddcc99"}});
    app.command("swatch.newColorGroup", {{"swatches", {"Sand"}}});
    app.command("style.paragraph.create", {{"name", "Body"}});
    app.command("style.character.create", {{"name", "Strong"}});
    app.command("condition.new", {{"name", "Draft"}});
}

std::vector<MenuStop> menu_stops() {
    std::vector<MenuStop> out;
    // One menu of the canvas, whatever it opens on: its submenus are walked once.
    for (const char* where : {"rectangle", "text", "image", "page", "pasteboard"})
        out.push_back({.name = std::string("canvas ") + where,
                       .canvas = where,
                       .submenus = std::string_view(where) == "rectangle"});
    // The rows of the panels, with the secondary button.
    out.push_back({.name = "pages page", .panel = "pages", .kind = "page", .key = "page 2"});
    out.push_back({.name = "layers layer", .panel = "layers", .kind = "layerRow", .key = "Layer 1"});
    out.push_back({.name = "swatches swatch", .panel = "swatches", .kind = "swatchRow", .key = "Sea"});
    out.push_back({.name = "swatches group", .panel = "swatches", .kind = "colorGroup", .key = "Color Group 1"});
    out.push_back({.name = "paragraph styles style", .panel = "paragraphStyles", .kind = "styleRow", .key = "Body"});
    out.push_back({.name = "character styles style", .panel = "characterStyles", .kind = "styleRow", .key = "Strong"});
    out.push_back({.name = "conditions condition", .panel = "conditions", .kind = "conditionRow", .key = "Draft"});
    // The menus of the panels and of the bars, with the primary button.
    out.push_back({.name = "swatches menu", .panel = "swatches", .kind = "button", .key = "\xE2\x98\xB0", .button = 1});
    out.push_back({.name = "dock more panels", .kind = "button", .key = "More Panels", .button = 1, .always = false});
    out.push_back({.name = "status zoom", .kind = "menuButton", .key = "zoom", .button = 1});
    out.push_back({.name = "status page list", .kind = "pageField", .key = "page", .button = 1});
    out.push_back({.name = "app bar workspace", .kind = "menuButton", .key = "workspace", .button = 1});
    out.push_back({.name = "task bar more", .kind = "button", .key = "More Options", .button = 1});
    // The task bar's menus for a text frame selected as an object: Fit Text's modes, the text's
    // fill, the paragraph alignment (its icon the frame's left alignment); and for a rectangle,
    // an image and a group: the fill, the stroke and More Options.
    struct TaskBarMenu {
        const char *name, *kind, *key;
    };
    constexpr TaskBarMenu TEXT_FRAME[] = {{"fit text", "button", "Fit Text menu"},
                                          {"text fill", "chip", "tb_tfill"},
                                          {"alignment", "iconToggle", "palign-left"},
                                          {"more", "button", "More Options"}};
    constexpr TaskBarMenu OBJECT[] = {
        {"fill", "chip", "tb_fill"}, {"stroke", "chip", "tb_stroke"}, {"more", "button", "More Options"}};
    for (const TaskBarMenu& m : TEXT_FRAME)
        out.push_back({.name = fmt::format("task bar text frame {}", m.name),
                       .kind = m.kind,
                       .key = m.key,
                       .button = 1,
                       .select = "text frame"});
    for (const char* selected : {"rectangle", "image", "group"})
        for (const TaskBarMenu& m : OBJECT)
            out.push_back({.name = fmt::format("task bar {} {}", selected, m.name),
                           .kind = m.kind,
                           .key = m.key,
                           .button = 1,
                           .select = selected});
    // The tools panel's menus, with the secondary button.
    out.push_back({.name = "tools apply", .kind = "button", .key = "Apply None (/)"});
    out.push_back({.name = "tools screen mode", .kind = "button", .key = "screen_mode"});
    // The tools panel's groups of tools, each the flyout of its first tool.
    for (const brivane::ui::toolbar::Slot& slot : brivane::ui::toolbar::slots())
        if (slot.tools.size() > 1) {
            const std::string first(slot.tools.front().id);
            out.push_back({.name = "tools flyout " + first, .kind = "toolButton", .key = first});
        }
    return out;
}

void every_menu(Program& app, const Tool& tool, std::array<double, 2> size, const std::string& language, bool submenus,
                const std::function<void(const std::string&, const Value&)>& look) {
    EXPECT_EQ(app.call("ui.resize", {{"width", size[0]}, {"height", size[1]}})["ok"], true);
    EXPECT_EQ(app.call("ui.set", {{"language", language}, {"openPanel", nullptr}})["ok"], true);
    EXPECT_TRUE(eventually([&] {
        return app.call("ui.inspect")["result"]["window"] == Value::array({size[0], size[1]});
    }));
    // The page fits the canvas as laid out at the new size, not as the frame before the resize
    // left it: the canvas's points below are the page's.
    settled(app);
    app.call("ui.menu.invoke", {{"command", "view.fitPage"}});
    settled(app);
    MenuWalk walk(app, tool, submenus, look);
    ASSERT_TRUE(walk.ready()) << "xdotool finds no window";
    // The menu bar's menus, by a click on their titles.
    for (const Value& menu : app.ok("ui.menu.list")) {
        const std::string title = menu[0];
        const auto at = steady_centre(app, "menu", title);
        if (!at) {
            ADD_FAILURE() << "menu " << title << " is not shown";
            continue;
        }
        walk.menu("menu " + title, *at, 1);
    }
    for (const MenuStop& stop : menu_stops()) {
        app.call("ui.set", {{"openPanel", nullptr}});
        if (is_tab(stop.panel)) app.call("ui.set", {{"panel", stop.panel}, {"dockExpanded", true}});
        else if (!stop.panel.empty()) app.call("ui.set", {{"openPanel", stop.panel}});
        // The text frame's menu opens on its text, with the text selected.
        if (stop.canvas == "text") {
            const Value doc = app.ok("document.inspect");
            for (const Value& item : doc["spreads"][0]["items"])
                if (item.contains("story")) {
                    app.command("selection.set", {{"ids", {item["id"]}}});
                    app.command("text.select", {{"story", item["story"]}, {"anchor", 0}, {"focus", 8}});
                    break;
                }
        }
        if (!stop.select.empty()) {
            const Value doc = app.ok("document.inspect");
            Value id;
            for (const Value& item : doc["spreads"][0]["items"])
                if (id.is_null() && item["kind"] == "<" + stop.select + ">") id = item["id"];
            if (id.is_null()) {
                ADD_FAILURE() << stop.name << ": the document has no " << stop.select;
                continue;
            }
            app.command("selection.set", {{"ids", {id}}});
        }
        settled(app);
        // A button drawn only when needed, such as the dock's More Panels when all its icons fit.
        if (!stop.always && !std::ranges::any_of(widgets(app), [&](const Value& w) { return w["key"] == stop.key; }))
            continue;
        const auto at = target(app, stop);
        if (!at) {
            ADD_FAILURE() << stop.name << ": nothing to click";
            continue;
        }
        walk.menu(stop.name, *at, stop.button, stop.submenus);
    }
    app.call("ui.set", {{"openPanel", nullptr}});
}

}  // namespace quendrel_test::walk
