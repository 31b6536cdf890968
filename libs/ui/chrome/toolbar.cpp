/*
 * Draws the Tools panel at the window's left side and handles its clicks. A constant table of tool
 * groups is split into rows; each group draws its button, and its flyout when open, and returns
 * the tool chosen there, which is handed to the app once all groups are drawn. The open flyout is
 * kept in the UI state between frames, one at most. Below the groups come the paint chips, the
 * container or text switch and the screen mode, which share the paint target kept by the panels
 * code. Paint changes that take several commands are gathered into a single undo step.
 */
#include "ui/chrome/toolbar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <nlohmann/json.hpp>

#include "doc/item/item.h"
#include "engine/session.h"
#include "ui/app.h"
#include "ui/chrome/draw.h"
#include "ui/dialogs/objects.h"
#include "ui/i18n.h"
#include "ui/icons.h"
#include "ui/kit/log.h"
#include "ui/kit/memory.h"
#include "ui/kit/widgets.h"
#include "ui/menus/bar.h"
#include "ui/menus/shortcuts.h"
#include "ui/panels/paint_selection.h"
#include "ui/panels/properties/frame.h"
#include "ui/panels/properties/sel_info.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace brivane::ui::toolbar {

namespace draw = chrome::draw;

namespace toolbar_parts {

// Each table is one group, with id, English label, icon and shortcut per tool. The first row is
// what the group's button offers while a tool of another group is current, so the order matters.
// Rows are passed around by pointer, which works because the tables last as long as the program.
constexpr ToolRow G0[] = {{"selection", "Selection Tool", "tool-selection", "V"}};
constexpr ToolRow G1[] = {{"directSelection", "Direct Selection Tool", "tool-direct", "A"}};
constexpr ToolRow G2[] = {{"page", "Page Tool", "tool-page", "Shift+P"}};
constexpr ToolRow G3[] = {{"gap", "Gap Tool", "tool-gap", "U"}};
constexpr ToolRow G4[] = {{"contentCollector", "Content Collector Tool", "tool-collector", "B"},
                          {"contentPlacer", "Content Placer Tool", "tool-placer", "B"}};
// An empty shortcut, as in the last two rows, leaves the key out of the tooltip and the flyout.
constexpr ToolRow G6[] = {{"type", "Type Tool", "tool-type", "T"},
                          {"typeOnPath", "Type on a Path Tool", "tool-type-path", "Shift+T"},
                          {"verticalType", "Vertical Type Tool", "tool-type-vertical", ""},
                          {"verticalTypeOnPath", "Vertical Type on a Path Tool", "tool-type-path", ""}};
constexpr ToolRow G7[] = {{"line", "Line Tool", "tool-line", "\\"}};
constexpr ToolRow G8[] = {{"pen", "Pen Tool", "tool-pen", "P"},
                          {"addAnchor", "Add Anchor Point Tool", "tool-pen-add", "="},
                          {"deleteAnchor", "Delete Anchor Point Tool", "tool-pen-delete", "-"},
                          {"convertDirection", "Convert Direction Point Tool", "tool-anchor", "Shift+C"}};
constexpr ToolRow G9[] = {{"pencil", "Pencil Tool", "tool-pencil", "N"},
                          {"smooth", "Smooth Tool", "tool-smooth", ""},
                          {"erase", "Erase Tool", "tool-erase", ""}};
constexpr ToolRow G10[] = {{"rectangleFrame", "Rectangle Frame Tool", "tool-rect-frame", "F"},
                           {"ellipseFrame", "Ellipse Frame Tool", "tool-ellipse-frame", ""},
                           {"polygonFrame", "Polygon Frame Tool", "tool-polygon-frame", ""}};
constexpr ToolRow G11[] = {{"rectangle", "Rectangle Tool", "tool-rect", "M"},
                           {"ellipse", "Ellipse Tool", "tool-ellipse", "L"},
                           {"polygon", "Polygon Tool", "tool-polygon", ""}};
constexpr ToolRow G13[] = {{"scissors", "Scissors Tool", "tool-scissors", "C"}};
constexpr ToolRow G14[] = {{"freeTransform", "Free Transform Tool", "tool-free-transform", "E"},
                           {"rotate", "Rotate Tool", "tool-rotate", "R"},
                           {"scale", "Scale Tool", "tool-scale", "S"},
                           {"shear", "Shear Tool", "tool-shear", "O"}};
constexpr ToolRow G15[] = {{"gradientSwatch", "Gradient Swatch Tool", "tool-gradient", "G"},
                           {"gradientFeather", "Gradient Feather Tool", "tool-gradient-feather", "Shift+G"}};
constexpr ToolRow G17[] = {{"note", "Note Tool", "tool-note", ""}};
constexpr ToolRow G18[] = {{"colorTheme", "Color Theme Tool", "tool-color-theme", "Shift+I"},
                           {"eyedropper", "Eyedropper Tool", "tool-eyedropper", "I"},
                           {"measure", "Measure Tool", "tool-measure", "K"}};
constexpr ToolRow G19[] = {{"hand", "Hand Tool", "tool-hand", "H"}};
constexpr ToolRow G20[] = {{"zoom", "Zoom Tool", "tool-zoom", "Z"}};

// The names match the positions: G6 is slot 6. Slots 5, 12 and 16 have no tools and stand for the
// separator lines. The position is also what the UI state stores for the open flyout, as a
// std::uint8_t, so reordering changes the meaning of that value.
constexpr Slot SLOTS[SLOT_COUNT] = {{G0}, {G1}, {G2}, {G3}, {G4}, {}, {G6}, {G7}, {G8}, {G9}, {G10},
                                    {G11}, {}, {G13}, {G14}, {G15}, {}, {G17}, {G18}, {G19}, {G20}};

constexpr kit::Rgba PROXY_RULE{76, 75, 75, 255};

float snap(float v) { return std::round(v * 32.0f) / 32.0f; }


// The small filled triangle in a control's bottom-right corner, `inset` from its edges.
void corner_triangle(kit::Painter& p, kit::Rect r, float inset, float size, kit::Rgba colour) {
    // The right angle lies at the corner. With inset 3 and size 4, the other two points lie 7 in
    // from the right edge and 7 up from the bottom edge.
    const kit::Vec2 tri[] = {{r.x1 - inset, r.y1 - inset}, {r.x1 - inset - size, r.y1 - inset},
                             {r.x1 - inset, r.y1 - inset - size}};
    p.convex_fill(tri, colour);
}

// Whether the pointer is over one of the interface's areas: every window but the central
// backdrop and the canvas panes, which lie where no area is.
bool over_area() {
    const ImGuiWindow* w = GImGui->HoveredWindow;
    if (!w) return false;
    const std::string_view name = w->RootWindow->Name;
    return !(name.starts_with("##central") || name.starts_with("##pane"));
}

// A group's flyout list beside its button; the tool chosen in it.
const ToolRow* flyout(std::size_t slot, kit::Rect button, std::string_view current, const theme::Tokens& t) {
    // Rows are 210 by 24 with 4 points of padding around the list, so a group of four gives a list
    // 218 wide and 104 high. The result is null unless a row was clicked in this frame. The list
    // does not close itself: tool_flyout is left as it is.
    const std::span<const ToolRow> tools = SLOTS[slot].tools;
    constexpr float pad = 4;
    const kit::Rect r{button.x1 + 4, button.y0, button.x1 + 4 + 210 + 2 * pad,
                      button.y0 + 24 * static_cast<float>(tools.size()) + 2 * pad};
    const std::string id = fmt::format("##flyout-{}", slot);
    const ToolRow* chosen = nullptr;
    kit::begin_area(id.c_str(), r, true);
    kit::DrawListPainter painter;
    const theme::Visuals v = theme::current_visuals();
    painter.rect_fill(r, v.window_fill, v.menu_rounding);
    painter.rect_stroke(r, v.window_border_width, v.window_border, v.menu_rounding);
    float y = r.y0 + pad;
    for (const ToolRow& tool : tools) {
        const kit::Rect row{r.x0 + pad, y, r.x0 + pad + 210, y + 24};
        // The rows share the name "##row", so the tool's id tells them apart. Both ends are passed
        // because a string_view need not end in a null byte.
        ImGui::PushID(tool.id.data(), tool.id.data() + tool.id.size());
        const kit::Response response = draw::hit("##row", row);
        draw::log("toolFlyoutRow", tool.label, kit::shown_text(tool.label), tool.id == current);
        ImGui::PopID();
        if (response.hovered) painter.rect_fill(row, t.hover_bg, 2);
        icons::paint(painter, {row.x0 + 4, row.y0 + 3, row.x0 + 22, row.y0 + 21}, tool.icon, t.icon);
        if (tool.id == current) painter.circle({row.x0 - 2, row.y0 + 12}, 2, t.accent, true);
        draw::paint_left(painter, row.x0 + 28, row.centre().y, draw::text(tool.label, false, 12.5f, t.text));
        if (!tool.shortcut.empty()) {
            // The key's name as the menus show their shortcuts, already in the interface language.
            const kit::translate::AsIs key_name;
            const std::string keys = menus::shortcut_label(tool.shortcut, i18n::hook_language());
            const kit::GalleyRef s = draw::text(keys, false, 11.5f, t.text_dim);
            const float x = row.x1 - 6 - draw::width(s);
            draw::paint_left(painter, x, row.centre().y, s);
            if (kit::WidgetLog* log = kit::active_log())
                log->record({.id = response.id,
                             .kind = "shortcut",
                             .key = std::string(tool.shortcut),
                             .text = keys,
                             .rect = {x, row.y0, row.x1 - 6, row.y1},
                             .asIs = true});
        }
        if (response.clicked) chosen = &tool;
        y += 24;
    }
    kit::end_area();
    return chosen;
}

// A group's button; the tool chosen by it or its flyout.
const ToolRow* group(BrivaneApp& app, std::size_t slot, kit::Vec2 at, std::string_view current,
                     const theme::Tokens& t) {
    // Must not be called for a separator slot, whose shown tool is null and would be dereferenced
    // below; `show` passes over those slots.
    const Slot& s = SLOTS[slot];
    const Shown shown = shown_tool(s, current);
    ImGui::SetCursorScreenPos(ImVec2(at.x, at.y));
    // tool_button uses one fixed item name, so the slot number is what separates the buttons for
    // ImGui.
    ImGui::PushID(static_cast<int>(slot));
    const std::string tip = tooltip(*shown.tool, app.ui_state.language);
    const kit::Response r = tool_button(shown.tool->icon, shown.active, tip);
    draw::log("toolButton", shown.tool->id, tip, shown.active);
    const ImGuiIO& io = ImGui::GetIO();
    // IsItemActive asks about the last item submitted, so it is read here, before a flyout adds
    // items of its own. The result is true once the mouse has been down on this button for longer
    // than the limit, while it is still held.
    const bool held = ImGui::IsItemActive() && io.MouseDown[0] && io.MouseDownDuration[0] > FLYOUT_HOLD_SECONDS;
    ImGui::PopID();
    const bool multi = s.tools.size() > 1;
    const kit::Rect button{at.x, at.y, at.x + BUTTON, at.y + BUTTON};
    if (multi) {
        kit::DrawListPainter painter;
        corner_triangle(painter, button, 3, 4, t.icon);
    }
    const ToolRow* chosen = nullptr;
    // A release after a hold that opened the flyout is not a click.
    const bool long_press = io.MouseDownDurationPrev[0] > FLYOUT_HOLD_SECONDS;
    // A group of one tool has no flyout, so a long press on it is still a click. Activation by key
    // is exempt as well, since the mouse's duration says nothing about it.
    if (r.clicked && !(multi && long_press && !r.key_activated)) chosen = shown.tool;
    // Acts on the tool the button shows, not on the group. Rotate, scale and shear build their
    // command from the id, "transform.rotate" for example, so renaming one of these ids breaks its
    // double click.
    if (r.double_clicked) {
        const std::string_view id = shown.tool->id;
        if (id == "polygonFrame" || id == "polygon") {
            if (auto settings = app.session.execute("tool.polygonSettings", json::Value::object()))
                app.ui_state.open_dialog = Dialog::new_("polygonSettings", *settings);
        } else if (id == "selection") {
            menus::activate(app, "transform.move", json::Value::object());
        } else if (id == "rotate" || id == "scale" || id == "shear") {
            menus::activate(app, fmt::format("transform.{}", id), json::Value::object());
        }
    }
    if (multi && (r.secondary_clicked || held)) app.ui_state.tool_flyout = static_cast<std::uint8_t>(slot);
    // An empty optional equals no slot. The value may have been set on the line before, so the
    // list opens in the same frame. A row picked in it replaces the button's own tool.
    if (app.ui_state.tool_flyout == slot)
        if (const ToolRow* row = flyout(slot, button, current, t)) chosen = row;
    return chosen;
}

kit::Rect paint_boxed(kit::Painter& p, kit::Rect r, const theme::Tokens& t) {
    p.rect_fill(r, t.selected_bg, 2);
    p.rect_stroke(r, 1, t.toggle_on_border, 2);
    return r;
}

void proxy_rule(kit::Painter& p, float x0, float x1, float y) {
    p.line({snap(x0 + 6), y + 0.5f}, {snap(x1 - 6), y + 0.5f}, 1, PROXY_RULE);
}

void screen_menu(BrivaneApp& app) {
    if (!kit::begin_popup("##screen_mode_menu")) return;
    constexpr std::pair<const char*, const char*> modes[] = {
        {"Normal", "normal"}, {"Preview", "preview"}, {"Bleed", "bleed"}, {"Slug", "slug"}, {"Presentation", "presentation"}};
    for (const auto& [label, mode] : modes)
        if (kit::menu_item(label)) {
            menus::activate(app, "view.screenMode", {{"mode", mode}});
            ImGui::CloseCurrentPopup();
        }
    kit::end_popup();
}

}  // namespace toolbar_parts

std::span<const Slot> slots() { return toolbar_parts::SLOTS; }

float panel_width(bool double_column) { return double_column ? 68 : 40; }

// Gives the group's current tool, lit, or else its first tool, unlit. With "ellipse" current the
// rectangle group shows the Ellipse Tool; with "hand" current it shows the Rectangle Tool. A slot
// without tools yields a null pointer.
Shown shown_tool(const Slot& slot, std::string_view current) {
    for (const ToolRow& t : slot.tools)
        if (t.id == current) return {&t, true};
    return {slot.tools.empty() ? nullptr : &slot.tools.front(), false};
}

std::string tooltip(const ToolRow& tool, std::string_view language) {
    const std::string_view label = i18n::tr(language, tool.label);
    return tool.shortcut.empty() ? std::string(label)
                                 : i18n::fill(language, "{} ({})", label, menus::shortcut_label(tool.shortcut, language));
}

// A separator gets a row of its own and ends the row before it. In double column the rows begin
// {0, 1}, {2, 3}, {4}, {5}, {6, 7}: slot 4 stays alone because 5 is a separator. No row is empty,
// which `show` relies on when it reads row.front().
std::vector<std::vector<std::size_t>> rows(bool double_column) {
    std::vector<std::vector<std::size_t>> out;
    const std::size_t per_row = double_column ? 2 : 1;
    for (std::size_t i = 0; i < SLOT_COUNT;) {
        if (toolbar_parts::SLOTS[i].separator()) {
            out.push_back({i++});
            continue;
        }
        // The slot at `i` is not a separator here, so the loop below takes at least one slot and
        // `i` moves on.
        std::vector<std::size_t> row;
        while (i < SLOT_COUNT && row.size() < per_row && !toolbar_parts::SLOTS[i].separator()) row.push_back(i++);
        out.push_back(std::move(row));
    }
    return out;
}

// Returns the slot and the tool's position within it, or nothing for an id that is not in the
// table.
std::optional<std::pair<std::size_t, std::size_t>> find_tool(std::string_view id) {
    for (std::size_t s = 0; s < SLOT_COUNT; ++s)
        for (std::size_t k = 0; k < toolbar_parts::SLOTS[s].tools.size(); ++k)
            if (toolbar_parts::SLOTS[s].tools[k].id == id) return std::pair{s, k};
    return std::nullopt;
}

// Each call uses the item name "##tool", so callers push an ID of their own first. The highlight,
// 28 by 20, and the icon, 17 by 17, are centred on the item and do not grow with BUTTON.
kit::Response tool_button(std::string_view icon, bool active, std::string_view tip) {
    const theme::Tokens t = theme::current();
    const kit::Response r = draw::slot("##tool", BUTTON, BUTTON);
    kit::DrawListPainter painter;
    const kit::Vec2 c = r.rect.centre();
    const kit::Rect back{c.x - 14, c.y - 10, c.x + 14, c.y + 10};
    if (active) toolbar_parts::paint_boxed(painter, back, t);
    else if (r.hovered) painter.rect_fill(back, t.hover_bg, 2);
    icons::paint(painter, {c.x - 8.5f, c.y - 8.5f, c.x + 8.5f, c.y + 8.5f}, icon, active ? t.text_strong : t.icon);
    draw::tooltip(r, tip);
    return r;
}

void show(BrivaneApp& app, kit::EdgeAreas& area) {
    app.note("toolbar::show");
    const theme::Tokens t = theme::current();
    UiState& s = app.ui_state;
    const float w = panel_width(s.toolsDoubleColumn);
    const kit::Rect r = area.left(w);
    // The variable's presence counts, not its value. The report goes to stderr in each frame, with
    // coordinates rounded to 1/32 as `snap` does.
    if (std::getenv("BRIVANE_DEBUG_LAYOUT")) {
        const auto dbg = [](kit::Rect x) {
            const auto q = [](float v) { return std::round(v * 32.0f) / 32.0f; };
            return fmt::format("[{:.1f} {:.1f}] - [{:.1f} {:.1f}]", q(x.x0), q(x.y0), q(x.x1), q(x.y1));
        };
        std::fprintf(stderr, "tools panel rect %s (wanted width %g); remaining %s\n", dbg(r).c_str(), double(w),
                     dbg(area.central()).c_str());
    }
    kit::begin_area("##tools", r);
    kit::DrawListPainter painter;
    painter.rect_fill(r, t.panel_bg);
    painter.rect_stroke({r.x0 + 0.5f, r.y0 + 0.5f, r.x1 - 0.5f, r.y1 - 0.5f}, 1, t.separator);
    float y = r.y0 + 3;
    ImGui::SetCursorScreenPos(ImVec2(r.x0 + toolbar_parts::snap(w / 2 - 8), y));
    const kit::Response toggle = icons::button(s.toolsDoubleColumn ? "double-chevron-left" : "double-chevron-right",
                                               false, kit::shown_text("Toggle double column"), 16);
    if (toggle.clicked) s.toolsDoubleColumn = !s.toolsDoubleColumn;
    y += 16 + 1 + 2;
    // With no tool set in the session, the selection tool counts as current. The id is copied, so
    // it does not depend on the tool object's lifetime.
    const std::string current = app.session.tool ? std::string(app.session.tool->id()) : std::string("selection");
    // Applied after the loop, so a change of tool cannot disturb the groups still to be drawn in
    // this frame.
    const ToolRow* chosen = nullptr;
    for (const std::vector<std::size_t>& row : rows(s.toolsDoubleColumn)) {
        if (toolbar_parts::SLOTS[row.front()].separator()) {
            const float ly = y + 2.5f;
            painter.line({toolbar_parts::snap(r.x0 + 6), ly}, {toolbar_parts::snap(r.x1 - 6), ly}, 1, t.separator);
            y += 5 + 1;
            continue;
        }
        float x = r.x0 + 8;
        for (std::size_t slot : row) {
            if (const ToolRow* c = toolbar_parts::group(app, slot, {x, y}, current, t)) chosen = c;
            x += BUTTON + 4;
        }
        y += BUTTON + 1;
    }
    if (chosen) {
        app.select_tool(chosen->id);
    } else if (s.tool_flyout) {
        const ImGuiIO& io = ImGui::GetIO();
        // A release over the canvas closes the open flyout. The release that ends a long press on
        // the button lies over one of the interface's own areas, so the flyout it opened stays.
        if (io.MouseReleased[0] && !toolbar_parts::over_area()) s.tool_flyout.reset();
    }
    ImGui::SetCursorScreenPos(ImVec2(r.x0, y + 8));
    fill_stroke_proxy(app, w);
    kit::end_area();
}

namespace {

// Runs `steps` (commands through `app.run`) as the one undo step `label`: what the person did
// with one key or one click is undone with one Undo.
template <class Steps>
void as_one_step(BrivaneApp& app, std::string_view label, Steps&& steps) {
    // Lets the commands make their own undo entries, then puts one in their place. If the count of
    // pushed entries is 7 before and two commands raise it to 9, those two are dropped and a
    // single entry holding the earlier document is pushed.
    const engine::DocState* s = app.session.active_state();
    // Without a document there is no history to gather, but the steps still run so that the
    // commands can give their own answer.
    if (!s) {
        steps();
        return;
    }
    const std::uint64_t uid = s->uid;
    const std::uint64_t pushed = s->history.pushed;
    // Keeps the old document alive for the undo entry, and lets the comparison at the end tell by
    // identity whether anything changed.
    const engine::DocPtr before = s->doc;
    steps();
    // Looked up again, as the steps may have closed or switched the document. If another one is
    // active now, its history is left alone.
    engine::DocState* now = app.session.active_state();
    if (!now || now->uid != uid) return;
    engine::drop_undo_after(*now, pushed);
    // Nothing is pushed when the document is unchanged, so refused commands leave no empty Undo
    // step. If just some of the steps succeeded, what they did still becomes one entry.
    if (now->doc != before) engine::push_undo(*now, engine::HistoryEntry{std::string(label), now->selection, before});
}

}  // namespace

// Both commands send a tint of 1.0, so a tint set earlier does not carry over to the default
// swatches.
void default_fill_and_stroke(BrivaneApp& app) {
    as_one_step(app, "Default Fill and Stroke", [&] {
        (void)app.run("object.fill", {{"swatch", "[None]"}, {"tint", 1.0}});
        (void)app.run("object.stroke", {{"swatch", "[Black]"}, {"tint", 1.0}});
    });
}

void swap_fill_and_stroke(BrivaneApp& app) {
    const engine::DocState* s = app.session.active_state();
    if (!s) return;
    // Each object trades its own fill and stroke, tints with their swatches.
    struct Paints {
        doc::ItemId id;
        doc::Fill fill;
        doc::Stroke stroke;
    };
    // Copied before any command runs: setting an object's fill would otherwise destroy the value
    // its stroke is to receive. Ids the document does not know are skipped.
    std::vector<Paints> items;
    for (const doc::ItemId id : s->selection.items)
        if (const doc::Item* item = s->doc->item(id)) items.push_back({id, item->fill, item->stroke});
    // The chips show no fill and a black stroke when nothing is selected, so the swapped pair is a
    // black fill and no stroke.
    if (items.empty()) {
        // Nothing selected: the commands answer for themselves (the status bar shows it).
        as_one_step(app, "Swap Fill and Stroke", [&] {
            (void)app.run("object.fill", {{"swatch", "[Black]"}});
            (void)app.run("object.stroke", {{"swatch", "[None]"}});
        });
        return;
    }
    as_one_step(app, "Swap Fill and Stroke", [&] {
        for (const Paints& p : items) {
            // Each command names one object, because each has its own pair to trade: fill "[None]"
            // and stroke "[Black]" become fill "[Black]" and stroke "[None]". The stroke's weight
            // is not sent. A refusal leaves the lambda, not as_one_step, so objects already
            // swapped are still gathered into one undo step.
            const json::Value ids = json::Value::array({p.id.value});
            if (!app.run("object.fill", {{"ids", ids}, {"swatch", p.stroke.swatch}, {"tint", p.stroke.tint}})) return;
            if (!app.run("object.stroke", {{"ids", ids}, {"swatch", p.fill.swatch}, {"tint", p.fill.tint}})) return;
        }
    });
}

// The target lives in the panels code, so flipping it touches neither the document nor its undo
// history.
void toggle_paint_target() { panels::set_stroke_target(!panels::stroke_is_target()); }

// Starts at the ImGui cursor and places everything from there by hand, moving `y` down after each
// part. The chips form a block counted as 30 wide and centred: it starts 5 points in when the
// panel is 40 wide and 19 in when it is 68. The cursor is left below the last button.
void fill_stroke_proxy(BrivaneApp& app, float width) {
    const theme::Tokens t = theme::current();
    kit::DrawListPainter painter;
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float col_x0 = origin.x;
    const float x0 = col_x0 + (width - 30) / 2;
    float y = origin.y;
    bool stroke_front = panels::stroke_is_target();
    bool text_active = panels::text_is_chosen();
    // What the chips show: the selection's paints; with nothing selected, no fill and a black
    // stroke.
    const std::optional<panels::SelInfo> summary = panels::sel_info(app);
    const std::string fill_name = summary ? summary->fill : std::string("[None]");
    const std::string stroke_name = summary ? summary->stroke : std::string("[Black]");
    const engine::DocState* state = app.session.active_state();
    // Both paints are worked out before the buttons below can run a command, so `state` is not
    // read after one may have changed the session. Without a document the chips use the default
    // paint.
    const widgets::ChipPaint fill = state ? widgets::swatch_colors(*state->doc, fill_name, 1) : widgets::ChipPaint{};
    const widgets::ChipPaint stroke = state ? widgets::swatch_colors(*state->doc, stroke_name, 1) : widgets::ChipPaint{};
    // Captures stroke_front by reference, so a chip clicked earlier in the same frame already
    // decides which paint the swatch goes to.
    const auto apply = [&](const std::string& swatch) {
        (void)app.run(stroke_front ? "object.stroke" : "object.fill", {{"swatch", swatch}});
    };

    // Default and swap.
    const kit::Rect def{x0, y, x0 + 10, y + 10};
    const kit::Response rd = draw::hit("proxy_default", def);
    draw::log("button", "Default Fill and Stroke (D)");
    draw::tooltip(rd, "Default Fill and Stroke (D)");
    icons::paint(painter, def, "default-colors", t.icon);
    const kit::Rect swp{x0 + 19, y, x0 + 30, y + 11};
    const kit::Response rs = draw::hit("proxy_swap_btn", swp);
    draw::log("button", "Swap Fill and Stroke (Shift+X)");
    draw::tooltip(rs, "Swap Fill and Stroke (Shift+X)");
    icons::paint(painter, swp, "swap", t.icon);
    if (rd.clicked) default_fill_and_stroke(app);
    if (rs.clicked) swap_fill_and_stroke(app);
    y += 11 + 2;

    // The chips, the one in front drawn last.
    const kit::Rect fr{x0, y, x0 + 19.5f, y + 19.5f};
    // Both chips are 19.5 square and the stroke's is shifted by 10 each way, so they overlap in a
    // corner 9.5 square.
    const kit::Rect sr{x0 + 10, y + 10, x0 + 29.5f, y + 29.5f};
    const auto paint_fill = [&] {
        widgets::paint_chip(painter, fr, fill);
        painter.rect_stroke(fr, 1, t.bar_border);
    };
    const auto paint_stroke = [&] {
        // A paint without a solid colour is painted as a whole chip first. The hole then covers
        // the middle in the panel's colour and leaves a ring 5.5 wide.
        if (stroke.solid) painter.rect_fill(sr, *stroke.solid);
        else widgets::paint_chip(painter, sr, stroke);
        const kit::Rect hole{sr.x0 + 5.5f, sr.y0 + 5.5f, sr.x1 - 5.5f, sr.y1 - 5.5f};
        painter.rect_fill(hole, t.panel_bg);
        if (stroke.solid) painter.rect_stroke(hole, 1, t.bar_border);
        painter.rect_stroke(sr, 1, t.bar_border);
    };
    if (stroke_front) {
        paint_fill();
        paint_stroke();
    } else {
        paint_stroke();
        paint_fill();
    }
    // The toolkit gives an overlap to the item made first: the stroke's, which takes the clicks
    // where the two chips overlap.
    const kit::Response rk = draw::hit("proxy_stroke", sr);
    draw::log("button", "Stroke (X)");
    draw::tooltip(rk, "Stroke (X)");
    const kit::Response rf = draw::hit("proxy_fill", fr);
    draw::log("button", "Fill (X)");
    draw::tooltip(rf, "Fill (X)");
    const ImVec2 pointer = ImGui::GetIO().MousePos;
    // With the fill in front, a click 15 right of and 15 below the fill chip's corner lies in both
    // chips and reaches the stroke's item. The pointer test finds it inside the fill's chip, so
    // stroke_front stays false and the chip seen in front keeps the target. A click on the stroke
    // outside the overlap brings the stroke to the front.
    if (rk.clicked && (stroke_front || !fr.contains({pointer.x, pointer.y}))) stroke_front = true;
    else if (rf.clicked) stroke_front = false;
    if (rk.clicked || rf.clicked) panels::set_stroke_target(stroke_front);
    if (rf.double_clicked || rk.double_clicked) (void)app.run("window.panel", {{"panel", "swatches"}});
    y += 31 + 3;

    // Container or text.
    for (int k = 0; k < 2; ++k) {
        const float bx = k == 0 ? x0 - 1 : x0 + 17;
        const kit::Rect b{bx, y, bx + 13, y + 13};
        ImGui::PushID("proxy_fmt");
        ImGui::PushID(k);
        const kit::Response r = draw::hit("##fmt", b);
        const char* tip = k == 0 ? "Formatting affects container (J)" : "Formatting affects text (J)";
        draw::log("button", tip);
        draw::tooltip(r, tip);
        ImGui::PopID();
        ImGui::PopID();
        // Exactly one of the two is lit: button 0 while text is not chosen, button 1 while it is.
        // A click shows from the next frame on, as text_active was read at the start.
        const bool active = (k == 1) == text_active;
        if (active) toolbar_parts::paint_boxed(painter, b, t);
        icons::paint(painter, {b.x0 + 1.5f, b.y0 + 1.5f, b.x1 - 1.5f, b.y1 - 1.5f},
                     k == 0 ? "format-container" : "format-text", active ? t.text_strong : t.icon);
        if (r.clicked) panels::set_text_chosen(k == 1);
    }
    y += 13 + 5;

    // Apply none, with its menu.
    const kit::Rect ab{col_x0 + (width - 28) / 2, y, col_x0 + (width + 28) / 2, y + 21};
    const kit::Response ra = draw::hit("proxy_apply", ab);
    draw::log("button", "Apply None (/)");
    draw::tooltip(ra, "Apply None (/)");
    toolbar_parts::paint_boxed(painter, ab, t);
    const kit::Vec2 ac = ab.centre();
    widgets::paint_chip(painter, {ac.x - 7, ac.y - 7, ac.x + 7, ac.y + 7}, widgets::ChipPaint{});
    toolbar_parts::corner_triangle(painter, ab, 2, 4, t.icon);
    // Goes to the paint whose chip is the target, like both entries of the menu below.
    if (ra.clicked) apply("[None]");
    if (ra.secondary_clicked) ImGui::OpenPopup("##proxy_apply_menu");
    if (kit::begin_popup("##proxy_apply_menu")) {
        if (kit::menu_item("Apply Color")) {
            apply("[Black]");
            ImGui::CloseCurrentPopup();
        }
        if (kit::menu_item("Apply None")) {
            apply("[None]");
            ImGui::CloseCurrentPopup();
        }
        kit::end_popup();
    }
    y += 21 + 10;
    toolbar_parts::proxy_rule(painter, col_x0, col_x0 + width, y);
    y += 1 + 5;

    // Text Frame Options.
    ImGui::SetCursorScreenPos(ImVec2(col_x0 + (width - BUTTON) / 2, y));
    ImGui::PushID("text_frame_options");
    const kit::Response ro = tool_button("frame-options", false, "Text Frame Options");
    draw::log("toolButton", "Text Frame Options");
    ImGui::PopID();
    if (ro.clicked) dialogs::open_text_frame_options(app);
    y += BUTTON + 4;
    toolbar_parts::proxy_rule(painter, col_x0, col_x0 + width, y);
    y += 1 + 5;

    // The screen mode.
    const bool preview = app.ui_state.screenMode == ScreenMode::preview;
    const kit::Rect mb{col_x0 + (width - 28) / 2, y + 0.5f, col_x0 + (width + 28) / 2, y + 21.5f};
    // Preview has its own tip and icon; each other mode, such as bleed or slug, shows the normal
    // ones.
    const char* mode_tip = preview ? "Preview (W)" : "Normal (W)";
    const kit::Response rm = draw::hit("screen_mode", mb);
    draw::log("button", "screen_mode", kit::shown_text(mode_tip));
    draw::tooltip(rm, mode_tip);
    toolbar_parts::paint_boxed(painter, mb, t);
    const kit::Vec2 mc = mb.centre();
    icons::paint(painter, {mc.x - 7.5f, mc.y - 7.5f, mc.x + 7.5f, mc.y + 7.5f}, preview ? "screen-preview" : "screen-normal",
                 t.text_strong);
    toolbar_parts::corner_triangle(painter, mb, 2, 4, t.icon);
    if (rm.clicked) menus::activate(app, "view.togglePreview", json::Value::object());
    if (rm.secondary_clicked) ImGui::OpenPopup("##screen_mode_menu");
    // Called at the same ID depth as the OpenPopup above, which ImGui needs to match the two, and
    // in each frame so that an open menu goes on being drawn.
    toolbar_parts::screen_menu(app);
    ImGui::SetCursorScreenPos(ImVec2(col_x0, y + 22));
}

}  // namespace brivane::ui::toolbar
