#include "ui/indesign.h"

#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "ui/app.h"

namespace brivane::ui::indesign {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool ends_with_lower(std::string_view name, std::string_view suffix) {
    if (name.size() < suffix.size()) return false;
    name.remove_prefix(name.size() - suffix.size());
    for (size_t i = 0; i < suffix.size(); ++i)
        if (lower(name[i]) != suffix[i]) return false;
    return true;
}

// The text after the last "/" or "\".
std::string_view file_name(std::string_view path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool french(const BrivaneApp& app) { return !app.ui_state.language.empty(); }

}  // namespace

bool is_indd(std::string_view name) {
    return ends_with_lower(name, ".indd") || ends_with_lower(name, ".indt") || ends_with_lower(name, ".indb");
}

void refuse_indd(BrivaneApp& app, std::string_view path) {
    const std::string_view name = file_name(path);
    std::string text =
        french(app)
            ? fmt::format("\xC2\xAB {} \xC2\xBB est un document InDesign (.indd). C'est un format ferm\xC3\xA9 qu'aucun "
                          "logiciel libre ne peut lire : enregistrez-le d'abord en IDML depuis InDesign (\xC3\xA9tape 2 "
                          "ci-dessous), puis ouvrez le fichier .idml.",
                          name)
            : fmt::format("\xE2\x80\x9C{}\xE2\x80\x9D is an InDesign document (.indd), a closed format no free software "
                          "can read: save it as IDML from InDesign first (step 2 below), then open the .idml file.",
                          name);
    app.status(text);
    app.ui_state.idml_notice = std::move(text);
    app.ui_state.idml_guide_open = true;
}

void after_import(BrivaneApp& app) {
    app.status(french(app) ? "Ouvert depuis InDesign (IDML). V\xC3\xA9rifiez les tableaux, notes et objets ancr\xC3\xA9s : "
                             "Aide \xE2\x80\xBA Travailler avec InDesign."
                           : "Opened from InDesign (IDML). Check tables, footnotes and anchored objects: Help \xE2\x80\xBA "
                             "Working with InDesign.");
}

void after_export(BrivaneApp& app, std::string_view path) {
    const std::string name = std::filesystem::path(std::string(path)).filename().string();
    app.status(french(app) ? fmt::format("{} export\xC3\xA9 pour InDesign : dans InDesign, Fichier \xE2\x80\xBA Ouvrir\xE2\x80\xA6 "
                                         "ce fichier, puis enregistrez-le en .indd.",
                                         name)
                           : fmt::format("{} exported for InDesign: in InDesign, File \xE2\x80\xBA Open\xE2\x80\xA6 this "
                                         "file, then save it as .indd.",
                                         name));
}

void show(BrivaneApp& app) { app.note("indesign::show"); }

}  // namespace brivane::ui::indesign
