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
#include "ui/app.h"
#include "ui/canvas/view.h"
#include "ui/quendrel/bleed.h"
#include "ui/quendrel/toc.h"
#include "ui/regions.h"

namespace brivane::ui::actions {

namespace actions_workflow {

// The fixed web addresses of the Help menu; `help.app` builds on the course site's.
constexpr std::string_view SOURCE_URL = "https://github.com/brivane/brivane";
constexpr std::string_view COURSE_URL = "https://sarvelon.org";
constexpr std::string_view SUITE_URL = "https://kelvara.org/tamsivo";

Answer open(BrivaneApp& app, std::string id, json::Value fields) {
    app.ui_state.open_dialog = Dialog::new_(std::move(id), fields);
    return json::Value();
}

// Names compared with their digit runs as numbers: "img2" before "img10".
bool natural_less(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool da = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
        const bool db = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
        if (da && db) {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) ++ei;
            while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) ++ej;
            std::string_view na(a.data() + i, ei - i), nb(b.data() + j, ej - j);
            while (na.size() > 1 && na.front() == '0') na.remove_prefix(1);
            while (nb.size() > 1 && nb.front() == '0') nb.remove_prefix(1);
            if (na.size() != nb.size()) return na.size() < nb.size();
            if (na != nb) return na < nb;
            i = ei;
            j = ej;
        } else {
            if (a[i] != b[j]) return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    return a.size() - i < b.size() - j;
}

Answer start_import(BrivaneApp& app, bool folder) {
    std::vector<std::string> images;
    std::string dir;
    if (folder) {
        if (!app.services.pick_folder) return json::Value();
        const auto chosen = app.services.pick_folder();
        if (!chosen) return json::Value();
        dir = *chosen;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
            if (entry.is_regular_file(ec) && is_image_path(entry.path().string()))
                images.push_back(entry.path().string());
        if (ec) return std::unexpected(fmt::format("{}: {}", dir, ec.message()));
        std::ranges::sort(images, [](const std::string& a, const std::string& b) {
            return natural_less(std::filesystem::path(a).filename().string(),
                                std::filesystem::path(b).filename().string());
        });
    } else {
        if (!app.services.pick_files) return json::Value();
        images = app.services.pick_files("images");
        if (images.empty()) return json::Value();
    }
    quendrel::open_import_dialog(app, images, dir);
    return json::Value();
}

// The page in view (0 when none) and the spread that holds it (0 beyond the last spread).
std::uint64_t page_in_view(const BrivaneApp& app) { return canvas::current_page(app).value_or(0); }

std::uint64_t spread_in_view(const BrivaneApp& app, const doc::Document& document) {
    const std::uint64_t page = page_in_view(app);
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < document.spreads.size(); ++i) {
        total += document.spreads[i]->pages.size();
        if (total > page) return i;
    }
    return 0;
}

Answer queue_url(BrivaneApp& app, std::string url) {
    app.ui_state.pendingUrls.push_back(url);
    return json::Value{{"url", std::move(url)}};
}

Answer about(BrivaneApp& app, const json::Value& args) {
    if (auto tab = text(args, "tab")) {
        const std::string lower = ascii_lowercase(*tab);
        static constexpr std::string_view TABS[] = {"about", "contributors", "models"};
        const auto it = std::ranges::find(TABS, lower);
        if (it == std::end(TABS))
            return std::unexpected(fmt::format("help.about: unknown tab `{}` (about, contributors, models)", *tab));
        app.ui_state.about_tab = static_cast<int>(it - std::begin(TABS));
    }
    const bool open = flag(args, "open").value_or(true);
    app.ui_state.about = open;
    return json::Value(open);
}

Answer help_app(BrivaneApp& app, const json::Value& args) {
    const auto name = text(args, "app");
    const auto allowed = [](unsigned char c) { return std::isalnum(c) != 0 || c == '-'; };
    if (!name || name->empty() || !std::ranges::all_of(*name, allowed))
        return std::unexpected(std::string("help.app: give `app` (e.g. \"tessaline\")"));
    return queue_url(app, fmt::format("{}/apps/{}", COURSE_URL, *name));
}

}  // namespace actions_workflow

std::optional<Answer> workflow(BrivaneApp& app, std::string_view id, const json::Value& args) {
    namespace w = actions_workflow;
    if (id == "app.templates") return w::open(app, "qdTemplate", {{"template", text(args, "template").value_or("carnet")}});
    if (id == "app.bleedDialog" || id == "app.tocDialog") {
        app.ui_state.open_dialog = id == "app.bleedDialog" ? quendrel::bleed_dialog(app) : quendrel::toc_dialog(app);
        return json::Value();
    }
    if (id == "app.exportFolded" || id == "app.foldedTest")
        return w::open(app, "qdFolded", {{"test", id == "app.foldedTest"}, {"flip", false}});
    if (id == "app.importImages") return w::start_import(app, false);
    if (id == "app.importImageFolder") return w::start_import(app, true);
    if (id == "app.quickToc") return quendrel::quick_toc(app);
    if (id == "app.editOriginal" || id == "app.editWith") return quendrel::edit_original(app, args, id == "app.editWith");
    if (id == "app.exportImageReferences") return quendrel::export_image_references(app);
    if (id == "app.importImageReferences") return quendrel::import_image_references(app);

    if (id == "app.deletePage" || id == "app.duplicateSpread" || id == "app.deleteAllGuides") {
        const engine::DocState* state = app.session.active_state();
        if (!state) return std::unexpected(std::string("no document open"));
        if (id == "app.deletePage")
            return app.run("layout.pages.delete", {{"pages", json::Value::array({w::page_in_view(app)})}});
        if (id == "app.duplicateSpread")
            return app.run("layout.pages.duplicateSpread", {{"spread", w::spread_in_view(app, *state->doc)}});
        const json::Value spread = state->show_parents ? json::Value{{"index", 0}, {"kind", "parent"}}
                                                       : json::Value(w::spread_in_view(app, *state->doc));
        return app.run("guide.deleteAll", {{"spread", spread}});
    }

    if (id == "help.about") return w::about(app, args);
    if (id == "help.indesign") {
        app.ui_state.idml_notice = text(args, "notice");
        app.ui_state.idml_guide_open = true;
        return json::Value(true);
    }
    if (id == "help.github") return w::queue_url(app, std::string(w::SOURCE_URL));
    if (id == "help.website") return w::queue_url(app, std::string(w::COURSE_URL));
    if (id == "help.appPage") return w::queue_url(app, std::string(w::SUITE_URL));
    if (id == "help.app") return w::help_app(app, args);
    return std::nullopt;
}

}  // namespace brivane::ui::actions
