/*
 * Edits a copy of the active document's footnote options and sends the whole set to
 * "footnote.options" on OK. Opening the dialog converts the options to JSON and prefills the
 * fields; the body draws one of two pages over those fields; `footnote_args` then gathers the
 * fields of both pages, whichever is showing. Keys such as "rule.weight" are flat in the dialog
 * and become members of a nested "rule" object when sent. The choice tables pair each stored value
 * with its label and are also handed out as spans.
 */
#include "ui/dialogs/footnotes.h"

#include <nlohmann/json.hpp>

#include <imgui.h>

#include "doc/document.h"
#include "doc/notes.h"
#include "engine/session.h"
#include "json/record.h"
#include "ui/app.h"
#include "ui/dialogs/dialog.h"

namespace brivane::ui::dialogs {

namespace dialogs_footnotes {

// In this and the tables below, the first text is the value the field stores and the command
// receives, the second the label. The spans returned further down stay valid for the whole run
// because the arrays have static storage.
const Option NUMBER_STYLES[] = {
    {"arabic", "1, 2, 3, 4..."},
    {"upperRoman", "I, II, III, IV..."},
    {"lowerRoman", "i, ii, iii, iv..."},
    {"upperLetters", "A, B, C, D..."},
    {"lowerLetters", "a, b, c, d..."},
    {"arabicLeadingZero", "01, 02, 03..."},
    {"symbols", "*, \u2020, \u2021, \u00A7..."},
};
const Option RESTARTS[] = {
    {"never", "Never (continuous)"}, {"page", "Page"}, {"spread", "Spread"}, {"section", "Section"}};
const Option AFFIXES[] = {
    {"none", "None"}, {"reference", "Footnote Reference"}, {"text", "Footnote Text"}, {"both", "Both"}};
const Option POSITIONS[] = {{"superscript", "Apply Superscript"},
                            {"subscript", "Apply Subscript"},
                            {"normal", "Apply Normal"},
                            {"otSuperscript", "OpenType Superscript"}};
const Option FIRST_BASELINES[] = {{"ascent", "Ascent"},
                                  {"capHeight", "Cap Height"},
                                  {"leading", "Leading"},
                                  {"xHeight", "x Height"},
                                  {"fixed", "Fixed"}};

// A section's heading: 4 points of space, then the semibold heading.
void section(std::string_view english) {
    ImGui::Dummy(ImVec2(0, 4));
    heading(english, 12);
}

// Fills two cells, label then field, as the other row helpers do. One call therefore makes a full
// row in a two-column grid and half a row in the four-column grid of the rule.
void text_row(Dialog& dialog, std::string_view label_text, std::string_view key, float width) {
    cell();
    label(label_text);
    cell();
    text_field(dialog, key, width);
}

// A length in points when it names no unit; never negative unless `signed_`.
void length_row(Dialog& dialog, std::string_view label_text, std::string_view key, float width, bool signed_ = false) {
    NumberRule rule{.length = true, .bare = geom::Unit::points};
    // With `signed_` the lower bound is left unset, which is how the rule's offset and left indent
    // accept values below zero.
    if (!signed_) rule.least = 0.0;
    number_cells(dialog, label_text, key, width, rule);
}

void combo_row(Dialog& dialog, std::string_view label_text, std::string_view key, std::span<const Option> options) {
    cell();
    label(label_text);
    cell();
    translated_combo(dialog, key, options);
}

}  // namespace dialogs_footnotes

std::span<const Option> footnote_number_styles() { return dialogs_footnotes::NUMBER_STYLES; }
std::span<const Option> footnote_restarts() { return dialogs_footnotes::RESTARTS; }
std::span<const Option> footnote_affixes() { return dialogs_footnotes::AFFIXES; }
std::span<const Option> footnote_positions() { return dialogs_footnotes::POSITIONS; }
std::span<const Option> footnote_first_baselines() { return dialogs_footnotes::FIRST_BASELINES; }

// Lengths that cannot be read come back as null and are dropped before sending, so the command
// sees no key for them instead of a zero. Texts and switches are never null here and are always
// sent.
json::Value footnote_args(const Dialog& d) {
    json::Value args = json::Value::object();
    args["style"] = d.s("style");
    // 0 is kept as a valid start, 5000000000 is held to 4294967295, and a field that is not a
    // number gives 1.
    args["startAt"] = whole(d.n("startAt"), 1, 0, 4294967295u);
    for (const char* key : {"restart", "prefix", "suffix", "affixIn", "refPosition", "refCharStyle", "paraStyle"})
        args[key] = d.s(key);
    // The field holds the escaped form, so "^t" must be turned into a real tab character here
    // before it is sent.
    args["separator"] = unescape_separator(d.s("separator"));
    args["spaceBefore"] = d.points_or_null("spaceBefore");
    args["spaceBetween"] = d.points_or_null("spaceBetween");
    args["firstBaseline"] = d.s("firstBaseline");
    args["firstBaselineMin"] = d.points_or_null("firstBaselineMin");
    args["spanColumns"] = d.b("spanColumns");
    json::Value rule{
        {"on", d.b("rule.on")},
        {"weight", d.points_or_null("rule.weight")},
        {"color", d.s("rule.color")},
        {"width", d.points_or_null("rule.width")},
        {"offset", d.points_or_null("rule.offset")},
        {"leftIndent", d.points_or_null("rule.leftIndent")},
    };
    // The nested object has its own nulls removed before it is moved into `args`. A weight that
    // does not read thus vanishes from the rule, while "on" and "color" keep the object from being
    // empty.
    drop_nulls(rule);
    args["rule"] = std::move(rule);
    drop_nulls(args);
    return args;
}

// The command's result is returned as it is, with no `kept_on_failure` step, and the body draws no
// status line.
Confirmed confirm_footnotes(BrivaneApp& app, const Dialog& dialog) {
    return app.run("footnote.options", footnote_args(dialog));
}

// The fields are filled from a JSON copy of the options, so edits in the dialog leave the document
// alone until OK runs the command. The assignment replaces whatever dialog was open.
void open_footnote_options(BrivaneApp& app) {
    const engine::DocState* state = app.session.active_state();
    if (!state) return;
    app.ui_state.open_dialog = Dialog::prefilled("footnoteOptions", json::to_value(state->doc->footnoteOptions));
}

void footnote_options(BrivaneApp& app, Dialog& dialog) {
    using namespace dialogs_footnotes;
    // Only the exact texts count: any other "tab" shows the first page, neither button lit.
    const auto tab = dialog.fields.find("tab");
    const bool layout = tab != dialog.fields.end() && tab->second == "layout";
    const bool numbering = tab != dialog.fields.end() && tab->second == "numbering";
    // A click only writes the field. `layout` and `numbering` were read above, so the other page
    // is first drawn on the next frame.
    if (selectable("Numbering and Formatting", numbering)) dialog.fields["tab"] = "numbering";
    ImGui::SameLine();
    if (selectable("Layout", layout)) dialog.fields["tab"] = "layout";
    ImGui::Separator();
    if (!layout) {
        section("Numbering");
        if (begin_grid("fn_num", 2)) {
            combo_row(dialog, "Style:", "style", NUMBER_STYLES);
            // The limits match those in `footnote_args`; changing one without the other would let
            // the field accept a number that is then altered when sent.
            number_cells(dialog, "Start at:", "startAt", 60, count_rule(0, 4294967295.0));
            combo_row(dialog, "Restart Numbering Every:", "restart", RESTARTS);
            combo_row(dialog, "Show Prefix/Suffix in:", "affixIn", AFFIXES);
            text_row(dialog, "Prefix:", "prefix", 60);
            text_row(dialog, "Suffix:", "suffix", 60);
            end_grid();
        }
        section("Footnote Reference Number in Text");
        if (begin_grid("fn_ref", 2)) {
            combo_row(dialog, "Position:", "refPosition", POSITIONS);
            cell();
            label("Character Style:");
            cell();
            style_combo(app, dialog, "refCharStyle", true);
            end_grid();
        }
        section("Footnote Formatting");
        if (begin_grid("fn_fmt", 2)) {
            cell();
            label("Paragraph Style:");
            cell();
            style_combo(app, dialog, "paraStyle", false);
            text_row(dialog, "Separator:", "separator", 60);
            end_grid();
        }
        // Only one page is drawn in a frame. The fields of the other page stay in the dialog
        // untouched, which is why OK can send both.
        return;
    }
    section("Spacing Options");
    if (begin_grid("fn_sp", 2)) {
        length_row(dialog, "Minimum Space Before First Footnote:", "spaceBefore", 70);
        length_row(dialog, "Space Between Footnotes:", "spaceBetween", 70);
        end_grid();
    }
    section("First Baseline");
    if (begin_grid("fn_fb", 2)) {
        combo_row(dialog, "Offset:", "firstBaseline", FIRST_BASELINES);
        length_row(dialog, "Min:", "firstBaselineMin", 70);
        end_grid();
    }
    check(dialog, "spanColumns", "Span Footnotes Across Columns");
    section("Rule Above");
    // The switch does not govern the grid below: the rule's measures and colour can be edited
    // while the rule is off, and are sent either way.
    check(dialog, "rule.on", "Rule On");
    // Four columns hold two label and field pairs per row: Weight with Color, Width with Offset,
    // then Left Indent alone.
    if (begin_grid("fn_rule", 4)) {
        length_row(dialog, "Weight:", "rule.weight", 60);
        cell();
        label("Color:");
        cell();
        // Gathered again on each frame from the active document, and empty when there is none. A
        // swatch's name is both value and label, so it goes through `combo` and not the translated
        // variant used for the fixed tables.
        std::vector<Option> swatches;
        if (const engine::DocState* state = app.session.active_state())
            for (const auto& s : state->doc->swatches) swatches.push_back({s.name, s.name});
        combo(dialog, "rule.color", swatches);
        length_row(dialog, "Width:", "rule.width", 60);
        length_row(dialog, "Offset:", "rule.offset", 60, true);
        length_row(dialog, "Left Indent:", "rule.leftIndent", 60, true);
        end_grid();
    }
}

}  // namespace brivane::ui::dialogs
