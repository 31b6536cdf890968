/*
 * Imports a series of images as pages, one image to a page, with an optional table of the images
 * at the end. `start_import` asks for a folder or for files and hands the ordered paths to
 * `open_import_dialog`, which fills a dialog with defaults taken from the active document. The
 * dialog's fields then carry everything: `import_body` edits them on each draw, and
 * `import_confirm` has `import_args` turn them into the command's parameters. After a successful
 * import the view moves to the first page the command reports and the status bar sums up the
 * result; after a failure the dialog stays open.
 */
#include "ui/quendrel/import.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "engine/cmd/quendrel.h"
#include "ui/app.h"
#include "ui/dialogs/confirm.h"
#include "ui/brand.h"
#include "ui/canvas/view.h"
#include "ui/dialogs/command_form.h"
#include "ui/dialogs/dialog.h"
#include "ui/dialogs/fields.h"
#include "ui/i18n.h"
#include "ui/kit/layout.h"
#include "ui/kit/log.h"
#include "ui/kit/painter.h"
#include "ui/kit/widgets.h"
#include "ui/panels/font_menu.h"
#include "ui/quendrel/controls.h"
#include "ui/quendrel/links.h"
#include "ui/rtl.h"
#include "ui/theme.h"

namespace brivane::ui::quendrel {

namespace quendrel_import {

// Points per millimetre, about 2.8346; dividing by it turns the document's points into
// millimetres.
constexpr double MM = 72.0 / 25.4;

// The active document's top bleed in points, 0 without a document.
double top_bleed(const BrivaneApp& app) {
    const engine::DocState* state = app.session.active_state();
    return state ? state->doc->settings->bleed[0] : 0.0;
}

// A count from a command's result. A missing key, a value that is not an integer and a negative
// number all give 0, so callers can simply test for more than 0.
std::uint64_t unsigned_of(const json::Value& result, const char* key) {
    if (!result.is_object()) return 0;
    const auto it = result.find(key);
    if (it == result.end() || !it->is_number_integer()) return 0;
    // The unsigned test comes first because a count too large for a signed 64-bit integer would
    // look negative when read as one. A stored -1 gives 0 instead of wrapping round to a huge
    // count.
    return it->is_number_unsigned() || it->get<std::int64_t>() >= 0 ? it->get<std::uint64_t>() : 0;
}

// The image table's text colour: any swatch of the document but "[None]".
void colour_combo(BrivaneApp& app, Dialog& d) {
    std::string colour = d.fields.contains("textColor") && d.fields.at("textColor").is_string()
                             ? d.fields.at("textColor").get<std::string>()
                             : std::string("[Black]");
    // The shown colour changes with the choice, so the combo needs an id of its own that does not;
    // ImGui hides what follows "##".
    const std::string id = "##image_table_colour";
    ImGui::SetNextItemWidth(dialogs::COMBO_WIDTH);
    if (kit::begin_combo(id.c_str(), colour, "textColor")) {
        const kit::translate::AsIs swatch_names;
        if (const engine::DocState* state = app.session.active_state())
            for (const auto& swatch : state->doc->swatches)
                if (swatch.name != "[None]" && dialogs::selectable(swatch.name, swatch.name == colour)) colour = swatch.name;
        kit::end_combo();
    }
    // Written on every draw, chosen or not: a field that was missing or not text becomes "[Black]"
    // and is sent to the command as such. `font_combo` differs, writing only when a row is chosen
    // and merely showing "Inter" until then.
    d.fields.insert_or_assign("textColor", colour);
}

// The image table's font family, from the font menu.
void font_combo(BrivaneApp& app, Dialog& d) {
    const std::string family = d.fields.contains("fontFamily") && d.fields.at("fontFamily").is_string()
                                   ? d.fields.at("fontFamily").get<std::string>()
                                   : std::string("Inter");
    const std::string id = "##image_table_font";
    ImGui::SetNextItemWidth(dialogs::COMBO_WIDTH);
    if (kit::begin_combo(id.c_str(), family, "fontFamily")) {
        const panels::FamilyList families = panels::font_menu(app);
        if (auto chosen = panels::font_menu_rows(app.session, *families, family))
            d.fields.insert_or_assign("fontFamily", *chosen);
        kit::end_combo();
    }
}

// The thumbnail size of the table of images: 5 to 80 mm, the import command's bounds.
const NumberSpec& thumbnail() {
    // Static because a reference to it is returned; the rule's bounds of 5 and 80 match those in
    // the refusal text of `import_args`.
    static const NumberSpec spec{"thumbnailMm",
                                 "Thumbnail size in mm (20 = 2 cm):", widgets::NumRule::millimetres(5, 80)};
    return spec;
}

}  // namespace quendrel_import

// Only the file name is compared, not its folder, with numbers taken by value: "page 2" comes
// before "page 10". The sort is stable, so files of the same name from different folders keep the
// order they were chosen in.
void sort_naturally(std::vector<std::string>& paths) {
    std::ranges::stable_sort(paths, [](const std::string& a, const std::string& b) {
        return engine::cmd::quendrel::natural_key(file_name(a)) < engine::cmd::quendrel::natural_key(file_name(b));
    });
}

std::expected<json::Value, std::string> start_import(BrivaneApp& app, bool folder) {
    if (folder)
        return app.pick({PickMode::Folder, "", ""}, [](BrivaneApp& app, Picked paths) -> std::expected<json::Value, std::string> {
            if (paths.empty()) {
                app.cancelled("Import cancelled: no folder was chosen");
                return json::Value();
            }
            auto images = engine::cmd::quendrel::folder_images(paths.front());
            if (!images) return std::unexpected(app.refuse(images.error()));
            // An empty folder ends with a status text and a null result, before any dialog is
            // opened or document made.
            if (images->empty()) {
                app.status("No images in this folder.");
                return json::Value();
            }
            // The list is used in the order `folder_images` gives it. The folder's name is passed
            // along only for the heading.
            open_import_dialog(app, *images, file_name(paths.front()));
            return json::Value();
        });
    return app.pick({PickMode::OpenSeveral, "images", ""}, [](BrivaneApp& app, Picked images) -> std::expected<json::Value, std::string> {
        if (images.empty()) {
            app.cancelled("Import cancelled: no images were chosen");
            return json::Value();
        }
        // Sorted before the dialog opens, because the order of "paths" is the order shown there
        // and the order handed to the command.
        sort_naturally(images);
        // An empty folder name leaves the folder out of the heading.
        open_import_dialog(app, images, "");
        return json::Value();
    });
}

void open_import_dialog(BrivaneApp& app, const std::vector<std::string>& images, const std::string& folder) {
    // This must come before the fields are filled: the default placement and the current page are
    // both read from the active document. If no document could be made, the bleed counts as 0,
    // which gives "trim", and the page falls back to 0.
    if (!app.session.active_state())
        (void)app.run("quendrel.newFromTemplate",
                      {{"template", "vierge"}, {"layout", false}, {"lang", app.ui_state.language}});
    // Made explicitly an array, so that it stays a JSON list even with no paths; a default value
    // would be null.
    json::Value list = json::Value::array();
    for (const std::string& path : images) list.push_back(path);
    // "place" starts at "bleed" only when the document has a top bleed, the same test that enables
    // that radio button in `import_body`, so the dialog never opens on a disabled choice.
    // "thumbnailMm" is text, as if typed, and is read by the field's rule.
    app.ui_state.open_dialog = Dialog::new_(
        "qdImportImages", {{"paths", std::move(list)},
                           {"folder", folder},
                           {"place", quendrel_import::top_bleed(app) > 0 ? "bleed" : "trim"},
                           {"fit", "fill"},
                           {"where", "end"},
                           {"reuse", true},
                           {"titles", false},
                           {"imageToc", false},
                           {"thumbnailMm", "20"},
                           {"tableBackground", "white"},
                           {"textColor", "[Black]"},
                           {"fontFamily", "Inter"},
                           {"page", canvas::current_page(app).value_or(0)}});
}

// Redrawn on every frame from the fields alone. Controls that change a field come before those
// that depend on it, so a change shows in the same frame.
void import_body(BrivaneApp& app, Dialog& d) {
    namespace q = quendrel_import;
    const theme::Tokens tokens = theme::current();
    const std::string& lang = app.ui_state.language;
    // The test-card band.
    const float width = std::max(ImGui::GetContentRegionAvail().x, 440.0f);
    // The corner is taken before `Dummy` reserves the band's 4 points, since that call moves the
    // cursor below it.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(width, 4));
    {
        kit::DrawListPainter painter;
        theme::qd::paint_mire(painter, {at.x, at.y, at.x + width, at.y + 4});
    }
    ImGui::Dummy(ImVec2(0, 6));
    // What is about to be imported.
    std::vector<std::string> paths;
    // Entries that are not text are passed over, so the count in the heading is of usable paths
    // only.
    if (const auto it = d.fields.find("paths"); it != d.fields.end() && it->second.is_array())
        for (const json::Value& p : it->second)
            if (p.is_string()) paths.push_back(p.get<std::string>());
    std::string heading =
        paths.size() == 1 ? std::string(i18n::tr(lang, "1 image")) : i18n::fill(lang, "{} images", paths.size());
    if (const std::string folder = d.s("folder"); !folder.empty())
        heading = i18n::fill(lang, "{} \u2014 \u201C{}\u201D", heading, folder);
    // The heading is already translated and may hold the folder's name, which is the user's text,
    // so it is drawn as stored.
    note(heading, 13, tokens.text_strong, width, true, true);
    // `front` and `back` need at least one path. A single image shows its name on both sides of
    // the arrow.
    if (!paths.empty()) {
        note(fmt::format("{} \u2192 {}", file_name(paths.front()), file_name(paths.back())), 11, tokens.text_dim, width,
             true);
        note("One page per image, in the order of their numbers (2 before 10).", 11, tokens.text_dim, width);
    }
    section("Placement");
    // Read from the document on each draw, in points: a bleed of 8.504 is shown as 3 mm. At 0 the
    // first button is dimmed and cannot be clicked.
    const double bleed = q::top_bleed(app);
    radio(d, "place", "bleed",
          i18n::fill(lang, "Full page, with bleed \u2014 to print edge to edge ({} mm)", fmt(bleed / q::MM)),
          bleed > 0);
    radio(d, "place", "trim", "Full page, exact size (no bleed)");
    radio(d, "place", "margins", "Inside the margins");
    section("Fitting");
    radio(d, "fit", "fill", "Fill (the image covers the frame, cropped if needed)");
    radio(d, "fit", "fit", "Fit (the whole image is visible)");
    section("Where");
    radio(d, "where", "end", "At the end of the document");
    radio(d, "where", "after", "After the current page");
    ImGui::Dummy(ImVec2(0, 4));
    dialogs::check(d, "reuse", "Fill the empty pages (without frames) first");
    dialogs::check(d, "titles", "Give each page the name of its image as a title (for the table of contents; not printed)");
    section("Table of Images");
    dialogs::check(d, "imageToc", "Make a table of the images after the last page imported");
    // The thumbnail size counts only with a table of images: hidden, it is neither read nor refused.
    if (!d.b("imageToc")) {
        // This drops the rule, not the typed text, which stays in the fields; ticking the box
        // again brings the text back and `number_field` notes the rule anew.
        d.numbers.erase("thumbnailMm");
        dialogs::status_line(d);
        return;
    }
    const NumberSpec& thumbnail = q::thumbnail();
    dialogs::label(thumbnail.label);
    ImGui::SameLine();
    number_field(d, thumbnail, 60);
    const auto background = [&] {
        const auto it = d.fields.find("tableBackground");
        return it != d.fields.end() && it->second.is_string() ? it->second.get<std::string>() : std::string("white");
    };
    // The background is compared before and after the two buttons so that the text colour is reset
    // only when the choice really changes. Going from white to black sets "[Paper]", going back
    // sets "[Black]"; a swatch picked afterwards stays until the next change, and a click on the
    // button already on leaves it alone.
    const std::string before = background();
    radio(d, "tableBackground", "white", "White background for print (table only)");
    radio(d, "tableBackground", "black", "Pure black background (table only)");
    if (const std::string after = background(); after != before)
        d.fields.insert_or_assign("textColor", after == "black" ? "[Paper]" : "[Black]");
    // Drawn after the reset above, so that the combo shows the new colour at once and does not
    // write the old one back.
    q::colour_combo(app, d);
    q::font_combo(app, d);
    for (const char* line : {"Font colour: choose a swatch of the document; add your colours in Swatches.",
                             "A thumbnail at the left, the file name and the page number at the right.",
                             "Each line is a group that can be resized; its text stays editable."})
        note(line, 11, tokens.text_dim, width);
    dialogs::status_line(d);
}

std::expected<json::Value, std::string> import_args(const Dialog& d, const std::string& language) {
    // The options the command takes, the images by their paths (the folder is only shown).
    json::Value params = dialogs::documented_fields("quendrel.importImages", d);
    // The folder's name serves the heading and is no option of the command.
    params.erase("folder");
    params["lang"] = language;
    // With the table ticked, the text of the size field is replaced by the number it stands for:
    // "20" becomes 20 and "2cm" also becomes 20. A text that gives no number stops the import
    // here, before the command runs.
    if (d.b("imageToc")) {
        const std::optional<double> size = num(d, "thumbnailMm");
        if (!size)
            return std::unexpected(std::string(i18n::tr(language, "Type a thumbnail size between 5 and 80 mm.")));
        // `num` returns a JSON number without testing it, so one that is not finite is caught here
        // and sent as null.
        params["thumbnailMm"] = std::isfinite(*size) ? json::Value(*size) : json::Value();
    } else {
        // The hidden field is overwritten with the default, so a bad text left in it before the
        // box was unticked cannot make the import fail.
        params["thumbnailMm"] = 20;
    }
    return params;
}

// The message grows by wrapping: each further sentence takes the text so far as its first `{}`. In
// English, 12 pages with 12 entries on 1 page and 3 weak images give "12 page(s) created. Table of
// images: 12 references, 1 page(s). Warning: 3 image(s) under 200 ppi at this size." A count of 0
// leaves its sentence out.
std::string import_status(const json::Value& result, const std::string& language) {
    namespace q = quendrel_import;
    std::string status = i18n::fill(language, "{} page(s) created.", q::unsigned_of(result, "pages"));
    if (const std::uint64_t entries = q::unsigned_of(result, "imageTocEntries"); entries > 0) {
        // The value is shown as its JSON text, so a number appears as plain digits and a missing
        // one as "null".
        const json::Value pages = result.is_object() && result.contains("imageTocPages") ? result["imageTocPages"] : json::Value();
        status = i18n::fill(language, "{} Table of images: {} references, {} page(s).", status, entries, pages.dump());
    }
    if (const std::uint64_t low = q::unsigned_of(result, "lowResolution"); low > 0)
        status = i18n::fill(language, "{} Warning: {} image(s) under 200 ppi at this size.", status, low);
    return status;
}

std::expected<json::Value, std::string> import_confirm(BrivaneApp& app, const Dialog& d) {
    // A failure keeps the dialog open with the images and every option as they were.
    auto params = import_args(d, app.ui_state.language);
    if (!params) {
        // The thumbnail size is the only thing `import_args` refuses, so the keyboard can go
        // straight to that field.
        dialogs::keyboard_to(d, "thumbnailMm");
        return dialogs::kept_on_failure(app, d, std::move(params));
    }
    auto result = app.run("quendrel.importImages", std::move(*params));
    if (!result) return dialogs::kept_on_failure(app, d, std::move(result));
    // Without a usable "first" page in the result the view stays where it is, and the import still
    // counts as done.
    if (result->is_object() && result->contains("first") && (*result)["first"].is_number_unsigned())
        canvas::go_to_page(app, (*result)["first"].get<std::uint64_t>());
    app.status(import_status(*result, app.ui_state.language));
    return result;
}

}  // namespace brivane::ui::quendrel
