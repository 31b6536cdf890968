/*
 * Chooses what the Properties panel shows and in which order. show reads the active document and
 * its selection, names the mode through band_text and hands over to text_mode, document_sections
 * or object_mode, which call the section functions of the neighbouring panels. The layout helpers
 * in `sections` put the gap and rule between sections. The temporary booleans live in the
 * toolkit's memory, under keys built in one place, so that the reader and the writer agree on
 * them.
 */
#include "ui/panels/properties/panel.h"

#include <imgui.h>

#include "doc/selection.h"
#include "engine/session.h"
#include "ui/app.h"
#include "ui/kit/memory.h"
#include "ui/panels/properties/document.h"
#include "ui/panels/properties/frame.h"
#include "ui/panels/properties/hooks.h"
#include "ui/panels/properties/quick.h"
#include "ui/panels/properties/sel_info.h"
#include "ui/panels/properties/text.h"
#include "ui/panels/properties/transform.h"
#include "ui/rtl.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace brivane::ui::panels::properties {

namespace panel_parts {

// The two leading parts keep a short key such as "constrain_wh" apart from other entries in the
// same memory.
kit::MemoryKey temp_key(std::string_view key) { return kit::text_key({"properties", "temp_bool", key}); }

void text_mode(BrivaneApp& app) {
    // The frame that holds the caret: its Transform fields, which move and size that frame.
    if (const std::optional<SelInfo> frame = frame_info(app)) {
        widgets::section("Transform");
        transform_section(app, *frame);
        sections::separator({});
    }
    text_style_section(app);
    sections::separator("Appearance");
    text_appearance_section(app);
    sections::separator("Character");
    character_section(app);
    sections::separator("Paragraph");
    paragraph_section(app);
    sections::separator("Bullets and Numbering");
    ImGui::BeginGroup();
    bullets_section(app);
    ImGui::EndGroup();
    sections::separator("Quick Actions");
    quick_actions_text(app);
}

void object_mode(BrivaneApp& app, const SelInfo& s) {
    // The character, paragraph and text frame sections appear for one text item only. Several
    // selected items, even if all are text, get the general sections with Text Wrap.
    const bool single_text = s.is_text && s.count == 1;
    widgets::section("Transform");
    transform_section(app, s);
    if (single_text) {
        sections::separator({});
        text_style_section(app);
    }
    sections::separator("Appearance");
    appearance_section(app, s);
    if (single_text) {
        sections::separator("Character");
        character_section(app);
        sections::separator("Paragraph");
        paragraph_section(app);
    }
    sections::separator("Align");
    ImGui::BeginGroup();
    align_row(app, theme::current().rule);
    ImGui::EndGroup();
    if (single_text) {
        sections::separator("Text Frame");
        text_frame_section(app);
    } else {
        // Tested only when the selection is not a single text item; an image gets Frame Fitting in
        // addition to Text Wrap, not in its place.
        if (s.is_image) {
            sections::separator("Frame Fitting");
            frame_fitting_section(app);
        }
        sections::separator("Text Wrap");
        ImGui::BeginGroup();
        wrap_section(s, app);
        ImGui::EndGroup();
        if (widgets::more_options(app.ui_state.language).clicked) app.ui_state.openPanel = std::string("textWrap");
    }
    sections::separator("Quick Actions");
    quick_actions_object(app, s);
}

}  // namespace panel_parts

namespace sections {

void separator(std::string_view heading) {
    // The gap comes before the rule, and an empty heading leaves just these two, as between
    // Transform and the text styles.
    advance(8);
    widgets::rule();
    if (!heading.empty()) widgets::section(heading);
}

void advance(float points) {
    // Works on screen coordinates and moves only y, so the next item keeps its left edge.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + points));
}

}  // namespace sections

std::optional<bool> temp_bool(std::string_view key) {
    // A stored false comes back as false, not as none; callers rely on the difference to apply
    // their own default.
    if (const bool* v = kit::memory().get<bool>(panel_parts::temp_key(key))) return *v;
    return std::nullopt;
}

void set_temp_bool(std::string_view key, bool value) { kit::memory().set(panel_parts::temp_key(key), value); }

// The tests run from the strongest to the weakest: a text cursor wins even when a summary exists,
// and two or more items win over their kind. A kind label not in the table is called "Path".
std::string_view band_text(bool text_cursor, const SelInfo* s) {
    if (text_cursor) return "Characters";
    if (!s) return "No Selection";
    if (s->count >= 2) return "Multiple Objects";
    static constexpr std::pair<std::string_view, std::string_view> WORDS[] = {
        {"<line>", "Line"},       {"<group>", "Group"},         {"<image>", "Image"},
        {"<ellipse>", "Ellipse"}, {"<polygon>", "Polygon"},     {"<rectangle>", "Rectangle"},
        {"<text frame>", "Text Frame"},
    };
    for (const auto& [kind, word] : WORDS)
        if (s->kind == kind) return word;
    return "Path";
}

void show(BrivaneApp& app) {
    const engine::DocState* state = app.session.active_state();
    // Returns before the style variable is pushed, so the push and pop below stay paired.
    if (!state || !state->doc) {
        const theme::Tokens t = theme::current();
        ImGui::PushStyleColor(ImGuiCol_Text, kit::straight(t.text_dim));
        rtl::label("No document open");
        ImGui::PopStyleColor();
        return;
    }
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 5));
    const std::optional<SelInfo> summary = sel_info(app);
    const bool text_cursor = state->selection.text.has_value();
    widgets::selection_band(band_text(text_cursor, summary ? &*summary : nullptr));
    // Follows the same order as band_text, so that the band names the mode drawn under it; a
    // change to one needs the same change in the other. Past the second branch `summary` is known
    // to hold a value.
    if (text_cursor) panel_parts::text_mode(app);
    else if (!summary) document_sections(app);
    else panel_parts::object_mode(app, *summary);
    ImGui::PopStyleVar();
}

}  // namespace brivane::ui::panels::properties
