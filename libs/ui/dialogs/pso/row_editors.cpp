/*
 * Draws one list entry as a row of widgets and edits its JSON object in place. Each widget shows
 * its value through a tolerant reader that has a default for missing or mistyped members, and
 * writes the member only when the user changes it. A write sets RowEdit::changed, while the remove
 * button only records the row's position for the list to act on later. Widget ids are scoped by
 * the row's position, since rows share the same id texts.
 */
#include "ui/dialogs/pso/row_editors.h"

#include <algorithm>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "ui/dialogs/fields.h"
#include "ui/dialogs/pso/frame.h"
#include "ui/kit/response.h"
#include "ui/kit/text_field.h"
#include "ui/kit/widgets.h"
#include "ui/widgets.h"

namespace brivane::ui::dialogs::pso {

namespace {

// nested_style_row turns the chosen popup index back into a kind through this array, so the labels
// must be built in the same order.
constexpr std::string_view UNTIL_KINDS[] = {"sentences", "words",           "characters", "letters", "digits",
                                            "tab",       "forcedLineBreak", "emSpace",    "enSpace", "chars"};

std::string text_member(const json::Value& entry, const char* key) {
    return entry.is_object() && entry.contains(key) && entry[key].is_string() ? entry[key].get<std::string>() : "";
}

// The character style drop-down of a row: its id text and position keep the rows' popups apart.
void style_combo_of(const char* id, json::Value& entry, std::size_t position, std::span<const std::string> styles,
                    float width, RowEdit& edit) {
    ImGui::PushID(id);
    ImGui::PushID(static_cast<int>(position));
    if (auto chosen = style_dropdown("style", shown_style(entry), styles, width)) {
        entry["style"] = *chosen;
        edit.changed = true;
    }
    ImGui::PopID();
    ImGui::PopID();
}

// A drag value from 1 to 999 over `key`; a change writes the member.
void count_drag(json::Value& entry, const char* key, RowEdit& edit) {
    const widgets::DragField drag{.id = key,
                                  .key = key,
                                  .value = static_cast<double>(shown_count(entry, key)),
                                  .min = 1,
                                  .max = 999,
                                  .speed = 0.2,
                                  .width = 50};
    if (const widgets::DragField::Moved moved = widgets::DragField::show(drag); moved.value) {
        // Rounded, then held to the range: 2.6 is stored as 3 and 0.4, which rounds to 0, as 1.
        entry[key] = std::clamp(widgets::saturate<std::uint32_t>(std::round(*moved.value)), 1u, 999u);
        edit.changed = true;
    }
}

// A text member edited in a single-line field `width` wide, in red when `invalid` says so.
void text_member_field(json::Value& entry, const char* key, std::string_view field_key, float width, bool red,
                       RowEdit& edit) {
    std::string text = text_member(entry, key);
    if (red) ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(240 / 255.f, 90 / 255.f, 90 / 255.f, 1));
    const bool changed = kit::TextField::singleline(field_key).width(width).show(text).changed;
    if (red) ImGui::PopStyleColor();
    if (changed) {
        entry[key] = text;
        edit.changed = true;
    }
}

void remove_button(std::size_t position, RowEdit& edit) {
    ImGui::PushID(static_cast<int>(position));
    const kit::Response r = kit::button("\u00D7");
    kit::tooltip(r, kit::shown_text("Delete"));
    if (r.clicked) edit.remove = position;
    ImGui::PopID();
}

}  // namespace

std::string shown_style(const json::Value& entry) {
    return entry.is_object() && entry.contains("style") && entry["style"].is_string() ? entry["style"].get<std::string>()
                                                                                        : std::string("[None]");
}

std::uint32_t shown_count(const json::Value& entry, std::string_view key) {
    if (!entry.is_object()) return 1;
    auto it = entry.find(std::string(key));
    if (it == entry.end()) return 1;
    // Clamped at 64 bits before narrowing: 4294967297 gives 999, where a plain cast to 32 bits
    // would give 1.
    if (it->is_number_unsigned()) return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(it->get<std::uint64_t>(), 1, 999));
    // A count made from a C++ int, such as the 1 in new_entry, is held as a signed integer and
    // needs this branch. Negative numbers and fractions such as 2.5 fall through to 1.
    if (it->is_number_integer() && it->get<std::int64_t>() >= 0)
        return static_cast<std::uint32_t>(std::clamp<std::int64_t>(it->get<std::int64_t>(), 1, 999));
    return 1;
}

std::string shown_until(const json::Value& entry) {
    if (entry.is_object() && entry.contains("until")) {
        const json::Value& until = entry["until"];
        if (until.is_object() && until.contains("kind") && until["kind"].is_string()) return until["kind"].get<std::string>();
    }
    return "words";
}

std::span<const std::string_view> until_kinds() { return UNTIL_KINDS; }

json::Value until_value(std::string_view kind) {
    json::Value out = {{"kind", kind}};
    if (kind == "chars") out["chars"] = ":";
    return out;
}

void nested_style_row(json::Value& entry, std::size_t position, std::span<const std::string> styles, RowEdit& edit) {
    // Operator[] with a key throws on a JSON value that is neither an object nor null, so a stray
    // entry is replaced first. This does not count as a change by itself, but it goes along when
    // some other edit stores the list.
    if (!entry.is_object()) entry = json::Value::object();
    style_combo_of("ns_style", entry, position, styles, 110, edit);
    ImGui::SameLine();
    // Through or up to.
    const bool through = !(entry.contains("through") && entry["through"].is_boolean() && !entry["through"].get<bool>());
    const std::vector<std::string> thr = {kit::shown_text("through"), kit::shown_text("up to")};
    ImGui::PushID("ns_thr");
    ImGui::PushID(static_cast<int>(position));
    if (auto chosen = widgets::dropdown_list(thr[through ? 0 : 1], thr, std::size_t{through ? 0u : 1u}, 70)) {
        entry["through"] = *chosen == 0;
        edit.changed = true;
    }
    ImGui::PopID();
    ImGui::PopID();
    ImGui::SameLine();
    ImGui::PushID(static_cast<int>(position));
    count_drag(entry, "count", edit);
    ImGui::PopID();
    ImGui::SameLine();
    // Until which kind.
    const std::string kind = shown_until(entry);
    std::vector<std::string> kinds;
    std::optional<std::size_t> selected;
    for (std::string_view k : UNTIL_KINDS) {
        // The size before the push is this kind's index. A kind outside the ten marks nothing and
        // shows its own text on the closed drop-down.
        if (k == kind) selected = kinds.size();
        kinds.push_back(kit::shown_text(k));
    }
    ImGui::PushID("ns_until");
    ImGui::PushID(static_cast<int>(position));
    if (auto chosen = widgets::dropdown_list(kit::shown_text(kind), kinds, selected, 100); chosen && *chosen < kinds.size()) {
        // The whole member is replaced, so leaving "chars" drops the characters typed for it, and
        // coming back starts from ":" again.
        entry["until"] = until_value(UNTIL_KINDS[*chosen]);
        edit.changed = true;
    }
    ImGui::PopID();
    ImGui::PopID();
    // `kind` was read before the drop-down, shown_until reads after it. Needing both to be "chars"
    // puts off the text field to the frame after the choice and hides it at once when another kind
    // is picked. It also means "until" is an object here, as only an object's "kind" can give
    // "chars".
    if (shown_until(entry) == "chars" && kind == "chars") {
        ImGui::SameLine();
        ImGui::PushID(static_cast<int>(position));
        RowEdit chars_edit;
        json::Value until = entry["until"];
        text_member_field(until, "chars", "ns_chars", 40, false, chars_edit);
        if (chars_edit.changed) {
            entry["until"] = std::move(until);
            edit.changed = true;
        }
        ImGui::PopID();
    }
    ImGui::SameLine();
    remove_button(position, edit);
}

void nested_line_row(json::Value& entry, std::size_t position, std::span<const std::string> styles, RowEdit& edit) {
    if (!entry.is_object()) entry = json::Value::object();
    style_combo_of("nls_style", entry, position, styles, 130, edit);
    ImGui::SameLine();
    kit::label("for");
    ImGui::SameLine();
    ImGui::PushID(static_cast<int>(position));
    count_drag(entry, "lines", edit);
    ImGui::PopID();
    ImGui::SameLine();
    // Read after the drag, so the word follows a change in the same frame; a missing count shows
    // as 1 and "line".
    kit::label(shown_count(entry, "lines") == 1 ? "line" : "lines");
    ImGui::SameLine();
    remove_button(position, edit);
}

void grep_row(json::Value& entry, std::size_t position, std::span<const std::string> styles, RowEdit& edit) {
    if (!entry.is_object()) entry = json::Value::object();
    kit::label("Apply Style:");
    ImGui::SameLine();
    style_combo_of("gs_style", entry, position, styles, 110, edit);
    ImGui::SameLine();
    kit::label("To Text:");
    ImGui::SameLine();
    ImGui::PushID(static_cast<int>(position));
    const std::string pattern = text_member(entry, "pattern");
    // Validity is judged on the text before this frame's typing, so the colour follows one frame
    // later. A pattern that fails is shown in red but still stored.
    text_member_field(entry, "pattern", "gs_pattern", 150, !regex_ok(pattern), edit);
    ImGui::PopID();
    ImGui::SameLine();
    remove_button(position, edit);
}

}  // namespace brivane::ui::dialogs::pso
