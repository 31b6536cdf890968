// Files reaching the interface from pickers, drops and hosts without a blocking dialog: which
// engine command each becomes.
#include <algorithm>
#include <array>
#include <mutex>

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include "format/base64.h"
#include "json/utf8.h"
#include "render/pdf_pages.h"
#include "ui/actions/run_ui.h"
#include "ui/app.h"
#include "ui/i18n.h"
#include "ui/indesign.h"
#include "ui/quendrel/import.h"
#include "ui/regions.h"

namespace brivane::ui {

std::string ascii_lowercase(std::string_view text) { return json::utf8::ascii_lower(text); }

namespace app_files {

std::string lowercase(std::string_view text) { return ascii_lowercase(text); }

// Only the path is lowered, so the suffix must already be in lower case; "Plan.PDF" matches ".pdf"
// but nothing would ever match ".PDF".
bool ends_with_lower(std::string_view path, std::string_view suffix) { return lowercase(path).ends_with(suffix); }

// The ending alone decides, without reading the file. Dropped and picked files share this test, so
// an ending added here changes both routes from placing to opening.
bool is_document(std::string_view path) {
    const std::string lower = lowercase(path);
    return lower.ends_with(".brivane") || lower.ends_with(".idml") || lower.ends_with(".qdrl");
}

json::Value null_value() { return json::Value(); }

}  // namespace app_files

// Any kind other than "place" opens. A null value in the result means that no command ran, either
// because a dialog took over or because the file was refused; the error side carries only what a
// command or the opening reports.
std::expected<json::Value, std::string> BrivaneApp::open_picked_path(std::string_view kind, const std::string& path) {
    const std::string command = kind == "place" ? "file.place" : "file.open";
    if (command == "file.place" && app_files::ends_with_lower(path, ".pdf")) {
        // A PDF of several pages asks which page to place; one that cannot be read or counted
        // is placed at once.
        std::optional<std::uint32_t> pages;
        // The count stays empty when there is no reader, when the read fails or when the pages
        // cannot be counted; all three fall through to placing.
        if (services.read_file)
            if (auto bytes = services.read_file(path)) pages = render::pdf_page_count(*bytes);
        // A PDF of 12 pages opens the dialog with pages 12 and page "1" preselected, and nothing
        // is placed yet; a PDF of one page skips the dialog.
        if (pages && *pages > 1) {
            ui_state.open_dialog = Dialog::new_("pdfImport", {{"path", path}, {"page", "1"}, {"pages", *pages}});
            return app_files::null_value();
        }
        return run("file.place", actions::in_view(*this, "file.place", {{"path", path}}));
    }
    // Tested before either command runs, so such a file is refused for placing as well as for
    // opening.
    if (indesign::is_indd(path)) {
        indesign::refuse_indd(*this, path);
        return app_files::null_value();
    }
    if (command == "file.place") return run(command, actions::in_view(*this, command, {{"path", path}}));
    auto result = opening::open_document(*this, path);
    // The follow-up needs a non-null value: an error or a null result passes through to the caller
    // without it.
    if (result && !result->is_null() && app_files::ends_with_lower(path, ".idml")) indesign::after_import(*this);
    return result;
}

std::expected<json::Value, std::string> BrivaneApp::pick_and_open(std::string_view kind) {
    // The callback owns a copy of the kind, because the view passed in may no longer be valid when
    // the picker answers.
    return pick({PickMode::Open, std::string(kind), ""},
                [kind = std::string(kind)](BrivaneApp& app, Picked paths) -> std::expected<json::Value, std::string> {
                    if (paths.empty()) {
                        app.cancelled(kind == "place" ? "Place cancelled: no file was chosen"
                                                      : "Open cancelled: no file was chosen");
                        return app_files::null_value();
                    }
                    return app.open_picked_path(kind, paths.front());
                });
}

// Two or more images go together to the import dialog, while a lone image is placed like any other
// file. Only the collected copy is sorted; the loop below keeps the order of the drop.
void BrivaneApp::open_dropped(const std::vector<std::string>& paths) {
    std::vector<std::string> images;
    for (const std::string& path : paths)
        if (is_image_path(path)) images.push_back(path);
    if (images.size() >= 2) {
        quendrel::sort_naturally(images);
        quendrel::open_import_dialog(*this, images, "");
    }
    for (const std::string& path : paths) {
        if (path.empty()) continue;
        // Asked again for each path, against the dialog open at that moment, so images handed to
        // the import dialog are not placed a second time while documents in the same drop still
        // open.
        if (is_image_path(path) && ui_state.open_dialog && ui_state.open_dialog->id == "qdImportImages") continue;
        if (indesign::is_indd(path)) {
            indesign::refuse_indd(*this, path);
            continue;
        }
        const bool open = app_files::is_document(path);
        // Placing needs a document to receive the file. The result is ignored because the placing
        // that follows reports its own error; once a document is active, later paths reuse it.
        if (!open && !session.active_state())
            (void)run("quendrel.newFromTemplate",
                      {{"template", "vierge"}, {"layout", true}, {"lang", ui_state.language}});
        // The engine's readers read the file, once, and check its size.
        auto result = open ? opening::open_document(*this, path)
                           : run("file.place", actions::in_view(*this, "file.place", {{"path", path}}));
        if (!result) status(result.error());
        else if (open && !result->is_null() && app_files::ends_with_lower(path, ".idml")) indesign::after_import(*this);
    }
}

void BrivaneApp::open_picked() {
    std::vector<std::pair<std::string, Services::Bytes>> files;
    {
        // The swap empties the shared list in one step and the lock ends with this block, so the
        // commands below run without holding up whoever adds files.
        std::lock_guard lock(services.picked_files->mutex);
        files.swap(services.picked_files->files);
    }
    for (auto& [name, bytes] : files) {
        const std::string text = format::base64_encode(bytes);
        if (indesign::is_indd(name)) {
            indesign::refuse_indd(*this, name);
            continue;
        }
        std::expected<json::Value, std::string> result;
        if (app_files::ends_with_lower(name, ".ase")) {
            result = run("swatch.load", {{"base64", text}});
        } else if (app_files::is_document(name)) {
            // The ending matched above, so a dot is certain to be found, and only the last part
            // goes: "plan.v2.idml" is passed on as "plan.v2".
            result = run("file.openBytes", {{"name", name.substr(0, name.rfind('.'))}, {"base64", text}});
        } else {
            result = run("file.place", actions::in_view(*this, "file.place", {{"name", name}, {"base64", text}}));
        }
        if (!result) status(i18n::fill(ui_state.language, "{}: {}", name, i18n::tr(ui_state.language, result.error())));
    }
}

}  // namespace brivane::ui
