/*
 * Draws the Preferences dialog: a list of sections at the left and the chosen section's controls
 * at the right. The "section" field holds the chosen id, and a table maps that id to the function
 * that draws it. Drawing functions change nothing but the dialog's fields, so no setting takes
 * effect before OK, when confirm.cpp reads the same keys. Whether the fields hold
 * "horizontalUnits" decides between the long and the short list.
 */
#include "ui/dialogs/preferences/app_sections.h"

#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>
#include <nlohmann/json.hpp>

#include "ui/app.h"
#include "ui/dialogs/dialog.h"
#include "ui/dialogs/fields.h"
#include "ui/dialogs/preferences/doc_sections.h"
#include "ui/kit/layout.h"
#include "ui/kit/log.h"
#include "ui/kit/text_field.h"
#include "ui/kit/widgets.h"
#include "ui/widgets.h"

namespace brivane::ui::dialogs {

namespace preferences_body {

// Shown in this order. Each id must have an entry in `BODIES`, or choosing it would draw the
// General section.
constexpr Section LONG[] = {
    {"general", "General"},
    {"interface", "Interface"},
    {"type", "Type"},
    {"advancedType", "Advanced Type"},
    {"composition", "Composition"},
    {"units", "Units & Increments"},
    {"grids", "Grids"},
    {"guides", "Guides & Pasteboard"},
    {"dictionary", "Dictionary"},
    {"spelling", "Spelling"},
    {"autocorrect", "Autocorrect"},
    {"notes", "Notes"},
    {"trackChanges", "Track Changes"},
    {"storyEditor", "Story Editor Display"},
    {"display", "Display Performance"},
    {"black", "Appearance of Black"},
    {"files", "File Handling"},
};
// The long list without the six sections drawn by doc_sections.h: advanced type, units, grids,
// guides, dictionary and black.
constexpr Section SHORT[] = {
    {"general", "General"},
    {"interface", "Interface"},
    {"type", "Type"},
    {"composition", "Composition"},
    {"spelling", "Spelling"},
    {"autocorrect", "Autocorrect"},
    {"notes", "Notes"},
    {"trackChanges", "Track Changes"},
    {"storyEditor", "Story Editor Display"},
    {"display", "Display Performance"},
    {"files", "File Handling"},
};

using Body = void (*)(Dialog&);
namespace s = preferences_sections;
// Covers both lists, so one lookup serves whichever is shown. An id need not match its function's
// name: "interface" is drawn by `ui_scaling`.
constexpr std::pair<std::string_view, Body> BODIES[] = {
    {"general", &s::general},         {"interface", &s::ui_scaling},    {"type", &s::type},
    {"advancedType", &s::advanced_type}, {"composition", &s::composition}, {"units", &s::units},
    {"grids", &s::grids},             {"guides", &s::guides},           {"dictionary", &s::dictionary},
    {"spelling", &s::spelling},       {"autocorrect", &s::autocorrect}, {"notes", &s::notes},
    {"trackChanges", &s::track_changes}, {"storyEditor", &s::story_editor}, {"display", &s::display},
    {"black", &s::black},             {"files", &s::files},
};

// Shared by the list and the body so that the two panes line up.
constexpr float ROW_HEIGHT = 240;
constexpr float LIST_WIDTH = 150;
// A least width: the body grows to the space left beside the list when there is more.
constexpr float BODY_WIDTH = 300;

void gap() { ImGui::Dummy(ImVec2(0, 6)); }

// A slider of whole steps over a number field; writes only when the user moves it.
void stepped_slider(Dialog& d, std::string_view key, double fallback, int lo, int hi, int step, std::string suffix) {
    // The fallback stands in for a field that is missing or doesn't read as a number. It is for
    // display, and so are the clamping and rounding below: the field itself keeps its value until
    // the slider moves.
    const double shown = d.n(key).value_or(fallback);
    const widgets::DragField slider{.id = std::string(key),
                                    .key = std::string(key),
                                    .value = std::round(std::clamp(shown, double(lo), double(hi))),
                                    .min = double(lo),
                                    .max = double(hi),
                                    .kind = widgets::NumKind::Plain(suffix, 0),
                                    .width = 180,
                                    .slider = true};
    if (const widgets::DragField::Moved moved = widgets::DragField::show(slider); moved.value) {
        const int value = static_cast<int>(std::lround(*moved.value));
        // Whole-number division brings the value down to a step counted from `lo`, not from 0.
        // With lo 50 and step 5, 103 gives 50 + 53 / 5 * 5 = 100, and 105 stays 105. `step` must
        // not be 0.
        d.fields.insert_or_assign(std::string(key), lo + (value - lo) / step * step);
    }
}

}  // namespace preferences_body

namespace preferences_sections {

namespace b = preferences_body;

// The keys ticked here are among the `BOOLEANS` of confirm.cpp; a new check box needs its key
// there too, or OK would not send it.
void general(Dialog& d) {
    heading("When Scaling", 12);
    check(d, "scaleStrokes", "Include Stroke Weight");
    b::gap();
    heading("Transform", 12);
    check(d, "dimensionsIncludeStroke", "Dimensions Include Stroke Weight");
    check(d, "transformationsAreTotals", "Transformations are Totals");
    b::gap();
    heading("Page Numbering", 12);
    check(d, "absolutePageNumbers", "Absolute Numbering (instead of Section Numbering)");
}

void ui_scaling(Dialog& d) {
    heading("UI Scaling", 12);
    row_label("UI Size:", 180);
    // Held as a percentage. OK divides it by 100, so 125 is sent as 1.25.
    b::stepped_slider(d, "uiScale", 100, 50, 200, 5, "%");
}

void type(Dialog& d) {
    heading("Type Options", 12);
    check(d, "typographersQuotes", "Use Typographer's Quotes");
    check(d, "showFontNamesInEnglish", "Show Font Names in English");
    b::gap();
    heading("Smart Text Reflow", 12);
    check(d, "smartTextReflow", "Add and remove pages as the primary text frame's story grows and shrinks");
}

void composition(Dialog& d) {
    heading("Highlight", 12);
    check(d, "highlightKeeps", "Keep Violations");
    check(d, "highlightHj", "H&J Violations");
    check(d, "highlightCustomTracking", "Custom Tracking/Kerning");
    check(d, "highlightSubstitutedFonts", "Substituted Fonts");
    // The fallback choice is offered only when the dialog was given that field; it is sent with
    // the document's preferences and not with the engine's. Because this returns early, a control
    // added below it would be hidden as well.
    if (!d.fields.contains("glyphFallback")) return;
    b::gap();
    heading("Missing Glyphs", 12);
    check(d, "glyphFallback", "Draw Missing Glyphs from Fallback Fonts");
}

void spelling(Dialog& d) {
    heading("Dynamic Spelling", 12);
    // Unlike most check boxes here, this one ends up in the interface's own state on OK and not in
    // `prefs.set`.
    check(d, "dynamicSpelling", "Enable Dynamic Spelling (underline misspelled words)");
}

// The field's key names both the scroll area and the editor, so several editors can exist side by
// side without sharing an id.
void lines_editor(Dialog& d, std::string_view key, float max_height) {
    const std::string area = "##lines_" + std::string(key);
    if (kit::begin_scroll_area(area.c_str(), max_height)) {
        // The editor works on a copy made each frame. Writing it back only on a change leaves the
        // field alone while the user is just reading or scrolling.
        std::string text = d.s(key);
        const kit::TextFieldResponse r = kit::TextField::multiline(key).width(280).rows(8).show(text);
        if (r.changed) d.fields.insert_or_assign(std::string(key), text);
    }
    kit::end_scroll_area();
}

void autocorrect(Dialog& d) {
    heading("Options", 12);
    check(d, "autocorrect", "Enable Autocorrect");
    b::gap();
    label("Misspelled word \u2192 Correction (one per line):");
    // The text is kept as typed and split into pairs only on OK, so a half-written line causes no
    // refusal while typing. The parser takes "->" as well as the arrow.
    lines_editor(d, "autocorrectText", 150);
}

void notes(Dialog& d) {
    heading("Options", 12);
    check(d, "showNoteAnchors", "Show Note Anchors in Layout View");
}

void track_changes(Dialog& d) {
    heading("Show", 12);
    check(d, "showAddedText", "Added Text (highlighted)");
}

void story_editor(Dialog& d) {
    heading("Text Display Options", 12);
    row_label("Font Size:", 180);
    // The fallback of 14 matches the one OK uses for this field. With a step of 1 the snapping
    // leaves each whole value as it is.
    b::stepped_slider(d, "storyEditorSize", 14, 8, 36, 1, " pt");
}

void display(Dialog& d) {
    heading("Options", 12);
    row_label("Default View:", COMBO_WIDTH);
    static const Option QUALITIES[] = {{"fast", "Fast"}, {"typical", "Typical"}, {"high", "High Quality"}};
    // Anything but "fast" or "typical" shows as High Quality, with no entry selected.
    const std::string current = d.s("displayQuality");
    // OK picks its display command with the same fallback, so what the closed list shows for an
    // unknown value is also what gets applied.
    const std::string closed =
        kit::shown_text(current == "typical" ? "Typical" : current == "fast" ? "Fast" : "High Quality");
    const std::string id = "##pref_dq";
    ImGui::SetNextItemWidth(COMBO_WIDTH);
    if (kit::begin_combo(id.c_str(), closed, "displayQuality")) {
        // The entries and `end_combo` belong to an open list only, hence both stand inside the
        // condition.
        for (const Option& o : QUALITIES)
            if (selectable(o.label, current == o.value)) d.fields.insert_or_assign("displayQuality", o.value);
        kit::end_combo();
    }
}

void files(Dialog& d) {
    heading("Document Recovery Data", 12);
    row_label("Save recovery data every:", 120);
    // Minutes, shown with one decimal. The 0.5 used for a missing value is repeated in
    // `prefs_args`, and the two should stay equal so that OK sends what is shown.
    const widgets::DragField drag{.id = "recoveryMinutes",
                                  .key = "recoveryMinutes",
                                  .value = d.n("recoveryMinutes").value_or(0.5),
                                  .min = 0.1,
                                  .max = 60,
                                  .speed = 0.1,
                                  .kind = widgets::NumKind::Plain(" min", 1),
                                  .width = 120};
    if (const widgets::DragField::Moved moved = widgets::DragField::show(drag); moved.value)
        d.fields.insert_or_assign("recoveryMinutes", *moved.value);
}

}  // namespace preferences_sections

std::span<const Section> preference_sections(const Dialog& dialog) {
    // The same field decides in `confirm_preferences` whether document settings are sent, so the
    // sections offered and the settings written agree.
    if (dialog.fields.contains("horizontalUnits")) return preferences_body::LONG;
    return preferences_body::SHORT;
}

void preferences(BrivaneApp&, Dialog& dialog) {
    namespace b = preferences_body;
    // A copy taken before the list is drawn. A click changes the field but not this copy, so the
    // highlight and the body both move to the new section on the next frame.
    const std::string section = dialog.s("section");
    ImGui::BeginGroup();
    // The list of sections.
    ImGui::BeginChild("##pref_sections", ImVec2(b::LIST_WIDTH, b::ROW_HEIGHT), false);
    for (const Section& entry : preference_sections(dialog))
        if (selectable(entry.label, entry.id == section, ImGui::GetContentRegionAvail().x))
            dialog.fields.insert_or_assign("section", std::string(entry.id));
    // ImGui needs `EndChild` after each `BeginChild`, whatever that returned, which is why its
    // result isn't tested.
    ImGui::EndChild();
    ImGui::SameLine();
    // A vertical separator takes its height from the current line, so it sits between two
    // `SameLine` calls to stay beside the list.
    ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
    ImGui::SameLine();
    // The chosen section; any other text is the General section.
    ImGui::BeginChild("##pref_body", ImVec2(std::max(b::BODY_WIDTH, ImGui::GetContentRegionAvail().x), b::ROW_HEIGHT),
                      false);
    // Set before the search, so an id found in no entry leaves the General section in place.
    b::Body body = &preferences_sections::general;
    for (const auto& [id, draw] : b::BODIES)
        if (id == section) body = draw;
    // Texts wrap at the pane's right edge rather than run past it.
    ImGui::PushTextWrapPos(0.0f);
    // The body runs inside the child window and the wrap setting; both are undone right after it,
    // in reverse order.
    body(dialog);
    ImGui::PopTextWrapPos();
    ImGui::EndChild();
    ImGui::EndGroup();
}

}  // namespace brivane::ui::dialogs
