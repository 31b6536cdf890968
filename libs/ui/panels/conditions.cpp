/*
 * Draws the Conditional Text rows and turns clicks into condition commands. Each frame `show`
 * copies the condition list and the applied names, and `condition_row` draws one row and hands
 * back what was clicked without running it. The new-condition field and the remove button come
 * next and run their commands at once; `run_action` carries out the row's click last. The
 * selection flag is read before any of these commands, so they all go by the selection the frame
 * began with. Text typed for a new condition lives in the kit's memory between frames.
 */
#include "ui/panels/conditions.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "engine/session.h"
#include "json/utf8.h"
#include "ui/app.h"
#include "ui/chrome/draw.h"
#include "ui/i18n.h"
#include "ui/icons.h"
#include "ui/kit/log.h"
#include "ui/kit/memory.h"
#include "ui/kit/painter.h"
#include "ui/kit/response.h"
#include "ui/kit/text_field.h"
#include "ui/kit/widgets.h"
#include "ui/panels/conditions_menu.h"
#include "ui/panels/interactive/rows.h"
#include "ui/panels/memo.h"
#include "ui/panels/text_attrs.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace brivane::ui::panels::conditions {

namespace {

namespace draw = chrome::draw;

constexpr const char* NO_SELECTION = "Select text to apply a condition";
// A refused apply or creation: the engine's reason after the panel's name, both in the interface
// language (the status line tells the road's refusal again in place of its English text).
void refused(BrivaneApp& app, const std::string& error) {
    app.status(i18n::fill(app.ui_state.language, "Conditional Text: {}", error));
}

// What a row's user asked for this frame; run once every row is drawn, so that no command
// changes the document while the rows still read it.
struct RowAction {
    enum Kind { None, Eye, Name } kind = None;
    std::string name;
    bool flag = false;  // Eye: the new visibility; Name: whether the condition applies now
};

// The pushed id is the condition's name, so the same "cond_eye" and "cond_name" ids stay distinct
// from row to row, and a row keeps its identity when the list order changes. Everything between
// PushID and PopID, the menu included, relies on that scope.
RowAction condition_row(BrivaneApp& app, const doc::Condition& c, bool applied, const theme::Tokens& t) {
    RowAction action;
    ImGui::PushID(c.name.data(), c.name.data() + c.name.size());
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float w = std::max(1.0f, ImGui::GetContentRegionAvail().x);
    const float x = at.x, y = at.y, right = at.x + w;

    const kit::Response eye = draw::hit("cond_eye", {x + 2, y + 3, x + 18, y + 19});
    kit::log_item("eye", "cond_eye/" + c.name, c.visible ? "visible" : "hidden", true, c.visible);
    toggle_tooltip(eye);

    // The name area leaves 24 points on the right for the colour chip. In a very narrow panel the
    // max keeps it one point wide, so the rectangle never turns inside out.
    const kit::Rect name_area{x + 42, y, std::max(x + 43, right - 24), y + ROW_HEIGHT};
    const kit::Response name = draw::hit("cond_name", name_area);
    kit::log_data("conditionRow", c.name, c.name, true, applied);
    row_menu(app, name, c.name);

    {
        kit::DrawListPainter p;
        // A hidden condition draws no eye, but the hit area above is still there, so a click on
        // the empty spot shows the text again.
        if (c.visible) icons::paint(p, {x + 2, y + 3, x + 18, y + 19}, "eye", t.text_dim);
        const kit::Rect box{x + 24, y + 5, x + 36, y + 17};
        p.rect_stroke(box, 1, t.text_dim, 2);
        if (applied) {
            p.line({box.x0 + 2, box.y0 + 6}, {box.x0 + 6, box.y0 + 9}, 1.5f, t.text_strong);
            p.line({box.x0 + 6, box.y0 + 9}, {box.x0 + 10, box.y0 + 3}, 1.5f, t.text_strong);
        }
        if (name.hovered) p.rect_fill(name_area, t.hover_bg);
        p.push_clip(name_area);
        draw::paint_left(p, name_area.x0 + 4, y + ROW_HEIGHT / 2, detail::name_text(c.name, 12.5f, t.text));
        p.pop_clip();
        p.rect_fill({right - 20, y + 5, right - 6, y + 17}, {c.color.r, c.color.g, c.color.b, 255}, 2);
    }
    // The row's place in the layout, behind the two areas above, which keep their clicks.
    (void)widgets::area("row", w, ROW_HEIGHT, false);
    ImGui::PopID();

    // A row reports one action, the eye first. The eye carries the state wanted (visible now gives
    // false), while the name carries the present state, which `run_action` inverts.
    if (eye.clicked) action = {RowAction::Eye, c.name, !c.visible};
    else if (name.clicked) action = {RowAction::Name, c.name, applied};
    return action;
}

// For a name click the flag says whether the condition applies now, so `on` is its opposite: an
// applied condition sends false and is taken off. Without a text selection no command is sent. The
// eye needs no selection, since visibility belongs to the condition.
void run_action(BrivaneApp& app, const RowAction& a, bool text_selected) {
    if (a.kind == RowAction::Eye) {
        (void)app.run("condition.options", {{"name", a.name}, {"visible", a.flag}});
    } else if (a.kind == RowAction::Name) {
        if (!text_selected) {
            app.refuse(NO_SELECTION);
            return;
        }
        if (auto done = app.run("condition.apply", {{"name", a.name}, {"on", !a.flag}}); !done)
            refused(app, done.error());
    }
}

// The new-condition field and its button; the text stays until a condition is made of it.
void new_condition_row(BrivaneApp& app) {
    const kit::MemoryKey key = kit::text_key({"new_condition_name"});
    const std::string* kept = kit::memory().get<std::string>(key);
    std::string text = kept ? *kept : std::string();
    (void)kit::TextField::singleline("new_condition_name").hint("New condition name").width(150).show(text);
    ImGui::SameLine();
    const bool create = kit::button("New").clicked;
    const std::string_view name = json::utf8::trim(text);
    if (create && !name.empty()) {
        // `name` is a view into `text`, so it is copied into the arguments before `text` is
        // cleared. Typing "  Draft " creates "Draft".
        if (auto made = app.run("condition.new", {{"name", std::string(name)}}); made) text.clear();
        else refused(app, made.error());
    }
    // Stored back every frame, whether edited, cleared or left alone, because the local string
    // ends with this call.
    kit::memory().set(key, std::move(text));
}

}  // namespace

std::vector<std::string> applied_names(const json::Value* attrs) {
    std::vector<std::string> out;
    if (!attrs || !attrs->is_object() || !attrs->contains("chars")) return out;
    // The const operator[] of nlohmann::json must not be given a missing key, so each lookup here
    // comes after a `contains` check. With "conditions" holding ["Draft", 3] the result is just
    // "Draft".
    const json::Value& chars = (*attrs)["chars"];
    if (!chars.is_object() || !chars.contains("conditions") || !chars["conditions"].is_array()) return out;
    for (const json::Value& name : chars["conditions"])
        if (name.is_string()) out.push_back(name.get<std::string>());
    return out;
}

void show(BrivaneApp& app) {
    const engine::DocState* state = app.session.active_state();
    if (!state || !state->doc) return;
    // Read once: the commands below replace the session's document, never these copies.
    const std::vector<doc::Condition> list = state->doc->conditions;
    const bool text_selected = state->selection.text.has_value();
    const std::shared_ptr<const json::Value> attrs = text_attrs(app.session);
    const std::vector<std::string> applied = applied_names(attrs.get());
    const theme::Tokens t = theme::current();

    RowAction action;
    if (list.empty()) {
        interactive::dim_note("No conditions. Create one, then select text and click it to apply.");
    } else {
        const ImVec2 spacing = ImGui::GetStyle().ItemSpacing;
        // Vertical spacing is zero so that the rows stack at exactly ROW_HEIGHT; the horizontal
        // spacing is kept.
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(spacing.x, 0));
        for (const doc::Condition& c : list) {
            const bool on = std::ranges::find(applied, c.name) != applied.end();
            // The rows go on drawing after a click, and `action` holds what was asked until the
            // list is finished.
            if (RowAction a = condition_row(app, c, on, t); a.kind != RowAction::None) action = std::move(a);
        }
        ImGui::PopStyleVar();
    }
    ImGui::Dummy(ImVec2(1, 6));
    new_condition_row(app);
    // A null name with "only" set clears the selection through the same command that applies a
    // condition. The button appears only when there is something to take off.
    if (text_selected && !applied.empty() && kit::button("Remove Conditions from Selection").clicked)
        if (auto done = app.run("condition.apply", {{"name", nullptr}, {"only", true}}); !done)
            refused(app, done.error());
    run_action(app, action, text_selected);
}

}  // namespace brivane::ui::panels::conditions
