/*
 * Draws the layers, the objects of each open layer on the spread in view, and a footer. show()
 * gathers a Frame first; layer_row() draws from it and calls object_row() for the layer's items.
 * Both rows use eye_lock() and selection_square(), which paint, log and report clicks but run no
 * command. A row acts on those clicks after its widgets are laid out, one action at most, with its
 * menu handled apart. Whether a layer is open is kept in the kit's memory, by layer id.
 */
#include "ui/panels/layers.h"

#include <imgui.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/item/label.h"
#include "doc/page.h"
#include "doc/story.h"
#include "engine/session.h"
#include "json/utf8.h"
#include "ui/app.h"
#include "ui/canvas/view.h"
#include "ui/i18n.h"
#include "ui/chrome/draw.h"
#include "ui/icons.h"
#include "ui/kit/layout.h"
#include "ui/kit/log.h"
#include "ui/kit/response.h"
#include "ui/kit/text.h"
#include "ui/kit/widgets.h"
#include "ui/panels/action_buttons.h"
#include "ui/panels/memo.h"
#include "ui/rtl.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace brivane::ui::panels::layers {

namespace {

namespace draw = chrome::draw;
namespace utf8 = json::utf8;

// Whether the pointer is over `r` in this window, for hover fills painted before the row's
// widgets are laid out.
bool pointer_over(kit::Rect r) {
    // The last argument of IsMouseHoveringRect turns off clipping to the window, so the test for a
    // hovered window is what keeps a row from lighting up under another one. The flag keeps the
    // fill while some widget is held down.
    return ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) &&
           ImGui::IsMouseHoveringRect(ImVec2(r.x0, r.y0), ImVec2(r.x1, r.y1), false);
}

kit::Rgba layer_colour(const doc::Layer& layer) { return {layer.color.r, layer.color.g, layer.color.b, 255}; }

json::Value ids_value(const std::vector<const doc::Item*>& items) {
    // Starts as an array, so that no items give [] and not null.
    json::Value ids = json::Value::array();
    for (const doc::Item* item : items) ids.push_back(item->id.value);
    return ids;
}

// What one frame of the panel reads, once, at its start.
struct Frame {
    // Keeps the document alive for the frame: the layers, items and spread used by the rows point
    // into it.
    engine::DocPtr snapshot;
    // The active layer's id, else the first layer's; 0 when the document has no layers.
    std::uint64_t active = 0;
    std::set<std::uint64_t> selected;
    // Layers of the selected items wherever these lie, not just on the spread in view.
    std::set<std::uint64_t> layers_with_selection;
    // Null when no spread holds the page; the layers are then listed without objects.
    const doc::Spread* spread = nullptr;
    // Counted from 0 over all the spreads.
    std::uint64_t page = 0;
    bool absolute_numbers = false;
};

void context_menu(BrivaneApp& app, const kit::Response& row, std::uint64_t layer, std::uint64_t active,
                  ImVec2 spacing) {
    // Returns before anything is pushed, so the style push and end_popup() below run only for an
    // open menu.
    if (!begin_row_menu(row, "layer_menu")) return;
    // The rows are drawn with no vertical spacing; the menu gets the normal spacing back.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, spacing);
    if (kit::menu_item("Delete Layer")) (void)app.run("layer.delete", {{"id", layer}});
    // Sends no object ids, just the target layer, as the command is about the selection.
    if (kit::menu_item("Move Selection Here")) (void)app.run("object.setLayer", {{"layer", layer}});
    ImGui::Separator();
    // The active layer cannot be merged into itself, so its own menu lacks this entry. With layer
    // 7 clicked and 3 active, "ids" is [3, 7] and "into" is 3.
    if (layer != active && kit::menu_item("Merge into Active Layer"))
        (void)app.run("layer.merge", {{"ids", {active, layer}}, {"into", active}});
    if (kit::menu_item("Hide Others")) (void)app.run("layer.others", {{"id", layer}, {"hide", true}});
    if (kit::menu_item("Lock Others")) (void)app.run("layer.others", {{"id", layer}, {"lock", true}});
    if (kit::menu_item("Show All Layers")) (void)app.run("layer.others", {{"id", layer}, {"show", true}});
    if (kit::menu_item("Unlock All Layers")) (void)app.run("layer.others", {{"id", layer}, {"unlock", true}});
    if (kit::menu_item("Delete Unused Layers")) (void)app.run("layer.deleteUnused", json::Value::object());
    ImGui::PopStyleVar();
    kit::end_popup();
}

void object_row(BrivaneApp& app, const Frame& f, const doc::Layer& layer, const doc::Item& item,
                const theme::Tokens& t) {
    // With layer_row()'s "layer" scope this keeps an item and a layer of the same number from
    // sharing IDs.
    ImGui::PushID("item");
    const std::string scope = std::to_string(item.id.value);
    ImGui::PushID(scope.c_str());
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float w = std::max(1.0f, ImGui::GetContentRegionAvail().x);
    const kit::Rect row{at.x, at.y, at.x + w, at.y + ROW_HEIGHT};
    {
        kit::DrawListPainter p;
        // Painted before the widgets, so that icons and text lie on top of the fill.
        if (pointer_over(row)) p.rect_fill(row, t.hover_bg);
    }
    const IdSource source{"item", item.id.value};
    const std::string stored = item_label(*f.snapshot, item);
    // A kind such as "<group>" is interface text and is translated; a name or a text excerpt is
    // the user's own and is shown as stored.
    const bool kind = names_its_kind(item, stored);
    const std::string label = kind ? std::string(i18n::tr(app.ui_state.language, stored)) : stored;
    // The last flag greys the icons when the layer itself is hidden, though the object's own flag
    // may say visible.
    const auto [eye, lock] = eye_lock({row.x0, row.y0}, !item.hidden, item.locked, !layer.visible, source);
    {
        kit::DrawListPainter p;
        // Leaves 74 points for the eye, the lock and the indent and 26 for the square. In a row 90
        // wide the right edge would fall at 64, left of 74; max() makes the clip empty instead of
        // inverted.
        const kit::Rect clip{row.x0 + 74, row.y0, std::max(row.x0 + 74, row.x1 - 26), row.y1};
        p.push_clip(clip);
        draw::paint_left(p, row.x0 + 74, row.centre().y, detail::name_text(label, 11, item.hidden ? t.text_dim : t.text));
        p.pop_clip();
    }
    const bool square = selection_square(row, layer_colour(layer), f.selected.contains(item.id.value), true, source);
    // Covers the whole row, the cells above included; these come first, both here and in the tests
    // below, so a click on one of them is not taken as a click on the row.
    const kit::Response r = widgets::area("row", w, ROW_HEIGHT);
    if (kind) kit::log_item("layerItem", fmt::format("item/{}", item.id.value), label);
    else kit::log_data("layerItem", fmt::format("item/{}", item.id.value), label);
    ImGui::PopID();
    ImGui::PopID();
    // Each flag is sent as the opposite of what the snapshot holds, and the other flag is left
    // out.
    if (eye) {
        (void)app.run("object.setFlags", {{"ids", {item.id.value}}, {"hidden", !item.hidden}});
    } else if (lock) {
        (void)app.run("object.setFlags", {{"ids", {item.id.value}}, {"locked", !item.locked}});
    } else if (square || r.clicked) {
        // With Shift, Ctrl or Command held the object is added to the selection; otherwise "add"
        // is false.
        const input::Modifiers m = kit::sample_pointer().modifiers;
        (void)app.run("selection.set", {{"ids", {item.id.value}}, {"add", m.shift || m.command || m.mac_cmd}});
    }
}

void layer_row(BrivaneApp& app, const Frame& f, const doc::Layer& layer, const theme::Tokens& t, ImVec2 spacing) {
    const std::uint64_t id = layer.id.value;
    const bool active = id == f.active;
    // Read once, before the triangle is handled, so a click opens or closes the layer from the
    // next frame on.
    const bool open = expanded(id, active);
    const std::vector<const doc::Item*> items = f.spread ? spread_items(*f.spread, id) : std::vector<const doc::Item*>();

    ImGui::PushID("layer");
    const std::string scope = std::to_string(id);
    ImGui::PushID(scope.c_str());
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float w = std::max(1.0f, ImGui::GetContentRegionAvail().x);
    const kit::Rect row{at.x, at.y, at.x + w, at.y + ROW_HEIGHT};
    const float x = row.x0, y = row.y0, cy = row.centre().y;
    {
        kit::DrawListPainter p;
        if (active) p.rect_fill(row, t.accent_soft);
        else if (pointer_over(row)) p.rect_fill(row, t.hover_bg);
    }
    const IdSource source{"layer", id};
    const auto [eye, lock] = eye_lock({x, y}, layer.visible, layer.locked, false, source);
    // The triangle's cell starts 2 points right of the lock's and ends 2 points left of the colour
    // bar.
    const kit::Response tri = draw::hit("tri", {x + 46, y, x + 60, row.y1});
    kit::log_item("layerTriangle", fmt::format("tri/{}", id), open ? "open" : "closed", true, open);
    {
        kit::DrawListPainter p;
        const kit::Vec2 c{x + 53, y + 12};
        // Points down when open and right when closed.
        if (open) {
            const kit::Vec2 pts[] = {{c.x - 4, c.y - 2}, {c.x + 4, c.y - 2}, {c.x, c.y + 3}};
            p.convex_fill(pts, t.icon);
        } else {
            const kit::Vec2 pts[] = {{c.x - 2, c.y - 4}, {c.x + 3, c.y}, {c.x - 2, c.y + 4}};
            p.convex_fill(pts, t.icon);
        }
        p.rect_fill({x + 62, y + 7, x + 66, y + 17}, layer_colour(layer));
        draw::paint_left(p, x + 72, cy, detail::name_text(layer.name, 11.5f, t.text_strong));
        // A 13-point icon centred 32 points from the right edge, which leaves it clear of the
        // selection square centred at 12.
        if (active) icons::paint(p, {row.x1 - 32 - 6.5f, cy - 6.5f, row.x1 - 32 + 6.5f, cy + 6.5f}, "tool-pen", t.icon);
    }
    const bool square = selection_square(row, layer_colour(layer), f.layers_with_selection.contains(id), false, source);
    const kit::Response r = widgets::area("row", w, ROW_HEIGHT);
    kit::log_data("layerRow", layer.name, layer.name, true, active);
    // Called before the IDs are popped, so the menu's ID stays within this row's scope.
    context_menu(app, r, id, f.active, spacing);
    ImGui::PopID();
    ImGui::PopID();

    // The first true test wins. Opening or closing changes the panel's memory alone; the other
    // branches run commands on the document. The square sends the items of this layer on the
    // spread in view, an empty list when there are none.
    if (eye) (void)app.run("layer.set", {{"id", id}, {"visible", !layer.visible}});
    else if (lock) (void)app.run("layer.set", {{"id", id}, {"locked", !layer.locked}});
    else if (tri.clicked) kit::memory().set(open_key(id), !open);
    else if (square) (void)app.run("selection.set", {{"ids", ids_value(items)}});
    else if (r.clicked) (void)app.run("layer.activate", {{"id", id}});

    // The item pointers stay valid after the commands above because the frame's snapshot still
    // holds them.
    if (open)
        for (const doc::Item* item : items) object_row(app, f, layer, *item, t);
}

}  // namespace

const doc::Spread* current_spread(const doc::Document& document, std::uint64_t page) {
    std::uint64_t total = 0;
    for (const auto& spread : document.spreads) {
        // With spreads of 1, 2 and 2 pages, page 2 passes the first total, 1, and stops at the
        // second, 3, so it is on the second spread; page 5 is past the last total and gives null.
        total += spread->pages.size();
        if (total > page) return &*spread;
    }
    return nullptr;
}

std::vector<const doc::Item*> spread_items(const doc::Spread& spread, std::uint64_t layer) {
    std::vector<const doc::Item*> out;
    // Walked from the end, so the last item in the spread's list gets the first row. The pointers
    // belong to the document and live no longer than it does.
    for (auto it = spread.items.rbegin(); it != spread.items.rend(); ++it)
        if ((*it)->layer.value == layer) out.push_back(&**it);
    return out;
}

// Reading and toggling go through this one key, so both must use it.
kit::MemoryKey open_key(std::uint64_t layer) { return kit::text_key({"layer_open", std::to_string(layer)}); }

bool expanded(std::uint64_t layer, bool active) {
    // A choice the user made outweighs the default: an active layer that was closed stays closed,
    // and an open one stays open when another becomes active.
    if (const bool* stored = kit::memory().get<bool>(open_key(layer))) return *stored;
    return active;
}

std::string footer_label(std::string_view language, std::string_view page_name, std::size_t layers) {
    // The singular is a template of its own, so that it can be translated apart; 0 takes the
    // plural one.
    if (layers == 1) return i18n::fill(language, "Page: {}, 1 Layer", page_name);
    return i18n::fill(language, "Page: {}, {} Layers", page_name, layers);
}

bool names_its_kind(const doc::Item& item, std::string_view label) {
    static constexpr std::string_view KINDS[] = {"<text frame>", "<image>",   "<group>", "<rectangle>",
                                                 "<ellipse>",    "<polygon>", "<line>",  "<path>"};
    // A name the user gave is never a kind, even if it reads "<group>".
    if (!item.name.empty()) return false;
    // A text frame's excerpt is its story's words: only its own placeholder is a kind.
    if (item.content.text()) return label == KINDS[0];
    return std::ranges::find(KINDS, label) != std::end(KINDS);
}

std::pair<bool, bool> eye_lock(kit::Vec2 at, bool visible, bool locked, bool dimmed, IdSource source) {
    const theme::Tokens t = theme::current();
    // Kind and id together make the cell IDs and the log entries distinct: "eye/layer/5" and
    // "eye/item/5".
    const std::string suffix = fmt::format("{}/{}", source.kind, source.id);
    const std::string eye_id = "eye/" + suffix, lock_id = "lock/" + suffix;
    // Two cells of 22 points side by side. The whole cell takes the click, not just the icon.
    const kit::Rect eye_cell{at.x, at.y, at.x + 22, at.y + ROW_HEIGHT};
    const kit::Rect lock_cell{at.x + 22, at.y, at.x + 44, at.y + ROW_HEIGHT};
    const kit::Response eye = draw::hit(eye_id.c_str(), eye_cell);
    kit::log_item("eye", eye_id, visible ? "visible" : "hidden", true, visible);
    draw::tooltip(eye, visible ? "Hide" : "Show");
    const kit::Response lock = draw::hit(lock_id.c_str(), lock_cell);
    kit::log_item("lock", lock_id, locked ? "locked" : "unlocked", true, locked);
    draw::tooltip(lock, locked ? "Unlock" : "Lock");
    kit::DrawListPainter p;
    p.line({at.x + 22, at.y}, {at.x + 22, at.y + ROW_HEIGHT}, 1, t.bar_border);
    p.line({at.x + 44, at.y}, {at.x + 44, at.y + ROW_HEIGHT}, 1, t.bar_border);
    // Dimming changes the colour only; the cells still take clicks.
    const kit::Rgba colour = dimmed ? t.text_disabled : t.icon;
    const kit::Vec2 e = eye_cell.centre(), l = lock_cell.centre();
    // A hidden row shows an empty eye cell and an unlocked one an empty lock cell; both remain
    // clickable.
    if (visible) icons::paint(p, {e.x - 7.5f, e.y - 7.5f, e.x + 7.5f, e.y + 7.5f}, "eye", colour);
    if (locked) icons::paint(p, {l.x - 6.5f, l.y - 6.5f, l.x + 6.5f, l.y + 6.5f}, "lock", colour);
    return {eye.clicked, lock.clicked};
}

kit::Rect square_rect(kit::Rect row, bool object_row) {
    // For a row ending at x 200 with its centre at y 50, an object's square spans 184.5 to 191.5
    // by 46.5 to 53.5, and a layer's 184 to 192 by 46 to 54.
    const float half = object_row ? 3.5f : 4.0f;
    const kit::Vec2 c{row.x1 - 12, row.centre().y};
    return {c.x - half, c.y - half, c.x + half, c.y + half};
}

bool selection_square(kit::Rect row, kit::Rgba colour, bool filled, bool object_row, IdSource source) {
    const kit::Rect sq = square_rect(row, object_row);
    const std::string id = fmt::format("selsq/{}/{}", source.kind, source.id);
    // The target reaches 4 points beyond the square on each side: 16 points across for a layer and
    // 15 for an object.
    const kit::Response r = draw::hit(id.c_str(), {sq.x0 - 4, sq.y0 - 4, sq.x1 + 4, sq.y1 + 4});
    kit::log_item("selectionSquare", id, "", true, filled);
    draw::tooltip(r, "Select");
    kit::DrawListPainter p;
    // An empty square is invisible until hovered, when its outline appears.
    if (filled) p.rect_fill(sq, colour);
    else if (r.hovered) p.rect_inside(sq, 1, colour);
    return r.clicked;
}

void show(BrivaneApp& app) {
    const theme::Tokens t = theme::current();
    const engine::DocState* state = app.session.active_state();
    if (!state || !state->doc) return;
    Frame f;
    f.snapshot = state->doc;
    const doc::Document& d = *f.snapshot;
    // Without an active layer the first one listed stands in, so that the rows, the menu and the
    // footer's buttons agree on one.
    f.active = state->active_layer ? state->active_layer->value : (d.layers.empty() ? 0 : d.layers.front().id.value);
    for (const doc::ItemId id : state->selection.items) {
        f.selected.insert(id.value);
        // A selected id with no item in this snapshot is still noted as selected but marks no
        // layer.
        if (const doc::Item* item = d.item(id)) f.layers_with_selection.insert(item->layer.value);
    }
    f.page = canvas::current_page(app).value_or(0);
    f.spread = current_spread(d, f.page);
    // A parent shown for editing is the spread in view: its objects are listed, and named below.
    const std::optional<std::string> parent = canvas::current_parent(app);
    // Needs both a parent and a spread in view; otherwise the spread found from the page stays.
    if (const auto shown = canvas::spread_in_view(app); parent && shown) f.spread = d.spread(*shown);
    f.absolute_numbers = app.session.prefs.absolutePageNumbers;

    // A command run by a row replaces the session's document, never the snapshot this frame
    // draws from, which `f` holds; `state` is not read again after the first row.
    const ImVec2 spacing = ImGui::GetStyle().ItemSpacing;
    // Without vertical spacing the rows touch, so fills and the dividers of the eye and lock cells
    // run on unbroken. The original spacing goes to the rows for their menus.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(spacing.x, 0));
    // The document lists the topmost layer first: rows stack as the layers do.
    for (const doc::Layer& layer : d.layers) layer_row(app, f, layer, t, spacing);
    ImGui::PopStyleVar();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(spacing.x, 4));
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 6);

    // A parent's name comes first, then the plain count from 1 (page index 4 reads "5"), then the
    // document's own page name.
    const std::string page = parent                ? *parent
                             : f.absolute_numbers ? std::to_string(f.page + 1)
                                                  : d.page_name(f.page);
    const std::string label = footer_label(app.ui_state.language, page, d.layers.size());
    const ImVec2 footer = ImGui::GetCursorScreenPos();
    const kit::GalleyRef g = detail::name_text(label, 11, t.text_dim);
    ImGui::SetCursorScreenPos(ImVec2(footer.x, footer.y + 10 - draw::height(g) / 2));
    rtl::galley_item(g);
    kit::log_item("label", "layersFooter", label);
    ImGui::SameLine();
    // The text was moved down to be centred; the buttons start again from the footer's top, right
    // after it.
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, footer.y));
    // Gets the active layer as it was when the frame began, even if a row has just activated
    // another.
    layer_buttons(app, f.active);
    ImGui::PopStyleVar();
}

}  // namespace brivane::ui::panels::layers
