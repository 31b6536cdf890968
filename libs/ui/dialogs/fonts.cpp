/*
 * Lists the document's fonts, lets the user pick one and a replacement, and sends the pair to
 * "font.replace" on OK. The engine's answer to "font.list" is kept as JSON in a dialog field and
 * read into entries on each frame; the header and the rows share that one reading. A click on a
 * row and a choice in the drop-downs end up in dialog fields, from which the command's parameters
 * are built.
 */
#include "ui/dialogs/fonts.h"

#include <nlohmann/json.hpp>

#include <imgui.h>

#include "engine/session.h"
#include "ui/app.h"
#include "ui/dialogs/dialog.h"
#include "ui/dialogs/fields.h"
#include "ui/i18n.h"
#include "ui/kit/layout.h"
#include "ui/panels/font_menu.h"

namespace brivane::ui::dialogs {

namespace dialogs_fonts {

// The red of fonts that are missing.
constexpr kit::Rgba MISSING_RED{229, 75, 75, 255};

// The type is checked first because `get<std::string>()` throws on a value that is not a string.
// An absent member and one of another type both read as empty.
std::string text_member(const json::Value& v, const char* key) {
    const auto it = v.find(key);
    return it != v.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Only JSON true counts: an absent member, the number 1 or the text "true" reads as false.
bool true_member(const json::Value& v, const char* key) {
    const auto it = v.find(key);
    return it != v.end() && it->is_boolean() && it->get<bool>();
}

// The picked font is copied out before the loop, since a click overwrites those fields while rows
// are still being drawn; the highlight follows on the next frame. Family and style must both
// match, so another style of the same family is not lit.
void font_list(Dialog& dialog, const std::vector<FontEntry>& fonts) {
    const std::string family = dialog.s("family"), style = dialog.s("style");
    if (kit::begin_scroll_area("ff_list", 180))
        for (std::size_t i = 0; i < fonts.size(); ++i) {
            const FontEntry& f = fonts[i];
            const std::string text = font_row_text(f);
            // Two rows can have the same text, such as two empty entries; the index gives each its
            // own ImGui ID, which keeps their clicks apart.
            ImGui::PushID(static_cast<int>(i));
            const bool clicked = text_row(text, text, f.family == family && f.style == style, 0,
                                          f.missing ? std::optional(MISSING_RED) : std::nullopt);
            ImGui::PopID();
            if (clicked) {
                dialog.fields.insert_or_assign("family", f.family);
                dialog.fields.insert_or_assign("style", f.style);
            }
        }
    kit::end_scroll_area();
}

void replacement(BrivaneApp& app, Dialog& dialog) {
    if (!begin_grid("ff_to", 2)) return;
    const bool english = app.session.prefs.showFontNamesInEnglish;
    std::vector<Option> families;
    // The preference for English names changes only the label. The value stored is the family's
    // own name, whichever name is shown.
    for (const panels::FamilyInfo& f : *panels::font_menu(app))
        families.push_back({f.family, panels::display_name(f, english)});
    cell();
    label("Font Family:");
    cell();
    combo(dialog, "toFamily", families);
    std::vector<Option> styles;
    // Built after the family drop-down has run, so the styles are those of the family the field
    // holds by then.
    for (std::string& s : panels::family_styles(app.session, dialog.s("toFamily"))) styles.push_back({s, s});
    cell();
    label("Font Style:");
    cell();
    combo(dialog, "toStyle", styles);
    end_grid();
}

}  // namespace dialogs_fonts

std::vector<FontEntry> font_entries(const Dialog& dialog) {
    std::vector<FontEntry> out;
    const auto it = dialog.fields.find("_fonts");
    if (it == dialog.fields.end() || !it->second.is_array()) return out;
    for (const json::Value& v : it->second) {
        if (!v.is_object()) {
            // An empty entry is added rather than the element skipped, so rows and the header's
            // count still match the array's length.
            out.emplace_back();
            continue;
        }
        // A missing family and a missing style are merged into one mark here; the row's colour,
        // its warning sign and the header's count cannot tell them apart.
        out.push_back({dialogs_fonts::text_member(v, "family"), dialogs_fonts::text_member(v, "style"),
                       dialogs_fonts::true_member(v, "missing") || dialogs_fonts::true_member(v, "styleMissing")});
    }
    return out;
}

std::string font_row_text(const FontEntry& font) {
    return (font.missing ? "\u26A0 " : "") + font.family + " " + font.style;
}

// Three fonts, one of them marked, give a count of 3 and a missing count of 1: marked fonts are
// part of the total.
std::string font_count_header(std::string_view language, const std::vector<FontEntry>& fonts) {
    std::size_t missing = 0;
    for (const FontEntry& f : fonts) missing += f.missing ? 1 : 0;
    return i18n::fill(language, "Fonts in Document: {count}    Missing: {missing}", fmt::arg("count", fonts.size()),
                      fmt::arg("missing", missing));
}

// With family "A", replacement "B" and both styles empty, the result is {"family": "A",
// "toFamily": "B"}. The style keys are left out, not sent as empty texts.
std::optional<json::Value> find_font_args(const Dialog& dialog) {
    const std::string family = dialog.s("family"), to_family = dialog.s("toFamily");
    if (family.empty() || to_family.empty()) return std::nullopt;
    json::Value args{{"family", family}, {"toFamily", to_family}};
    if (std::string style = dialog.s("style"); !style.empty()) args["style"] = std::move(style);
    if (std::string style = dialog.s("toStyle"); !style.empty()) args["toStyle"] = std::move(style);
    return args;
}

Confirmed confirm_find_font(BrivaneApp& app, const Dialog& dialog) {
    std::optional<json::Value> args = find_font_args(dialog);
    // An incomplete choice returns a null value, not a failure, so it does not go through
    // `kept_on_failure`.
    if (!args) return json::Value();
    return kept_on_failure(app, dialog, app.run("font.replace", std::move(*args)));
}

void find_font(BrivaneApp& app, Dialog& dialog) {
    // Asked once: a refusal (no document) is kept as null, so it is not asked again every frame.
    if (!dialog.fields.contains("_fonts")) {
        auto listed = app.session.execute("font.list", json::Value::object());
        dialog.fields.insert_or_assign("_fonts", listed ? std::move(*listed) : json::Value());
    }
    // Read from the stored answer, not from the document: while the field exists, a later change
    // to the document's fonts does not alter the list.
    const std::vector<FontEntry> fonts = font_entries(dialog);
    label(font_count_header(app.ui_state.language, fonts));
    dialogs_fonts::font_list(dialog, fonts);
    ImGui::Dummy(ImVec2(0, 8));
    heading("Replace With", 12);
    dialogs_fonts::replacement(app, dialog);
    note("OK changes all: text and paragraph/character styles.", 11);
    status_line(dialog);
}

}  // namespace brivane::ui::dialogs
