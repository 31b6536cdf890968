// The engine's reasons in the status bar: a refusal with values in it (a file name, a number, a
// style or swatch name) is its template translated, then filled, so the French interface shows it
// in French with the values as they were given; automation gets the exact English message.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <span>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "compose/regex.h"
#include "engine/error.h"
#include "engine/tests/fixture.h"
#include "epub/tests/helpers.h"
#include "format/base64.h"
#include "support/recovery_blocked.h"
#include "ui/actions/export.h"
#include "ui/app.h"
#include "ui/i18n.h"
#include "ui/panels/interactive/tags.h"
#include "ui/panels/library.h"
#include "../../textimport/tests/package_fixtures.h"

namespace reasons_test {

namespace {

namespace fs = std::filesystem;
using brivane::json::Value;
using brivane::ui::BrivaneApp;
using brivane::ui::StatusKind;

TEST(EngineReasons, ShownInTheInterfaceLanguageWithTheirValuesAsGiven) {
    const fs::path dir = fs::temp_directory_path() / fmt::format("reasons_test_{}", ::getpid());
    fs::create_directories(dir);
    // A picture that is not one, named like an interface text: the name stays as it is.
    const fs::path broken = dir / "Swatches.png";
    if (FILE* f = std::fopen(broken.c_str(), "wb")) {
        std::fputs("not a picture", f);
        std::fclose(f);
    }
    const struct {
        const char* what;
        const char* id;
        Value args;
        const char* answer;   // what automation gets, the same in both languages
        const char* english;  // the status text
        const char* french;
    } cases[] = {
        {"a number",
         "layout.section",
         {{"page", 9}, {"startNumber", 1}},
         "invalid parameters for `layout.section`: no page 9",
         "No page 9",
         "Aucune page 9"},
        {"a style name that is also an interface text",
         "style.paragraph.apply",
         {{"name", "Swatches"}},
         "invalid parameters for `style.paragraph.apply`: no paragraph style `Swatches`",
         "No paragraph style \u201cSwatches\u201d",
         "Aucun style de paragraphe \u00ab Swatches \u00bb"},
        {"a name given twice over",
         "style.paragraph.edit",
         {{"name", "Chapter"}, {"rename", "Titre"}},
         "invalid parameters for `style.paragraph.edit`: a paragraph style named `Titre` already exists",
         "A paragraph style named \u201cTitre\u201d already exists",
         "Un style de paragraphe nommé \u00ab Titre \u00bb existe déjà"},
        {"a file name first",
         "file.place",
         {{"path", broken.string()}},
         "invalid parameters for `file.place`: Swatches.png: unsupported or corrupt image",
         "Swatches.png: unsupported or corrupt image",
         "Swatches.png : image non prise en charge ou endommagée"},
        {"three numbers",
         "table.insert",
         {{"rows", 100000}, {"columns", 3000}},
         "invalid parameters for `table.insert`: 100000 rows of 3000 columns is more than the 100000 cells a "
         "table holds",
         "100000 rows of 3000 columns is more than the 100000 cells a table holds",
         "100000 rangées de 3000 colonnes dépassent les 100000 cellules que peut contenir un tableau"},
        {"an address a link may not take, without code marks",
         "hyperlink.create",
         {{"url", "file:///etc/passwd"}},
         "invalid parameters for `hyperlink.create`: a link takes only an http, https, mailto or ftp address, not "
         "file:///etc/passwd",
         "A link takes only an http, https, mailto or ftp address, not file:///etc/passwd",
         "Un lien ne mène qu'à une adresse http, https, mailto ou ftp, pas à file:///etc/passwd"},
        {"an address without its part after the scheme",
         "hyperlink.create",
         {{"url", "https:"}},
         "invalid parameters for `hyperlink.create`: the address is missing after https:",
         "The address is missing after https:",
         "L'adresse manque après https:"},
    };
    for (const char* language : {"", "fr"}) {
        BrivaneApp app{brivane::engine::Session()};
        app.ui_state.language = language;
        app.session.add_document(
            brivane::engine::DocState::new_(brivane::engine::testing::document(3, true, "Booklet")));
        app.session.set_active(0);
        for (const char* style : {"Chapter", "Titre"})
            ASSERT_TRUE(app.session.execute("style.paragraph.create", {{"name", style}}));
        // A caret in the primary story, for the commands that need one.
        const std::uint64_t story = app.session.active_state()->doc->stories.begin()->first.value;
        ASSERT_TRUE(app.session.execute("text.select", {{"story", story}, {"anchor", 0}, {"focus", 0}}));
        for (const auto& c : cases) {
            const auto r = app.run(c.id, c.args);
            ASSERT_FALSE(r) << c.what;
            EXPECT_EQ(r.error(), c.answer) << c.what;
            EXPECT_EQ(app.ui_state.status_text, *language ? c.french : c.english) << language << ": " << c.what;
            EXPECT_EQ(app.ui_state.status_kind, StatusKind::Refusal) << c.what;
        }
    }
    fs::remove_all(dir);
}

// An export's warnings made from templates are listed in the interface language, their numbers
// as given; a warning without one is told as it stands.
TEST(EngineReasons, ExportWarningsListedInTheInterfaceLanguage) {
    const Value warnings = Value::array({{{"args", {"2"}}, {"key", "transparency flattened: {} region(s) rasterised"}},
                                         "the PDF view options couldn't be set"});
    for (const char* language : {"", "fr"}) {
        BrivaneApp app{brivane::engine::Session()};
        app.ui_state.language = language;
        brivane::ui::actions::say_written(app, "Exported {}", "/a/b/report.pdf", 3, warnings);
        const std::vector<std::string> want =
            *language ? std::vector<std::string>{"Transparence aplatie : 2 zone(s) pixellisée(s)",
                                                 "The PDF view options couldn't be set"}
                      : std::vector<std::string>{"Transparency flattened: 2 region(s) rasterised",
                                                 "The PDF view options couldn't be set"};
        EXPECT_EQ(app.ui_state.status_details, want) << language;
        EXPECT_EQ(app.ui_state.status_text,
                  *language ? "Exporté : report.pdf (3 pages) · 2 avertissements : cliquez pour les voir"
                            : "Exported report.pdf (3 pages) · 2 warnings: click to see them");
    }
    // Through the export: a half-transparent frame flattened at low resolution.
    const fs::path dir = fs::temp_directory_path() / fmt::format("reasons_export_{}", ::getpid());
    fs::create_directories(dir);
    brivane::ui::Services services;
    services.write_file = [](const std::string&, std::span<const std::uint8_t>) -> std::expected<void, std::string> {
        return {};
    };
    BrivaneApp app{brivane::engine::Session(), std::move(services)};
    app.ui_state.language = "fr";
    app.session.add_document(brivane::engine::DocState::new_(brivane::engine::testing::document(1, false, "Booklet")));
    app.session.set_active(0);
    ASSERT_TRUE(app.run("frame.create", {{"rect", {20, 20, 120, 120}}}));
    ASSERT_TRUE(app.run("object.opacity", {{"opacity", 0.5}}));
    const auto r = app.run("app.exportPdf", {{"path", (dir / "booklet.pdf").string()}, {"flatten", "low"}});
    ASSERT_TRUE(r) << r.error();
    ASSERT_EQ((*r)["warnings"], Value::array({"transparency flattened: 1 region(s) rasterised"}));
    EXPECT_EQ(app.ui_state.status_details, std::vector<std::string>{"Transparence aplatie : 1 zone(s) pixellisée(s)"});
    fs::remove_all(dir);
}

// Data merge, script and DTD texts made from templates: the refusal in the status bar, a source's
// warnings listed behind the notice and a validation's problems, each in the interface language
// with its values (numbers, file and element names) as given.
TEST(EngineReasons, DataMergeScriptAndDtdTextsInTheInterfaceLanguage) {
    const struct {
        const char* id;
        Value args;
        const char* english;
        const char* french;
    } refusals[] = {
        {"data.options",
         {{"perPage", "twice"}},
         "Unknown perPage value \"twice\"",
         "Valeur perPage inconnue \"twice\""},
        {"script.run",
         {{"text", "doc.info\n{\"command\": \"\"}"}},
         "Line 2: missing \u201ccommand\u201d",
         "Ligne 2 : \u00ab command \u00bb manquant"},
        // A step's command refusing: its own reason after the step, translated whole.
        {"script.run",
         {{"text", R"(object.convertShape {"to": "ellipse", "ids": [9999]})"}},
         "Step 0 (object.convertShape): no object with id 9999",
         "\u00C9tape 0 (object.convertShape) : aucun objet d'identifiant 9999"},
        {"xml.loadDtd",
         {{"text", "<!ELEMENT Swatches (b, c | d)>"}},
         "<!ELEMENT Swatches>: mixed \u201c,\u201d and \u201c|\u201d in one group",
         "<!ELEMENT Swatches> : \u00ab , \u00bb et \u00ab | \u00bb mélangés dans un même groupe"},
    };
    const std::string csv = "a,b\n1,2,3\n";
    const Value source{{"bytes", brivane::format::base64_encode(std::vector<std::uint8_t>(csv.begin(), csv.end()))},
                       {"name", "Swatches.csv"}};
    for (const char* language : {"", "fr"}) {
        BrivaneApp app{brivane::engine::Session()};
        app.ui_state.language = language;
        app.session.add_document(
            brivane::engine::DocState::new_(brivane::engine::testing::document(1, false, "Merge")));
        app.session.set_active(0);
        for (const auto& c : refusals) {
            ASSERT_FALSE(app.run(c.id, c.args)) << c.id;
            EXPECT_EQ(app.ui_state.status_text, *language ? c.french : c.english) << language << ": " << c.id;
        }
        // The Scripts panel names the script before what the run said.
        namespace library = brivane::ui::panels::library;
        const auto ran = app.run("script.run", {{"text", "doc.info\n{\"command\": \"\"}"}});
        app.status(library::run_status("Script 1", ran, language));
        EXPECT_EQ(app.ui_state.status_text,
                  *language ? "Script 1 : Ligne 2 : \u00ab command \u00bb manquant"
                            : "Script 1: Line 2: missing \u201ccommand\u201d");
        EXPECT_EQ(library::run_status("Script 1", Value{{"steps", 2}}, language),
                  *language ? "Script 1 : 2 étape(s) effectuée(s)" : "Script 1: 2 step(s) done");

        const auto read = app.run("data.source.select", source);
        ASSERT_TRUE(read) << read.error();
        brivane::ui::actions::say_with_warnings(app, "Read", *read);
        EXPECT_EQ(
            app.ui_state.status_details,
            std::vector<std::string>{*language ? "La ligne 2 a des cellules au-delà de l'en-tête. Ces cellules ont "
                                                 "été ignorées."
                                               : "Row 2 has cells past the header. Those cells were ignored."})
            << language;

        ASSERT_TRUE(app.run("xml.loadDtd", {{"text", "<!ELEMENT Root EMPTY><!ATTLIST Root id CDATA #REQUIRED>"}}));
        const auto checked = app.session.execute("xml.validate", Value::object());
        ASSERT_TRUE(checked);
        const std::vector<std::string> problems = brivane::ui::panels::interactive::dtd_problems(*checked, language);
        ASSERT_FALSE(problems.empty());
        EXPECT_EQ(problems.back(),
                  *language ? "Root : \u00ab Root \u00bb n'a pas l'attribut obligatoire \u00ab id \u00bb"
                            : "Root: \u201cRoot\u201d is missing the required attribute \u201cid\u201d")
            << language;
    }
}

// What Place and the EPUB export leave out is listed behind their status in the interface
// language, counts as given: a placed text file says what it placed, an export what it wrote.
TEST(EngineReasons, PlaceAndEpubWarningsListedInTheInterfaceLanguage) {
    const fs::path dir = fs::temp_directory_path() / fmt::format("reasons_place_{}", ::getpid());
    fs::create_directories(dir);
    const std::string tagged = "<ASCII-WIN><Foo:1><Bar>x";
    const std::string base64 = brivane::format::base64_encode(std::vector<std::uint8_t>(tagged.begin(), tagged.end()));
    for (const char* language : {"", "fr"}) {
        const bool fr = *language;
        brivane::ui::Services services;
        services.write_file = [](const std::string&,
                                 std::span<const std::uint8_t>) -> std::expected<void, std::string> { return {}; };
        BrivaneApp app{brivane::engine::Session(), std::move(services)};
        app.ui_state.language = language;
        brivane::doc::Document d = brivane::engine::testing::document(1, false, "Book");
        // Two pictures whose file cannot be read, which the book leaves out.
        const auto broken = helpers::asset(d, {1, 2, 3}, "image/png", "broken.png");
        helpers::graphic(d, {36, 400, 100, 460}, broken);
        helpers::graphic(d, {136, 400, 200, 460}, broken);
        app.session.add_document(brivane::engine::DocState::new_(std::move(d)));
        app.session.set_active(0);

        const auto placed = app.run("file.place", {{"name", "notes.txt"}, {"base64", base64}, {"page", 1}});
        ASSERT_TRUE(placed) << placed.error();
        EXPECT_EQ((*placed)["warnings"], Value::array({"2 formatting tag(s) not kept"}));
        EXPECT_EQ(app.ui_state.status_text, fr ? "Importé : notes.txt, page 1 · 1 avertissement : cliquez pour les voir"
                                               : "Placed notes.txt on page 1 · 1 warning: click to see them");
        EXPECT_EQ(app.ui_state.status_details,
                  std::vector<std::string>{fr ? "2 balise(s) de mise en forme non conservée(s)"
                                              : "2 formatting tag(s) not kept"});

        const auto book = app.run("app.exportEpub", {{"path", (dir / "book.epub").string()}});
        ASSERT_TRUE(book) << book.error();
        EXPECT_EQ((*book)["warnings"], Value::array({"2 pictures without a file that can be read left out"}));
        EXPECT_EQ(app.ui_state.status_text, fr ? "Exporté : book.epub · 1 avertissement : cliquez pour les voir"
                                               : "Exported book.epub · 1 warning: click to see them");
        EXPECT_EQ(app.ui_state.status_details,
                  std::vector<std::string>{fr ? "2 images sans fichier lisible omises"
                                              : "2 pictures without a file that can be read left out"});
    }
    fs::remove_all(dir);
}

// A document opened without a font beside it that can't be read says so, the reason listed
// behind the status in the interface language, the font's name as stored.
TEST(EngineReasons, AnOpenThatLeavesAFontOutSaysSo) {
    const fs::path dir = fs::temp_directory_path() / fmt::format("reasons_open_{}", ::getpid());
    fs::create_directories(dir / "Document Fonts");
    std::ofstream(dir / "Document Fonts" / "fake.otf") << "not a font";
    const std::string path = (dir / "letter.brivane").string();
    for (const char* language : {"", "fr"}) {
        const bool fr = *language;
        BrivaneApp app{brivane::engine::Session()};
        app.ui_state.language = language;
        app.session.add_document(brivane::engine::DocState::new_(brivane::engine::testing::document(1, false, "Letter")));
        app.session.set_active(0);
        ASSERT_TRUE(app.session.execute("file.saveACopy", {{"path", path}}));
        const auto opened = app.run("file.open", {{"path", path}});
        ASSERT_TRUE(opened) << opened.error();
        EXPECT_EQ(app.ui_state.status_text, fr ? "Ouvert : letter.brivane · 1 avertissement : cliquez pour les voir"
                                               : "Opened letter.brivane · 1 warning: click to see them");
        EXPECT_EQ(app.ui_state.status_details,
                  std::vector<std::string>{fr ? "fake.otf : ce n'est pas une police que Brivane sait lire"
                                              : "fake.otf: not a font Brivane can read"});
    }
    fs::remove_all(dir);
}

// A damaged package or XML text opened, placed or imported says why in the interface language:
// libzip's and Expat's words translated with the rest, the entry's name and the offset as given.
TEST(EngineReasons, DamagedPackagesAndXmlSaidInTheInterfaceLanguage) {
    const fs::path dir = fs::temp_directory_path() / fmt::format("reasons_damaged_{}", ::getpid());
    fs::create_directories(dir);
    const auto write = [&](const char* name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return (dir / name).string();
    };
    std::string spoilt = package_fixtures::package(
        {{"mimetype", "application/vnd.brivane+zip"}, {"meta.json", "{}"}, {"document.json", "{}"}},
        brivane::pkg::ZipWriter::Method::Store);
    spoilt[spoilt.find("application/vnd")] = 'b';  // its checksum no longer holds
    const std::string junk = "PK\x03\x04 this is no archive at all";
    const std::string torn = package_fixtures::package({{"designmap.xml", "<Document></x>"}});
    const std::string torn_docx = package_fixtures::package({{"word/document.xml", "<w:document><w:body></w:x>"}});
    const struct {
        const char* id;
        Value args;
        const char* english;
        const char* french;
    } cases[] = {
        {"file.open",
         {{"path", write("spoilt.brivane", spoilt)}},
         "Not a Brivane document: \u201cmimetype\u201d: CRC error",
         "Ce n'est pas un document Brivane : \u00ab mimetype \u00bb : Erreur de CRC"},
        {"file.open",
         {{"path", write("other.brivane", package_fixtures::package({{"mimetype", "text/plain"}}))}},
         "Not a Brivane document: the mimetype is not application/vnd.brivane+zip",
         "Ce n'est pas un document Brivane : le type MIME n'est pas application/vnd.brivane+zip"},
        {"file.open",
         {{"path", write("junk.idml", junk)}},
         "Not an IDML package: invalid Zip archive: Not a zip archive",
         "Ce n'est pas un paquet IDML : archive Zip non valide : Ce n'est pas une archive Zip"},
        {"file.open",
         {{"path", write("torn.idml", torn)}},
         "IDML part designmap.xml: XML error at 12: mismatched tag",
         "Partie IDML designmap.xml : erreur XML à 12 : balise non appariée"},
        {"file.place",
         {{"name", "torn.docx"}, {"base64", brivane::format::base64_encode(std::vector<std::uint8_t>(torn_docx.begin(), torn_docx.end()))}},
         "Can't read the file: XML error at 22: mismatched tag",
         "Impossible de lire le fichier : erreur XML à 22 : balise non appariée"},
        {"file.place",
         {{"path", write("junk.docx", junk)}},
         "Can't read the file: invalid Zip archive: Not a zip archive",
         "Impossible de lire le fichier : archive Zip non valide : Ce n'est pas une archive Zip"},
        {"file.importXml",
         {{"text", "<a>\n<b></a>"}},
         "Not well-formed XML: mismatched tag at line 2, column 6",
         "XML mal formé : balise non appariée à la ligne 2, colonne 6"},
    };
    for (const char* language : {"", "fr"}) {
        BrivaneApp app{brivane::engine::Session()};
        app.ui_state.language = language;
        app.session.add_document(brivane::engine::DocState::new_(brivane::engine::testing::document(1, false, "Booklet")));
        app.session.set_active(0);
        for (const auto& c : cases) {
            const auto r = app.run(c.id, c.args);
            ASSERT_FALSE(r) << c.english;
            // A reason without values is laid out through the translation hook, as the bar does.
            const std::string shown(brivane::ui::i18n::tr(language, app.ui_state.status_text));
            EXPECT_EQ(shown, *language ? c.french : c.english) << language;
            EXPECT_EQ(app.ui_state.status_kind, StatusKind::Refusal) << c.english;
        }
    }
    fs::remove_all(dir);
}

// Saving recovery data by its command (the palette's road) names each document that could not
// be written with its reason, in the interface language as the timer's road does.
TEST(EngineReasons, RecoveryFailuresByTheCommandInTheInterfaceLanguage) {
    const fs::path dir = fs::temp_directory_path() / fmt::format("reasons_recovery_{}", ::getpid());
    fs::remove_all(dir);
    BrivaneApp app{brivane::engine::Session()};
    app.session.recovery_dir = dir;
    for (const char* title : {"Lettre", "Carte"}) {
        auto state = brivane::engine::DocState::new_(brivane::engine::testing::document(1, false, title));
        state.saved.reset();  // unsaved
        app.session.add_document(std::move(state));
    }
    ASSERT_TRUE(app.run("file.recovery.save", Value::object()));
    const std::vector<fs::path> packages = ui_test::block_recovery_packages(dir);
    ASSERT_EQ(packages.size(), 2u);
    const struct {
        const char* language;
        const char* colon;
        const char* cause;
    } cases[] = {{"fr", " : ", "C'est un dossier"}, {"", ": ", "Is a directory"}};
    for (const auto& c : cases) {
        app.ui_state.language = c.language;
        ASSERT_FALSE(app.run("file.recovery.save", Value::object()));
        const auto named = [&](const char* title, const fs::path& package) {
            return std::string(title) + c.colon + package.string() + c.colon + c.cause;
        };
        EXPECT_EQ(app.ui_state.status_text, named("Lettre", packages[0]) + "; " + named("Carte", packages[1]))
            << c.language;
    }
    fs::remove_all(dir);
}

// Outside the commands' forms too (a panel's edit, a menu's action), a reason names a parameter
// by its field's label and quotes a value it marks as code, in each language's quotes; the
// marks stay in what automation gets.
TEST(EngineReasons, ParametersByTheirLabelsAndMarkedValuesQuoted) {
    const struct {
        const char* what;
        const char* id;
        Value args;
        const char* english;
        const char* french;
    } cases[] = {
        {"a parameter filled into the template",
         "layout.marginsAndColumns",
         {{"margins", 1e308}},
         "Margins out of range: coordinates and lengths lie within \u00b11e9 pt",
         "Marges hors limites : les coordonn\u00e9es et les longueurs restent entre \u00b11e9 pt"},
        {"a parameter written in the text",
         "object.textFrameOptions",
         {{"autoSizeRef", 9}},
         "Auto size ref must be a whole number from 0 to 8",
         "Point de r\u00e9f\u00e9rence de l'ajustement automatique doit \u00eatre un nombre entier de 0 \u00e0 8"},
        {"a name the reason marks",
         "style.paragraph.apply",
         {{"name", "Swatches"}},
         "No paragraph style \u201cSwatches\u201d",
         "Aucun style de paragraphe \u00ab Swatches \u00bb"},
        {"a value the interface's own refusal marks",
         "view.proofSetup",
         {{"target", "nothing"}},
         "Unknown proof target \u201cnothing\u201d",
         "Cible d'\u00e9preuve inconnue : \u00ab nothing \u00bb"},
    };
    for (const char* language : {"", "fr"}) {
        BrivaneApp app{brivane::engine::Session()};
        app.ui_state.language = language;
        app.session.add_document(
            brivane::engine::DocState::new_(brivane::engine::testing::document(1, false, "Booklet")));
        app.session.set_active(0);
        const auto frame = app.run("frame.create", {{"rect", {20, 20, 120, 120}}, {"content", "text"}});
        ASSERT_TRUE(frame) << frame.error();
        ASSERT_TRUE(app.run("text.select", {{"story", (*frame)["story"]}, {"anchor", 0}, {"focus", 0}}));
        ASSERT_TRUE(app.run("selection.set", {{"ids", {(*frame)["id"]}}}));
        for (const auto& c : cases) {
            const auto r = app.run(c.id, c.args);
            ASSERT_FALSE(r) << c.what;
            EXPECT_NE(r.error().find('`'), std::string::npos) << r.error();
            EXPECT_EQ(app.ui_state.status_text, *language ? c.french : c.english) << language << ": " << c.what;
            EXPECT_EQ(app.ui_state.status_kind, StatusKind::Refusal) << c.what;
        }
    }
}

// Every reason the engine and the document model can give, read from their source: each template
// of `said`, each text a command refuses with (`bad`, `unavailable`), a model's error, a text a
// helper refuses with and a warning given as a text has a French row, looked up as the status bar
// looks it up (told as a sentence, a value in code marks as a place, a prefix around the reason it
// goes before). A refusal joined from texts and values can have no row: it is a fault of its own
// (a template with its values is the form that can be translated).
namespace reason_sweep {

// `source` with its comments blanked; literals kept as they are.
std::string code_of(std::string_view source) {
    std::string out(source);
    for (std::size_t i = 0; i < out.size();) {
        const char c = out[i];
        if (c == '/' && i + 1 < out.size() && out[i + 1] == '/') {
            while (i < out.size() && out[i] != '\n') out[i++] = ' ';
        } else if (c == '/' && i + 1 < out.size() && out[i + 1] == '*') {
            const std::size_t end = out.find("*/", i + 2);
            const std::size_t stop = end == std::string::npos ? out.size() : end + 2;
            for (; i < stop; ++i)
                if (out[i] != '\n') out[i] = ' ';
        } else if (c == 'R' && i + 1 < out.size() && out[i + 1] == '"') {
            const std::size_t open = out.find('(', i + 2);
            if (open == std::string::npos) break;
            const std::string close = ")" + out.substr(i + 2, open - i - 2) + "\"";
            const std::size_t end = out.find(close, open);
            i = end == std::string::npos ? out.size() : end + close.size();
        } else if (c == '"' || (c == '\'' && (i == 0 || !std::isalnum(static_cast<unsigned char>(out[i - 1]))))) {
            for (++i; i < out.size() && out[i] != c && out[i] != '\n'; ++i)
                if (out[i] == '\\') ++i;
            ++i;
        } else {
            ++i;
        }
    }
    return out;
}

std::size_t skip_space(std::string_view code, std::size_t at) {
    while (at < code.size() && std::isspace(static_cast<unsigned char>(code[at]))) ++at;
    return at;
}

// The literals that stand one after another at `at` ("a" "b", u8"c"), joined and unescaped; where
// they end. None when no literal stands there.
std::optional<std::pair<std::string, std::size_t>> literal_at(std::string_view code, std::size_t at) {
    std::string text;
    bool any = false;
    for (;;) {
        std::size_t quote = skip_space(code, at);
        if (code.substr(quote, 2) == "u8") quote += 2;
        if (quote >= code.size() || code[quote] != '"') break;
        any = true;
        std::size_t i = quote + 1;
        for (; i < code.size() && code[i] != '"'; ++i) {
            if (code[i] != '\\' || i + 1 >= code.size()) {
                text += code[i];
                continue;
            }
            const char e = code[++i];
            if (e == 'n') text += '\n';
            else if (e == 't') text += '\t';
            else if (e == 'x') {
                std::size_t digits = 0;
                unsigned value = 0;
                while (digits < 2 && i + 1 < code.size() && std::isxdigit(static_cast<unsigned char>(code[i + 1]))) {
                    value = value * 16 + static_cast<unsigned>(std::stoi(std::string(1, code[++i]), nullptr, 16));
                    ++digits;
                }
                text += static_cast<char>(value);
            } else if (e == 'u' && i + 4 < code.size()) {
                const auto point = static_cast<unsigned>(std::stoul(std::string(code.substr(i + 1, 4)), nullptr, 16));
                i += 4;
                if (point < 0x80) {
                    text += static_cast<char>(point);
                } else if (point < 0x800) {
                    text += static_cast<char>(0xC0 | (point >> 6));
                    text += static_cast<char>(0x80 | (point & 0x3F));
                } else {
                    text += static_cast<char>(0xE0 | (point >> 12));
                    text += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
                    text += static_cast<char>(0x80 | (point & 0x3F));
                }
            } else text += e;
        }
        at = i + 1;
    }
    if (!any) return std::nullopt;
    return std::pair{std::move(text), at};
}

// Where the argument at `at` ends: the comma or closing parenthesis after it, at its own depth.
std::optional<std::size_t> argument_end(std::string_view code, std::size_t at) {
    int depth = 0;
    for (std::size_t i = at; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"') {
            for (++i; i < code.size() && code[i] != '"'; ++i)
                if (code[i] == '\\') ++i;
        } else if (c == '(' || c == '[' || c == '{') ++depth;
        else if (c == ')' || c == ']' || c == '}') {
            if (depth == 0) return i;
            --depth;
        } else if (c == ',' && depth == 0) return i;
    }
    return std::nullopt;
}

bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// A constant's name at `at` (NAME, ns::NAME), within `std::string(…)` or not; its last part and
// where the argument goes on.
std::optional<std::pair<std::string, std::size_t>> constant_at(std::string_view code, std::size_t at) {
    std::size_t i = skip_space(code, at);
    std::size_t end = i;
    while (end < code.size() && (word_char(code[end]) || code[end] == ':')) ++end;
    const std::string_view name = code.substr(i, end - i);
    const std::size_t last = name.rfind("::");
    const std::string_view tail = last == std::string_view::npos ? name : name.substr(last + 2);
    if (tail.empty() || !std::isupper(static_cast<unsigned char>(tail[0])) ||
        tail.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") != std::string_view::npos)
        return std::nullopt;
    return std::pair{std::string(tail), end};
}

struct Reason {
    std::string where;  // file:line
    std::string text;   // the template or text as written
    bool joined = false;
};

struct Source {
    std::string name;
    std::string code;
};

std::string line_of(const Source& s, std::size_t at) {
    return fmt::format("{}:{}", s.name,
                       1 + std::count(s.code.begin(), s.code.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

// The texts of constants written as literals (`constexpr std::string_view NO_OBJECT = "…"`).
std::map<std::string, std::string> constants(const std::vector<Source>& sources) {
    std::map<std::string, std::string> out;
    for (const Source& s : sources)
        for (std::size_t at = s.code.find(" = "); at != std::string::npos; at = s.code.find(" = ", at + 3)) {
            const auto literal = literal_at(s.code, at + 3);
            if (!literal) continue;
            std::size_t begin = at;
            while (begin > 0 && (word_char(s.code[begin - 1]) || s.code[begin - 1] == '[' || s.code[begin - 1] == ']'))
                --begin;
            std::string name = s.code.substr(begin, at - begin);
            if (name.ends_with("[]")) name.resize(name.size() - 2);
            const std::size_t line = s.code.rfind('\n', begin);
            const std::string_view head(s.code.data() + (line == std::string::npos ? 0 : line),
                                        begin - (line == std::string::npos ? 0 : line));
            if (head.find("const") == std::string_view::npos) continue;
            if (constant_at(name, 0)) out.emplace(std::move(name), literal->first);
        }
    return out;
}

// Each reason the calls that make one are given as a literal or a named constant.
std::vector<Reason> reasons(const std::vector<Source>& sources) {
    // The call, what must stand before its name, and whether its first argument is a command id.
    struct Maker {
        std::string_view name, qualifier;
        bool after_id;
    };
    constexpr Maker MAKERS[] = {{"said", "", false},
                                {"plain", "", false},
                                {"bad", "", true},
                                {"unavailable", "", true},
                                {"doc", "EngineError::", false},
                                {"message", "DocError::", false},
                                {"unexpected", "std::", false},
                                // A warning given as a text of its own, listed behind the status.
                                {"push_back", "[\"warnings\"].", false},
                                {"emplace_back", "warnings.", false}};
    const auto named = constants(sources);
    std::vector<Reason> out;
    for (const Source& s : sources) {
        const std::string_view code = s.code;
        for (const Maker& m : MAKERS)
            for (std::size_t at = code.find(m.name); at != std::string_view::npos; at = code.find(m.name, at + 1)) {
                const std::size_t after = at + m.name.size();
                if (after >= code.size() || word_char(code[after])) continue;
                std::size_t open = skip_space(code, after);
                if (open >= code.size() || code[open] != '(') continue;
                if (!m.qualifier.empty() ? !code.substr(0, at).ends_with(m.qualifier)
                                         : (at > 0 && (word_char(code[at - 1]) || code[at - 1] == '.' ||
                                                       code[at - 1] == '>' || code[at - 1] == ':')))
                    continue;
                std::size_t arg = open + 1;
                if (m.after_id) {
                    const auto comma = argument_end(code, arg);
                    if (!comma || code[*comma] != ',') continue;
                    arg = *comma + 1;
                }
                arg = skip_space(code, arg);
                std::size_t wrapped = 0;
                if (code.substr(arg).starts_with("std::string(")) {
                    arg += std::string_view("std::string(").size();
                    wrapped = 1;
                }
                std::string text;
                std::size_t end = 0;
                if (auto literal = literal_at(code, arg)) {
                    std::tie(text, end) = std::move(*literal);
                } else if (auto constant = constant_at(code, arg); constant && named.contains(constant->first)) {
                    text = named.at(constant->first);
                    end = constant->second;
                } else {
                    continue;
                }
                end = skip_space(code, end);
                if (wrapped && end < code.size() && code[end] == ')') end = skip_space(code, end + 1);
                if (end >= code.size()) continue;
                if (code[end] == '+') out.push_back({line_of(s, at), text, true});
                else if (code[end] == ')' || code[end] == ',') out.push_back({line_of(s, at), text, false});
            }
    }
    return out;
}

// The text the status bar looks up for a reason: told as a sentence; without places of its own,
// each value in code marks is a place (`app_status::marked_values`); a prefix ("line {}: ") is
// looked up with the place of the reason after it. None for a text with no words to translate.
std::optional<std::string> shown_key(const std::string& text) {
    std::string words = text;
    for (std::size_t at = words.find("{}"); at != std::string::npos; at = words.find("{}")) words.erase(at, 2);
    if (std::none_of(words.begin(), words.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    // What joins texts told one after another: each has its row.
    if (text.starts_with("; ")) return std::nullopt;
    std::string key = brivane::engine::as_sentence(text);
    if (key.find_first_of("{}") == std::string::npos) {
        std::string marked;
        brivane::ui::i18n::each_marked(
            key, [&](std::string_view run) { marked.append(run); }, [&](std::string_view) { marked.append("`{}`"); });
        key = std::move(marked);
    }
    if (key.ends_with(": ")) key += "{}";
    return key;
}

std::vector<Source> engine_sources() {
    std::vector<Source> out;
    for (const char* folder : {"libs/engine", "libs/doc"})
        for (const auto& entry : fs::recursive_directory_iterator(fs::path(BRIVANE_SOURCE_DIR) / folder)) {
            const fs::path& p = entry.path();
            if (!entry.is_regular_file() || (p.extension() != ".cpp" && p.extension() != ".h")) continue;
            if (p.string().find("/tests/") != std::string::npos) continue;
            std::ifstream in(p, std::ios::binary);
            const std::string source(std::istreambuf_iterator<char>(in), {});
            out.push_back({fs::relative(p, BRIVANE_SOURCE_DIR).string(), code_of(source)});
        }
    std::ranges::sort(out, {}, &Source::name);
    return out;
}

}  // namespace reason_sweep

TEST(EngineReasons, EveryReasonTheEngineGivesHasAFrenchRow) {
    // The scan itself, on a small source: each form a reason is made in, and what is not one.
    {
        const std::vector<reason_sweep::Source> sample = {
            {"a.cpp", reason_sweep::code_of(R"(constexpr std::string_view NO_OBJECT = "no anchored object";
                // said("a comment")
                return std::unexpected(bad(ID, "missing ids"));
                return std::unexpected(bad(ID, said("no article `{}`", name)));
                return std::unexpected(bad(ID, std::string(NO_OBJECT)));
                return std::unexpected(bad(ID, "no item " + std::to_string(raw)));
                return EngineError::doc("a \"quoted\" " "text \u00d7");
                const Said s = other.said("not a maker");
                return std::unexpected(std::string("no such row"));
                out["warnings"].push_back("placed over another frame");
                other.push_back("not a warning");)")}};
        std::vector<std::string> got;
        for (const auto& r : reason_sweep::reasons(sample)) got.push_back(r.text + (r.joined ? " +" : ""));
        std::ranges::sort(got);
        EXPECT_EQ(got, (std::vector<std::string>{"a \"quoted\" text \u00d7", "missing ids", "no anchored object",
                                                 "no article `{}`", "no item  +", "no such row",
                                                 "placed over another frame"}));
        EXPECT_EQ(reason_sweep::shown_key("give `story` or place the insertion point"),
                  "Give `{}` or place the insertion point");
        EXPECT_EQ(reason_sweep::shown_key("line {}: "), "Line {}: {}");
        EXPECT_EQ(reason_sweep::shown_key("{}: {}"), std::nullopt);
    }

    const auto found = reason_sweep::reasons(reason_sweep::engine_sources());
    // The scan finds the engine's reasons (a scan that finds none would pass on anything).
    EXPECT_GT(found.size(), 700u);
    std::set<std::string> faults;
    for (const reason_sweep::Reason& r : found) {
        if (r.joined) {
            faults.insert(
                fmt::format("{}: “{}…” is joined from texts and values: make it a template", r.where, r.text));
            continue;
        }
        const auto key = reason_sweep::shown_key(r.text);
        if (key && !brivane::ui::i18n::french_lookup(*key)) faults.insert(fmt::format("{}\t{}", *key, r.where));
    }
    std::string listed;
    for (const std::string& f : faults) listed += f + "\n";
    EXPECT_TRUE(faults.empty()) << faults.size() << " reasons without a French row:\n" << listed;
}

// Preflight's findings read in French wherever the window shows them: each as the Preflight panel
// shows it, with its page as an export's warnings give it, and after a book member's file name,
// for every finding its source words (read from it); then through an export of a page that has
// some, its warnings listed behind the status.
TEST(EngineReasons, PreflightFindingsReadInFrenchWhereverTheyAreShown) {
    const fs::path file = fs::path(BRIVANE_SOURCE_DIR) / "libs/engine/cmd/preflight.cpp";
    std::ifstream in(file, std::ios::binary);
    const std::vector<reason_sweep::Source> source = {
        {"preflight.cpp", reason_sweep::code_of(std::string(std::istreambuf_iterator<char>(in), {}))}};
    const auto found = reason_sweep::reasons(source);
    EXPECT_GT(found.size(), 15u);
    for (const reason_sweep::Reason& r : found) {
        const std::string& t = r.text;
        if (r.joined || t.find_first_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos) continue;
        const std::string paged = t.ends_with('.') ? t.substr(0, t.size() - 1) + " (page {})." : t + " (page {})";
        for (const std::string& shown : {t, paged, "{}: " + paged})
            EXPECT_TRUE(brivane::ui::i18n::french_lookup(shown)) << r.where << ": " << shown;
    }

    const fs::path dir = fs::temp_directory_path() / fmt::format("reasons_preflight_{}", ::getpid());
    fs::create_directories(dir);
    brivane::ui::Services services;
    services.write_file = [](const std::string&, std::span<const std::uint8_t>) -> std::expected<void, std::string> {
        return {};
    };
    BrivaneApp app{brivane::engine::Session(), std::move(services)};
    app.ui_state.language = "fr";
    app.session.add_document(brivane::engine::DocState::new_(brivane::engine::testing::document(1, false, "Flyer")));
    app.session.set_active(0);
    const auto text = app.run("frame.create",
                              {{"rect", {20, 20, 200, 60}}, {"content", "text"}, {"text", "Hello"}, {"caret", false}});
    ASSERT_TRUE(text) << text.error();
    ASSERT_TRUE(app.run("text.select", {{"story", (*text)["story"]}, {"anchor", 0}, {"focus", 5}}));
    ASSERT_TRUE(app.run("type.char", {{"attrs", {{"fontFamily", "Nope Sans"}}}}));
    ASSERT_TRUE(app.run("frame.create", {{"rect", {20, 100, 200, 160}}, {"content", "text"}, {"caret", false}}));
    ASSERT_TRUE(app.run("app.exportPdf", {{"path", (dir / "flyer.pdf").string()}}));
    const std::vector<std::string>& details = app.ui_state.status_details;
    std::string listed;
    for (const std::string& d : details) listed += d + "\n";
    EXPECT_NE(std::ranges::find(details, "Police manquante : Nope Sans (page 1)"), details.end()) << listed;
    EXPECT_NE(std::ranges::find(details, "Bloc de texte vide (page 1)"), details.end()) << listed;
    fs::remove_all(dir);
}

// What the GREP reader refuses a pattern for is said in French: every reason of these
// mistyped patterns has its row.
TEST(EngineReasons, GrepReasonsHaveFrenchRows) {
    for (const char* pattern : {"a{2,1}", "(ab", "ab)", "[a", "[z-a]", "a\\", "*a", "\\c", "(?<n>a)(?<n>b)",
                                "\\p{Nope}", "[[:nope:]]", "\\x{110000}", "a{99999}", "(?z)", "\\g", "\\k",
                                "(?<1a>x)", "(?C256)", "(*FOO)", "\\o{8}", "[\\d-z]", "(?(1)a|b|c)"}) {
        const auto built = brivane::compose::regex::Pattern::build(pattern, {});
        ASSERT_FALSE(built) << pattern;
        const std::string& why = built.error();
        EXPECT_NE(brivane::ui::i18n::tr("fr", why), why) << pattern << ": " << why;
    }
}

}  // namespace

}  // namespace reasons_test
