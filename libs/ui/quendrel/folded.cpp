/*
 * Offers the folded notebook export or its test print, then asks for a file name, runs the engine
 * command and writes the PDF. The "test" field set when the dialog is made decides the note shown,
 * the suggested file name and the command run. On OK the options are gathered first, and the rest
 * happens in the callback given to the file picker. The command returns the PDF as base64 text
 * inside its JSON result, which `write_folded` checks, decodes and saves before anything is
 * reported as exported.
 */
#include "ui/quendrel/folded.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "format/base64.h"
#include "ui/actions/export.h"
#include "ui/app.h"
#include "ui/dialogs/dialog.h"
#include "ui/dialogs/fields.h"
#include "ui/i18n.h"
#include "ui/quendrel/controls.h"
#include "ui/quendrel/toc.h"
#include "ui/theme.h"

namespace brivane::ui::quendrel {

namespace {

// The `{}` takes the sheet name when `folded_body` fills the text in.
constexpr std::string_view FOLDED_TEST_NOTE =
    "8 numbered pages imposed like the notebook. Print on {}, actual size, two-sided. Cut, fold and nest the strips: "
    "the numbers must follow from 1 to 8, all upright. Otherwise tick \u201CBacks turned\u201D (or change the printer's flip "
    "edge).";

}  // namespace

Dialog folded_dialog(bool test) { return Dialog::new_("qdFolded", {{"test", test}, {"flip", false}}); }

// With the title "A/B" in English this gives "A-B — folded.pdf". The replacement works byte by
// byte without harming accents or the dash, because each byte of a multi-byte UTF-8 character is
// 0x80 or above; the cast to unsigned keeps those bytes from comparing as negative and being
// replaced.
std::string folded_file_name(std::string_view title, bool test, bool english) {
    std::string base = test ? std::string(english ? "Folded notebook test" : "Test carnet plié")
                            : fmt::format("{}{}", title, english ? " \u2014 folded" : " \u2014 carnet plié");
    // A title is the user's text: it never names another folder, nor holds what a file system
    // or a dialog cannot show.
    for (char& c : base)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '-';
    return base + ".pdf";
}

std::string folded_sheet_name(double page_width, double page_height) {
    // Each side of the sheet holds two pages.
    const double w = 2 * page_width / (72.0 / 25.4), h = 2 * page_height / (72.0 / 25.4);
    // A size that is not finite would match no paper and be printed as "nan" or "inf" in the name.
    if (!std::isfinite(w) || !std::isfinite(h)) return "?";
    struct Paper {
        const char* name;
        double w, h;
    };
    // Each entry gives its narrow side first, to match `narrow` and `wide` below. No two entries
    // are within 3 mm of each other on both sides, so with the 1.5 mm tolerance a sheet fits one
    // name at most; a new entry must keep that distance or the order of the table will decide.
    static constexpr Paper PAPERS[] = {{"A2", 420, 594},         {"A3", 297, 420},         {"A4", 210, 297},
                                       {"A5", 148, 210},         {"Letter", 215.9, 279.4}, {"Legal", 215.9, 355.6},
                                       {"Tabloid", 279.4, 431.8}};
    // Sorting the sides makes the name independent of orientation: a page of 148.5 × 105 mm gives
    // a sheet of 297 × 210, compared as 210 × 297 and named "A4".
    const double narrow = std::min(w, h), wide = std::max(w, h);
    for (const Paper& p : PAPERS)
        if (std::abs(narrow - p.w) <= 1.5 && std::abs(wide - p.h) <= 1.5) return p.name;
    // The unsorted sides are used here, so the text keeps the sheet's orientation: a page of 150 ×
    // 100 mm gives "300 × 200 mm".
    return fmt::format("{:.0f} \u00d7 {:.0f} mm", w, h);
}

void folded_body(BrivaneApp& app, Dialog& d) {
    const theme::Tokens tokens = theme::current();
    constexpr float WIDTH = 460;
    // An item of no height that holds the body at `WIDTH`, whichever note is shown.
    ImGui::Dummy(ImVec2(WIDTH, 0));
    if (d.b("test")) {
        // The test print is made at the open document's page size (the default notebook's
        // without one): its sheet is named, whatever it is.
        const engine::DocState* state = app.session.active_state();
        const std::string sheet =
            state ? folded_sheet_name(state->doc->settings->pageWidth, state->doc->settings->pageHeight)
                  : folded_sheet_name(148.5 * 72.0 / 25.4, 105 * 72.0 / 25.4);
        // The sheet name is filled in here, so the note is drawn as stored; the other branch
        // leaves translation to `note`.
        const std::string text = i18n::fill(app.ui_state.language, FOLDED_TEST_NOTE, sheet);
        note(text, 12, tokens.text, WIDTH, true);
    } else {
        note(
            "2 strips per sheet (twice the page size: A4 for an A6 notebook). Print at actual size, two-sided. Then: 1 "
            "cut across the middle, each strip folded in two, the strips nested (strip 1 outside), 2 staples in the "
            "fold.",
            12, tokens.text, WIDTH);
    }
    ImGui::Dummy(ImVec2(0, 8));
    dialogs::check(d, "flip", "Backs turned 180° (printer set to flip on the long edge)");
}

std::expected<json::Value, std::string> folded_confirm(BrivaneApp& app, const Dialog& d) {
    const bool test = d.b("test");
    const bool english = app.ui_state.language.empty();
    const engine::DocState* state = app.session.active_state();
    const std::string title = state ? state->title() : std::string("carnet");
    // The braces in "stripLabel" are passed on unfilled: they are for the command, not for a
    // format call here.
    json::Value params = {{"flip", d.b("flip")},
                          {"front", english ? "front" : "recto"},
                          {"back", english ? "back" : "verso"},
                          {"stripLabel", english ? "strip {n}/{count} · {side}" : "bande {n}/{count} · {side}"},
                          {"lang", app.ui_state.language}};
    // The callback owns its copies of `test` and `params`, so it needs nothing from the dialog by
    // the time a path is chosen. It is `mutable` because it adds the page size to `params` and
    // then moves them out.
    return app.pick({PickMode::Save, "", folded_file_name(title, test, english), "", "Export Folded Notebook PDF"},
                    [test, params = std::move(params)](BrivaneApp& app, Picked paths) mutable
                    -> std::expected<json::Value, std::string> {
        // Cancelling is not an error: the result is a null value and no command runs.
        if (paths.empty()) {
            app.cancelled("Export cancelled: nothing was written");
            return json::Value();
        }
        const std::string& path = paths.front();
        std::expected<json::Value, std::string> result;
        if (test) {
            // The active document is looked up again at this point instead of keeping the pointer
            // from before the picker. Without a document, "width" and "height" are left out of the
            // parameters.
            if (const engine::DocState* state = app.session.active_state()) {
                const auto mm = [](double points) {
                    const double v = points / (72.0 / 25.4);
                    // JSON has no NaN or infinity, so such a size is sent as null.
                    return std::isfinite(v) ? json::Value(v) : json::Value();
                };
                params["width"] = mm(state->doc->settings->pageWidth);
                params["height"] = mm(state->doc->settings->pageHeight);
            }
            result = app.run("quendrel.foldedTest", std::move(params));
        } else {
            // The table of contents is brought up to date before the export reads the document;
            // the test print has no use for it.
            update_toc(app);
            result = app.run("file.exportFolded", std::move(params));
        }
        if (!result) return result;
        return write_folded(app, path, *result);
    });
}

std::expected<json::Value, std::string> write_folded(BrivaneApp& app, const std::string& path, const json::Value& result) {
    // A result without its PDF is a failure: nothing is written rather than an empty file.
    const json::Value* b64 = result.is_object() && result.contains("base64") ? &result["base64"] : nullptr;
    // The order of the tests matters: the pointer is checked before it is used, and the kind
    // before `get_ref`, which throws on a value that is not text.
    if (!b64 || !b64->is_string() || b64->get_ref<const std::string&>().empty())
        return std::unexpected(std::string("the folded PDF was not made: the export gave no file"));
    const auto bytes = format::base64_decode(b64->get_ref<const std::string&>());
    if (!app.services.write_file) return std::unexpected(std::string("no writer"));
    // The writer replaces the file whole through a temporary one: a failure leaves no part.
    if (auto w = app.services.write_file(path, bytes); !w) return std::unexpected(fmt::format("{}: {}", path, w.error()));
    // Reached only once the file is written, so a failed write is never announced as an export.
    actions::say_exported(app, path, result);
    json::Value out{{"bytes", bytes.size()}, {"path", path}};
    // `result` is known to be an object here, since the PDF was found in it. "bytes" above counts
    // the decoded file, not the longer base64 text.
    if (result.contains("warnings")) out["warnings"] = result["warnings"];
    return out;
}

}  // namespace brivane::ui::quendrel
