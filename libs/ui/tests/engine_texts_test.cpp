// Engine texts in the interface language: a template translated, then filled with its values,
// data as stored, decimal numbers in the language's own form, the system's messages translated;
// preflight findings and the notes of a package likewise.
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "color/swatch.h"
#include "engine/cmd/preflight.h"
#include "engine/error.h"
#include "engine/tests/fixture.h"
#include "format/base64.h"
#include "../../textimport/tests/package_fixtures.h"
#include "ui/actions/export.h"
#include "ui/app.h"
#include "ui/i18n.h"

namespace engine_texts_test {

namespace {

namespace fs = std::filesystem;
namespace i18n = brivane::ui::i18n;
using brivane::engine::decimal;
using brivane::engine::EngineError;
using brivane::engine::said;
using brivane::engine::SystemText;
using brivane::json::Value;
using brivane::ui::BrivaneApp;
using i18n::ValueForm;

// A point turns into a comma only in a plain number: an optional minus, digits, one point, digits.
// "-0.25" gives "-0,25", while "1.2.3", ".5", "5." and "a.b" come back untouched, so a malformed
// number passes through unchanged instead of failing.
TEST(EngineTexts, DecimalsInTheInterfaceLanguage) {
    const struct {
        const char* number;
        const char* french;
    } cases[] = {
        {"4.5", "4,5"}, {"-0.25", "-0,25"}, {"210.0", "210,0"}, {"300", "300"}, {"1e+20", "1e+20"}, {"1.2.3", "1.2.3"},
        {".5", ".5"},   {"5.", "5."},       {"a.b", "a.b"},     {"", ""},       {"-", "-"},
    };
    // Each input runs through both languages; the empty language code stands for English and must
    // hand every string back exactly, odd ones included.
    for (const auto& c : cases) {
        EXPECT_EQ(i18n::decimal("fr", c.number), c.french) << c.number;
        EXPECT_EQ(i18n::decimal("", c.number), c.number) << c.number;
    }
}

TEST(EngineTexts, ValuesFilledByTheirForm) {
    // One form for each placeholder, in order, for the three-value template checked after the
    // table; the table's rows carry their own lists.
    const std::vector<ValueForm> forms = {ValueForm::AsGiven, ValueForm::Decimal, ValueForm::Translated};
    // The form, not the look of a value, decides what happens to it: "4.5" under an empty list and
    // "Cancel" under AsGiven both survive French unchanged. An empty list therefore means that
    // every value is taken as given. Under Translated, a message with no French row falls back to
    // its English text.
    const struct {
        const char* what;
        const char* key;
        std::vector<std::string> args;
        std::vector<ValueForm> forms;
        const char* english;
        const char* french;
    } cases[] = {
        {"data that looks like a number stays as stored",
         "Missing link: {}",
         {"4.5"},
         {},
         "Missing link: 4.5",
         "Lien manquant : 4.5"},
        {"data that is an interface text stays as stored",
         "Missing font: {}",
         {"Cancel"},
         {ValueForm::AsGiven},
         "Missing font: Cancel",
         "Police manquante : Cancel"},
        {"a decimal and a system's message",
         "{}: {}",
         {"/tmp/a b.ase", "No such file or directory"},
         {ValueForm::AsGiven, ValueForm::Translated},
         "/tmp/a b.ase: No such file or directory",
         "/tmp/a b.ase : Aucun fichier ou dossier de ce nom"},
        {"ppi rounded, no point to change",
         "{}: effective {} ppi (< {})",
         {"photo.png", "120", "150"},
         {ValueForm::AsGiven, ValueForm::Decimal, ValueForm::Decimal},
         "photo.png: effective 120 ppi (< 150)",
         "photo.png : résolution effective 120 ppp (< 150)"},
        {"a system's message without a row stays English",
         "{}: {}",
         {"/a", "Exec format error"},
         {ValueForm::AsGiven, ValueForm::Translated},
         "/a: Exec format error",
         "/a : Exec format error"},
    };
    for (const auto& c : cases) {
        // The Decimal and Translated forms must change nothing in English, so the same arguments
        // and forms are used for both languages.
        EXPECT_EQ(i18n::fill_texts("", c.key, c.args, c.forms), c.english) << c.what;
        EXPECT_EQ(i18n::fill_texts("fr", c.key, c.args, c.forms), c.french) << c.what;
    }
    // The template itself has no French row, so its "at" and its unspaced colon stay, yet its
    // values are still converted: 72.5 becomes 72,5 and the system's message is translated.
    // Template and values are looked up independently of each other.
    EXPECT_EQ(i18n::fill_texts("fr", "{} at {}: {}", {"a.png", "72.5", "Permission denied"}, forms),
              "a.png at 72,5: Permission refusée");
}

// Through the status bar's road: an engine error with a decimal and one with the system's message.
TEST(EngineTexts, RefusalsWithDecimalsAndSystemMessages) {
    // Nothing has created this folder yet, so loading from it fails with the system's own message.
    // The process id keeps test processes running at the same time out of each other's folder.
    const fs::path missing = fs::temp_directory_path() / fmt::format("engine_texts_{}", ::getpid()) / "gone.ase";
    for (const char* language : {"", "fr"}) {
        // A new app for each language, so no status text from the previous pass can satisfy a
        // check in this one.
        BrivaneApp app{brivane::engine::Session()};
        app.ui_state.language = language;
        app.session.add_document(brivane::engine::DocState::new_(brivane::engine::testing::document()));
        app.session.set_active(0);

        // The error carries its template and values apart, which lets the status line translate it
        // later. The first size also shows the rounding: 209.99 to one decimal is "210.0", and in
        // French "210,0".
        const EngineError trim = EngineError::bad_params(
            "quendrel.printer",
            said("this PDF doesn't say its trim size (no TrimBox): give trimWidth and trimHeight (mm); the page is {} "
                 "× {} mm",
                 decimal(209.99, 1), decimal(297.0, 1)));
        // The returned error is the same English text in both languages, with the command's name
        // in front; only the status line follows the interface language.
        EXPECT_EQ(app.refuse(trim),
                  "invalid parameters for `quendrel.printer`: this PDF doesn't say its trim size (no TrimBox): give "
                  "trimWidth and trimHeight (mm); the page is 210.0 × 297.0 mm");
        // The status line leaves out the "invalid parameters for" prefix and raises the first
        // letter, "this PDF" becoming "This PDF".
        EXPECT_EQ(app.ui_state.status_text,
                  *language ? "Ce PDF n'indique pas son format fini (pas de TrimBox) : donnez trimWidth et "
                              "trimHeight (mm) ; la page mesure 210,0 × 297,0 mm"
                            : "This PDF doesn't say its trim size (no TrimBox): give trimWidth and trimHeight (mm); "
                              "the page is 210.0 × 297.0 mm")
            << language;

        // The same split between returned error and status line, this time for an error raised
        // inside a command, where the cause is the system's text for a missing file.
        const auto r = app.run("swatch.load", {{"path", missing.string()}});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(),
                  "invalid parameters for `swatch.load`: " + missing.string() + ": No such file or directory");
        EXPECT_EQ(app.ui_state.status_text, missing.string() + (*language ? " : Aucun fichier ou dossier de ce nom"
                                                                          : ": No such file or directory"))
            << language;

        // The readers' limits: the size of a file, the cells of a Word table.
        const fs::path huge = missing.parent_path() / "huge.txt";
        // This also creates the folder of the missing swatch file, but not that file, so the
        // second language's pass still meets the same error above.
        fs::create_directories(huge.parent_path());
        // The file has to exist before it can be resized, hence the empty one written first.
        std::ofstream(huge).close();
        // 256 << 20 is 268435456 bytes, and one more is the smallest size over the limit.
        // Extending the file writes no data, so the test stays quick.
        fs::resize_file(huge, (256u << 20) + 1);  // sparse
        ASSERT_FALSE(app.run("file.place", {{"path", huge.string()}}));
        EXPECT_EQ(app.ui_state.status_text,
                  huge.string() + (*language ? " : dépasse 256 Mio" : ": larger than 256 MiB"))
            << language;
        fs::remove(huge);
        // One row of 2000 cells followed by 2000 empty rows makes a grid of 2001 × 2000 = 4002000
        // cells, just over 4000000. Only 2000 cells are written out, so the limit has to count
        // rows times the widest row, not the cells present.
        std::string table = "<w:tbl><w:tr>";
        for (int i = 0; i < 2000; ++i) table += "<w:tc/>";
        table += "</w:tr>";
        for (int i = 0; i < 2000; ++i) table += "<w:tr/>";
        table += "</w:tbl>";
        const std::string docx = package_fixtures::docx(table);
        const auto placed =
            app.run("file.place",
                    {{"name", "big.docx"},
                     {"base64", brivane::format::base64_encode(std::vector<std::uint8_t>(docx.begin(), docx.end()))}});
        ASSERT_FALSE(placed);
        // The limit is printed without digit grouping, and it reads the same in the French text.
        EXPECT_EQ(placed.error(),
                  "invalid parameters for `file.place`: can't read the file: tables larger than 4000000 cells");
        EXPECT_EQ(app.ui_state.status_text, *language
                                                ? "Impossible de lire le fichier : tableaux de plus de 4000000 cellules"
                                                : "Can't read the file: tables larger than 4000000 cells")
            << language;
    }
}

// Preflight's findings shown in the interface language, names as stored.
TEST(EngineTexts, PreflightFindingsInTheInterfaceLanguage) {
    brivane::doc::Document d = brivane::engine::testing::document();
    namespace color = brivane::color;
    // This RGB swatch is the one thing preflight is expected to report, so the fixture document
    // must raise no finding of its own. It is added before the document is moved into the session.
    d.swatches.push_back(color::Swatch{"Screen Red", color::SwatchValue::Color{color::Color::rgb(1, 0, 0)}});
    BrivaneApp app{brivane::engine::Session()};
    app.session.add_document(brivane::engine::DocState::new_(std::move(d)));
    app.session.set_active(0);
    // The check receives the session and not the app, so its findings can't depend on the
    // interface language; each keeps a reason that is put into words when shown.
    const auto found = brivane::engine::cmd::preflight::check(app.session, 150);
    ASSERT_EQ(found.size(), 1u);
    app.ui_state.language = "fr";
    // The same finding is shown in French and then in English without another check, so switching
    // the language needs no new preflight run.
    EXPECT_EQ(app.shown(found[0].reason), "Nuance RVB dans un document pour l'impression : Screen Red");
    app.ui_state.language = "";
    EXPECT_EQ(app.shown(found[0].reason), found[0].message);
}

// A package's notes and a PDF/X-4 export's findings listed behind the status line, each in the
// interface language, names and numbers as they are.
TEST(EngineTexts, PackageNotesListed) {
    // "warnings" and "warningReasons" describe the same notes in the same order, once as finished
    // English and once as template and values. The font name "Lato{}" proves that filled values
    // are not searched for placeholders again: otherwise the page number 3 could land inside the
    // name.
    const struct {
        const char* result;
        std::vector<std::string> english, french;
    } cases[] = {
        {R"({"dir": "/x/Folder", "files": [],
        "warnings": ["Missing link (not copied): photo.png", "Font not copied (its licence restricts it): Lato"],
        "warningReasons": [{"key": "Missing link (not copied): {}", "args": ["photo.png"]},
                           {"key": "Font not copied (its licence restricts it): {}", "args": ["Lato"]}]})",
         {"Missing link (not copied): photo.png", "Font not copied (its licence restricts it): Lato"},
         {"Lien manquant (non copié) : photo.png", "Police non copiée (sa licence l'interdit) : Lato"}},
        {R"({"pages": 12,
        "warnings": ["PDF/X-4: an RGB image (object 14, 600 × 400 px) on pages 2, 5, 9",
                     "PDF/X-4: a font that is not embedded (Lato{}) on page 3", "PDF/X-4: the file is encrypted"],
        "warningReasons": [{"key": "PDF/X-4: an RGB image (object {}, {} × {} px) on pages {}",
                            "args": ["14", "600", "400", "2, 5, 9"]},
                           {"key": "PDF/X-4: a font that is not embedded ({}) on page {}", "args": ["Lato{}", "3"]},
                           {"key": "PDF/X-4: the file is encrypted", "args": []}]})",
         {"PDF/X-4: an RGB image (object 14, 600 × 400 px) on pages 2, 5, 9",
          "PDF/X-4: a font that is not embedded (Lato{}) on page 3", "PDF/X-4: the file is encrypted"},
         {"PDF/X-4 : une image RVB (objet 14, 600 × 400 px) aux pages 2, 5, 9",
          "PDF/X-4 : une police non incorporée (Lato{}) à la page 3", "PDF/X-4 : le fichier est chiffré"}},
    };
    for (const auto& c : cases)
        for (const char* language : {"", "fr"}) {
            BrivaneApp app{brivane::engine::Session()};
            app.ui_state.language = language;
            brivane::ui::actions::say_with_warnings(app, "Done", Value::parse(c.result));
            // The whole list is compared, so the order and the number of notes count as well as
            // their wording.
            EXPECT_EQ(app.ui_state.status_details, *language ? c.french : c.english) << language;
        }
    // Without notes the line is the text alone.
    BrivaneApp app{brivane::engine::Session()};
    // The result has no "warnings" key at all, which must be accepted like an empty list.
    brivane::ui::actions::say_with_warnings(app, "Packaged 3 files into /x/Folder", Value::parse(R"({"files": []})"));
    EXPECT_EQ(app.ui_state.status_text, "Packaged 3 files into /x/Folder");
    EXPECT_TRUE(app.ui_state.status_details.empty());
}

// A merge from the source the document keeps lists the source's warnings again in the interface
// language, though the document holds only their English texts; a text of no template stays.
TEST(EngineTexts, StoredDataWarningsListedAgain) {
    for (const char* language : {"", "fr"}) {
        BrivaneApp app{brivane::engine::Session()};
        app.ui_state.language = language;
        app.session.add_document(brivane::engine::DocState::new_(brivane::engine::testing::document()));
        app.session.set_active(0);
        // The source arrives as bytes in the parameters, so the later merge can't go back to a
        // file and has to use what the document kept.
        ASSERT_TRUE(app.run("data.source.select", {{"base64", "YSxiCjEsMiwzCjQsNQo="}, {"name", "d.csv"}}));
        auto& state = *app.session.active_state();
        // The session holds the document as shared and const, so the extra warning goes into a
        // clone that then replaces it.
        brivane::doc::Document d = state.doc->clone();
        d.dataMerge.mut().sources.front().warnings.push_back("row 9: 2 cells ignored");
        state.doc = std::make_shared<const brivane::doc::Document>(std::move(d));
        const auto merged = app.run("data.merge", Value::object());
        ASSERT_TRUE(merged) << merged.error();
        brivane::ui::actions::say_with_warnings(app, "Merged", *merged);
        // The first warning is matched back to its template from the English text, and its row
        // number 2 is carried into the French sentence. The second matches none: it keeps its
        // words in both languages and only gains a capital, "row 9" becoming "Row 9".
        const std::vector<std::string> french = {
            "La ligne 2 a des cellules au-delà de l'en-tête. Ces cellules ont été ignorées.",
            "Row 9: 2 cells ignored"};
        const std::vector<std::string> english = {"Row 2 has cells past the header. Those cells were ignored.",
                                                  "Row 9: 2 cells ignored"};
        EXPECT_EQ(app.ui_state.status_details, *language ? french : english) << language;
    }
}

}  // namespace

}  // namespace engine_texts_test
