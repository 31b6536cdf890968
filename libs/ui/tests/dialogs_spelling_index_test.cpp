// The Check Spelling dialog's walk (the cursor's story first, Change, Change All, Skip, Add to
// Dictionary, the end said), what a command form tells of its command's answer, and what the
// index dialogs send.
#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/language.h"
#include "engine/cmd/spec.h"
#include "engine/session.h"
#include "geom/corners.h"
#include "ui/i18n.h"
#include "support/dialog_window.h"
#include "ui/app.h"
#include "ui/dialogs/command_form.h"
#include "ui/dialogs/confirm.h"
#include "ui/dialogs/dialog.h"
#include "ui/dialogs/index.h"
#include "ui/dialogs/spelling.h"
#include "ui/dialogs/variables.h"
#include "ui/menus/bar.h"
#include "ui/menus/table.h"

namespace dialogs_spelling_index_test {

namespace dialogs = brivane::ui::dialogs;
using brivane::json::Value;
using brivane::ui::BrivaneApp;
using brivane::ui::Dialog;
using Window = brivane::ui::testing::DialogWindow;

std::uint64_t story_with(BrivaneApp& app, const std::string& text, double y) {
    const auto made = app.run("frame.create", {{"rect", {36, y, 360, y + 100}}, {"content", "text"}, {"text", text},
                                               {"caret", false}});
    EXPECT_TRUE(made) << made.error();
    return made ? (*made)["story"].get<std::uint64_t>() : 0;
}

std::string text_of(const BrivaneApp& app, std::uint64_t story) {
    return app.session.active_state()->doc->story(brivane::doc::StoryId{story})->text.str();
}

TEST(CheckSpelling, WalksTheWordsFromTheCursorsStory) {
    BrivaneApp app = Window::with_document();
    const std::uint64_t first = story_with(app, "Teh qwzz end. Teh", 36);
    const std::uint64_t second = story_with(app, "A zzqv word.", 200);
    // The cursor in the second story: its words come first.
    ASSERT_TRUE(app.run("text.select", {{"story", second}, {"anchor", 0}, {"focus", 0}}));
    brivane::ui::menus::activate(app, "spelling.check", nullptr);
    ASSERT_TRUE(app.ui_state.open_dialog);
    Dialog& d = *app.ui_state.open_dialog;
    EXPECT_EQ(d.id, "checkSpelling");
    EXPECT_EQ(d.s("word"), "zzqv");
    EXPECT_EQ(d.fields["context"], Value::array({"A ", " word."}));
    // The word is selected where it stands.
    const auto& sel = app.session.active_state()->selection.text;
    ASSERT_TRUE(sel);
    EXPECT_EQ(sel->story.value, second);
    EXPECT_EQ(sel->anchor, 2u);
    EXPECT_EQ(sel->focus, 6u);

    dialogs::spelling_skip(app, d);
    EXPECT_EQ(d.s("word"), "Teh");
    EXPECT_EQ(d.fields["to"], d.fields["suggestions"][0]);  // the first suggestion, "eth"
    EXPECT_EQ(app.ui_state.status_text, "Skipped \u201czzqv\u201d");
    d.fields["to"] = "the";  // another suggestion chosen
    dialogs::spelling_change(app, d, false);
    EXPECT_EQ(text_of(app, first), "the qwzz end. Teh");
    EXPECT_EQ(d.s("word"), "qwzz");
    EXPECT_EQ(app.ui_state.status_text, "Changed \u201cTeh\u201d to \u201cthe\u201d");
    dialogs::spelling_add(app, d);
    EXPECT_EQ(app.session.active_state()->doc->userWords, std::vector<std::string>{"qwzz"});
    EXPECT_EQ(d.s("word"), "Teh");
    d.fields["to"] = "The";
    dialogs::spelling_change(app, d, true);
    EXPECT_EQ(text_of(app, first), "the qwzz end. The");
    EXPECT_TRUE(d.b("done"));
    EXPECT_EQ(app.ui_state.status_text, "No unknown word is left");

    // A document without unknown words says so at once.
    app.ui_state.open_dialog.reset();
    app.ui_state.language = "fr";
    ASSERT_TRUE(app.run("spelling.addWord", {{"word", "zzqv"}}));
    brivane::ui::menus::activate(app, "spelling.check", nullptr);
    ASSERT_TRUE(app.ui_state.open_dialog);
    EXPECT_TRUE(app.ui_state.open_dialog->b("none"));
    EXPECT_EQ(app.ui_state.status_text, "Le document n'a aucun mot inconnu");
}

TEST(DefineVariable, KindsInWordsAndWhatOkSends) {
    BrivaneApp app = Window::with_document();
    brivane::ui::menus::activate(app, "variables.define", nullptr);
    ASSERT_TRUE(app.ui_state.open_dialog);
    Dialog& d = *app.ui_state.open_dialog;
    EXPECT_EQ(d.id, "defineVariable");
    EXPECT_FALSE(d.s("style").empty());  // the document's first paragraph style
    EXPECT_EQ(dialogs::define_variable_args(d), std::unexpected(std::string("Give the variable a name")));
    d.fields["name"] = " Chapter ";
    d.fields["text"] = "One";
    EXPECT_EQ(dialogs::define_variable_args(d),
              Value({{"name", "Chapter"}, {"type", "custom"}, {"before", ""}, {"after", ""}, {"text", "One"}}));
    d.fields["type"] = "runningHeader";
    d.fields["use"] = "lastOnPage";
    const auto header = dialogs::define_variable_args(d);
    ASSERT_TRUE(header);
    EXPECT_EQ((*header)["style"], d.s("style"));
    EXPECT_EQ((*header)["use"], "lastOnPage");
    EXPECT_FALSE(header->contains("text"));
    ASSERT_TRUE(dialogs::confirm(app));
    EXPECT_EQ(app.ui_state.status_text, "Text variable \u201cChapter\u201d defined");
    const auto listed = app.session.execute("variables.list", Value::object());
    ASSERT_TRUE(listed && listed->is_array());
    EXPECT_TRUE(std::ranges::any_of(*listed, [](const Value& v) { return v["name"] == "Chapter"; })) << listed->dump();
}

TEST(CommandForm, TellsTheCommandsAnswerInWords) {
    const struct {
        const char* language;
        const char* id;
        Value result;
        std::string line;
        std::vector<std::string> details;
    } cases[] = {
        {"", "spelling.addWord", nullptr, "Add to Dictionary: done", {}},
        {"", "spelling.setWords", {{"words", 2}}, "User Dictionary: Words 2", {}},
        {"fr", "spelling.setWords", {{"words", 2}}, "Dictionnaire utilisateur : Mots 2", {}},
        {"", "hyphenation.list", Value::array(), "Hyphenation Exceptions: nothing found", {}},
        {"", "hyphenation.list", Value::array({"ex~am~ple", "qu~een"}), "Hyphenation Exceptions: 2 results",
         {"ex~am~ple", "qu~een"}},
        {"", "spelling.check", Value::parse(R"([{"story": 3, "word": "Teh", "start": 0}])"), "Check Spelling: 1 result",
         {"Start 0, Story 3, Word Teh"}},
        {"fr", "spelling.words", Value::array({true, 1.5}), "Mots du dictionnaire utilisateur : 2 résultats",
         {"Oui", "1,5"}},
        {"fr", "edit.stepAndRepeat", {{"created", 3}}, "Dupliquer en série : Créés 3", {}},
        // A query's record in a sentence of its own, never its ids.
        {"", "table.selectRow", Value::parse(R"({"range": {"r0": 1, "c0": 0, "r1": 1, "c1": 1}, "story": 3, "table": 7})"),
         "2 cells selected", {}},
        {"fr", "table.selectTable", Value::parse(R"({"range": {"r0": 0, "c0": 0, "r1": 0, "c1": 0}, "story": 3, "table": 7})"),
         "1 cellule sélectionnée", {}},
        {"fr", "select.nextAbove", {{"id", 13}}, "Objet sélectionné", {}},
        {"", "footnote.goToReference", {{"story", 3}, {"pos", 12}}, "Insertion point at the footnote reference", {}},
        {"fr", "endnote.goToText", {{"story", 3}, {"pos", 12}}, "Point d'insertion dans le texte de la note de fin", {}},
    };
    for (const auto& c : cases) {
        const dialogs::Answer a = dialogs::told_answer(c.language, c.id, c.result);
        EXPECT_EQ(a.line, c.line) << c.id;
        EXPECT_EQ(a.details, c.details) << c.id;
    }
}

TEST(IndexDialogs, WhatOkSends) {
    const auto with = [](Value fields) { return Dialog::new_("indexReference", fields); };
    EXPECT_EQ(dialogs::index_reference_args(with({{"level1", " Fruit "}, {"level2", "Apples"}, {"sort1", ""}})),
              Value({{"topics", Value::array({"Fruit", "Apples"})}, {"range", "currentPage"}}));
    EXPECT_EQ(dialogs::index_reference_args(with({{"level1", "Fruit"}, {"sort1", "fruit"}, {"range", "nextParagraphs"},
                                                  {"paragraphs", "3"}})),
              Value({{"topics", Value::array({"Fruit"})}, {"sort", Value::array({"fruit"})}, {"range", "nextParagraphs"},
                     {"paragraphs", 3}}));
    EXPECT_EQ(dialogs::index_reference_args(with({{"level1", "Pears"}, {"range", "see"}, {"target", "Fruit"}})),
              Value({{"topics", Value::array({"Pears"})}, {"range", "see"}, {"target", "Fruit"}}));
    EXPECT_EQ(dialogs::index_reference_args(with({{"level2", "Apples"}})),
              std::unexpected(std::string("Topic level 2 is typed under an empty level")));

    // The typed topic is the entry's topic, whatever text is selected.
    BrivaneApp app = Window::with_document();
    const std::uint64_t story = story_with(app, "Apples and pears.", 36);
    ASSERT_TRUE(app.run("text.select", {{"story", story}, {"anchor", 0}, {"focus", 6}}));
    brivane::ui::menus::activate(app, "index.addReference", nullptr);
    ASSERT_TRUE(app.ui_state.open_dialog);
    EXPECT_EQ(app.ui_state.open_dialog->s("level1"), "Apples");
    app.ui_state.open_dialog->fields["level1"] = "Fruit";
    ASSERT_TRUE(dialogs::confirm(app));
    const auto refs = app.session.execute("index.list", Value::object());
    ASSERT_TRUE(refs && refs->size() == 1) << (refs ? refs->dump() : refs.error().message());
    EXPECT_EQ((*refs)[0]["topics"], Value::array({"Fruit"}));

    // Generate Index: a page named as the window names it; one the document lacks is refused.
    brivane::ui::menus::activate(app, "index.generate", nullptr);
    ASSERT_TRUE(app.ui_state.open_dialog);
    Dialog& g = *app.ui_state.open_dialog;
    EXPECT_EQ(g.id, "generateIndex");
    EXPECT_EQ(g.s("title"), "Index");
    g.fields["where"] = "page";
    g.fields["page"] = "9";
    EXPECT_EQ(dialogs::generate_index_args(app, g), std::unexpected(std::string("No page \u201c9\u201d")));
    // A frame of the index on a parent would repeat it on every page that parent lays out.
    g.fields["page"] = "A-Parent";
    EXPECT_EQ(dialogs::generate_index_args(app, g),
              std::unexpected(std::string("\u201cA-Parent\u201d is a parent page; a document page is asked for here")));
    g.fields["page"] = "1";
    EXPECT_EQ(dialogs::generate_index_args(app, g),
              Value({{"title", "Index"}, {"sectionHeadings", true}, {"runIn", false}, {"page", 1}}));
    ASSERT_TRUE(dialogs::confirm(app));
    EXPECT_TRUE(app.session.active_state()->doc->index);
    // The status says where the new index frame went, which may be a page added out of sight.
    const auto& state = *app.session.active_state();
    ASSERT_EQ(state.selection.items.size(), 1u);
    const auto page = state.doc->page_of_item(state.selection.items[0]);
    ASSERT_TRUE(page);
    EXPECT_EQ(app.ui_state.status_text, fmt::format("Index generated on page {}: 1 entry", state.doc->page_name(*page)));
}

}  // namespace dialogs_spelling_index_test

namespace dialogs_spelling_index_test {

// The commands of every menu item that opens the generic form, in menu order.
std::vector<std::string> menu_form_commands() {
    std::vector<std::string> out;
    for (const auto& menu : brivane::ui::menus::MENUS)
        for (std::string_view entry : menu.entries) {
            if (!entry.starts_with("cmd:") || entry.find('|') != std::string_view::npos) continue;
            std::string id(entry.substr(4));
            if (brivane::ui::menus::opens_form(id)) out.push_back(std::move(id));
        }
    return out;
}

// What OK in every menu form says, as it opens, in both languages and with each selection, is
// judged by the menu walk (menu_walk_test.cpp), by the text the status bar draws.

}  // namespace dialogs_spelling_index_test

namespace dialogs_spelling_index_test {

// A document made from the New Document dialog in French has its first layer named in French, as
// its title is.
TEST(NamesMade, TheFirstLayerInTheInterfaceLanguage) {
    BrivaneApp app = Window::with_document();
    app.ui_state.language = "fr";
    app.ui_state.open_dialog = Dialog::new_("newDocument", {{"width", "100 mm"}, {"height", "100 mm"}, {"pages", 1}});
    ASSERT_TRUE(dialogs::confirm(app));
    const auto& layers = app.session.active_state()->doc->layers;
    ASSERT_FALSE(layers.empty());
    EXPECT_EQ(layers.front().name, "Calque 1");
    EXPECT_TRUE(app.session.active_state()->doc->title.starts_with("Sans titre")) << app.session.active_state()->doc->title;
    // Its text is French, and so are the texts the program writes into it.
    const brivane::doc::Document& french = *app.session.active_state()->doc;
    EXPECT_EQ(brivane::doc::document_language(french), "French: France");
    EXPECT_EQ(french.endnoteOptions->heading, "Notes de fin");
    // Made in the English interface, it keeps the default.
    app.ui_state.language.clear();
    app.ui_state.open_dialog = Dialog::new_("newDocument", {{"width", "100 mm"}, {"height", "100 mm"}, {"pages", 1}});
    ASSERT_TRUE(dialogs::confirm(app));
    EXPECT_EQ(brivane::doc::document_language(*app.session.active_state()->doc), "English: USA");
}

// Check Spelling in a French document says how many words it left unchecked, and why.
TEST(NamesMade, CheckSpellingSaysWhatItDidNotCheck) {
    BrivaneApp app = Window::with_document();
    app.ui_state.language = "fr";
    app.ui_state.open_dialog = Dialog::new_("newDocument", {{"width", "100 mm"}, {"height", "100 mm"}, {"pages", 1}});
    ASSERT_TRUE(dialogs::confirm(app));
    ASSERT_TRUE(app.run("frame.create", {{"rect", {10, 10, 200, 100}}, {"content", "text"}, {"text", "Bonjour le monde"}}));
    brivane::ui::menus::activate(app, "spelling.check", nullptr);
    EXPECT_EQ(app.ui_state.status_text,
              "Aucun mot inconnu dans le texte anglais ; 3 mots en Fran\u00E7ais : France n\u2019ont pas \u00E9t\u00E9 "
              "v\u00E9rifi\u00E9s : il n\u2019y a pas de dictionnaire pour cette langue");
}

}  // namespace dialogs_spelling_index_test
namespace dialogs_spelling_index_test {

// Every field of every menu item's generic form, in both languages, hints in words: never the
// command table's syntax, and never a hint shown in English that vanishes in French.
TEST(CommandForm, EveryMenuFormHintsInWords) {
    std::size_t hinted = 0;
    for (const std::string& id : menu_form_commands()) {
        BrivaneApp app = Window::with_document();
        brivane::ui::menus::activate(app, id, nullptr);
        if (!app.ui_state.open_dialog || app.ui_state.open_dialog->id != "cmd:" + id) continue;
        for (const auto& field : dialogs::command_fields(brivane::engine::cmd::find_command(id)->params)) {
            const std::string english = dialogs::shown_hint("", id, field);
            const std::string french = dialogs::shown_hint("fr", id, field);
            for (const std::string& hint : {english, french}) {
                EXPECT_EQ(hint.find_first_of("[]{}|\""), std::string::npos) << id << " " << field.name << ": " << hint;
                for (const char* bare : {"true", "false", "null"}) EXPECT_NE(hint, bare) << id << " " << field.name;
                EXPECT_FALSE(hint.starts_with("1-based") || hint.starts_with("0-based")) << id << " " << hint;
            }
            EXPECT_EQ(english.empty(), french.empty()) << id << " " << field.name << ": " << english;
            if (!english.empty() && english != "1 if left empty") {
                EXPECT_NE(english, french) << id << " " << field.name;
            }
            hinted += !english.empty();
        }
    }
    EXPECT_GT(hinted, 10u);
    // A yes/no parameter whose default is written is a box, and a default alone is said in words.
    const auto fields = dialogs::command_fields("{removeExisting?: false, keep?: true (the old ones), count?: 1}");
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_TRUE(fields[0].is_bool);
    EXPECT_TRUE(fields[1].is_bool);
    EXPECT_EQ(dialogs::shown_hint("", "x", fields[2]), "1 if left empty");
    EXPECT_EQ(dialogs::shown_hint("fr", "x", fields[2]), "1 si vide");
}

// A page a form asks for is the page as the window names it: a section numbered from 10 makes
// its first page "10", whatever the engine counts.
TEST(CommandForm, PagesAsTheWindowNamesThem) {
    BrivaneApp app = Window::with_document();
    ASSERT_TRUE(app.run("layout.pages.insert", {{"count", 3}}));
    ASSERT_TRUE(app.run("layout.section", {{"page", 1}, {"startNumber", 10}}));
    const auto& session = app.session;
    using V = nlohmann::json;
    // The pages to move are a range, sent as the positions the range readers take.
    EXPECT_EQ(dialogs::pages_as_named(session, "", "layout.pages.move", V{{"from", 11}, {"to", "10"}}),
              V({{"from", "2"}, {"to", 0}}));
    EXPECT_EQ(dialogs::pages_as_named(session, "", "layout.pages.move", V{{"from", "11-12, 10"}, {"to", "13"}}),
              V({{"from", "2-3,1"}, {"to", 3}}));
    EXPECT_EQ(dialogs::pages_as_named(session, "", "layout.pages.applyParent", V{{"pages", "10, 12"}, {"parent", "A"}}),
              V({{"pages", V::array({0, 2})}, {"parent", "A"}}));
    EXPECT_EQ(dialogs::pages_as_named(session, "", "layout.marginsAndColumns", V{{"pages", 13}}),
              V({{"pages", V::array({3})}}));
    EXPECT_EQ(dialogs::pages_as_named(session, "", "layout.section", V{{"page", "12"}}), V({{"page", 3}}));
    EXPECT_EQ(dialogs::pages_as_named(session, "", "layout.pages.move", V{{"from", 10}, {"to", "9"}}),
              std::unexpected(std::string("No page \u201c9\u201d")));
    const auto french = dialogs::pages_as_named(session, "fr", "layout.pages.insert", V{{"after", "99"}});
    ASSERT_FALSE(french);
    EXPECT_TRUE(french.error().starts_with("Aucune page") && french.error().find("99") != std::string::npos)
        << french.error();
    // A parent's label is a page the window names, but these commands move, insert after, number
    // and lay out document pages only.
    for (const char* command : {"layout.pages.move", "layout.pages.applyParent", "layout.section"}) {
        const V args = std::string_view(command) == "layout.pages.move" ? V{{"from", "A-Parent"}, {"to", 10}}
                       : std::string_view(command) == "layout.section"  ? V{{"page", " a-parent "}}
                                                                         : V{{"pages", "10, A-Parent"}};
        EXPECT_EQ(dialogs::pages_as_named(session, "", command, args),
                  std::unexpected(std::string(std::string_view(command) == "layout.section"
                                                  ? "\u201ca-parent\u201d is a parent page; a document page is asked for here"
                                                  : "\u201cA-Parent\u201d is a parent page; a document page is asked for here")))
            << command;
    }
    // Another command's numbers are its own.
    EXPECT_EQ(dialogs::pages_as_named(session, "", "transform.move", V{{"dx", 2}}), V({{"dx", 2}}));

    // Through the form: the page typed as shown is the page moved.
    app.ui_state.open_dialog = Dialog::new_("cmd:layout.pages.move", {{"from", "13"}, {"to", "10"}});
    ASSERT_TRUE(dialogs::confirm(app)) << app.ui_state.status_text;
}

// Every field that takes several pages reads the one page-list syntax that Move Pages and the
// exports read: ranges with a hyphen or an en dash, lists, pages as the window names them. Pages
// i, ii, iii, then 4 to 8.
TEST(CommandForm, EveryPageListReadsOneSyntax) {
    BrivaneApp app = Window::with_document();
    ASSERT_TRUE(app.run("layout.pages.insert", {{"count", 7}}));
    ASSERT_TRUE(app.run("layout.section", {{"page", 1}, {"style", "lowerRoman"}, {"startNumber", 1}}));
    ASSERT_TRUE(app.run("layout.section", {{"page", 4}, {"startNumber", 4}}));
    using V = nlohmann::json;
    const struct {
        const char* command;
        const char* typed;
        V sent;
    } cases[] = {
        {"layout.pages.applyParent", "4-7", {3, 4, 5, 6}},
        {"layout.pages.applyParent", "4\u20137", {3, 4, 5, 6}},
        {"layout.pages.applyParent", "4, 5", {3, 4}},
        {"layout.pages.applyParent", "ii-iii, 8", {1, 2, 7}},
        {"layout.pages.applyParent", "6-", {5, 6, 7}},
        {"layout.marginsAndColumns", "2-3", {1, 2}},
        {"layout.pages.delete", "i, 4\u20135", {0, 3, 4}},
        {"liquid.pageRule", "iii-4", {3, 4}},  // counted from 1
    };
    for (const auto& c : cases)
        EXPECT_EQ(dialogs::pages_as_named(app.session, "", c.command, V{{"pages", c.typed}}), V({{"pages", c.sent}}))
            << c.command << " " << c.typed;
    const struct {
        const char* typed;
        const char* said;
    } refused[] = {
        {"4-9", "Page 9 does not exist"},
        {"7-4", "Range 7-4 is reversed"},
        {"4, x", "No page \u201cx\u201d"},
    };
    for (const auto& r : refused)
        EXPECT_EQ(dialogs::pages_as_named(app.session, "", "layout.pages.applyParent", V{{"pages", r.typed}}),
                  std::unexpected(std::string(r.said)))
            << r.typed;

    // Through the form: "4-7" typed, OK, and pages 4 to 7 take parent A.
    ASSERT_TRUE(app.run("layout.pages.applyParent", {{"pages", V::array({0, 1, 2, 3, 4, 5, 6, 7})}, {"parent", nullptr}}));
    app.ui_state.open_dialog = Dialog::new_("cmd:layout.pages.applyParent", {{"pages", "4-7"}, {"parent", "A"}});
    ASSERT_TRUE(dialogs::confirm(app)) << app.ui_state.status_text;
    std::vector<std::string> parented;
    std::uint64_t n = 0;
    for (const auto& spread : app.session.active_state()->doc->spreads)
        for (const auto& page : spread->pages) {
            if (page.parent) parented.push_back(app.session.page_label(n));
            ++n;
        }
    EXPECT_EQ(parented, (std::vector<std::string>{"4", "5", "6", "7"}));
}

}  // namespace dialogs_spelling_index_test
namespace dialogs_spelling_index_test {

// How a form is opened in the walk below: with the words "Apples" of a story selected, or with
// the story's frame selected as an object.
enum class Sel { Text, Frame };

// A field a form fills as it opens, and what the document holds for it there.
struct FilledField {
    const char* command;
    const char* field;
    Sel sel;
    std::function<Value(const BrivaneApp&)> holds;
};

// A field a form leaves empty on purpose, and why.
struct EmptyField {
    const char* command;
    const char* field;  // "*": every field of the form
    const char* why;
};

// The selected item, else the frame that holds the text selection: what the object forms show.
const brivane::doc::Item& selected(const BrivaneApp& app) {
    const auto* state = app.session.active_state();
    return *state->doc->item(brivane::engine::cmd::selected_or_caret_frame(*state).front());
}

const brivane::doc::Page& first_page(const BrivaneApp& app) {
    return app.session.active_state()->doc->spreads[0]->pages[0];
}

const std::vector<FilledField>& filled_fields() {
    static const std::vector<FilledField> rows = {
        {"spelling.addWord", "word", Sel::Text, [](const BrivaneApp&) { return Value("Apples"); }},
        {"find.next", "find", Sel::Text, [](const BrivaneApp&) { return Value("Apples"); }},
        {"anchor.create", "name", Sel::Text, [](const BrivaneApp&) { return Value("Apples"); }},
        {"layout.pages.move", "from", Sel::Text, [](const BrivaneApp& a) { return Value(a.session.page_label(0)); }},
        {"layout.pages.move", "from", Sel::Frame, [](const BrivaneApp& a) { return Value(a.session.page_label(0)); }},
        {"layout.section", "page", Sel::Text, [](const BrivaneApp& a) { return Value(a.session.page_label(0)); }},
        {"layout.section", "page", Sel::Frame, [](const BrivaneApp& a) { return Value(a.session.page_label(0)); }},
    };
    static const std::vector<FilledField> margins = [] {
        std::vector<FilledField> out = rows;
        for (Sel sel : {Sel::Text, Sel::Frame}) {
            // An object's options: the selected frame's, or those of the frame that holds the text.
            const std::vector<FilledField> objects = {
                {"object.exportOptions", "artifact", sel, [](const BrivaneApp& a) { return Value(selected(a).exportOptions.artifact); }},
                {"object.exportOptions", "rasterize", sel, [](const BrivaneApp& a) { return Value(selected(a).exportOptions.rasterize); }},
                {"object.exportOptions", "align", sel, [](const BrivaneApp& a) { return Value(selected(a).exportOptions.align); }},
                {"object.exportOptions", "pageBreakBefore", sel,
                 [](const BrivaneApp& a) { return Value(selected(a).exportOptions.pageBreakBefore); }},
                {"object.exportOptions", "altText", sel, [](const BrivaneApp& a) { return Value(selected(a).altText); }},
                {"object.feather", "width", sel, [](const BrivaneApp& a) { return Value(std::max(selected(a).effects.feather, 0.0)); }},
                // Square corners open as rounded ones of 12 pt, as the Properties panel's corner link
                // does: a size means nothing on square corners, so the form starts from a shape that has one.
                {"object.cornerOptions", "shape", sel, [](const BrivaneApp& a) {
                     const auto shape = selected(a).corners.corners[0].shape;
                     return Value(shape == brivane::geom::corners::CornerShape::none ? "rounded"
                                                                                      : brivane::geom::corners::corner_shape_name(shape));
                 }},
                {"object.cornerOptions", "size", sel, [](const BrivaneApp& a) {
                     const double size = selected(a).corners.corners[0].size;
                     return Value(size > 0 ? size : 12);
                 }},
            };
            out.insert(out.end(), objects.begin(), objects.end());
            out.push_back({"layout.marginsAndColumns", "margins", sel, [](const BrivaneApp& a) { return Value(first_page(a).margins.top); }});
            out.push_back({"layout.marginsAndColumns", "columns", sel, [](const BrivaneApp& a) { return Value(first_page(a).columns.count); }});
            out.push_back({"layout.marginsAndColumns", "gutter", sel, [](const BrivaneApp& a) { return Value(first_page(a).columns.gutter); }});
        }
        return out;
    }();
    return margins;
}

const EmptyField EMPTY_FIELDS[] = {
    {"edit.stepAndRepeat", "*", "how many copies and how far apart is the person's choice; left empty, one copy in place"},
    {"find.next", "grep", "a way of searching, not a value the document holds; left empty, plain text"},
    {"spelling.addWord", "word", "with no text selected there is no word to offer"},
    {"find.next", "find", "with no text selected there is nothing to search for yet"},
    {"anchor.create", "name", "with no text selected there is no name to offer"},
    {"layout.pages.insert", "*", "left empty, one page goes after the last with the default parent"},
    {"layout.pages.move", "to", "where the page goes is the person's choice"},
    {"layout.pages.applyParent", "*", "which pages take which parent is the person's choice"},
    {"layout.parents.new", "*", "left empty, the next free prefix and the name Parent"},
    {"layout.marginsAndColumns", "pages", "left empty, every page takes the margins"},
    {"layout.marginsAndColumns", "adjustLayout", "a way of applying, not a value the page holds"},
    {"layout.createGuides", "*", "guides are added, not edited: left empty, the command's defaults"},
    {"layout.section", "startNumber", "left empty, the numbering continues"},
    {"layout.section", "style", "left empty, the section keeps its style"},
    {"layout.section", "prefix", "left empty, no prefix"},
    {"layout.section", "includePrefix", "left empty, the prefix is not shown in page numbers"},
    {"layout.section", "marker", "left empty, no marker"},
    {"layout.section", "remove", "an action, not a value"},
    {"list.define", "*", "a new list's name is the person's choice"},
    {"type.pathOptions", "*", "the selection holds no type on a path"},
    {"hyperlink.create", "*", "the link's target is the person's choice; left empty, the name follows the selected text"},
    {"xref.defineFormat", "*", "a new format's name and definition are the person's choice"},
    {"variables.insert", "name", "which variable goes in is the person's choice"},
    {"math.insert", "*", "the expression is typed; left empty, 12 pt at the insertion point"},
    {"transform.move", "*", "a move is an amount to apply, not a value the object holds"},
    {"transform.scale", "*", "a scale is an amount to apply, not a value the object holds"},
    {"transform.rotate", "*", "a rotation is an amount to apply, not a value the object holds"},
    {"transform.shear", "*", "a shear is an amount to apply, not a value the object holds"},
    {"transform.flip", "*", "which way to flip is the person's choice"},
    {"anchored.options", "*", "no anchored object at the insertion point"},
};

const EmptyField* empty_row(std::string_view command, std::string_view field) {
    for (const EmptyField& row : EMPTY_FIELDS)
        if (row.command == command && (row.field == field || std::string_view(row.field) == "*")) return &row;
    return nullptr;
}

// Every menu item of both languages that opens the generic form, under a text selection and an
// object selection: each field is labelled in both languages, a field the selection or the
// document fills holds what the document holds, and a field left empty is one the table above
// leaves empty with its reason.
TEST(CommandForm, EveryMenuFormFilledOrEmptyOnPurpose) {
    std::set<std::string> walked;
    for (const char* language : {"", "fr"})
        for (Sel sel : {Sel::Text, Sel::Frame})
            for (const std::string& id : menu_form_commands()) {
                BrivaneApp app = Window::with_document();
                app.ui_state.language = language;
                const auto made = app.run("frame.create", {{"rect", {36, 36, 360, 136}},
                                                           {"content", "text"},
                                                           {"text", "Apples and pears."},
                                                           {"caret", false}});
                ASSERT_TRUE(made) << made.error();
                if (sel == Sel::Text)
                    ASSERT_TRUE(app.run("text.select", {{"story", (*made)["story"]}, {"anchor", 0}, {"focus", 6}}));
                else ASSERT_TRUE(app.run("selection.set", {{"ids", Value::array({(*made)["id"]})}}));
                brivane::ui::menus::activate(app, id, nullptr);
                ASSERT_TRUE(app.ui_state.open_dialog) << id;
                const Dialog& d = *app.ui_state.open_dialog;
                if (d.id != "cmd:" + id) continue;  // a dialog of its own
                walked.insert(id);
                for (const auto& field : dialogs::command_fields(brivane::engine::cmd::find_command(id)->params)) {
                    if (!dialogs::shown_param(field)) continue;
                    const std::string where = fmt::format("{} {} {} ({})", language, id, field.name,
                                                          sel == Sel::Text ? "text selected" : "frame selected");
                    const std::string label = dialogs::field_label(field.name);
                    EXPECT_FALSE(label.empty()) << where;
                    EXPECT_TRUE(brivane::ui::i18n::french_lookup(label)) << where << ": no French label for " << label;
                    const auto row = std::ranges::find_if(filled_fields(), [&](const FilledField& f) {
                        return f.command == id && f.field == field.name && f.sel == sel;
                    });
                    const auto it = d.fields.find(field.name);
                    if (row != filled_fields().end()) {
                        ASSERT_NE(it, d.fields.end()) << where << ": should be filled";
                        EXPECT_EQ(it->second, row->holds(app)) << where;
                    } else {
                        EXPECT_EQ(it, d.fields.end()) << where << ": filled with " << it->second.dump();
                        EXPECT_NE(empty_row(id, field.name), nullptr) << where << ": empty, and no reason given";
                    }
                }
            }
    // The walk met the forms of both tables.
    for (const FilledField& f : filled_fields()) EXPECT_TRUE(walked.contains(f.command)) << f.command;
    for (const EmptyField& e : EMPTY_FIELDS) EXPECT_TRUE(walked.contains(e.command)) << e.command;
}

}  // namespace dialogs_spelling_index_test
