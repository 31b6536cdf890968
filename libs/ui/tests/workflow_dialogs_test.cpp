// The print workflow's image import, image references and folded notebook dialogs: what they
// send to the engine, what they read and write, and what they refuse.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/cmd/quendrel.h"
#include "engine/tests/fixture.h"
#include "ui/app.h"
#include "ui/dialogs/confirm.h"
#include "ui/dialogs/dialog.h"
#include "ui/i18n.h"
#include "ui/quendrel/folded.h"
#include "ui/quendrel/import.h"
#include "ui/quendrel/references.h"

namespace workflow_dialogs_test {

namespace fs = std::filesystem;
namespace q = brivane::ui::quendrel;
using brivane::json::Value;
using brivane::ui::BrivaneApp;
using brivane::ui::Dialog;
using Bytes = std::vector<std::uint8_t>;

// Gives the literals the byte type that file contents have. Each char is copied as it stands, so a
// literal may also hold bytes that are not valid UTF-8.
Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

TEST(ImageReferences, TheFileTextTheEngineReads) {
    // The é is spelled as its two UTF-8 bytes, C3 A9. The Latin-1 case below has the single byte
    // E9 instead, which in UTF-8 opens a three-byte sequence; the plain "g" after it makes the
    // text invalid.
    const std::string table = "Page\tFichier\tL\xC3\xA9gende\n1\ta.png\tHarbour\n";
    const struct {
        const char* name;
        Bytes file;
        std::optional<std::string> text;  // none: refused
    } cases[] = {
        {"as exported", bytes(table), table},
        {"one byte order mark", bytes("\xEF\xBB\xBF" + table), table},
        {"two byte order marks", bytes("\xEF\xBB\xBF\xEF\xBB\xBF" + table), table},
        {"a mark inside stays", bytes("a\xEF\xBB\xBF"), "a\xEF\xBB\xBF"},
        {"Latin-1 captions", bytes("1\ta.png\tL\xE9gende\n"), std::nullopt},
        {"over the engine's limit", Bytes(brivane::engine::cmd::quendrel::MAX_REFERENCE_TEXT + 1, 'a'), std::nullopt},
    };
    for (const auto& c : cases) {
        // The result holds either the text or a reason. The ASSERT ends the test before `*got`
        // would be read from a refusal.
        const auto got = q::reference_text(c.file);
        if (c.text) {
            ASSERT_TRUE(got) << c.name << ": " << got.error();
            EXPECT_EQ(*got, *c.text) << c.name;
        } else {
            EXPECT_FALSE(got) << c.name;
        }
    }
    // Refused in English, shown in the interface's language.
    const std::string refused = q::reference_text(bytes("1\ta\t\xE9")).error();
    // The English message is also the key that `tr` looks up, so rewording it means changing the
    // French entry as well.
    EXPECT_EQ(refused, "The file must be saved as UTF-8 text.");
    EXPECT_EQ(brivane::ui::i18n::tr("fr", refused), "Le fichier doit être enregistré en texte UTF-8.");
}

// Builds the import dialog with every field filled in, then lays `fields` over it, so a case names
// just what it changes. A key given in `fields` replaces the whole base value: passing "paths"
// drops "/i/1.png" rather than adding to it.
Dialog import_dialog(Value fields) {
    Value base = {{"paths", {"/i/1.png"}}, {"folder", "Voyage"}, {"place", "bleed"}, {"fit", "fill"}, {"where", "end"},
                  {"reuse", true}, {"titles", false}, {"imageToc", false}, {"thumbnailMm", "20"},
                  {"tableBackground", "white"}, {"textColor", "[Black]"}, {"fontFamily", "Inter"}, {"page", 0}};
    for (auto& [k, v] : fields.items()) base[k] = v;
    return Dialog::new_("qdImportImages", base);
}

// With the table of images off, the thumbnail field is not read: "anything" passes and 20 is sent.
// With it on, the size may be a number or text with a decimal comma and a unit, so "12,5 mm" gives
// 12.5, while "big" refuses the whole import.
TEST(ImageImport, WhatOkSends) {
    const struct {
        Value fields;
        Value thumbnail;  // null: refused
    } cases[] = {
        {{{"imageToc", false}, {"thumbnailMm", "anything"}}, 20},
        {{{"imageToc", true}, {"thumbnailMm", "12,5 mm"}}, 12.5},
        {{{"imageToc", true}, {"thumbnailMm", 30}}, 30.0},
        {{{"imageToc", true}, {"thumbnailMm", "big"}}, nullptr},
    };
    for (const auto& c : cases) {
        const auto args = q::import_args(import_dialog(c.fields), "fr");
        if (c.thumbnail.is_null()) {
            ASSERT_FALSE(args);
            EXPECT_EQ(args.error(), "Indiquez une taille de vignette entre 5 et 80 mm.");
            continue;
        }
        ASSERT_TRUE(args) << args.error();
        EXPECT_EQ((*args)["thumbnailMm"], c.thumbnail) << c.fields;
        // The folder name stays in the dialog, and the language, which is not a field, is added
        // from the argument.
        EXPECT_FALSE(args->contains("folder"));
        EXPECT_EQ((*args)["lang"], "fr");
        EXPECT_EQ((*args)["paths"], Value::array({"/i/1.png"}));
    }
    // Low-resolution images add a warning after the page count, and table entries add a second
    // sentence. An empty language code gives the English wording.
    EXPECT_EQ(q::import_status({{"pages", 4}, {"lowResolution", 2}}, "fr"),
              "4 page(s) créée(s). Attention : 2 image(s) sous 200 ppp à cette taille.");
    EXPECT_EQ(q::import_status({{"pages", 3}, {"imageTocEntries", 3}, {"imageTocPages", 1}}, ""),
              "3 page(s) created. Table of images: 3 references, 1 page(s).");
}

// OK that fails keeps the dialog open with every field as it was, the reason in its status line
// and in the status bar; nothing is imported; a size that reads then imports.
TEST(ImageImport, AFailedOkKeepsTheDialog) {
    // The language is left at its default here, which is why the messages below are expected in
    // French; the tests that want English set it to "".
    BrivaneApp app{brivane::engine::Session()};
    ASSERT_TRUE(app.run("file.new", {{"pages", 1}}));
    const Dialog typed = import_dialog(
        {{"paths", {"/i/1.png", "/i/2.png"}}, {"imageToc", true}, {"thumbnailMm", "12abc"}, {"where", "after"}});
    app.ui_state.open_dialog = typed;
    // Taken before OK is pressed, so the comparison further down catches a page or image added by
    // a refused import.
    const auto before = app.session.active_state()->doc;
    EXPECT_FALSE(brivane::ui::dialogs::confirm(app));
    ASSERT_TRUE(app.ui_state.open_dialog);
    // A copy, because "status" is erased from it below while the open dialog must keep its own for
    // the last check.
    Dialog kept = *app.ui_state.open_dialog;
    EXPECT_EQ(kept.s("status"), "Indiquez une taille de vignette entre 5 et 80 mm.");
    EXPECT_EQ(app.ui_state.status_text, "Indiquez une taille de vignette entre 5 et 80 mm.");
    // The status line is the one field a refusal may add. Without it the dialog must equal what
    // was typed, down to the unreadable "12abc".
    kept.fields.erase("status");
    EXPECT_EQ(kept, typed);
    EXPECT_EQ(app.session.active_state()->doc, before);
    // Confirmed again with the status still in the fields, nothing of it is sent.
    app.ui_state.open_dialog->fields.insert_or_assign("thumbnailMm", "25");
    // Calls `import_args` directly instead of confirming, so the arguments can be checked without
    // the image files having to exist.
    const auto args = q::import_args(*app.ui_state.open_dialog, "fr");
    ASSERT_TRUE(args);
    EXPECT_FALSE(args->contains("status"));
}

// Runs of digits compare by value, so 2 comes before 10, and the file name decides before the
// folder: "/y/2.jpg" lands between two files of "/x", which sorting whole paths would not do.
TEST(ImageImport, NaturalOrderAndFoldersWithoutImages) {
    std::vector<std::string> paths = {"/x/10.jpg", "/y/2.jpg", "/x/1.jpg", "/z/IMG 2.png", "/z/img 10.png"};
    q::sort_naturally(paths);
    EXPECT_EQ(paths, (std::vector<std::string>{"/x/1.jpg", "/y/2.jpg", "/x/10.jpg", "/z/IMG 2.png", "/z/img 10.png"}));

    // A folder of 2,000 files that are not images: said so, and no document is made.
    const fs::path dir = fs::temp_directory_path() / fmt::format("workflow_import_{}", ::getpid());
    fs::create_directories(dir);
    // Each stream is a temporary that closes at the end of its statement, so all the files are
    // complete on disk before the command looks at the folder.
    for (int i = 0; i < 2000; ++i) std::ofstream(dir / fmt::format("notes{}.txt", i)) << "x";
    BrivaneApp app{brivane::engine::Session()};
    app.ui_state.language = "";
    // A queued entry answers one file picker with a list of paths, so it has to be in place before
    // the command runs.
    app.queued_picks.push_back({dir.string()});
    // Finding no images is not an error: the command succeeds with a null value, and the status
    // bar alone tells the user.
    EXPECT_EQ(app.run("app.importImageFolder", Value::object()), Value());
    EXPECT_EQ(app.ui_state.status_text, "No images in this folder.");
    EXPECT_TRUE(app.session.docs.empty());
    EXPECT_FALSE(app.ui_state.open_dialog);
    // A failed EXPECT lets the test carry on, so the folder is removed even when a check above
    // fails.
    fs::remove_all(dir);

    // Files chosen in any order open the dialog in natural order, over a new blank document.
    app.queued_picks.push_back({"/p/10.jpg", "/p/2.jpg", "/p/1.jpg"});
    EXPECT_EQ(app.run("app.importImages", Value::object()), Value());
    ASSERT_TRUE(app.ui_state.open_dialog);
    EXPECT_EQ(app.ui_state.open_dialog->id, "qdImportImages");
    EXPECT_EQ(app.ui_state.open_dialog->fields.at("paths"), Value::array({"/p/1.jpg", "/p/2.jpg", "/p/10.jpg"}));
    EXPECT_EQ(app.ui_state.open_dialog->s("place"), "bleed");  // the blank A4 has a 3 mm bleed
    // The first command left no document, so this one was made by the import command itself.
    EXPECT_EQ(app.session.docs.size(), 1u);
}

TEST(FoldedNotebook, NamesAndAResultWithoutItsPdf) {
    // A slash or a control character in the title becomes a hyphen, while ".." is kept, since the
    // suffix makes it an ordinary name. A test print ignores the title. The literal is split after
    // \x01 because the "c" would otherwise be read as part of the hex escape.
    const struct {
        const char* title;
        bool test, english;
        const char* name;
    } names[] = {
        {"Zine", false, true, "Zine \u2014 folded.pdf"},
        {"Zine", false, false, "Zine \u2014 carnet plié.pdf"},
        {"a/b\x01" "c", false, true, "a-b-c \u2014 folded.pdf"},
        {"..", false, true, ".. \u2014 folded.pdf"},
        {"Zine", true, true, "Folded notebook test.pdf"},
        {"Zine", true, false, "Test carnet plié.pdf"},
    };
    for (const auto& n : names) EXPECT_EQ(q::folded_file_name(n.title, n.test, n.english), n.name) << n.title;

    // The sheet the test print names: twice the page each way.
    constexpr double MM = 72.0 / 25.4;
    const struct {
        double w, h;
        const char* sheet;
    } sheets[] = {{148.5, 105, "A4"}, {105, 148, "A4"},          {210, 297, "A2"},
                  {148, 210, "A3"},   {107.95, 139.7, "Letter"}, {100, 100, "200 \u00d7 200 mm"}};
    // Either orientation matches, and a millimetre of difference is accepted: 105 × 148 doubles to
    // 210 × 296 and still counts as A4, which is 297 high. 107.95 × 139.7 doubles to 215.9 ×
    // 279.4, Letter. A size that matches no known sheet is given in millimetres.
    for (const auto& c : sheets) EXPECT_EQ(q::folded_sheet_name(c.w * MM, c.h * MM), c.sheet) << c.w << " " << c.h;

    // Declared before the app, so it outlives the callback that holds a reference to it.
    std::map<std::string, Bytes> written;
    BrivaneApp app{brivane::engine::Session()};
    app.services.write_file = [&](const std::string& path, std::span<const std::uint8_t> b) -> std::expected<void, std::string> {
        written[path].assign(b.begin(), b.end());
        return {};
    };
    // No key, empty data and data of the wrong type are each refused before the file is touched,
    // so an existing file would not be replaced by an empty one.
    for (const Value& result : {Value::object(), Value{{"base64", ""}}, Value{{"base64", 3}}}) {
        EXPECT_FALSE(q::write_folded(app, "/out/n.pdf", result)) << result;
        EXPECT_TRUE(written.empty());
    }
    const auto ok = q::write_folded(app, "/out/n.pdf", {{"base64", "JVBERg=="}});
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(written.at("/out/n.pdf"), bytes("%PDF"));
    // "bytes" counts the decoded file, 4, not the eight characters of base64 text.
    EXPECT_EQ(*ok, (Value{{"bytes", 4}, {"path", "/out/n.pdf"}}));
}

// The test print from the dialog: the document's page size in millimetres, the picked path
// written with a PDF.
TEST(FoldedNotebook, TestPrintThroughTheDialog) {
    std::map<std::string, Bytes> written;
    BrivaneApp app{brivane::engine::Session()};
    app.ui_state.language = "";
    app.services.write_file = [&](const std::string& path, std::span<const std::uint8_t> b) -> std::expected<void, std::string> {
        written[path].assign(b.begin(), b.end());
        return {};
    };
    std::vector<std::pair<std::string, Value>> runs;
    // Records each command the app reports, including those started by other commands; that is how
    // the engine call behind the dialog's OK becomes visible.
    app.on_run = [&](std::string_view id, const Value& args) { runs.emplace_back(std::string(id), args); };
    app.session.add_document(brivane::engine::DocState::new_(brivane::engine::testing::document(1, false, "Zine")));
    app.session.set_active(0);
    ASSERT_TRUE(app.run("app.foldedTest", Value::object()));
    ASSERT_TRUE(app.ui_state.open_dialog);
    // The picker opens during confirm, so its answer is queued after the dialog is up and before
    // OK.
    app.queued_picks.push_back({"/out/test.pdf"});
    const auto done = brivane::ui::dialogs::confirm(app);
    ASSERT_TRUE(done) << done.error();
    // Searched by id rather than by position, because other commands may be recorded ahead of it.
    const auto it = std::ranges::find(runs, std::string("quendrel.foldedTest"), &std::pair<std::string, Value>::first);
    ASSERT_NE(it, runs.end());
    EXPECT_TRUE(it->second.contains("width") && it->second.contains("height")) << it->second;
    EXPECT_EQ(it->second["flip"], false);
    // Has to stop the test on a miss: the `[]` below would insert an empty entry, and reading four
    // bytes from it would run past its end.
    ASSERT_EQ(written.count("/out/test.pdf"), 1u);
    EXPECT_EQ(std::string(written["/out/test.pdf"].begin(), written["/out/test.pdf"].begin() + 4), "%PDF");
}

}  // namespace workflow_dialogs_test
