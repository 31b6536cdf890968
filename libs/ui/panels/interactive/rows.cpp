/*
 * Shared parts of the interactive panels: list rows and buttons shortened to fit, cached engine
 * lists, tolerant JSON readers, and lookups of pages and selections. The widgets draw with ImGui,
 * then read the click and log the item, so that reading must follow directly after the item drawn.
 * Lists come from engine_list, and the panels pass their entries to list_row. The JSON readers
 * give an empty text or null for malformed input, so callers draw without checking first.
 */
#include "ui/panels/interactive/rows.h"

#include <algorithm>
#include <string>
#include <tuple>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "engine/session.h"
#include "ui/app.h"
#include "ui/kit/layout.h"
#include "ui/kit/log.h"
#include "ui/kit/response.h"
#include "ui/kit/widgets.h"
#include "ui/kit/memory.h"
#include "ui/panels/label.h"
#include "ui/panels/memo.h"
#include "ui/theme.h"

namespace brivane::ui::panels::interactive {

// Returns what was clicked and runs nothing itself; the caller decides which command follows.
RowClicks list_row(std::size_t index, std::string_view name, std::string_view tip, bool name_enabled) {
    RowClicks clicks;
    // Rows share the ids "###name" and "Delete", so the index is what keeps their clicks apart.
    ImGui::PushID(static_cast<int>(index));
    // The name: no frame until the pointer is over it.
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    // The name leaves room for "Delete" at the row's end, shortened where it must be.
    const float room = kit::text_room() - small_button_width("Delete") - ImGui::GetStyle().ItemSpacing.x;
    // The button adds its padding on both sides, so the text itself may fill only what remains: a
    // room of 100 with padding 4 leaves 92.
    const std::string shown = kit::fit_text(name, room - 2 * ImGui::GetStyle().FramePadding.x);
    // The fixed id after "###" keeps the button the same item when the shown text is shortened
    // differently.
    const std::string label = shown + "###name";
    ImGui::BeginDisabled(!name_enabled);
    ImGui::Button(label.c_str());
    ImGui::EndDisabled();
    ImGui::PopStyleColor();
    // Refers to the item drawn last, so it must be read before "Delete" is drawn.
    const kit::Response r = kit::response();
    clicks.name = r.clicked && name_enabled;
    kit::log_item("button", name, shown, name_enabled);
    kit::shortened(name, shown != name);
    if (!tip.empty()) kit::tooltip(r, tip);
    // "Delete" at the right end.
    to_right_end(small_button_width("Delete"));
    clicks.remove = small_button("Delete");
    ImGui::PopID();
    return clicks;
}

// Text width plus the padding on both sides: a text 40 wide with padding 4 gives 48. list_row
// relies on it both to keep room free and to place "Delete".
float small_button_width(std::string_view english) {
    const std::string shown = kit::shown_text(english);
    return ImGui::CalcTextSize(shown.c_str()).x + ImGui::GetStyle().FramePadding.x * 2;
}

Flow::Flow() : row_(ImGui::GetContentRegionAvail().x, ImGui::GetStyle().ItemSpacing.x) {}

void Flow::next(float width) {
    // row_.next stands first in the condition so that it is called for the first item as well;
    // swapped, the short circuit would skip it and leave that width uncounted. The first item
    // never joins the line before the flow.
    if (row_.next(width) && !first_) ImGui::SameLine();
    first_ = false;
}

void to_right_end(float width) {
    // With the right edge at 300 and a width of 48 the item starts at 252. The max keeps it from
    // starting left of the cursor's x in a very narrow panel.
    ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetContentRegionMax().x - width));
}

namespace rows_parts {

bool text_button(std::string_view english, bool enabled, bool small) {
    const std::string whole = kit::shown_text(english);
    const std::string shown = kit::fit_text(whole, kit::text_room() - 2 * ImGui::GetStyle().FramePadding.x);
    // The id comes from the English text, so translating or shortening the label does not change
    // the button's identity. Two buttons with the same text in one ImGui id scope need a PushID
    // around them.
    const std::string id = shown + "###" + std::string(english);
    ImGui::BeginDisabled(!enabled);
    if (small) ImGui::SmallButton(id.c_str());
    else ImGui::Button(id.c_str());
    ImGui::EndDisabled();
    const bool clicked = kit::response().clicked;
    kit::log_item("button", english, shown, enabled);
    // Compared with the translated text, not the English one, so a translation alone does not
    // count as shortening.
    kit::shortened(whole, shown != whole);
    return clicked && enabled;
}

}  // namespace rows_parts

bool small_button(std::string_view english, bool enabled) { return rows_parts::text_button(english, enabled, true); }

bool push_button(std::string_view english, bool enabled) { return rows_parts::text_button(english, enabled, false); }

void dim_note(std::string_view english) { detail::text_label(english, 11, theme::current().text_dim); }

const json::Value& engine_list(BrivaneApp& app, const char* query) {
    // The document's identity and change counter: every edit, undo and file read moves one.
    using Key = std::tuple<std::uint64_t, std::uint64_t, const void*>;
    // The query is part of the slot, so different lists do not overwrite each other.
    const kit::MemoryKey slot = kit::text_key({"panels", "engine_list", query});
    return detail::once_a_frame<Key, json::Value>(
        slot,
        [&] {
            const engine::DocState* state = app.session.active_state();
            // Without an active document the key is all zeros and null.
            return state ? Key{state->uid, state->version, state->doc.get()} : Key{};
        },
        [&] {
            auto answer = app.session.execute(query, json::Value::object());
            // A refusal or an answer that is not an array becomes an empty array, so callers can
            // loop over it directly.
            return answer && answer->is_array() ? *answer : json::Value::array();
        });
}

std::string text_member(const json::Value& v, const char* key) {
    // The order of the tests matters: the key may be read only once the value is known to be an
    // object that has it.
    return v.is_object() && v.contains(key) && v[key].is_string() ? v[key].get<std::string>() : std::string();
}

json::Value member_or_null(const json::Value& v, const char* key) {
    return v.is_object() && v.contains(key) ? v[key] : json::Value();
}

// With spreads of 1, 2 and 2 pages, page 3 is not below 1 nor below 3 but is below 5, so it is
// page 0 of spread 2. An index past the last page gives none.
std::optional<PagePlace> locate_page(const doc::Document& d, std::uint64_t page) {
    std::uint64_t first = 0;
    for (std::size_t i = 0; i < d.spreads.size(); ++i) {
        const std::uint64_t count = d.spreads[i]->pages.size();
        if (page < first + count) return PagePlace{i, static_cast<std::size_t>(page - first)};
        first += count;
    }
    return std::nullopt;
}

bool something_selected(const BrivaneApp& app) {
    const engine::DocState* state = app.session.active_state();
    if (!state) return false;
    const auto& text = state->selection.text;
    // A text selection whose anchor equals its focus is a bare caret and does not count.
    return !state->selection.items.empty() || (text && text->anchor != text->focus);
}

// Stricter than something_selected: selected text alone does not count.
bool items_selected(const BrivaneApp& app) {
    const engine::DocState* state = app.session.active_state();
    return state && !state->selection.items.empty();
}

}  // namespace brivane::ui::panels::interactive
