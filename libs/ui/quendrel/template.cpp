/*
 * Builds, draws and reads the dialog that starts a document from a template. Its state lives in
 * the dialog's named fields: a template's record fills them, the body edits them, and on OK they
 * become JSON arguments whose margins are checked before the engine is asked. The field names tie
 * these steps together, so a renamed one must change in the number table, the defaults, the body
 * and the arguments at once. Picking another card swaps the whole dialog for a fresh one in the
 * middle of drawing, so the column after the cards looks its template up again.
 */
#include "ui/quendrel/template.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "engine/cmd/quendrel.h"
#include "ui/app.h"
#include "ui/dialogs/dialog.h"
#include "ui/dialogs/fields.h"
#include "ui/kit/layout.h"
#include "ui/quendrel/controls.h"
#include "ui/quendrel/start.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace brivane::ui::quendrel {

namespace quendrel_template {

namespace tq = engine::cmd::quendrel;

constexpr float CARD_W = 165, CARD_H = 210, CARD_GAP = 10;

// An unknown key falls back to "carnet", so the engine's table must keep a template under that
// key.
const tq::Template& record(std::string_view key) {
    const tq::Template* found = tq::template_(key);
    return found ? *found : *tq::template_("carnet");
}

// The field "template" when it is a text, else "carnet".
std::string current_key(const Dialog& d) {
    const auto it = d.fields.find("template");
    return it != d.fields.end() && it->second.is_string() ? it->second.get<std::string>() : std::string("carnet");
}

// A number, or null when it is not finite.
json::Value finite_or_null(double v) { return std::isfinite(v) ? json::Value(v) : json::Value(); }

void grid_label(std::string_view english) {
    dialogs::cell();
    dialogs::label(english);
}

// The pages: a whole count that a template makes up to 999 of, more refused, never cut down;
// fewer than one is one page, as the person is told.
widgets::NumRule pages_rule() {
    widgets::NumKind kind = widgets::NumKind::Plain({}, 0).refusing_above();
    kind.whole = true;
    // The upper limit is the engine's own constant, so the field follows when that changes.
    return {kind, 1, static_cast<double>(engine::cmd::quendrel::TEMPLATE_PAGES_MOST)};
}

// The dialog's number fields: sizes in millimetres, never negative, and the pages.
const std::vector<NumberSpec>& numbers() {
    using widgets::NumRule;
    // Built once and kept for the whole run, so the references that `spec` hands out stay valid.
    static const std::vector<NumberSpec> specs = {
        {"width", "Width", NumRule::millimetres(0)},
        {"height", "Height", NumRule::millimetres(0)},
        {"pages", "Pages", pages_rule()},
        {"marginTop", "Top", NumRule::millimetres(0)},
        {"marginBottom", "Bottom", NumRule::millimetres(0)},
        {"marginInside", "Inside", NumRule::millimetres(0)},
        {"marginOutside", "Outside", NumRule::millimetres(0)},
        {"bleed", "Bleed", NumRule::millimetres(0)},
    };
    return specs;
}

// `key` must be one of the table's keys, since the found record is used directly.
const NumberSpec& spec(std::string_view key) {
    const std::vector<NumberSpec>& all = numbers();
    return *std::ranges::find(all, key, &NumberSpec::key);
}

// A number field in the next cell, then the unit beside it when there is one.
void grid_field(Dialog& d, std::string_view key, float width, std::string_view unit = {}) {
    dialogs::cell();
    number_field(d, spec(key), width);
    if (!unit.empty()) {
        ImGui::SameLine();
        dialogs::label(unit);
    }
}

void cards(Dialog& d, BrivaneApp& app, const std::string& key) {
    const std::string id = "qd_tpl_cards";
    if (!kit::begin_scroll_area(id.c_str(), 470, 540)) {
        // The end call is made even when the area is not drawn, which keeps begin and end paired.
        kit::end_scroll_area();
        return;
    }
    const float avail = ImGui::GetContentRegionAvail().x;
    // The gap is added to the width because the last card of a row needs none after it: with 470
    // points, (470 + 10) / (165 + 10) gives 2 cards. A very narrow area still gets 1.
    const int per_row = std::max(1, static_cast<int>((avail + CARD_GAP) / (CARD_W + CARD_GAP)));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(CARD_GAP, CARD_GAP));
    int i = 0;
    // Clicks are only noted in the loop and act after it, once the style is popped and the scroll
    // area closed.
    std::optional<std::string> chosen;
    bool confirm = false;
    for (const tq::Template& tpl : tq::templates()) {
        // With 2 per row, cards 0, 2 and 4 begin a row and the others stand beside the one before.
        if (i++ % per_row != 0) ImGui::SameLine();
        const CardClicks c = card(app, tpl, tpl.key == key, CARD_W, CARD_H);
        if ((c.clicked || c.double_clicked) && tpl.key != key) chosen = std::string(tpl.key);
        // A double click on the card already chosen leaves `chosen` equal to `key`, so the dialog
        // is not rebuilt below and the values typed into it are the ones confirmed.
        if (c.double_clicked) {
            confirm = true;
            chosen = chosen.value_or(std::string(tpl.key));
        }
    }
    ImGui::PopStyleVar();
    kit::end_scroll_area();
    if (chosen && *chosen != key) d = template_dialog(*chosen);
    // Set after the replacement above, which drops every old field: set earlier, the mark would be
    // lost on a double click of another card.
    if (confirm) d.fields.insert_or_assign("confirm", true);
}

}  // namespace quendrel_template

Dialog template_dialog(std::string_view key) {
    const quendrel_template::tq::Template& t = quendrel_template::record(key);
    // Margins are read in the order top, bottom, inside, outside, the order in which
    // `template_args` collects them again. The starting layout is on except for "vierge", for
    // which the body shows no such box.
    Dialog d = Dialog::new_("qdTemplate", {{"template", std::string(t.key)},
                                           {"width", fmt(t.width)},
                                           {"height", fmt(t.height)},
                                           {"pages", t.pages},
                                           {"facing", t.facing},
                                           {"marginTop", fmt(t.margins[0])},
                                           {"marginBottom", fmt(t.margins[1])},
                                           {"marginInside", fmt(t.margins[2])},
                                           {"marginOutside", fmt(t.margins[3])},
                                           {"bleed", fmt(t.bleed)},
                                           {"layout", t.key != "vierge"}});
    // The same table that draws the fields, so the dialog and its fields share one set of rules.
    note_numbers(d, quendrel_template::numbers());
    return d;
}

void template_body(BrivaneApp& app, Dialog& d) {
    namespace q = quendrel_template;
    const theme::Tokens tokens = theme::current();
    // A copy rather than a reference into the fields, because `cards` may replace the dialog that
    // holds them.
    const std::string key = q::current_key(d);
    // Items without height hold the widths open: 820 for the dialog, then 540 and 250 for the two
    // columns.
    ImGui::Dummy(ImVec2(820, 0));
    ImGui::BeginGroup();
    ImGui::Dummy(ImVec2(540, 0));
    section("Choose a printable template");
    q::cards(d, app, key);
    ImGui::EndGroup();
    ImGui::SameLine(0, 14);
    ImGui::BeginGroup();
    ImGui::Dummy(ImVec2(250, 0));
    // The fields of the dialog as it is now: a card may have replaced it above.
    const std::string now = q::current_key(d);
    if (const q::tq::Template* t = q::tq::template_(now)) {
        note(t->name, 15, tokens.text_strong, 250, false, true);
        ImGui::Dummy(ImVec2(0, 2));
        note(t->description, 11.5f, tokens.text_dim, 250);
    }
    section("Page Size");
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 5));
    if (dialogs::begin_grid("qd_tpl_grid", 2)) {
        q::grid_label("Width");
        q::grid_field(d, "width", 56, "mm");
        q::grid_label("Height");
        q::grid_field(d, "height", 56, "mm");
        q::grid_label("Pages");
        q::grid_field(d, "pages", 56);
        dialogs::end_grid();
    }
    ImGui::PopStyleVar();
    dialogs::check(d, "facing", "Facing pages (book)");
    section("Margins");
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 5));
    if (dialogs::begin_grid("qd_tpl_margins", 4)) {
        q::grid_label("Top");
        q::grid_field(d, "marginTop", 40);
        q::grid_label("Bottom");
        q::grid_field(d, "marginBottom", 40);
        q::grid_label("Inside");
        q::grid_field(d, "marginInside", 40);
        q::grid_label("Outside");
        q::grid_field(d, "marginOutside", 40);
        dialogs::end_grid();
    }
    ImGui::PopStyleVar();
    dialogs::label("Bleed");
    ImGui::SameLine();
    number_field(d, q::spec("bleed"), 40);
    ImGui::SameLine();
    dialogs::label("mm");
    ImGui::Dummy(ImVec2(0, 6));
    if (now != "vierge") dialogs::check(d, "layout", "With the starting layout (frames ready to fill)");
    ImGui::Dummy(ImVec2(0, 8));
    note("All sizes in millimetres. Everything stays editable afterwards (File \u203A Document Setup, Pages panel).",
         10.5f, tokens.text_dim, 250);
    // Why OK was refused, until a field takes a value.
    dialogs::status_line(d);
    ImGui::EndGroup();
}

json::Value template_args(const Dialog& d, const std::string& language) {
    namespace q = quendrel_template;
    json::Value p = json::Value::object();
    const auto it = d.fields.find("template");
    p["template"] = it != d.fields.end() && it->second.is_string() ? it->second : json::Value("vierge");
    // A missing field, or one that is not a boolean, counts as off.
    const auto flag = [&](const char* name) {
        const auto f = d.fields.find(name);
        return f != d.fields.end() && f->second.is_boolean() && f->second.get<bool>();
    };
    p["layout"] = flag("layout");
    p["facing"] = flag("facing");
    p["lang"] = language;
    // A length that does not read is left out; one that reads but is infinite is sent as null.
    for (const char* name : {"width", "height", "bleed"})
        if (const std::optional<double> v = num(d, name)) p[name] = q::finite_or_null(*v);
    if (const std::optional<double> pages = num(d, "pages")) {
        // Raised to 1 before the conversion to an unsigned count, which drops the fraction: 0 and
        // not-a-number give 1, 2.7 gives 2.
        const double at_least_one = std::isnan(*pages) ? 1.0 : std::max(*pages, 1.0);
        // As a double this is 2^64, one past the largest 64-bit count. Converting a value that
        // large is undefined, so the largest count is sent instead.
        constexpr double TOP = 18446744073709551615.0;
        p["pages"] = at_least_one >= TOP ? std::numeric_limits<std::uint64_t>::max()
                                         : static_cast<std::uint64_t>(at_least_one);
    }
    json::Value margins = json::Value::array();
    for (const char* name : {"marginTop", "marginBottom", "marginInside", "marginOutside"})
        if (const std::optional<double> v = num(d, name)) margins.push_back(*v);
    // The position alone tells which margin a number is, so one left out would shift those after
    // it; with fewer than four, none is sent.
    if (margins.size() == 4) p["margins"] = std::move(margins);
    return p;
}

std::expected<json::Value, std::string> template_confirm(BrivaneApp& app, const Dialog& d) {
    // The fields' texts were read by their rules already (`dialogs::confirm`): a page count past
    // 999 or a negative margin is refused by the field's name before this.
    const json::Value args = template_args(d, app.ui_state.language);
    // The page the template starts from must keep room inside its margins.
    const quendrel_template::tq::Template& t = quendrel_template::record(args["template"].get<std::string>());
    // A length that is missing or null falls back to the template's own, so the check below has a
    // full page to judge.
    const auto mm = [&](const char* key, double fallback) {
        return args.contains(key) && args[key].is_number() ? args[key].get<double>() : fallback;
    };
    const json::Value& m = args.contains("margins") ? args["margins"] : json::Value();
    // The four margins come all from the fields or all from the template, never a mixture.
    const auto margin = [&](std::size_t i) { return m.is_array() ? m[i].get<double>() : t.margins[i]; };
    // Checked before the engine is asked: a refusal is shown, puts the dialog back with the values
    // as typed, and is returned as the error.
    if (auto why = widgets::guard::margins_refusal(mm("width", t.width), mm("height", t.height), margin(0), margin(1),
                                                   margin(2), margin(3))) {
        app.refuse(*why);
        app.ui_state.open_dialog = d;
        return std::unexpected(*why);
    }
    auto made = app.run("quendrel.newFromTemplate", args);
    // A refusal (its reason already the status text) leaves the dialog open as the user left it.
    if (!made) app.ui_state.open_dialog = d;
    return made;
}

}  // namespace brivane::ui::quendrel
