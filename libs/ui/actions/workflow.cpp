// The print-workflow actions (its dialogs, image import, the table of contents, image
// references, external editing), the actions on the page or spread in view, and help.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/page.h"
#include "ui/actions/run_ui.h"
#include "ui/about.h"
#include "ui/app.h"
#include "ui/canvas/view.h"
#include "ui/i18n.h"
#include "ui/quendrel/bleed.h"
#include "ui/quendrel/folded.h"
#include "ui/quendrel/import.h"
#include "ui/quendrel/references.h"
#include "ui/quendrel/template.h"
#include "ui/quendrel/toc.h"
#include "ui/regions.h"

namespace brivane::ui::actions {

namespace actions_workflow {

// The Help menu's addresses are the About window's; `help.app` builds on the course site's.
using about::COURSE_URL;
using about::SOURCE_URL;
using about::SUITE_URL;

Answer open(BrivaneApp& app, std::string id, json::Value fields) {
    app.ui_state.open_dialog = Dialog::new_(std::move(id), fields);
    return json::Value();
}

// The page in view (0 when none).
std::uint64_t page_in_view(const BrivaneApp& app) { return canvas::current_page(app).value_or(0); }

// The spread in view (a parent spread while the parents are shown); without a view yet, the
// first spread of those shown.
json::Value spread_in_view(const BrivaneApp& app) {
    const engine::DocState* state = app.session.active_state();
    // The null check comes first because this can run with no document open; the fallback is then
    // document spread 0. It counts only when the canvas reports no spread.
    const doc::SpreadRef first = state && state->show_parents ? doc::SpreadRef::parent(0) : doc::SpreadRef::doc(0);
    return spread_value(canvas::spread_in_view(app).value_or(first));
}

// Queues the address in `pendingUrls` and answers with it; nothing is opened here.
Answer queue_url(BrivaneApp& app, std::string url) {
    // This must copy, and come before the answer is built: the next line moves the string away, so
    // in the other order an emptied one could be queued.
    app.ui_state.pendingUrls.push_back(url);
    return json::Value{{"url", std::move(url)}};
}

// The tab is checked before any state is written, so an unknown name leaves both the window and
// its tab as they were. Without `tab` the tab last set stays.
Answer about(BrivaneApp& app, Args args) {
    if (auto tab = text(args, "tab")) {
        // Matching ignores ASCII case, while the error quotes the name as it was given.
        const std::string lower = ascii_lowercase(*tab);
        static constexpr std::string_view TABS[] = {"about", "contributors", "models", "licences"};
        const auto it = std::ranges::find(TABS, lower);
        if (it == std::end(TABS))
            return std::unexpected(
                fmt::format("help.about: unknown tab `{}` (about, contributors, models, licences)", *tab));
        // The tab is stored as its position in `TABS`, so "Models" gives 2. Reordering the list
        // changes what a stored number means.
        app.ui_state.about_tab = static_cast<int>(it - std::begin(TABS));
    }
    // `open` set to false closes the window, yet a valid `tab` given with it is still stored.
    const bool open = flag(args, "open").value_or(true);
    app.ui_state.about = open;
    return json::Value(open);
}

Answer help_app(BrivaneApp& app, Args args) {
    const auto name = text(args, "app");
    // The name becomes part of a web address, so slashes, dots and spaces are refused. The
    // `unsigned char` parameter matters: `std::isalnum` is undefined for negative values, which a
    // plain `char` can hold.
    const auto allowed = [](unsigned char c) { return std::isalnum(c) != 0 || c == '-'; };
    // The empty name needs its own test, since `all_of` is true for an empty range.
    if (!name || name->empty() || !std::ranges::all_of(*name, allowed))
        return std::unexpected(std::string("help.app: give `app` (e.g. \"tessaline\")"));
    return queue_url(app, fmt::format("{}/apps/{}", COURSE_URL, *name));
}

Answer templates(BrivaneApp& app, Args args) {
    app.ui_state.open_dialog = quendrel::template_dialog(text(args, "template").value_or("carnet"));
    return json::Value();
}

// Takes a dialog already built, so the table's one-line entries can share this; it replaces
// whatever `open_dialog` held.
Answer show(BrivaneApp& app, Dialog dialog) {
    app.ui_state.open_dialog = std::move(dialog);
    return json::Value();
}

Answer folded(BrivaneApp& app, bool test) {
    app.ui_state.open_dialog = quendrel::folded_dialog(test);
    return json::Value();
}

// The actions on the page or spread in view need a document.
Answer delete_page(BrivaneApp& app, Args) {
    const engine::DocState* state = app.session.active_state();
    // `run` shows this text as the refusal, because nothing else has set a status by then.
    if (!state) return std::unexpected(std::string("no document open"));
    // A parent spread's page is no document page: deleting "the page in view" would delete
    // another one.
    if (state->show_parents) return std::unexpected(std::string(i18n::tr(app.ui_state.language, canvas::PARENT_SHOWN)));
    // The nested `run` shows the command's own refusal and advances `status_serial`, which keeps
    // the outer `run` from showing it a second time.
    return app.run("layout.pages.delete", {{"pages", json::Value::array({page_in_view(app)})}});
}

Answer duplicate_spread(BrivaneApp& app, Args) {
    // Needed because `spread_in_view` names a spread even without a document. Unlike page
    // deletion, a parent spread is passed on to the command.
    if (!app.session.active_state()) return std::unexpected(std::string("no document open"));
    return app.run("layout.pages.duplicateSpread", {{"spread", spread_in_view(app)}});
}

Answer delete_all_guides(BrivaneApp& app, Args) {
    if (!app.session.active_state()) return std::unexpected(std::string("no document open"));
    return app.run("guide.deleteAll", {{"spread", spread_in_view(app)}});
}

Answer idml_guide(BrivaneApp& app, Args args) {
    // Assigned even when `notice` is absent, so a notice from an earlier call does not linger.
    app.ui_state.idml_notice = text(args, "notice");
    app.ui_state.idml_guide_open = true;
    return json::Value(true);
}

// Pairs each action id with its handler. The lambdas fit helpers with other parameters to the
// common `(app, args)` form, and often fix a flag: `app.importImages` and `app.importImageFolder`
// both call `start_import`, with false and true.
constexpr Action ACTIONS[] = {
    // print workflow
    {"app.templates", templates},
    {"app.bleedDialog", [](BrivaneApp& app, Args) { return show(app, quendrel::bleed_dialog(app)); }},
    {"app.tocDialog", [](BrivaneApp& app, Args) { return show(app, quendrel::toc_dialog(app)); }},
    {"app.exportFolded", [](BrivaneApp& app, Args) { return folded(app, false); }},
    {"app.foldedTest", [](BrivaneApp& app, Args) { return folded(app, true); }},
    {"app.importImages", [](BrivaneApp& app, Args) { return quendrel::start_import(app, false); }},
    {"app.importImageFolder", [](BrivaneApp& app, Args) { return quendrel::start_import(app, true); }},
    {"app.quickToc", [](BrivaneApp& app, Args) { return quendrel::quick_toc(app); }},
    {"app.editOriginal", [](BrivaneApp& app, Args args) { return quendrel::edit_original(app, args, false); }},
    {"app.editWith", [](BrivaneApp& app, Args args) { return quendrel::edit_original(app, args, true); }},
    {"app.exportImageReferences", [](BrivaneApp& app, Args) { return quendrel::export_image_references(app); }},
    {"app.importImageReferences", [](BrivaneApp& app, Args) { return quendrel::import_image_references(app); }},
    // the page or spread in view
    {"app.deletePage", delete_page},
    {"app.duplicateSpread", duplicate_spread},
    {"app.deleteAllGuides", delete_all_guides},
    // help
    {"help.about", about},
    {"help.indesign", idml_guide},
    {"help.github", [](BrivaneApp& app, Args) { return queue_url(app, std::string(SOURCE_URL)); }},
    {"help.website", [](BrivaneApp& app, Args) { return queue_url(app, std::string(COURSE_URL)); }},
    {"help.appPage", [](BrivaneApp& app, Args) { return queue_url(app, std::string(SUITE_URL)); }},
    {"help.app", help_app},
};

}  // namespace actions_workflow

// The span only refers to the table, which has static storage, so it stays valid for the whole
// run.
std::span<const Action> workflow_actions() { return actions_workflow::ACTIONS; }

}  // namespace brivane::ui::actions
