// The Paragraph Style Options dialog: what its widgets show and write, its lists' working copy,
// the commands OK sends (and what a refusal keeps), and the body in frames.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "doc/styles/styles.h"
#include "engine/tests/fixture.h"
#include "support/driver.h"
#include "ui/app.h"
#include "ui/dialogs/confirm.h"
#include "ui/dialogs/dialog.h"
#include "ui/dialogs/fields.h"
#include "ui/dialogs/pso/confirm.h"
#include "ui/dialogs/pso/frame.h"
#include "ui/dialogs/pso/lists.h"
#include "ui/dialogs/pso/row_editors.h"
#include "ui/dialogs/pso/sections.h"
#include "ui/i18n.h"

namespace pso_test {

namespace dialogs = brivane::ui::dialogs;
namespace pso = brivane::ui::dialogs::pso;
using brivane::json::Value;
using brivane::ui::BrivaneApp;
using brivane::ui::Dialog;

// A document with "Body" (12 pt, based on "[Basic Paragraph]") and "Heading" (based on "Body",
// tagged h2 with a class), and the character styles "[None]" and "Em".
BrivaneApp app_with_styles() {
    BrivaneApp app{brivane::engine::Session()};
    app.ui_state.language = "";
    app.session.add_document(brivane::engine::DocState::new_(brivane::engine::testing::document(1, false, "Styles")));
    app.session.set_active(0);
    EXPECT_TRUE(app.run("style.paragraph.create",
                        Value{{"name", "Body"}, {"basedOn", "[Basic Paragraph]"}, {"chars", {{"size", 12}}}}));
    EXPECT_TRUE(app.run("style.paragraph.create", Value{{"name", "Heading"}, {"basedOn", "Body"}}));
    EXPECT_TRUE(app.run("style.exportTag", Value{{"style", "Heading"}, {"tag", "h2"}, {"class", "big"}}));
    EXPECT_TRUE(app.run("style.character.create", Value{{"name", "Em"}}));
    return app;
}

const brivane::doc::ParagraphStyle* para_style(const BrivaneApp& app, std::string_view name) {
    return app.session.active_state()->doc->styles->find_paragraph(name);
}

TEST(PsoValues, ShownAndWritten) {
    // Based On: the field's string, else the stored parent, else no style.
    EXPECT_EQ(pso::based_on_shown(Value(""), "Body"), "");
    EXPECT_EQ(pso::based_on_shown(Value(3), "Body"), "Body");
    EXPECT_EQ(pso::based_on_shown(Value(), std::nullopt), "[No Paragraph Style]");
    // Leading: only a points object shows a number.
    EXPECT_EQ(pso::leading_points(Value{{"kind", "points"}, {"value", 14}}), 14.0);
    EXPECT_EQ(pso::leading_points(Value{{"kind", "auto"}}), std::nullopt);
    EXPECT_EQ(pso::leading_points(Value(14)), std::nullopt);
    EXPECT_EQ(pso::leading_value(14), (Value{{"kind", "points"}, {"value", 14.0}}));
    EXPECT_TRUE(pso::leading_value(INFINITY)["value"].is_null());
    // Hyphenation limits: whole, never negative, saturated.
    const struct {
        double typed;
        std::uint64_t written;
    } limits[] = {{3.7, 3}, {-2, 0}, {NAN, 0}, {0, 0}, {1e30, std::numeric_limits<std::uint64_t>::max()}};
    for (const auto& c : limits) EXPECT_EQ(pso::whole_limit(c.typed), c.written) << c.typed;
    // Check boxes ticked unless false.
    EXPECT_TRUE(pso::ticked_unless_false(Value("yes")));
    EXPECT_TRUE(pso::ticked_unless_false(Value()));
    EXPECT_FALSE(pso::ticked_unless_false(Value(false)));
    // Alignment labels, "Align left" for anything else.
    EXPECT_EQ(pso::align_label("towardsSpine"), "Align towards spine");
    EXPECT_EQ(pso::align_label("sideways"), "Align left");
    EXPECT_EQ(pso::align_choices().size(), 9u);
    // Export tagging seeds.
    const std::string h2 = "h2", empty, cls = "big";
    EXPECT_EQ(pso::export_seed(nullptr, nullptr), (std::pair<std::string, std::string>{"[Automatic]", ""}));
    EXPECT_EQ(pso::export_seed(&empty, &cls), (std::pair<std::string, std::string>{"[Automatic]", "big"}));
    EXPECT_EQ(pso::export_seed(&h2, &cls), (std::pair<std::string, std::string>{"h2", "big"}));
    EXPECT_EQ(pso::export_tags().size(), 14u);
    // The summary line: one decimal, the alignment's label.
    EXPECT_EQ(pso::summary_line(Value{{"fontFamily", "Serif"}, {"fontStyle", "Bold"}, {"size", 12}, {"align", "center"}}),
              "Serif Bold 12.0 pt \u00B7 Align center");
    // field_or_resolved: the field whatever its type, else the resolved member, else null.
    Dialog d = Dialog::new_("paragraphStyleOptions", Value{{"name", "Body"}, {"p.align", 5}});
    const Value resolved = {{"align", "right"}, {"size", 12}};
    EXPECT_EQ(dialogs::field_or_resolved(d, "p.align", resolved, "align"), Value(5));
    EXPECT_EQ(dialogs::field_or_resolved(d, "c.size", resolved, "size"), Value(12));
    EXPECT_TRUE(dialogs::field_or_resolved(d, "c.tracking", resolved, "tracking").is_null());
}

TEST(PsoValues, RowsAndNewEntries) {
    EXPECT_EQ(pso::shown_style(Value{{"style", 4}}), "[None]");
    EXPECT_EQ(pso::shown_style(Value{{"style", "Em"}}), "Em");
    EXPECT_EQ(pso::shown_count(Value::object(), "count"), 1u);
    EXPECT_EQ(pso::shown_count(Value{{"count", -3}}, "count"), 1u);
    EXPECT_EQ(pso::shown_count(Value{{"count", 7}}, "count"), 7u);
    EXPECT_EQ(pso::shown_count(Value{{"count", 5000}}, "count"), 999u);
    EXPECT_EQ(pso::shown_until(Value{{"until", {{"kind", "digits"}}}}), "digits");
    EXPECT_EQ(pso::shown_until(Value{{"until", "digits"}}), "words");
    EXPECT_EQ(pso::until_value("chars"), (Value{{"kind", "chars"}, {"chars", ":"}}));
    EXPECT_EQ(pso::until_value("tab"), (Value{{"kind", "tab"}}));
    EXPECT_EQ(pso::until_kinds().size(), 10u);

    const std::vector<std::string> styles = {"[None]", "Em", "Strong"}, only_none = {"[None]"};
    EXPECT_EQ(pso::new_entry(pso::ListKind::Nested, styles),
              (Value{{"style", "Em"}, {"through", true}, {"count", 1}, {"until", {{"kind", "words"}}}}));
    EXPECT_EQ(pso::new_entry(pso::ListKind::NestedLine, only_none), (Value{{"style", ""}, {"lines", 1}}));
    EXPECT_EQ(pso::new_entry(pso::ListKind::Grep, styles), (Value{{"style", "Em"}, {"pattern", "\\d+"}}));
}

TEST(PsoConfirm, CommandsTheFieldsGive) {
    Dialog d = Dialog::new_("paragraphStyleOptions", Value{{"name", "Body"}});
    d.fields.insert_or_assign("rename", "Body");  // seeded, unchanged
    auto plain = dialogs::paragraph_style_commands(d);
    EXPECT_EQ(plain.edit, (Value{{"name", "Body"}, {"para", Value::object()}, {"chars", Value::object()}}));
    EXPECT_FALSE(plain.export_tag);

    d.fields.insert_or_assign("p.align", "center");
    d.fields.insert_or_assign("c.size", 12);
    d.fields.insert_or_assign("p.", 1);  // an empty attribute name is sent as the engine will judge it
    d.fields.insert_or_assign("basedOn", "[No Paragraph Style]");
    d.fields.insert_or_assign("rename", "Body Large");
    d.fields.insert_or_assign("x.tag", "[Automatic]");
    auto full = dialogs::paragraph_style_commands(d);
    EXPECT_EQ(full.edit["para"], (Value{{"align", "center"}, {"", 1}}));
    EXPECT_EQ(full.edit["chars"], (Value{{"size", 12}}));
    EXPECT_TRUE(full.edit.contains("basedOn") && full.edit["basedOn"].is_null());
    EXPECT_EQ(full.edit["rename"], "Body Large");
    ASSERT_TRUE(full.export_tag);
    EXPECT_EQ(*full.export_tag, (Value{{"style", "Body Large"}, {"tag", ""}, {"class", ""}}));
}

// A character size beyond its bounds is refused naming the value and the bounds as the interface
// writes numbers: with the decimal comma in French.
TEST(PsoConfirm, OutOfBoundsSizeIsToldInTheInterfaceLanguage) {
    const bool was = brivane::ui::i18n::french_flag().load();
    const struct {
        bool french;
        Value size;
        const char* said;
    } cases[] = {
        {true, 0.05, "Taille : \u00ab 0,05 \u00bb est trop petit : au moins 0,1 pt"},
        {false, 0.05, "Size: \u201c0.05\u201d is too small: at least 0.1 pt"},
        {true, 1296.5, "Taille : \u00ab 1296,5 \u00bb est trop grand : au plus 1296 pt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        brivane::ui::i18n::french_flag() = c.french;
        BrivaneApp app = app_with_styles();
        app.ui_state.open_dialog = Dialog::new_("paragraphStyleOptions", Value{{"name", "Body"}, {"c.size", c.size}});
        const auto result = dialogs::confirm(app);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.said);
        EXPECT_TRUE(app.ui_state.open_dialog);
    }
    brivane::ui::i18n::french_flag() = was;
}

TEST(PsoConfirm, RenameSizeAndTagLandRefusalsReopen) {
    BrivaneApp app = app_with_styles();
    const auto opened = [&](Value fields) {
        app.ui_state.open_dialog = Dialog::new_("paragraphStyleOptions", fields);
        return *app.ui_state.open_dialog;
    };
    // A name another style has, and a parent that would make a loop: refused, nothing changed,
    // the dialog back with its fields.
    for (const Value& bad : {Value{{"name", "Body"}, {"rename", "Heading"}, {"c.size", 30}},
                             Value{{"name", "Body"}, {"basedOn", "Heading"}}}) {
        const auto before = app.session.active_state()->doc;
        const Dialog d = opened(bad);
        const auto result = dialogs::confirm(app);
        ASSERT_FALSE(result) << bad.dump();
        EXPECT_EQ(app.ui_state.status_text,
                  brivane::ui::i18n::quote_marks("", brivane::engine::as_sentence(result.error())));
        EXPECT_EQ(*app.session.active_state()->doc->styles, *before->styles) << bad.dump();
        ASSERT_TRUE(app.ui_state.open_dialog);
        EXPECT_EQ(app.ui_state.open_dialog->fields, d.fields);
    }
    // A GREP style whose pattern the engine can't read: refused with the reason in the interface
    // language, no code marks, nothing sent, the dialog back with what was typed.
    const struct {
        const char* language;
        const char* pattern;
        const char* said;
    } greps[] = {
        {"", "(a", "GREP style \u201c(a\u201d: missing closing parenthesis"},
        {"fr", "(a", "Style GREP \u00ab (a \u00bb : parenth\u00e8se fermante manquante"},
        {"", "a{2,1}", "GREP style \u201ca{2,1}\u201d: numbers out of order in {} quantifier"},
        {"fr", "a{2,1}", "Style GREP \u00ab a{2,1} \u00bb : nombres dans le d\u00e9sordre dans le quantificateur {}"},
    };
    for (const auto& g : greps) {
        SCOPED_TRACE(g.said);
        app.ui_state.language = g.language;
        const auto before = app.session.active_state()->doc;
        const Value grep =
            Value::array({{{"style", "Heading"}, {"pattern", "\\d+"}}, {{"style", "Heading"}, {"pattern", g.pattern}}});
        opened(Value{{"name", "Body"}, {"c.size", 30}, {"p.grepStyles", grep}});
        const auto result = dialogs::confirm(app);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), fmt::format("GREP style \u201c{}\u201d: {}", g.pattern,
                                              *dialogs::regex_refusal(g.pattern)));
        EXPECT_EQ(app.ui_state.status_text, g.said);
        EXPECT_EQ(app.session.active_state()->doc, before);
        ASSERT_TRUE(app.ui_state.open_dialog);
        EXPECT_EQ(app.ui_state.open_dialog->fields.at("p.grepStyles"), grep);
        EXPECT_EQ(app.ui_state.open_dialog->s("status"), g.said);
    }
    app.ui_state.language = "";
    // Renamed, 14 pt, tagged under the new name.
    opened(Value{{"name", "Body"}, {"rename", "Body Large"}, {"c.size", 14}, {"x.tag", "h3"}, {"x.class", "lead"}});
    ASSERT_TRUE(dialogs::confirm(app));
    EXPECT_FALSE(app.ui_state.open_dialog);
    const auto* renamed = para_style(app, "Body Large");
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->chars.size, 14.0);
    EXPECT_EQ(para_style(app, "Heading")->basedOn, "Body Large");
    const auto* tag = app.session.active_state()->doc->styles->export_tag("Body Large", false);
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->tag, "h3");
    EXPECT_EQ(tag->class_, "lead");
}

// In frames: General seeds the name, the sections switch, the lists add entries and the export
// section seeds its keys; a style that does not exist shows only its notice.
TEST(PsoWindow, SectionsSeedsAndLists) {
    BrivaneApp app = app_with_styles();
    brivane::ui::testing::FrameDriver driver(app);
    app.ui_state.open_dialog = Dialog::new_("paragraphStyleOptions", Value{{"style", "Heading"}});
    driver.settle();
    ASSERT_TRUE(app.ui_state.open_dialog);
    EXPECT_EQ(app.ui_state.open_dialog->s("name"), "Heading");
    EXPECT_EQ(app.ui_state.open_dialog->s("rename"), "Heading");  // seeded on the first frame
    ASSERT_NE(driver.widget("rename"), nullptr);

    ASSERT_TRUE(driver.click("Basic Character Formats"));
    driver.settle();
    const auto* size = driver.widget("pssize");
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->text, "12 pt");  // inherited from Body

    ASSERT_TRUE(driver.click("Drop Caps and Nested Styles"));
    driver.settle();
    ASSERT_TRUE(driver.click("New Nested Style"));
    driver.settle();
    ASSERT_TRUE(driver.click("New Line Style"));
    driver.settle();
    const Dialog& d = *app.ui_state.open_dialog;
    ASSERT_TRUE(d.fields.contains("p.nestedStyles"));
    EXPECT_EQ(d.fields.at("p.nestedStyles").size(), 1u);
    EXPECT_EQ(d.fields.at("p.nestedStyles")[0]["style"], "Em");
    EXPECT_EQ(d.fields.at("p.nestedLineStyles"), (Value::array({Value{{"style", "Em"}, {"lines", 1}}})));
    EXPECT_FALSE(d.fields.contains("p.grepStyles"));

    ASSERT_TRUE(driver.click("Export Tagging"));
    driver.settle();
    EXPECT_EQ(app.ui_state.open_dialog->s("x.tag"), "h2");
    EXPECT_EQ(app.ui_state.open_dialog->s("x.class"), "big");

    // Switching back keeps everything entered.
    ASSERT_TRUE(driver.click("General"));
    driver.settle();
    EXPECT_TRUE(app.ui_state.open_dialog->fields.contains("p.nestedStyles"));

    app.ui_state.open_dialog = Dialog::new_("paragraphStyleOptions", Value{{"name", "Ghost"}});
    driver.settle();
    EXPECT_NE(driver.widget("No style named Ghost"), nullptr);
    EXPECT_EQ(driver.widget("rename"), nullptr);
    EXPECT_FALSE(app.ui_state.open_dialog->fields.contains("rename"));
}

// A built-in style's name reads as the panels show it, in French too, and cannot be edited: what
// is typed into it changes nothing and OK sends no rename.
TEST(PsoWindow, BuiltInNameShownTranslatedAndKept) {
    BrivaneApp app = app_with_styles();
    brivane::ui::testing::FrameDriver driver(app);
    for (const char* language : {"fr", ""}) {
        SCOPED_TRACE(language);
        app.ui_state.language = language;
        brivane::ui::i18n::french_flag() = *language != 0;
        brivane::ui::kit::translate::install(*language ? &brivane::ui::i18n::translate : nullptr);
        app.ui_state.open_dialog = Dialog::new_("paragraphStyleOptions", Value{{"name", "[Basic Paragraph]"}});
        driver.settle();
        const auto* field = driver.widget("rename");
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text, *language ? "[Paragraphe standard]" : "[Basic Paragraph]");
        ASSERT_TRUE(driver.click("rename"));
        driver.type("Mine");
        driver.settle();
        EXPECT_EQ(driver.widget("rename")->text, *language ? "[Paragraphe standard]" : "[Basic Paragraph]");
        EXPECT_EQ(app.ui_state.open_dialog->s("rename"), "[Basic Paragraph]");
        EXPECT_FALSE(dialogs::paragraph_style_commands(*app.ui_state.open_dialog).edit.contains("rename"));
        ASSERT_TRUE(dialogs::confirm(app));
        EXPECT_NE(para_style(app, "[Basic Paragraph]"), nullptr);
        EXPECT_EQ(para_style(app, "Mine"), nullptr);
    }
    brivane::ui::kit::translate::install(nullptr);
    brivane::ui::i18n::french_flag() = false;
}

// A refusal of a number field names it by the label beside it, keeps the keyboard there, and goes
// from the status bar once a field takes a value or the dialog closes.
TEST(PsoWindow, RefusalNamesTheFieldAndGoes) {
    namespace input = brivane::ui::input;
    BrivaneApp app = app_with_styles();
    brivane::ui::testing::FrameDriver driver(app);
    app.ui_state.open_dialog = Dialog::new_("paragraphStyleOptions", Value{{"style", "Heading"}});
    driver.settle();
    ASSERT_TRUE(driver.click("Basic Character Formats"));
    driver.settle();
    const auto type_into_size = [&](std::string_view text) {
        driver.press(input::Key::A, input::Modifiers{.ctrl = true, .command = true});
        driver.type(text);
        driver.press(input::Key::Tab);
        driver.settle();
    };
    ASSERT_TRUE(driver.click("pssize"));
    driver.settle();
    type_into_size("NaN");
    EXPECT_EQ(app.ui_state.status_text, "Size: \u201cNaN\u201d is not a number");
    ASSERT_TRUE(app.ui_state.open_dialog);
    EXPECT_FALSE(app.ui_state.open_dialog->fields.contains("c.size"));
    // The keyboard stayed in Size: what is typed next is its value.
    type_into_size("14");
    EXPECT_EQ(app.ui_state.open_dialog->fields.at("c.size"), 14);
    EXPECT_EQ(app.ui_state.status_text, "");

    ASSERT_TRUE(driver.click("pssize"));
    driver.settle();
    type_into_size("zz");
    EXPECT_EQ(app.ui_state.status_text, "Size: \u201czz\u201d is not a number");
    driver.press(input::Key::Escape);
    driver.press(input::Key::Escape);
    driver.settle();
    EXPECT_FALSE(app.ui_state.open_dialog);
    EXPECT_EQ(app.ui_state.status_text, "");
}

}  // namespace pso_test
