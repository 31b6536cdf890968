// The translation layer: the fallback steps in their order, the intern pool, the miss log, and
// the hook slot under concurrent use.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "ui/i18n.h"

namespace i18n_test {

namespace fs = std::filesystem;
namespace i18n = brivane::ui::i18n;
namespace translate = brivane::ui::kit::translate;

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The pairs of the translation's source: every one reaches the built table.
size_t french_source_rows() {
    std::ifstream in(std::string(BRIVANE_SOURCE_DIR) + "/libs/ui/data/french.tsv");
    size_t rows = 0;
    for (std::string line; std::getline(in, line);) rows += !line.empty() && line[0] != '#';
    return rows;
}

// A folder of the test's own, removed at the end.
struct TempDir {
    fs::path path;
    TempDir() {
        char tmpl[] = "/tmp/i18n-test-XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~TempDir() {
        i18n::set_miss_log_path_for_tests(std::nullopt);
        fs::remove_all(path);
    }
};

TEST(I18n, FallbackSteps) {
    const std::string prefix = "Unsaved documents recovered from the last session: ";
    const std::string french_prefix = "Documents non enregistrés récupérés de la session précédente : ";
    struct Case {
        std::string english;
        std::optional<std::string> french;
    };
    const Case cases[] = {
        // 1. exact
        {"File", "Fichier"},
        {"Name:", "Nom :"},
        {"Check Spelling…", "Vérifier l'orthographe…"},
        {"  Close  ", "  Fermer  "},
        {"Page (1–{count}):", "Page (1–{count}) :"},
        {"{pages} Pages in {spreads} Spreads", "{pages} pages sur {spreads} planches"},
        // 2. bounds
        {"", std::nullopt},
        {std::string(401, 'a'), std::nullopt},
        // 3. trailing colon, whitespace before it dropped
        {"Name :", "Nom :"},
        {"Cancel:", "Annuler :"},
        // 4. ellipsis removed; step 5 is not tried for such keys
        {"Cancel…", "Annuler…"},
        {"Kind…", std::nullopt},
        // 5. ellipsis added: part of the table text
        {"Check Spelling", "Vérifier l'orthographe"},
        // 6. drop-down mark
        {"File ▾", "Fichier ▾"},
        {"[Basic] (working) ▾", "[Standard] (en cours) ▾"},
        // 7. fixed prefixes, the rest unchanged
        {prefix + "a.qdrl, b.qdrl", french_prefix + "a.qdrl, b.qdrl"},
        {prefix, std::nullopt},
        {"Version 0.4.1", "Version 0.4.1"},
        // 8. number and unit
        {"12 pages", "12 pages"},
        {"1 errors", "1 erreur"},
        {"0 items", "0 élément"},
        {"2 items", "2 éléments"},
        {"1.5 words", "1.5 mots"},
        {"1,234 words", "1,234 mots"},
        {"12pages", "12 pages"},
        {"12 Pages", std::nullopt},
        {"12", std::nullopt},
        {"   pages", std::nullopt},
        {"3 lines more", std::nullopt},
        {std::string(79, '1') + " pages", std::nullopt},  // longer than 80 bytes
        // 9. nothing
        {"Not an interface text", std::nullopt},
        // 10. texts told one after another, "; " between them: each through the table, or none
        {"{}: {}: {}; {}: {}: {}", "{} : {} : {}; {} : {} : {}"},
        {"File; Cancel…", "Fichier; Annuler…"},
        {"File; Not an interface text", std::nullopt},
        // 11. a told prefix before a reason made elsewhere, as deep as they go
        {"Can't read the file: XML error at {}: mismatched tag",
         "Impossible de lire le fichier : erreur XML à {} : balise non appariée"},
        {"Not an IDML package: invalid Zip archive: Not a zip archive",
         "Ce n'est pas un paquet IDML : archive Zip non valide : Ce n'est pas une archive Zip"},
        {"Can't read the file: XML error at {}: no such words", std::nullopt},
        // 12. a reason made elsewhere before a told place, inside a prefix or beginning a sentence
        {"Not well-formed XML: mismatched tag at line {}, column {}",
         "XML mal formé : balise non appariée à la ligne {}, colonne {}"},
        {"Mismatched tag at line {}, column {}", "Balise non appariée à la ligne {}, colonne {}"},
        {"more than {} XML elements at line {}, column {}", "plus de {} éléments XML à la ligne {}, colonne {}"},
        {"no such words at line {}, column {}", std::nullopt},
        {" at line {}, column {}", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = i18n::french_lookup(c.english);
        EXPECT_EQ(got ? std::optional<std::string>(*got) : std::nullopt, c.french) << c.english;
        // tr shows the English key when there is no translation, and English as it is.
        EXPECT_EQ(i18n::tr("fr", c.english), c.french.value_or(c.english)) << c.english;
        EXPECT_EQ(i18n::tr("", c.english), c.english);
    }
    // A direct hit is the table's own text.
    EXPECT_EQ(i18n::french_lookup("File")->data(), i18n::french::map().at("File").data());
    EXPECT_EQ(i18n::french::map().size(), french_source_rows());
    EXPECT_EQ(i18n::workspace_name("fr", "Typography"), "Typographie");
    EXPECT_EQ(i18n::workspace_name("fr", "Typography 2"), "Typography 2");
    EXPECT_EQ(i18n::workspace_name("", "Typography"), "Typography");
    // A French text that is also a key stays itself, so translating twice changes nothing.
    for (const auto& [en, fr] : i18n::french::map()) {
        if (auto again = i18n::french::map().find(fr); again != i18n::french::map().end()) {
            EXPECT_EQ(again->second, fr) << en;
        }
    }
}

TEST(I18n, MissLogOncePerKey) {
    TempDir dir;
    const fs::path log = dir.path / "misses.jsonl";
    i18n::set_miss_log_path_for_tests(log.string());
    i18n::french_flag() = true;
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_FALSE(i18n::translate("A \"quoted\" text"));
        EXPECT_FALSE(i18n::translate("Another text"));
        EXPECT_FALSE(i18n::translate("42"));           // no letter
        EXPECT_FALSE(i18n::translate("—"));
        EXPECT_TRUE(i18n::translate("File"));          // translated
        (void)i18n::tr("fr", "Fichier");                // already French
        (void)i18n::tr("fr", std::string(301, 'x'));    // too long
    }
    i18n::french_flag() = false;
    EXPECT_FALSE(i18n::translate("English never misses"));
    EXPECT_EQ(i18n::tr("", "English never misses"), "English never misses");
    EXPECT_EQ(slurp(log), "\"A \\\"quoted\\\" text\"\n\"Another text\"\n");
    struct stat st {};
    ASSERT_EQ(::stat(log.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Appends to what is there; a link is never followed.
    const fs::path target = dir.path / "target.txt", link = dir.path / "link";
    std::ofstream(target) << "keep\n";
    fs::create_symlink(target, link);
    i18n::set_miss_log_path_for_tests(link.string());
    (void)i18n::tr("fr", "Through a link");
    EXPECT_EQ(slurp(target), "keep\n");
    i18n::set_miss_log_path_for_tests(log.string());
    (void)i18n::tr("fr", "Appended");
    EXPECT_EQ(slurp(log), "\"A \\\"quoted\\\" text\"\n\"Another text\"\n\"Appended\"\n");
    // A folder that does not exist disables the log silently.
    i18n::set_miss_log_path_for_tests((dir.path / "no/such/file").string());
    EXPECT_EQ(i18n::tr("fr", "Nowhere"), "Nowhere");
}

std::optional<std::string_view> shout(std::string_view) { return "SHOUT"; }

TEST(I18n, HookSlotUnderConcurrentUse) {
    EXPECT_EQ(translate::owned("File"), "File");  // nothing installed
    i18n::french_flag() = true;
    translate::install(&i18n::translate);
    EXPECT_EQ(translate::owned("File"), "Fichier");
    EXPECT_EQ(translate::owned("no such text here"), "no such text here");
    std::atomic<bool> stop{false};
    std::atomic<int> odd{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&] {
            while (!stop) {
                const std::string got = translate::owned("Edit");
                if (got != "Édition" && got != "SHOUT") ++odd;
            }
        });
    for (int i = 0; i < 2000; ++i) translate::install(i % 2 ? &shout : &i18n::translate);
    stop = true;
    for (auto& r : readers) r.join();
    EXPECT_EQ(odd, 0);
    translate::install(nullptr);
    i18n::french_flag() = false;
}

// The quoted French rows are the table's, byte for byte.
TEST(I18n, QuotedRows) {
    const std::pair<const char*, const char*> quoted[] = {
        {"File", "Fichier"},
        {"Edit", "Édition"},
        {"Layout", "Page"},
        {"Type", "Texte"},
        {"Object", "Objet"},
        {"Table", "Tableau"},
        {"View", "Affichage"},
        {"Window", "Fenêtre"},
        {"Help", "Aide"},
        {"Essentials", "Les essentiels"},
        {"Advanced", "Avancé"},
        {"Book", "Livre"},
        {"Digital Publishing", "Publication numérique"},
        {"Interactive for PDF", "Interactivité pour PDF"},
        {"Printing and Proofing", "Impression et épreuves"},
        {"Typography", "Typographie"},
        {"Name:", "Nom :"},
        {"Open…", "Ouvrir…"},
        {"Save As…", "Enregistrer sous…"},
        {"Cancel", "Annuler"},
        {"Undo", "Annuler"},
        {"Untitled", "Sans titre"},
        {"Version", "Version"},
        {"1 page", "1 page"},
        {"1 image", "1 image"},
        {"  Close  ", "  Fermer  "},
        {"Page (1–{count}):", "Page (1–{count}) :"},
        {"{pages} Pages in {spreads} Spreads", "{pages} pages sur {spreads} planches"},
        {"[Basic] (working) ▾", "[Standard] (en cours) ▾"},
    };
    for (const auto& [en, fr] : quoted) EXPECT_EQ(i18n::tr("fr", en), fr) << en;
}

// The CI check that keeps interface texts on the kit's road.
TEST(I18n, RawTextCheck) {
    struct Case {
        const char* path;
        const char* code;
        int status;
    };
    const Case cases[] = {
        {"apps/x/panel.cpp", "void f() { ImGui::Button(\"Save\"); }", 1},
        {"libs/ui/panel.h", "inline void f() { ImGui::MenuItem( u8\"Open\", nullptr); }", 1},
        {"libs/ui/panel.cpp", "void f() { ImGui::TextColored(colour, \"Hi\"); }", 1},
        {"libs/ui/panel.cpp", "void f() { kit::button(\"Save\"); ImGui::Button(label.c_str()); }", 0},
        {"libs/ui/kit/widgets.cpp", "void f() { ImGui::Button(\"Save\"); }", 0},
        {"libs/ui/tests/a_test.cpp", "void f() { ImGui::TextUnformatted(\"row\"); }", 0},
    };
    for (const Case& c : cases) {
        TempDir dir;
        fs::create_directories((dir.path / c.path).parent_path());
        std::ofstream(dir.path / c.path) << c.code << "\n";
        const std::string command = std::string(BRIVANE_SOURCE_DIR) + "/scripts/check-raw-imgui-text " +
                                    dir.path.string() + " > /dev/null";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << c.path;
        EXPECT_EQ(WEXITSTATUS(status), c.status) << c.path << ": " << c.code;
    }
}

// Templates are translated, then filled: positional and named placeholders, in both languages; a
// template without a row is filled in English; a French row whose placeholders do not fit falls
// back to the English template, and that to the template's own text. What `fill` made is shown
// as it is by the hook and never logged as missing.
TEST(I18n, FillTranslatesThenFills) {
    EXPECT_EQ(i18n::fill("fr", "Story {} \u2190 story {}", 3, 1), "Article 3 \u2190 article 1");
    EXPECT_EQ(i18n::fill("", "Story {} \u2190 story {}", 3, 1), "Story 3 \u2190 story 1");
    EXPECT_EQ(i18n::fill("fr", "{pages} Pages in {spreads} Spreads", fmt::arg("pages", 4), fmt::arg("spreads", 2)),
              "4 pages sur 2 planches");
    EXPECT_EQ(i18n::fill("fr", "Set {}", 20), "Jeu 20");
    EXPECT_EQ(i18n::fill("fr", "{} error \u25BE", 1), "1 erreur \u25BE");
    EXPECT_EQ(i18n::fill("fr", "Page (1\u2013{count}):", fmt::arg("count", 7)), "Page (1\u20137) :");
    EXPECT_EQ(i18n::fill("fr", "No row for {} here", 5), "No row for 5 here");
    // The print workflow's French messages, byte for byte.
    EXPECT_EQ(
        i18n::fill("fr", "Embedded image: a copy ({}) is open{}. Save it: Tamsivo reloads it.", "photo.png",
                   i18n::fill("fr", " with {}", "gimp")),
        "Image incorpor\u00E9e : une copie (photo.png) est ouverte avec gimp. Enregistrez-la : Tamsivo la recharge.");
    EXPECT_EQ(i18n::fill("fr", "Bleed applied: {} object(s) extended, {} background(s).", 12, 2),
              "Fond perdu appliqu\u00E9 : 12 objet(s) agrandi(s), 2 fond(s).");
    EXPECT_EQ(i18n::fill("fr", "{} references updated; not in the table: {}.", 3, "a.png"),
              "3 r\u00E9f\u00E9rences mises \u00E0 jour ; absentes de la table : a.png.");
    EXPECT_EQ(i18n::fill("fr", "{} {}", 5), "{} {}");  // too few values: the template as it is

    TempDir dir;
    const fs::path log = dir.path / "misses.jsonl";
    i18n::set_miss_log_path_for_tests(log.string());
    i18n::french_flag() = true;
    const std::string filled = i18n::fill("fr", "Relinked {}", 12);
    EXPECT_EQ(filled, "Liens r\u00E9tablis : 12");
    EXPECT_FALSE(i18n::translate(filled));  // shown as it is
    EXPECT_TRUE(translate::shown_as_is(filled));
    // A text the fallbacks composed is French already, as a table text is.
    const std::string composed(i18n::tr("fr", "Cancel:"));
    EXPECT_FALSE(i18n::translate(composed));
    EXPECT_TRUE(translate::shown_as_is(composed));
    EXPECT_FALSE(i18n::translate("Relinked 12"));  // English composed without the helper: a miss
    i18n::french_flag() = false;
    EXPECT_EQ(slurp(log), "\"Relinked 12\"\n");
}

// A number the interface writes takes the interface language's decimal sign, rounds the exact
// value to the digits asked (a tie of the exact value to the even digit, as fmt does), never
// writes "-0", and leaves what is not finite as it is.
TEST(I18n, NumbersInTheInterfaceLanguage) {
    struct Case {
        double value;
        int digits;
        i18n::Zeros zeros;
        const char* english;
        const char* french;
    };
    using enum i18n::Zeros;
    const Case cases[] = {
        {14.4, 1, Kept, "14.4", "14,4"},
        {14.4, 2, Kept, "14.40", "14,40"},
        {14.4, 2, Dropped, "14.4", "14,4"},
        {14.4, 0, Kept, "14", "14"},
        {14.5, 0, Kept, "14", "14"},        // a tie goes to the even digit
        {15.5, 0, Kept, "16", "16"},
        {2.25, 1, Kept, "2.2", "2,2"},      // 2.25 is exact: a tie
        {0.05, 1, Kept, "0.1", "0,1"},      // 0.05 is a little more than 0.05
        {1.005, 2, Kept, "1.00", "1,00"},   // and 1.005 a little less than 1.005
        {0.999, 2, Kept, "1.00", "1,00"},
        {0.999, 2, Dropped, "1", "1"},
        {-3.75, 1, Kept, "-3.8", "-3,8"},
        {-3.75, 2, Kept, "-3.75", "-3,75"},
        {-1234.5, 1, Kept, "-1234.5", "-1234,5"},
        {-0.04, 1, Kept, "0.0", "0,0"},     // rounds to zero: no sign
        {-0.4, 0, Kept, "0", "0"},
        {-0.0, 2, Dropped, "0", "0"},
        {210, 1, Kept, "210.0", "210,0"},
        {210, 1, Dropped, "210", "210"},
        {50, 2, Kept, "50.00", "50,00"},
        {1.5, -3, Kept, "2", "2"},          // digits below 0 are 0
        {HUGE_VAL, 1, Kept, "inf", "inf"},
        {-HUGE_VAL, 2, Dropped, "-inf", "-inf"},
        {std::nan(""), 1, Kept, "nan", "nan"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(i18n::number("", c.value, c.digits, c.zeros), c.english) << c.value << " to " << c.digits;
        EXPECT_EQ(i18n::number("fr", c.value, c.digits, c.zeros), c.french) << c.value << " to " << c.digits;
    }
    EXPECT_EQ(i18n::number("fr", 14.4, 1), "14,4");  // the zeros kept unless told

    // Texts made of numbers and units: only a point between two digits is a decimal sign.
    const std::pair<const char*, const char*> texts[] = {
        {"12.5 pt", "12,5 pt"},   {"5p11.5", "5p11,5"},        {"-0.25in", "-0,25in"},
        {"1.5 \u00d7 2.25", "1,5 \u00d7 2,25"}, {"300", "300"}, {"ends.", "ends."},
        {".5", ".5"},             {"v1.2.3", "v1,2,3"},        {"", ""},
    };
    for (const auto& [english, french] : texts) {
        EXPECT_EQ(i18n::decimals("", english), english);
        EXPECT_EQ(i18n::decimals("fr", english), french) << english;
    }
    // Filled into a template after it is translated.
    EXPECT_EQ(i18n::fill("fr", "Render {} ms", i18n::number("fr", 1.25, 1)), "Rendu 1,2 ms");
    EXPECT_EQ(i18n::fill("", "Render {} ms", i18n::number("", 1.25, 1)), "Render 1.2 ms");
}

// Data and texts already in the interface language go past the hook inside `AsIs`, on this
// thread only, and what the widget log records meanwhile is marked so.
TEST(I18n, AsIsKeepsDataAsStored) {
    i18n::french_flag() = true;
    translate::install(&i18n::translate);
    EXPECT_EQ(translate::owned("[Black]"), "[Noir]");
    {
        const translate::AsIs data;
        EXPECT_EQ(translate::owned("[Black]"), "[Black]");
        EXPECT_TRUE(translate::shown_as_is("Weight"));
        {
            const translate::AsIs nested;
            EXPECT_EQ(translate::owned("Weight"), "Weight");
        }
        EXPECT_EQ(translate::owned("Weight"), "Weight");
        std::string elsewhere;
        std::thread([&] { elsewhere = translate::owned("Weight"); }).join();
        EXPECT_EQ(elsewhere, "Graisse");
    }
    EXPECT_EQ(translate::owned("Weight"), "Graisse");
    EXPECT_FALSE(translate::shown_as_is("Weight"));
    translate::install(nullptr);
    i18n::french_flag() = false;
}

// Every row's French keeps its English placeholders ("{}" as many, named ones by name), so that
// a template fills alike in both languages; no English text holds French letters.
TEST(I18n, RowsKeepTheirPlaceholders) {
    const auto placeholders = [](std::string_view text) {
        std::vector<std::string> out;
        for (std::size_t at = text.find('{'); at != std::string_view::npos; at = text.find('{', at + 1))
            if (const std::size_t end = text.find('}', at); end != std::string_view::npos)
                out.emplace_back(text.substr(at, end - at + 1));
        std::sort(out.begin(), out.end());
        return out;
    };
    for (const auto& [en, fr] : i18n::french::map()) {
        EXPECT_EQ(placeholders(en), placeholders(fr)) << en;
        if (en == "Fran\u00E7ais") continue;  // the language's own name, in the language menu
        for (std::string_view mark : {"\u00E9", "\u00E8", "\u00EA", "\u00E0", "\u00E7", "\u00AB", "\u00BB", "\u0153"})
            EXPECT_EQ(en.find(mark), std::string_view::npos) << en;
    }
}

// Last: it fills the pool for the rest of the process.
TEST(I18n, InternPool) {
    const auto a = i18n::intern("kept text");
    const auto b = i18n::intern(std::string("kept ") + "text");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->data(), b->data());
    // Composed texts fill the pool up to its limit; after that a new one shows in English.
    for (int i = 0; i < static_cast<int>(i18n::INTERN_LIMIT) + 10; ++i) (void)i18n::intern("text " + std::to_string(i));
    EXPECT_FALSE(i18n::intern("one more"));
    EXPECT_FALSE(i18n::french_lookup("987654 pages"));
    EXPECT_EQ(i18n::tr("fr", "987654 pages"), "987654 pages");
    EXPECT_EQ(i18n::intern("kept text")->data(), a->data());  // what was kept stays
    // A row's own forms are still told in French once the pool is full: a reason told alone
    // with its capital, a label with its colon.
    EXPECT_EQ(i18n::tr("fr", "Place the insertion point in text to insert a cross-reference"),
              "Placez le point d'insertion dans du texte pour ins\u00e9rer un renvoi");
    EXPECT_EQ(i18n::tr("fr", "Accept:"), "Accepter :");
}

}  // namespace i18n_test
