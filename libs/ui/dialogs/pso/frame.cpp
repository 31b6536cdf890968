/*
 * Draws the dialog's body for one frame: it finds the style named by the "name" field, flattens
 * what it resolves to into one JSON object and passes a fresh Context to the draw function of the
 * chosen section. Sections read values through Context::shown, where a dialog field beats the
 * resolved value, and their edits go into the dialog's fields, which the next frame reads back.
 * The Context holds references into the active document and the dialog, so it must not be kept
 * past the call.
 */
#include "ui/dialogs/pso/frame.h"

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/styles/styles.h"
#include "engine/session.h"
#include "ui/app.h"
#include "ui/dialogs/dialog.h"
#include "ui/dialogs/fields.h"
#include "ui/dialogs/pso/lists.h"
#include "ui/dialogs/pso/sections.h"
#include "ui/i18n.h"
#include "ui/panels/styles.h"
#include "ui/kit/widgets.h"
#include "ui/rtl.h"
#include "ui/widgets.h"

namespace brivane::ui::dialogs {

namespace pso {

namespace {

// An id here needs a row in DRAW too: the two tables are joined by id alone, and an entry without
// one would open the General body.
constexpr Section SECTIONS[] = {
    {"general", "General"},
    {"chars", "Basic Character Formats"},
    {"indents", "Indents and Spacing"},
    {"hyph", "Hyphenation"},
    {"justify", "Justification"},
    {"nested", "Drop Caps and Nested Styles"},
    {"grep", "GREP Style"},
    {"color", "Character Color"},
    {"export", "Export Tagging"},
};

// The values have to match json::enum_name of doc::Align. One that is missing here would show as
// "Align left" with no popup entry marked.
constexpr AlignChoice ALIGNS[] = {
    {"left", "Align left"},
    {"center", "Align center"},
    {"right", "Align right"},
    {"leftJustified", "Justify with last line aligned left"},
    {"centerJustified", "Justify with last line aligned center"},
    {"rightJustified", "Justify with last line aligned right"},
    {"fullyJustified", "Justify all lines"},
    {"towardsSpine", "Align towards spine"},
    {"awayFromSpine", "Align away from spine"},
};

using Draw = void (*)(Context&);
constexpr std::pair<std::string_view, Draw> DRAW[] = {
    {"general", &general},  {"chars", &basic_chars}, {"indents", &indents},
    {"hyph", &hyphenation}, {"justify", &justification}, {"nested", &nested_lists},
    {"grep", &grep_list},   {"color", &character_color}, {"export", &export_tagging},
};

constexpr float MIN_WIDTH = 560;
constexpr float MIN_HEIGHT = 380;
constexpr float LIST_WIDTH = 170;

}  // namespace

std::span<const Section> sections() { return SECTIONS; }
std::span<const AlignChoice> align_choices() { return ALIGNS; }

std::string_view align_label(std::string_view value) {
    for (const AlignChoice& a : ALIGNS)
        if (a.value == value) return a.label;
    return ALIGNS[0].label;
}

json::Value Context::shown(std::string_view key, std::string_view attribute) const {
    return field_or_resolved(dialog, key, resolved, attribute);
}

std::string style_label(std::string_view name) { return panels::styles::shown_name(name); }

std::optional<std::string> style_dropdown(std::string_view id, std::string_view shown, std::span<const std::string> names,
                                          float width) {
    std::vector<std::string> labels;
    labels.reserve(names.size());
    // Stays empty when `shown` is not among the names: the closed text still shows it, but no
    // entry is marked. Of equal names the first is marked.
    std::optional<std::size_t> selected;
    for (std::size_t i = 0; i < names.size(); ++i) {
        labels.push_back(style_label(names[i]));
        if (!selected && names[i] == shown) selected = i;
    }
    ImGui::PushID(id.data(), id.data() + id.size());
    const std::optional<std::size_t> chosen = widgets::dropdown_list(style_label(shown), labels, selected, width);
    ImGui::PopID();
    if (!chosen || *chosen >= names.size()) return std::nullopt;
    return names[*chosen];
}

}  // namespace pso

json::Value field_or_resolved(const Dialog& dialog, std::string_view key, const json::Value& resolved,
                              std::string_view attribute) {
    // A field that is present but null still wins, so it shows as no value instead of falling back
    // to the style's.
    if (auto it = dialog.fields.find(key); it != dialog.fields.end()) return it->second;
    if (resolved.is_object())
        if (auto it = resolved.find(std::string(attribute)); it != resolved.end()) return *it;
    return json::Value();
}

void paragraph_style_options(BrivaneApp& app, Dialog& dialog) {
    using namespace pso;
    const std::string name = dialog.s("name");
    const engine::DocState* state = app.session.active_state();
    if (!state || !state->doc || !state->doc->styles) return;
    const doc::Document& document = *state->doc;
    const doc::Styles& styles = *document.styles;
    const doc::ParagraphStyle* style = styles.find_paragraph(name);
    if (!style) {
        rtl::label(i18n::fill(i18n::hook_language(), "No style named {}", name));
        return;
    }

    Context context{app, dialog, document, *style, json::Value::object(), {}, {}, document.settings->horizontalUnits};
    // Leaving the style itself out keeps it from being offered as its own parent; longer loops are
    // left to the refusal at OK.
    for (const doc::ParagraphStyle& s : styles.paragraph)
        if (s.name != name) context.others.push_back(s.name);
    const doc::ResolvedPara resolved = styles.resolve_para_style(name);
    context.resolved = doc::to_json(resolved.para);
    const json::Value chars = doc::to_json(resolved.chars);
    // Paragraph and character values share one object, so sections can look both up by bare
    // attribute name; a key found in both would keep the character value.
    for (const auto& [key, value] : chars.items()) context.resolved[key] = value;

    const std::string section = dialog.s("section");
    ImGui::Dummy(ImVec2(MIN_WIDTH, 0));
    ImGui::BeginGroup();
    ImGui::BeginGroup();
    for (const pso::Section& entry : SECTIONS)
        if (selectable(entry.label, entry.id == section, LIST_WIDTH))
            dialog.fields.insert_or_assign("section", std::string(entry.id));
    ImGui::Dummy(ImVec2(LIST_WIDTH, 0));
    ImGui::EndGroup();
    // GetItemRectSize speaks of the last item, here the group just closed, so it has to be read
    // before anything else is drawn.
    const float list_height = ImGui::GetItemRectSize().y;
    ImGui::SameLine();
    ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
    ImGui::SameLine();
    ImGui::BeginGroup();
    // The section of the field as it stands after the list (a click shows its section at once).
    const std::string chosen = dialog.s("section");
    for (const doc::CharacterStyle& s : styles.character) context.char_styles.push_back(s.name);
    // Covers a "section" text that no row of DRAW matches; the list then marks no entry.
    Draw draw = &general;
    for (const auto& [id, body] : DRAW)
        if (id == chosen) draw = body;
    draw(context);
    ImGui::EndGroup();
    const float body_height = ImGui::GetItemRectSize().y;
    ImGui::EndGroup();
    // Keeps the dialog from shrinking on short sections: with a list 200 high and a body of 260,
    // an item 120 high is added below both columns.
    if (std::max(list_height, body_height) < MIN_HEIGHT) ImGui::Dummy(ImVec2(0, MIN_HEIGHT - std::max(list_height, body_height)));
}

}  // namespace brivane::ui::dialogs
