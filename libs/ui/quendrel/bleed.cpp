/*
 * Builds, draws and applies the dialog that sets a document's trim size, bleed and page
 * background, then shows a report of the result. The dialog's state is its field map:
 * `bleed_dialog` seeds it from the active document, and the widgets, a printer profile or an
 * imported template overwrite the same keys. `bleed_confirm` reads the keys back, converts
 * millimetres to points, runs the page setup command if the size differs, then the bleed command.
 * If that succeeds, its JSON result becomes the fields of the report dialog; a refusal reopens the
 * same dialog with a message. Printer profiles live in the interface state, not in the document.
 */
#include "ui/quendrel/bleed.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/page.h"
#include "engine/cmd/quendrel.h"
#include "engine/quendrel/builder.h"
#include "ui/app.h"
#include "ui/i18n.h"
#include "fonts/group.h"
#include "json/utf8.h"
#include "ui/dialogs/confirm.h"
#include "ui/dialogs/dialog.h"
#include "ui/dialogs/fields.h"
#include "ui/kit/widgets.h"
#include "ui/quendrel/controls.h"
#include "ui/quendrel/links.h"
#include "ui/theme.h"
#include "ui/ui_state.h"
#include "ui/widgets.h"

namespace brivane::ui::quendrel {

namespace quendrel_bleed {

using engine::quendrel::PT_PER_MM;

// The fill swatch of the first bleed background on the spreads' top level; none when there is
// none or its swatch has no name.
std::optional<std::string> background_swatch(const doc::Document& document) {
    for (const auto& spread : document.spreads)
        for (const auto& item : spread->items)
            if (item->label == engine::cmd::quendrel::BLEED_BACKGROUND) {
                // The first labelled item decides: if it has no swatch the search ends here, even
                // when a later spread has a background with one.
                if (item->fill.swatch.empty()) return std::nullopt;
                return item->fill.swatch;
            }
    return std::nullopt;
}

// The hints' and the report's dim text, and its strong text.
kit::Rgba dim() { return theme::current().text_dim; }
kit::Rgba strong() { return theme::current().text_strong; }
// The colour of the report's line when no page list has anything to show.
constexpr kit::Rgba PINK{255, 0, 186, 255};
// The wrap width of most notes, and the least width of the strip under the title.
constexpr float WIDTH = 460;

// The printer's test strip under the title: cyan, magenta, yellow and black bands.
void mire_strip(float x, float y, float width, float height) {
    // The strip goes straight into the window's draw list, which does not move the layout cursor,
    // so the caller reserves the space itself.
    static constexpr ImU32 BANDS[] = {IM_COL32(0, 174, 239, 255), IM_COL32(236, 0, 140, 255),
                                      IM_COL32(255, 242, 0, 255), IM_COL32(35, 31, 32, 255)};
    ImDrawList* list = ImGui::GetWindowDrawList();
    // Each band's edges come from its index, so neighbours share an edge: at width 460 a band is
    // 115 wide and they start at 0, 115, 230 and 345.
    const float band = width / 4;
    for (int i = 0; i < 4; ++i)
        list->AddRectFilled(ImVec2(x + band * float(i), y), ImVec2(x + band * float(i + 1), y + height), BANDS[i]);
}

void hint(std::string_view english) { note(english, 11, dim(), WIDTH); }

// JSON has no form for NaN or infinity, so such a value goes to a command as null.
json::Value finite_or_null(double v) { return std::isfinite(v) ? json::Value(v) : json::Value(); }

// The result points into `v`, so it holds only while `v` lives and is not changed. It is null both
// when `v` is no object and when the key is missing; `numbers` accepts that null as it is.
const json::Value* member(const json::Value& v, const char* key) {
    if (!v.is_object()) return nullptr;
    const auto it = v.find(key);
    return it == v.end() ? nullptr : &*it;
}

double number_or_zero(const json::Value& v, const char* key) {
    const json::Value* m = member(v, key);
    return m && m->is_number() ? m->get<double>() : 0.0;
}

// A field's text ("" when missing or not a text).
std::string text_of(const Dialog& dialog, std::string_view key) {
    const auto it = dialog.fields.find(key);
    return it != dialog.fields.end() && it->second.is_string() ? it->second.get<std::string>() : std::string();
}

// The numbers of an array (other elements passed over); none when it is not an array.
std::optional<std::vector<double>> numbers(const json::Value* v) {
    // None and an empty list differ: an array without any number gives an empty list, a missing
    // value or a plain number gives none.
    if (!v || !v->is_array()) return std::nullopt;
    std::vector<double> out;
    for (const json::Value& e : *v)
        if (e.is_number()) out.push_back(e.get<double>());
    return out;
}

// The sides 3, 3, 0 and 3 come out as the four formatted numbers with " / " between them; an empty
// list gives an empty text.
std::string joined(const std::vector<double>& values) {
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) out += (i ? " / " : "") + fmt(values[i]);
    return out;
}

// The swatches a background may use: the document's, without "[None]" and the hidden ones.
std::vector<std::string> swatch_choices(const BrivaneApp& app) {
    std::vector<std::string> out;
    // Without an open document the list stays empty and the dropdown has nothing to offer.
    if (const engine::DocState* state = app.session.active_state())
        for (const color::Swatch& swatch : state->doc->swatches)
            if (swatch.name != doc::SWATCH_NONE && !swatch.hidden) out.push_back(swatch.name);
    return out;
}

// The name in the "swatch" field is shown even when the document has no such swatch among its
// choices; then no row is selected.
void swatch_combo(const BrivaneApp& app, Dialog& dialog) {
    const std::string current = text_of(dialog, "swatch");
    const std::vector<std::string> choices = swatch_choices(app);
    std::optional<std::size_t> selected;
    for (std::size_t i = 0; i < choices.size(); ++i)
        if (choices[i] == current) selected = i;
    ImGui::PushID("qd_bleed_swatch");
    const std::optional<std::size_t> chosen = widgets::dropdown_list(current, choices, selected, dialogs::COMBO_WIDTH);
    ImGui::PopID();
    // Picking another swatch also moves the background choice to "swatch", so the pick takes
    // effect without a click on its radio button. Picking the name already shown changes neither
    // field.
    if (chosen && *chosen < choices.size() && choices[*chosen] != current) {
        dialog.fields.insert_or_assign("swatch", choices[*chosen]);
        dialog.fields.insert_or_assign("background", "swatch");
    }
}

// The report's list of pages of one kind, when it has any; whether it showed.
bool page_list(std::string_view language, const Dialog& dialog, std::string_view key, std::string_view title) {
    const auto it = dialog.fields.find(key);
    if (it == dialog.fields.end() || !it->second.is_array()) return false;
    std::vector<std::string> pages;
    for (const json::Value& e : it->second)
        if (e.is_string()) pages.push_back(e.get<std::string>());
    // Returning before the heading is drawn keeps an empty kind out of the report, and the false
    // result lets the report tell whether anything showed at all.
    if (pages.empty()) return false;
    section(title);
    std::string list;
    // A long list is cut at 40 names: with 43 pages the first 40 are written, followed by " …
    // (+3)".
    for (std::size_t i = 0; i < pages.size() && i < 40; ++i) list += (i ? ", " : "") + pages[i];
    if (pages.size() > 40) list += fmt::format(" … (+{})", pages.size() - 40);
    note(i18n::fill(language, "Pages: {}", list), 11, dim(), WIDTH, true);
    return true;
}

// The number fields of the trim size and bleed grid, in their order: the bounds are the bleed
// command's (bleed 0 to 20 mm, safety margin 0 to 50 mm, resolution 1 to 2400 ppi).
const std::vector<NumberSpec>& grid() {
    using widgets::NumRule;
    // Built once and shared by the dialog's set-up, the table that draws the fields and the check
    // before a profile is saved. A field added here is drawn and checked by these, but
    // `bleed_dialog` must still seed its key and `bleed_confirm` must read it.
    static const std::vector<NumberSpec> specs = {
        {"trimWidth", "Trim width (mm)", NumRule::millimetres(0)},
        {"trimHeight", "Trim height (mm)", NumRule::millimetres(0)},
        {"bleed", "Bleed (mm)", NumRule::millimetres(0, 20)},
        {"safe", "Safety margin for text (mm)", NumRule::millimetres(0, 50)},
        {"minPpi", "Minimum image resolution (ppi)", {widgets::NumKind::Plain({}, 3).refusing(), 1, 2400}},
    };
    return specs;
}

// A report field as JSON text, 0 when missing.
std::string count_text(const Dialog& dialog, std::string_view key) {
    // The value is written as JSON, so a number reads plainly while a text would keep its quotes.
    const auto it = dialog.fields.find(key);
    return it == dialog.fields.end() ? "0" : it->second.dump();
}

}  // namespace quendrel_bleed

Dialog bleed_dialog(const BrivaneApp& app) {
    using quendrel_bleed::PT_PER_MM;
    // Without an open document the dialog starts from 210 × 297 mm with no bleed.
    double width = 210, height = 297, largest = 0;
    bool inside_zero = true, facing = false;
    std::optional<std::string> swatch;
    if (const engine::DocState* state = app.session.active_state()) {
        const doc::DocSettings& settings = state->doc->settings;
        width = settings.pageWidth / PT_PER_MM;
        height = settings.pageHeight / PT_PER_MM;
        // The dialog has one bleed field for four sides, so the largest side stands for them:
        // sides worth 3, 3, 0 and 3 mm show as 3, and the zero is kept apart as `inside_zero`.
        for (double side : settings.bleed) largest = std::max(largest, side);
        largest /= PT_PER_MM;
        // The sides run top, bottom, inside, outside, the order the report prints, so index 2 is
        // the spine side.
        inside_zero = settings.bleed[2] == 0;
        facing = settings.facingPages;
        swatch = quendrel_bleed::background_swatch(*state->doc);
    }
    // A document without bleed starts with a black background proposed. One that already has bleed
    // starts with "none", so that applying again does not add a background it lacked. A background
    // found in the document overrides both below.
    std::string background = largest > 0 ? "none" : "black";
    std::string swatch_name;
    if (swatch) {
        namespace q = engine::cmd::quendrel;
        // The two built-in blacks have radio buttons of their own; any other swatch selects the
        // "swatch" button and fills in its name.
        if (*swatch == q::RICH_BLACK) background = "richBlack";
        else if (*swatch == q::RGB_BLACK) background = "black";
        else {
            background = "swatch";
            swatch_name = *swatch;
        }
    }
    // The sizes are stored as text, as the user would type them, and are read back through `num`.
    // "noSpine" needs `largest > 0` because a document with no bleed also has a zero inside;
    // without that test it would open with the box ticked.
    Dialog dialog = Dialog::new_("qdBleed", {{"trimWidth", fmt(width)},
                                             {"trimHeight", fmt(height)},
                                             {"bleed", largest > 0 ? fmt(largest) : "3"},
                                             {"noSpine", largest > 0 && inside_zero && !facing},
                                             {"singlePages", false},
                                             {"facing", facing},
                                             {"extend", true},
                                             {"background", background},
                                             {"swatch", swatch_name},
                                             {"safe", "5"},
                                             {"minPpi", "300"},
                                             {"profile", ""},
                                             {"profileName", ""}});
    note_numbers(dialog, quendrel_bleed::grid());
    return dialog;
}

}  // namespace brivane::ui::quendrel

namespace brivane::ui::quendrel {

// Overwrites only the sizes and the two spine choices; the background, its swatch, the "extend"
// box and "facing" stay as they are. The name also goes to "profileName", so saving after an edit
// replaces this profile unless another name is typed.
void choose_printer_profile(Dialog& dialog, const PrinterProfile& profile) {
    dialog.fields.insert_or_assign("profile", profile.name);
    dialog.fields.insert_or_assign("profileName", profile.name);
    dialog.fields.insert_or_assign("trimWidth", fmt(profile.trimWidth));
    dialog.fields.insert_or_assign("trimHeight", fmt(profile.trimHeight));
    dialog.fields.insert_or_assign("bleed", fmt(profile.bleed));
    dialog.fields.insert_or_assign("safe", fmt(profile.safe));
    dialog.fields.insert_or_assign("minPpi", fmt(profile.minPpi));
    dialog.fields.insert_or_assign("noSpine", profile.noSpine);
    dialog.fields.insert_or_assign("singlePages", profile.singlePages);
}

// Reads the fields as they stand, without checking bounds; `printer_profile_rows` does that before
// calling. A blank trim size is stored as 0, and the other blanks take the dialog's starting
// values 3, 5 and 300.
void save_printer_profile(BrivaneApp& app, Dialog& dialog, const std::string& name) {
    PrinterProfile profile;
    profile.name = name;
    profile.trimWidth = num(dialog, "trimWidth").value_or(0);
    profile.trimHeight = num(dialog, "trimHeight").value_or(0);
    profile.bleed = num(dialog, "bleed").value_or(3);
    profile.safe = num(dialog, "safe").value_or(5);
    profile.minPpi = num(dialog, "minPpi").value_or(300);
    profile.noSpine = dialog.b("noSpine");
    profile.singlePages = dialog.b("singlePages");
    // Numbers that are not finite never reach ui.json.
    for (double* v : {&profile.trimWidth, &profile.trimHeight, &profile.bleed, &profile.safe, &profile.minPpi})
        if (!std::isfinite(*v)) *v = 0;
    std::vector<PrinterProfile>& list = app.ui_state.printerProfiles;
    // Removing the same name first makes saving an overwrite. The match is exact, so "Press" and
    // "press" are two profiles, while the sort below ignores case and places them side by side.
    std::erase_if(list, [&](const PrinterProfile& p) { return p.name == name; });
    list.push_back(std::move(profile));
    if (list.size() >= 2)
        std::ranges::stable_sort(list, {}, [](const PrinterProfile& p) { return fonts::group::lower(p.name); });
    // Makes the saved profile the chosen one, so the dropdown shows it and the Delete button
    // refers to it.
    dialog.fields.insert_or_assign("profile", name);
}

void printer_profile_rows(BrivaneApp& app, Dialog& dialog) {
    using namespace quendrel_bleed;
    std::vector<PrinterProfile>& list = app.ui_state.printerProfiles;
    // Choose, or delete the chosen one.
    const std::string chosen_name = text_of(dialog, "profile");
    dialogs::label("Printer profile");
    ImGui::SameLine();
    std::vector<std::string> names;
    std::optional<std::size_t> selected;
    for (std::size_t i = 0; i < list.size(); ++i) {
        names.push_back(list[i].name);
        // If two entries share a name, the first is the selected one.
        if (!selected && list[i].name == chosen_name) selected = i;
    }
    ImGui::PushID("qd_printer_profile");
    const std::optional<std::size_t> taken =
        widgets::dropdown_list(chosen_name.empty() ? "\u2014" : chosen_name, names, selected, 200);
    ImGui::PopID();
    // A copy is handed over, so the profile being read does not depend on the list staying
    // unchanged.
    if (taken && *taken < list.size()) choose_printer_profile(dialog, PrinterProfile(list[*taken]));
    // `chosen_name` was copied before the dropdown ran, so the first profile picked in a session
    // gets its Delete button on the next frame.
    if (!chosen_name.empty()) {
        ImGui::SameLine();
        if (kit::button("Delete").clicked) {
            // Deleting clears the choice but leaves the sizes and the typed name in place, so the
            // profile can be saved again at once.
            std::erase_if(list, [&](const PrinterProfile& p) { return p.name == chosen_name; });
            dialog.fields.insert_or_assign("profile", "");
        }
    }
    // Save under a name.
    dialogs::text_field(dialog, "profileName", 180);
    ImGui::SameLine();
    // The name is trimmed before it is tested and stored: a name of spaces only disables the
    // button, and " Press " saves as "Press".
    const std::string name(json::utf8::trim(text_of(dialog, "profileName")));
    ImGui::BeginDisabled(name.empty());
    const bool save = kit::button("Save as Printer Profile").clicked;
    ImGui::EndDisabled();
    if (!save || name.empty()) return;
    // A size that the field refuses is not saved as some other number: the field is named and
    // takes the keyboard.
    for (const NumberSpec& spec : grid())
        if (const std::optional<std::string> why = dialogs::number_refusal(dialog, spec.key)) {
            // Checking stops at the first refused field in the grid's order, so one message and
            // one focus are given at a time.
            app.refuse(*why);
            dialogs::keyboard_to(dialog, spec.key);
            return;
        }
    save_printer_profile(app, dialog, name);
}

void import_printer_template(BrivaneApp& app, Dialog& dialog) {
    // The pick is answered through the callback, which gets the dialog and the chosen path. The
    // kind must match the one `open_filters` knows exactly, or the picker offers the program's
    // documents instead.
    dialogs::pick_for_dialog(app, dialog, {PickMode::Open, "printerTemplate", ""}, &apply_printer_template);
}

void apply_printer_template(BrivaneApp& app, Dialog& dialog, const std::string& chosen) {
    using namespace quendrel_bleed;
    const std::optional<std::string> path = chosen;
    auto imported = app.run("quendrel.printerTemplate", {{"path", *path}});
    // The first run lets the PDF give its own trim size. Only an error that mentions "TrimBox"
    // leads to a second run with the typed width and height, and only when both can be read. This
    // test and the message below depend on that word staying in the command's error text.
    if (!imported && imported.error().find("TrimBox") != std::string::npos) {
        const auto w = num(dialog, "trimWidth"), h = num(dialog, "trimHeight");
        if (w && h)
            imported =
                app.run("quendrel.printerTemplate",
                        {{"path", *path}, {"trimWidth", finite_or_null(*w)}, {"trimHeight", finite_or_null(*h)}});
    }
    // A failed import changes the message alone; the sizes and the template name from before
    // remain.
    if (!imported) {
        const std::string& e = imported.error();
        dialog.fields.insert_or_assign(
            "message", e.find("TrimBox") != std::string::npos
                           ? i18n::fill(app.ui_state.language,
                                        "This PDF does not give its trim size (TrimBox). Type the trim width and "
                                        "height below (the printer gives them), then import it again. ({})",
                                        e)
                           : i18n::fill(app.ui_state.language, "Template not imported: {}", e));
        return;
    }
    const json::Value& r = *imported;
    const double width = number_or_zero(r, "trimWidth"), height = number_or_zero(r, "trimHeight");
    // A missing or malformed bleed gives none, which ends as a bleed of 0 and an empty text in the
    // message.
    const std::optional<std::vector<double>> bleeds = numbers(member(r, "bleed"));
    double largest = 0;
    if (bleeds)
        for (double b : *bleeds) largest = std::max(largest, b);
    dialog.fields.insert_or_assign("trimWidth", fmt(width));
    dialog.fields.insert_or_assign("trimHeight", fmt(height));
    dialog.fields.insert_or_assign("bleed", fmt(largest));
    // Sides of 3, 3, 0 and 3 give a bleed of 3 with "noSpine" ticked. Four zeros leave it
    // unticked, since a template without bleed says nothing about the spine.
    dialog.fields.insert_or_assign("noSpine", bleeds && bleeds->size() >= 3 && (*bleeds)[2] == 0 && largest > 0);
    const std::string name = file_name(*path);
    dialog.fields.insert_or_assign("template", name);
    const json::Value* source = member(r, "source");
    // "given" marks a trim size taken from the typed fields rather than read from the PDF, and the
    // message tells the user so.
    const bool given = source && source->is_string() && source->get<std::string>() == "given";
    const std::string_view language = app.ui_state.language;
    std::string message = given
                              ? i18n::fill(language,
                                           "Template {}: trim size {} × {} mm, bleed {} mm (the trim size typed in the "
                                           "window: the PDF has no TrimBox).",
                                           name, fmt(width), fmt(height), bleeds ? joined(*bleeds) : std::string())
                              : i18n::fill(language, "Template {}: trim size {} × {} mm, bleed {} mm.", name,
                                           fmt(width), fmt(height), bleeds ? joined(*bleeds) : std::string());
    // The finished message becomes the first argument of a second sentence, so the warning is
    // added to it instead of replacing it.
    if (const json::Value* warning = member(r, "warning"); warning && warning->is_string())
        message = i18n::fill(language, "{} Warning: {}.", message, warning->get<std::string>());
    dialog.fields.insert_or_assign("message", std::move(message));
}

void bleed_body(BrivaneApp& app, Dialog& dialog) {
    using namespace quendrel_bleed;
    // 1. The strip under the title.
    {
        const float width = std::max(ImGui::GetContentRegionAvail().x, WIDTH);
        // The position is taken before `Dummy` moves the cursor; the strip is then drawn over the
        // space that `Dummy` reserved.
        const ImVec2 at = ImGui::GetCursorScreenPos();
        ImGui::Dummy(ImVec2(width, 4));
        mire_strip(at.x, at.y, width, 4);
        ImGui::Dummy(ImVec2(0, 6));
    }
    // 2-4. The printer template.
    section("Printer template");
    hint(
        "Import the PDF template from the printer's website: its trim size and bleed are read, and it shows on every "
        "page on a locked layer that doesn't print.");
    if (kit::button("Import a Printer Template (PDF)\u2026").clicked) import_printer_template(app, dialog);
    if (const auto it = dialog.fields.find("template"); it != dialog.fields.end() && it->second.is_string()) {
        ImGui::SameLine();
        note(it->second.get<std::string>(), 11, dim(), 0, true);
    }
    // The import and a refused OK write the same "message" field, so the latest of the two is what
    // shows here.
    if (const auto it = dialog.fields.find("message"); it != dialog.fields.end() && it->second.is_string())
        note(it->second.get<std::string>(), 11, strong(), WIDTH, true);
    // 5. The printer profiles.
    printer_profile_rows(app, dialog);
    // 6. Trim size and bleed.
    section("Trim size and bleed");
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(5, 2));
    // `EndTable` may be called only when `BeginTable` returned true, while the style variable
    // pushed before it must be popped in either case.
    if (ImGui::BeginTable("qd_bleed_grid", 2, ImGuiTableFlags_SizingFixedFit)) {
        for (const NumberSpec& spec : grid()) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            dialogs::label(spec.label);
            ImGui::TableNextColumn();
            number_field(dialog, spec, 70);
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
    // 7. The spine.
    if (dialog.b("facing")) {
        dialogs::check(dialog, "singlePages",
                       "Single pages: bleed on the 4 sides of every page (turns Facing Pages off)");
        hint("Facing pages have no bleed at the spine. Check this if the printer wants it on every side of each page.");
    } else {
        dialogs::check(dialog, "noSpine", "No bleed on the spine side (inside)");
    }
    // 8. Objects at the edge.
    section("Objects at the edge");
    dialogs::check(dialog, "extend", "Extend objects touching the trim to the bleed edge");
    hint(
        "Filled images are re-cropped to cover the bleed; fitted images keep their exact size (the background shows "
        "in the bleed).");
    // 9-11. The background.
    section("Background behind every page");
    // The last-but-one text of each button is the value stored in "background". `bleed_confirm`
    // passes it to the command unchanged, except "swatch", which it replaces with the chosen
    // swatch's name.
    radio(dialog, "background", "none", "None");
    radio(dialog, "background", "black", "Black RGB 0 0 0 (the black of RGB images: no visible seam)");
    radio(dialog, "background", "richBlack", "Rich black C60 M40 Y40 K100");
    radio(dialog, "background", "swatch", "Swatch:");
    ImGui::SameLine();
    swatch_combo(app, dialog);
    hint("Page + bleed, on the locked \"Fond perdu\" layer at the bottom; applying again replaces it.");
    hint(
        "Then export the PDF with \"Use document bleed\": the PDF is the trim size plus the bleed, its TrimBox at "
        "the trim.");
    // Why OK was refused, until a field takes a value.
    dialogs::status_line(dialog);
}

std::expected<json::Value, std::string> bleed_confirm(BrivaneApp& app, const Dialog& dialog) {
    using namespace quendrel_bleed;
    // The dialog is passed as const, so the message goes into a copy that is put back as the open
    // dialog. What the user typed survives the refusal, and the same text is returned as the
    // error.
    const auto fail = [&](std::string text) -> std::expected<json::Value, std::string> {
        Dialog again = dialog;
        again.fields.insert_or_assign("message", text);
        app.ui_state.open_dialog = std::move(again);
        return std::unexpected(std::move(text));
    };
    const std::string_view language = app.ui_state.language;
    // A text that does not read or lies beyond its field's bounds is refused before, by the
    // field's name (`dialogs::confirm`); here a field left blank, which takes the keyboard.
    const auto w = num(dialog, "trimWidth"), h = num(dialog, "trimHeight");
    if (!w || !h) {
        // When both are blank the width is named first; the height gets the keyboard only if the
        // width was read.
        dialogs::keyboard_to(dialog, w ? "trimHeight" : "trimWidth");
        return fail(std::string(i18n::tr(language, "Type the trim width and height in mm.")));
    }
    const auto b = num(dialog, "bleed");
    // Written as a negated range so that NaN, which fails every comparison, is refused as well.
    if (!b || !(*b >= 0 && *b <= 20)) {
        dialogs::keyboard_to(dialog, "bleed");
        return fail(std::string(i18n::tr(language, "The bleed must be between 0 and 20 mm.")));
    }
    if (const engine::DocState* state = app.session.active_state()) {
        const doc::DocSettings& settings = state->doc->settings;
        // Up to 0.05 mm of difference counts as the same size, because the fields hold formatted
        // text. A page of 210.02 mm against a typed 210 runs no page setup, which would otherwise
        // adjust the layout over a rounding.
        if (std::abs(settings.pageWidth / PT_PER_MM - *w) > 0.05 ||
            std::abs(settings.pageHeight / PT_PER_MM - *h) > 0.05) {
            auto setup = app.run("layout.documentSetup", {{"width", finite_or_null(*w * PT_PER_MM)},
                                                          {"height", finite_or_null(*h * PT_PER_MM)},
                                                          {"adjustLayout", true}});
            if (!setup) return fail(i18n::fill(language, "Page size not applied: {}", setup.error()));
        }
    }
    // A profile can bring "singlePages" into a document without facing pages; it has no effect
    // there.
    const bool single_pages = dialog.b("facing") && dialog.b("singlePages");
    // With a bleed of 3, "noSpine" sends the array 3, 3, 0, 3, and otherwise the single number 3
    // is sent. Braces build the array and parentheses the number, so the two forms are not
    // interchangeable.
    const json::Value bleed = !single_pages && dialog.b("noSpine") ? json::Value{*b, *b, 0.0, *b} : json::Value(*b);
    std::string background = "none";
    const auto kind = dialog.fields.find("background");
    if (kind != dialog.fields.end() && kind->second.is_string()) background = kind->second.get<std::string>();
    if (background == "swatch") {
        const auto swatch = dialog.fields.find("swatch");
        background =
            swatch != dialog.fields.end() && swatch->second.is_string() ? swatch->second.get<std::string>() : "none";
    }
    // A blank safety margin or resolution falls back to 5 and 300, the values the dialog starts
    // with.
    auto applied = app.run("quendrel.applyBleed", {{"bleed", bleed},
                                                   {"singlePages", single_pages},
                                                   {"extend", dialog.b("extend")},
                                                   {"background", background},
                                                   {"safe", finite_or_null(num(dialog, "safe").value_or(5))},
                                                   {"minPpi", finite_or_null(num(dialog, "minPpi").value_or(300))}});
    if (!applied) return fail(i18n::fill(language, "Bleed not applied: {}", applied.error()));
    const json::Value& r = *applied;
    const auto json_text = [&](const char* key) {
        const json::Value* m = member(r, key);
        return m ? m->dump() : std::string("null");
    };
    app.status(i18n::fill(language, "Bleed applied: {} object(s) extended, {} background(s).", json_text("extended"),
                          json_text("backgrounds")));
    // The command's result is used directly as the report's fields, so the keys
    // `bleed_report_body` looks up are the command's own names.
    app.ui_state.open_dialog = Dialog::new_("qdBleedReport", r);
    return r;
}

void bleed_report_body(BrivaneApp& app, Dialog& dialog) {
    using namespace quendrel_bleed;
    const std::string_view language = app.ui_state.language;
    const auto bleed = dialog.fields.find("bleed");
    const std::optional<std::vector<double>> sides = numbers(bleed == dialog.fields.end() ? nullptr : &bleed->second);
    note(i18n::fill(language, "Bleed (top / bottom / inside / outside): {} mm", sides ? joined(*sides) : std::string()),
         13, strong(), WIDTH, true, true);
    note(i18n::fill(language, "{} object(s) extended to the bleed edge, {} page background(s).",
                    count_text(dialog, "extended"), count_text(dialog, "backgrounds")),
         kit::FontSelection{}.size, theme::current().text, WIDTH, true);
    bool any = false;
    // The call stands left of `||` on purpose: with `any` first, one list that showed would
    // short-circuit the calls after it and hide their lists.
    any = page_list(language, dialog, "gaps", "Objects that stop at the trim (a white edge may show)") || any;
    any = page_list(language, dialog, "locked", "Locked objects not extended") || any;
    any = page_list(language, dialog, "textNearTrim", "Text in the safety zone (it may be cut)") || any;
    any = page_list(language, dialog, "lowResolution", "Images below the minimum resolution") || any;
    if (!any)
        note("Nothing to report: the document is ready for a PDF export with bleed.", kit::FontSelection{}.size, PINK,
             WIDTH);
    ImGui::Dummy(ImVec2(0, 4));
    note("Export: File › Export PDF, tick \"Use document bleed\".", 11, dim(), WIDTH);
}

}  // namespace brivane::ui::quendrel
