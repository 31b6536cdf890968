// The generic command form (reading parameter texts, labels, what OK sends, a failed run kept
// with what was typed), the colour dialogs (the picker's reading of colours and its CMYK figures,
// Object Layer Options, loading a profile that is not one) and Frame Fitting Options.
#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/tests/fixture.h"
#include "support/dialog_window.h"
#include "support/hook_language.h"
#include "ui/app.h"
#include "ui/dialogs/color.h"
#include "ui/dialogs/command_form.h"
#include "ui/dialogs/confirm.h"
#include "ui/dialogs/dialog.h"
#include "ui/dialogs/fitting.h"
#include "ui/i18n.h"
#include "ui/widgets.h"
#include "ui/menus/bar.h"
#include "ui/panels/properties/appearance.h"
#include "support/panel_frames.h"

namespace dialogs_color_form_test {

namespace dialogs = brivane::ui::dialogs;
namespace input = brivane::ui::input;
using brivane::json::Value;
using brivane::ui::BrivaneApp;
using brivane::ui::Dialog;
using dialogs::CommandField;
using Window = brivane::ui::testing::DialogWindow;

Dialog with(std::string id, const Value& fields) { return brivane::ui::testing::dialog_with(std::move(id), fields); }

CommandField text(std::string name, std::string hint = {}, bool optional = false) {
    return {std::move(name), {}, std::move(hint), optional, false};
}
CommandField yes_no(std::string name, std::string hint, bool optional = true) {
    return {std::move(name), {}, std::move(hint), optional, true};
}

// ---- the generic command form

TEST(CommandForm, ReadsParameterTexts) {
    const std::vector<std::string> kinds = {"blinds", "box",     "comb", "cover",  "dissolve", "fade", "push",
                                            "split",  "uncover", "wipe", "zoomIn", "zoomOut",  "none"};
    const struct {
        const char* signature;
        std::vector<CommandField> fields;
    } cases[] = {
        {"{path | base64, name}", {text("path", "| base64"), text("name")}},
        {"{height? (mm), ids? (default: the selection)}",
         {text("height", "mm", true), text("ids", "default: the selection", true)}},
        {"{pages?: [1-based] | spread? | all?: bool, kind: "
         "blinds|box|comb|cover|dissolve|fade|push|split|uncover|wipe|zoomIn|zoomOut|none, duration?: seconds (1), "
         "horizontal?: bool}",
         {text("pages", "[1-based] | spread? | all?: bool", true),
          {"kind", kinds, "blinds|box|comb|cover|dissolve|fade|push|split|uncover|wipe|zoomIn|zoomOut|none", false,
           false},
          text("duration", "seconds (1)", true),
          yes_no("horizontal", "bool")}},
        // An alternative that is not a name ("…", an empty one) makes the hint plain text.
        {"{tool: selection|directSelection|…, mode: a|b|}",
         {text("tool", "selection|directSelection|\u2026"), text("mode", "a|b|")}},
        // A default written alone, or followed by words, is a yes/no too.
        {"{removeExisting?: false, keep?: false (the old ones)}",
         {yes_no("removeExisting", "false", true), yes_no("keep", "false (the old ones)", true)}},
        {"{dryRun?: bool (only return the spool command), layout?: true (the frames ready to fill), on: true, "
         "flag: true|false (default), v: true|falsy}",
         {yes_no("dryRun", "bool (only return the spool command)"),
          yes_no("layout", "true (the frames ready to fill)", true),
          yes_no("on", "true", false),
          yes_no("flag", "true|false (default)", false),
          {"v", {"true", "falsy"}, "true|falsy", false, false}}},
        // Nesting: commas inside any bracket stay in their entry; a ")" closes a "[".
        {"{at: [x, y], size: {w, h} (points), list: [a, (b, c]), last} → {ok}",
         {text("at", "[x, y]"), text("size", "{w, h} (points)"), text("list", "[a, (b, c])"), text("last")}},
        // Only the first braced group counts; text before it is ignored.
        {"result {a, b?} then {c}", {text("a"), text("b", "", true)}},
        {"{} — nothing {x}", {}},
        {"no braces, x, y", {}},
        {"", {}},
        // Names: identifiers only, the first of a name wins, every trailing "?" dropped.
        {"{a, a?: bool, 9x, b-c, _ok??, (x), : y, ?}", {text("a"), text("_ok", "", true)}},
        // Unicode white space around names and hints.
        {"{\u00a0name\u2003(the hint)\u3000, \u2002size\u00a0: 12 }", {text("name", "the hint"), text("size", "12")}},
        // Unbalanced: what could be read, no more.
        {"{a, b: [1, 2", {text("a"), text("b", "[1, 2")}},
        {"{a, (b, c", {text("a")}},
        {"{a: ((((", {text("a", "((((")}},
        {"{", {}},
        {"}{a", {text("a")}},
        {"{a) , b}", {text("a")}},
    };
    for (const auto& c : cases) EXPECT_EQ(dialogs::command_fields(c.signature), c.fields) << c.signature;
}

TEST(CommandForm, Labels) {
    const std::pair<const char*, const char*> cases[] = {
        {"caseSensitive", "Case sensitive"},
        {"x", "X"},
        {"pdfPage", "Pdf page"},
        {"", ""},
        {"snake_case2D", "Snake_case2 d"},
        {"\u00e9tatCivil", "\u00c9tat civil"},
        {"a\u00c9b", "A \u00e9b"},
        {"ABC", "A b c"},
    };
    for (const auto& [name, label] : cases) EXPECT_EQ(dialogs::humanize(name), label) << name;
}

TEST(CommandForm, WhatOkSends) {
    // swatch.create: {name?, color: …, spot?: bool}
    const struct {
        Value fields;
        Value sent;
    } cases[] = {
        {Value::object(), Value::object()},
        {{{"color", "12"}}, {{"color", 12}}},
        {{{"color", " true "}, {"name", "null"}}, {{"color", true}, {"name", nullptr}}},
        {{{"color", "[1, 2]"}, {"name", "{\"a\": 1}"}}, {{"color", {1, 2}}, {"name", {{"a", 1}}}}},
        {{{"color", "12 mm"}, {"name", "\"quoted\""}}, {{"color", "12 mm"}, {"name", "\"quoted\""}}},
        {{{"color", "  #336699 "}, {"name", "   "}}, {{"color", "#336699"}}},
        {{{"color", "[1, 2"}, {"name", "12 trailing"}}, {{"color", "[1, 2"}, {"name", "12 trailing"}}},
        // A box switched on and off again sends false; a number or null field is left out, and
        // so are fields of no parameter.
        {{{"spot", false}, {"name", 5}, {"color", nullptr}, {"status", "old"}, {"other", "1"}}, {{"spot", false}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dialogs::command_args(with("cmd:swatch.create", c.fields)).value_or("refused"), c.sent)
            << c.fields.dump();
    // Step and Repeat's counts are sent as numbers, the count kept within 1 to 1000 there as the
    // command keeps it; a fraction goes as typed, for the engine to refuse naming the field.
    const struct {
        Value fields;
        Value sent;
    } counts[] = {
        {{{"count", "3"}, {"rows", ""}}, {{"count", 3}}},
        {{{"count", "2.5"}}, {{"count", 2.5}}},
        {{{"rows", "2"}, {"columns", "3"}}, {{"rows", 2}, {"columns", 3}}},
        {{{"count", "5000"}}, {{"count", 1000}}},
    };
    for (const auto& c : counts)
        EXPECT_EQ(dialogs::command_args(with("cmd:edit.stepAndRepeat", c.fields)).value_or("refused"), c.sent)
            << c.fields.dump();
    // Other forms by the same rules: a count held to the range its command takes, an angle past
    // a shear's ±85° refused by the field, named, rather than taken at the end by the engine.
    const struct {
        const char* form;
        Value fields;
        Value sent;           // null: refused
        const char* why = "";  // the refusal
    } others[] = {
        {"cmd:layout.pages.insert", {{"count", "20000"}}, {{"count", 9999}}},
        {"cmd:layout.pages.insert", {{"count", "3"}}, {{"count", 3}}},
        {"cmd:table.insertRowAbove", {{"count", "5000"}}, {{"count", 1000}}},
        {"cmd:transform.shear", {{"angle", "-30"}}, {{"angle", -30}}},
        {"cmd:transform.shear", {{"angle", "85"}}, {{"angle", 85}}},
        {"cmd:transform.shear", {{"angle", "89"}}, nullptr, "Angle: \u201c89\u201d is too large: at most 85\u00b0"},
        {"cmd:transform.shear", {{"angle", "-90"}}, nullptr, "Angle: \u201c-90\u201d is too small: at least -85\u00b0"},
    };
    const ui_test::HookLanguage english(false);  // the refusals as English writes them
    for (const auto& c : others) {
        const auto sent = dialogs::command_args(with(c.form, c.fields));
        if (c.sent.is_null()) {
            ASSERT_FALSE(sent) << c.form << " " << c.fields.dump();
            EXPECT_EQ(sent.error(), c.why) << c.form << " " << c.fields.dump();
        } else {
            EXPECT_EQ(sent.value_or("refused"), c.sent) << c.form << " " << c.fields.dump();
        }
    }
    (void)brivane::ui::widgets::num::take_clamp_note();
    (void)brivane::ui::widgets::num::take_refusal();
    EXPECT_EQ(dialogs::command_args(with("cmd:no.such.command", {{"a", "1"}})).value_or("refused"), Value::object());
    EXPECT_EQ(dialogs::command_args(with("cmd", {{"a", "1"}})).value_or("refused"), Value::object());
}

// Which parameters are typed as numbers, read from the command table's own parameter texts.
TEST(CommandForm, NumberParametersFromTheirEntries) {
    namespace w = brivane::ui::widgets;
    using Tag = w::NumKind::Tag;
    constexpr double LIMIT = 1e9, MM = 72 / 25.4, ANY = std::numeric_limits<double>::max();
    const struct {
        const char* command;
        const char* param;
        bool number;
        Tag tag = Tag::Plain;
        const char* suffix = "";
        double scale = 1, min = -ANY, max = ANY;
        bool refuses = false;
    } cases[] = {
        // A size is never negative: "-5" is refused, not taken as no corners.
        {"object.cornerOptions", "size", true, Tag::Measure, "", 1, 0, LIMIT, true},
        {"math.insert", "size", true, Tag::Measure, "", 1, 0, LIMIT, true},  // "points (12)"
        {"object.bevel", "angle", true, Tag::Plain, "\u00b0", 1, -LIMIT, LIMIT, true},
        {"transform.rotate", "angle", true, Tag::Plain, "\u00b0", 1, -LIMIT, LIMIT, true},  // "degrees, CCW"
        {"transform.set", "scaleX", true, Tag::Plain, "%"},
        {"object.opacity", "opacity", true, Tag::Plain, "", 1, 0, 1},            // "0..1"
        {"tool.polygonSettings", "starInset", true, Tag::Plain, "", 1, 0, 100},  // "0–100 (%)"
        {"quendrel.foldedTest", "width", true, Tag::Measure, "", MM, -LIMIT * MM, LIMIT * MM, true},
        {"quendrel.foldedTest", "height", true, Tag::Measure, "", MM, -LIMIT * MM, LIMIT * MM, true},
        {"page.transition", "duration", true},     // "seconds (1)"
        {"file.print", "copies", true},            // "1"
        // Counts: a fraction typed is sent, for the engine to refuse by name with the form kept
        // (a field's own refusal reverts it, and OK would then go on with what it reverted to).
        {"edit.stepAndRepeat", "count", true, Tag::Plain, "", 1, 1, 1000},  // "1 (whole, clamped to 1–1000…"
        {"edit.stepAndRepeat", "rows", true},                               // "n (whole; …"
        {"edit.stepAndRepeat", "columns", true},
        {"layout.pages.insert", "count", true, Tag::Plain, "", 1, 1, 9999},  // "1 (whole, clamped to 1–9999…"
        {"table.insertRowAbove", "count", true, Tag::Plain, "", 1, 1, 1000},
        {"tool.polygonSettings", "sides", true, Tag::Plain, "", 1, 3, 100},  // "3–100 (whole)"
        // A shear's angle is the field's to refuse past ±85°, as every angle field refuses past its range.
        {"transform.shear", "angle", true, Tag::Plain, "\u00b0", 1, -85, 85, true},
        {"transform.set", "shear", true, Tag::Plain, "\u00b0", 1, -85, 85, true},
        {"layout.removeOverrides", "page", true},  // "0-based"
        {"object.textWrap", "offset", false},      // "number|[t,l,b,r]"
        {"object.cornerOptions", "shape", false},
        {"object.cornerOptions", "ids", false},
        {"file.print", "pages", false},  // a page range
        {"swatch.create", "name", false},
        {"object.dropShadow", "color", false},  // "swatch"
    };
    for (const auto& c : cases) {
        const auto* spec = brivane::engine::cmd::find_command(c.command);
        ASSERT_TRUE(spec) << c.command;
        const auto fields = dialogs::command_fields(spec->params);
        const auto field = std::ranges::find(fields, std::string(c.param), &CommandField::name);
        ASSERT_NE(field, fields.end()) << c.command << " " << c.param;
        const auto np = dialogs::number_param(c.command, spec->params, *field);
        const std::string where = std::string(c.command) + " " + c.param;
        ASSERT_EQ(np.has_value(), c.number) << where;
        if (!np) continue;
        EXPECT_EQ(np->kind.tag, c.tag) << where;
        if (c.tag == Tag::Measure)
            EXPECT_EQ(np->kind.unit, c.scale == 1 ? brivane::geom::Unit::points : brivane::geom::Unit::millimeters)
                << where;
        else EXPECT_EQ(np->kind.suffix, c.suffix) << where;
        EXPECT_NEAR(np->scale, c.scale, 1e-12) << where;
        EXPECT_DOUBLE_EQ(np->min, c.min) << where;
        EXPECT_DOUBLE_EQ(np->max, c.max) << where;
        EXPECT_EQ(np->kind.refuse_outside, c.refuses) << where;
    }
    // Whole numbers go as integers, so that a count or a page typed "1e3" reads as one.
    EXPECT_EQ(dialogs::param_number(1e3).dump(), "1000");
    EXPECT_EQ(dialogs::param_number(-0.0).dump(), "0");
    EXPECT_EQ(dialogs::param_number(1.5).dump(), "1.5");
    EXPECT_EQ(dialogs::param_number(1e300).dump(), Value(1e300).dump());
}

// The texts people type, through a form's number field and its OK, by language: the Corner
// Options form of a bevelled rectangle, filled from it, each text typed into Size and Return.
TEST(CommandForm, NumbersTypedIntoAFormByLanguage) {
    namespace props = brivane::ui::panels::properties;
    using brivane::geom::corners::CornerShape;
    Window w(Dialog{"goToPage", {}});
    auto made = w.app.session.execute("frame.create", {{"rect", {100, 100, 200, 200}}, {"shape", "rectangle"}});
    ASSERT_TRUE(made) << made.error().message();
    const auto box = brivane::doc::ItemId{(*made)["id"].get<std::uint64_t>()};
    ASSERT_TRUE(w.app.session.execute("selection.set", {{"ids", {box.value}}}));
    const auto corner = [&] { return w.app.session.active_state()->doc->item(box)->corners.corners[0]; };
    constexpr double MM = 72 / 25.4;
    const struct {
        const char* text;
        bool french;
        std::optional<double> size;  // the corner size written; none: left as it was
        const char* status;          // the refusal; "" for none
    } cases[] = {
        {"1,5", true, 1.5, ""},
        {"1,5", false, std::nullopt, "Size: \u201c1,5\u201d is not a number"},
        {"1.5", true, 1.5, ""},
        {"1.5", false, 1.5, ""},
        {"1e3", true, 1000, ""},
        {"2.5E-1", false, 0.25, ""},
        {"1e308", false, std::nullopt, "Size: \u201c1e308\u201d is too large: at most 1000000000 pt"},
        {"1e308", true, std::nullopt, "Taille : \u00ab 1e308 \u00bb est trop grand : au plus 1000000000 pt"},
        {"-5", false, std::nullopt, "Size: \u201c-5\u201d is too small: at least 0 pt"},
        {"-0", false, 0, ""},
        {"12abc3", false, std::nullopt, "Size: \u201c12abc3\u201d is not a number"},
        {"12abc3", true, std::nullopt, "Taille : \u00ab 12abc3 \u00bb n'est pas un nombre"},
        {"10mm", true, 10 * MM, ""},
        {"10+5", false, 15, ""},
        {"", true, std::nullopt, ""},
        {"   ", false, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        const std::string label = std::string("\"") + c.text + (c.french ? "\" (fr)" : "\" (en)");
        w.app.ui_state.language = c.french ? "fr" : "";
        ASSERT_TRUE(w.app.session.execute("object.cornerOptions", {{"shape", "bevel"}, {"size", 5}}));
        w.app.ui_state.status_text.clear();
        w.app.ui_state.open_dialog = props::corner_options_dialog(CornerShape::bevel, 5);
        w.settle();
        const auto version = w.app.session.active_state()->version;
        brivane::ui::testing::type_into(w.driver, "size", c.text);
        w.settle();
        if (c.size) {
            EXPECT_FALSE(w.app.ui_state.open_dialog) << label;
            EXPECT_EQ(corner().shape, CornerShape::bevel) << label;
            EXPECT_NEAR(corner().size, *c.size, 1e-9) << label;
        } else {
            EXPECT_EQ(corner(), (brivane::geom::corners::Corner{CornerShape::bevel, 5})) << label;
            EXPECT_EQ(w.app.session.active_state()->version, version) << label;
            // A refusal keeps the form open; a blank field is the size as it was, and OK closes.
            EXPECT_EQ(w.app.ui_state.open_dialog.has_value(), *c.status != '\0') << label;
        }
        // A success says what the command answered; a refusal why; a blank field that nothing changed.
        const std::string told = c.french ? "1 objet modifi\u00e9" : "1 object changed";
        const std::string unchanged =
            c.french ? "Options d'angle : rien n'a chang\u00e9" : "Corner Options: nothing changed";
        EXPECT_EQ(w.app.ui_state.status_text, c.size ? told : *c.status ? std::string(c.status) : unchanged) << label;
    }
    w.app.ui_state.language = "";
}

TEST(CommandForm, AFailedRunKeepsWhatWasTypedAndASuccessCloses) {
    BrivaneApp app = Window::with_document();
    const Value typed = {{"name", "Sea"}, {"color", "not a colour"}, {"spot", true}};
    app.ui_state.open_dialog = with("cmd:swatch.create", typed);
    const dialogs::Confirmed failed = dialogs::confirm(app);
    ASSERT_FALSE(failed);
    ASSERT_TRUE(app.ui_state.open_dialog);
    EXPECT_EQ(app.ui_state.open_dialog->id, "cmd:swatch.create");
    Value kept = typed;
    // Told without the command's name, the parameter by its field's label.
    kept["status"] = "Color must be \"#rrggbb\", [r, g, b] (0–255) or c, m, y and k (0–100)";
    EXPECT_EQ(app.ui_state.open_dialog->to_value()["fields"], kept);

    app.ui_state.open_dialog->fields["color"] = "#336699";
    ASSERT_TRUE(dialogs::confirm(app));
    EXPECT_FALSE(app.ui_state.open_dialog);
    const auto& swatches = app.session.active_state()->doc->swatches;
    EXPECT_TRUE(std::ranges::any_of(swatches, [](const auto& s) { return s.name == "Sea"; }));

    // A command the table does not have: the engine's error, in the form put back.
    app.ui_state.open_dialog = with("cmd:no.such.command", {{"x", "1"}});
    const dialogs::Confirmed unknown = dialogs::confirm(app);
    ASSERT_FALSE(unknown);
    ASSERT_TRUE(app.ui_state.open_dialog);
    EXPECT_EQ(app.ui_state.open_dialog->id, "cmd:no.such.command");
    EXPECT_EQ(unknown.error(), "unknown command `no.such.command`");
    EXPECT_EQ(app.ui_state.open_dialog->s("status"), "unknown command \u201cno.such.command\u201d");
    EXPECT_EQ(app.ui_state.open_dialog->s("x"), "1");
}

// A refusal kept in the form is said as the status bar says it, in the interface language, the
// field named by its label (a margin past every page is the form's to refuse, before the engine);
// an engine reason names its parameters by their labels.
TEST(CommandForm, AKeptRefusalSpeaksTheInterfaceLanguageAndNamesTheField) {
    const struct {
        const char* language;
        const char* status;
    } cases[] = {
        {"", "Margins: \u201c1e308\u201d is too large: at most 1000000000 pt"},
        {"fr", "Marges : \u00ab 1e308 \u00bb est trop grand : au plus 1000000000 pt"},
    };
    for (const auto& c : cases) {
        BrivaneApp app = Window::with_document();
        app.ui_state.language = c.language;
        const ui_test::HookLanguage hook(*c.language != '\0');
        app.ui_state.open_dialog = with("cmd:layout.marginsAndColumns", {{"margins", "1e308"}});
        const dialogs::Confirmed failed = dialogs::confirm(app);
        ASSERT_FALSE(failed) << c.language;
        EXPECT_EQ(app.ui_state.status_text, c.status) << c.language;
        ASSERT_TRUE(app.ui_state.open_dialog) << c.language;
        EXPECT_EQ(app.ui_state.open_dialog->s("status"), c.status) << c.language;
        EXPECT_EQ(app.ui_state.open_dialog->s("margins"), "1e308") << c.language;
    }

    // A value that is not a field keeps its marks; a field named without marks is left alone.
    const std::vector<CommandField> fields = dialogs::command_fields("{margins, gutter?: pt}");
    const auto said = [](std::string key, std::vector<std::string> args) {
        return brivane::engine::Said(std::move(key), std::move(args));
    };
    EXPECT_EQ(dialogs::said_with_labels(said("no paragraph style `{}`", {"Body"}), fields), std::nullopt);
    EXPECT_EQ(dialogs::said_with_labels(said("{} is {}", {"margins", "x"}), fields), std::nullopt);
    const auto named = dialogs::said_with_labels(said("`{}` and `{}` differ by {}", {"gutter", "size", "2"}), fields);
    ASSERT_TRUE(named);
    EXPECT_EQ(named->key, "{} and `{}` differ by {}");
    EXPECT_EQ(named->args, (std::vector<std::string>{"Gutter", "size", "2"}));
    EXPECT_EQ(named->text(), "Gutter and `size` differ by 2");
    // A value given as code (a key to type, as the key check suggests one) keeps its marks.
    using Form = brivane::engine::Said::Form;
    const brivane::engine::Said coded("`{}` is not a parameter of `{}` (did you mean `{}`?)",
                                      {"gutterr", "layout.marginsAndColumns", "gutter"}, {Form::Code, Form::Code, Form::Code});
    EXPECT_EQ(dialogs::said_with_labels(coded, fields), std::nullopt);
    // A field's name written in the template's text becomes a value too, in its place.
    const auto written = dialogs::said_with_labels(said("{} pt: `margins` must be under {}", {"3", "2"}), fields);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->key, "{} pt: {} must be under {}");
    EXPECT_EQ(written->args, (std::vector<std::string>{"3", "Margins", "2"}));
}

// The forms a menu opens filled from the document: Margins and Columns shows the page's margins,
// columns and gutter in the document's unit, reads a bare number in it and refuses what no page
// takes by the field's name; Corner Options is the Properties panel's dialog, and its untouched
// OK leaves a square frame square, the document clean.
TEST(CommandForm, FormsFilledFromTheDocument) {
    Window w(Dialog{"goToPage", {}});
    ASSERT_TRUE(w.app.session.execute("document.preferences", {{"horizontalUnits", "millimeters"}}));
    ASSERT_TRUE(w.app.session.execute("layout.marginsAndColumns",
                                      {{"margins", 36}, {"columns", 2}, {"gutter", 12}}));
    constexpr double MM = 72 / 25.4;
    brivane::ui::menus::activate(w.app, "layout.marginsAndColumns", nullptr);
    ASSERT_TRUE(w.app.ui_state.open_dialog);
    w.settle();
    EXPECT_FALSE(w.has("ids"));
    ASSERT_TRUE(w.has("margins"));
    EXPECT_EQ(w.widget("margins")->text, "12.7 mm");
    EXPECT_EQ(w.widget("columns")->text, "2");
    EXPECT_EQ(w.widget("gutter")->text, "4.233 mm");
    const Dialog opened = w.dialog();
    const auto page = [&] { return w.app.session.active_state()->doc->spreads[0]->pages[0]; };
    const struct {
        const char* field;
        const char* typed;
        const char* status;  // what the status bar says
        bool taken;
    } cases[] = {
        {"margins", "-5", "Margins: \u201c-5\u201d is too small: at least 0 mm", false},
        {"columns", "0", "Columns: \u201c0\u201d is too small: at least 1", false},
        {"columns", "abc", "Columns: \u201cabc\u201d is not a number", false},
        {"columns", "1e308", "Columns: \u201c1e308\u201d is too large: at most 216", false},
        {"columns", "2.5", "Columns: \u201c2.5\u201d is not a whole number", false},
        {"columns", "-1", "Columns: \u201c-1\u201d is too small: at least 1", false},
        {"margins", "20", "Margins and Columns: done", true},
    };
    for (const auto& c : cases) {
        w.app.ui_state.open_dialog = opened;
        w.app.ui_state.status_text.clear();
        w.settle();
        const auto version = w.app.session.active_state()->version;
        brivane::ui::testing::type_into(w.driver, c.field, c.typed);
        w.settle();
        EXPECT_EQ(w.app.ui_state.status_text, c.status) << c.field << " " << c.typed;
        if (!c.taken) {
            EXPECT_TRUE(w.app.ui_state.open_dialog) << c.typed;
            EXPECT_EQ(w.app.session.active_state()->version, version) << c.typed;
            EXPECT_EQ(page().columns.count, 2u);
        } else {
            EXPECT_NEAR(page().margins.top, 20 * MM, 1e-9);
            EXPECT_NEAR(page().margins.outside, 20 * MM, 1e-9);
            EXPECT_EQ(page().columns.count, 2u);
            EXPECT_NEAR(page().columns.gutter, 12, 1e-9);
        }
    }
    // A refused text stays in the field and in the form: OK by the mouse refuses it by name too,
    // rather than going on with the value the field had.
    {
        w.app.ui_state.open_dialog = opened;
        w.settle();
        const auto version = w.app.session.active_state()->version;
        ASSERT_TRUE(w.click("margins"));
        input::Modifiers ctrl;
        ctrl.ctrl = ctrl.command = true;
        w.driver.press(input::Key::A, ctrl);
        w.driver.type("-5");
        w.driver.press(input::Key::Tab);
        w.settle();
        EXPECT_EQ(w.widget("margins")->text, "-5");
        ASSERT_TRUE(w.driver.click("  OK  "));
        w.settle();
        ASSERT_TRUE(w.app.ui_state.open_dialog);
        EXPECT_EQ(w.app.ui_state.status_text, "Margins: \u201c-5\u201d is too small: at least 0 mm");
        EXPECT_EQ(w.app.session.active_state()->version, version);
    }
    // Opened again, the margins it shows typed again as a bare number: OK sends nothing, the
    // document is left as it was.
    brivane::ui::menus::activate(w.app, "layout.marginsAndColumns", nullptr);
    w.settle();
    EXPECT_EQ(w.widget("margins")->text, "20 mm");
    const auto unchanged = w.app.session.active_state()->version;
    brivane::ui::testing::type_into(w.driver, "margins", "20");
    w.settle();
    EXPECT_FALSE(w.app.ui_state.open_dialog);
    EXPECT_EQ(w.app.session.active_state()->version, unchanged);
    EXPECT_EQ(w.app.ui_state.status_text, "Margins and Columns: nothing changed");

    // Corner Options from the Object menu, on a square frame: the panel's dialog, OK sends nothing.
    auto made = w.app.session.execute("frame.create", {{"rect", {100, 100, 200, 200}}, {"shape", "rectangle"}});
    ASSERT_TRUE(made) << made.error().message();
    ASSERT_TRUE(w.app.session.execute("selection.set", {{"ids", {(*made)["id"]}}}));
    brivane::ui::menus::activate(w.app, "object.cornerOptions", nullptr);
    ASSERT_TRUE(w.app.ui_state.open_dialog);
    EXPECT_EQ(*w.app.ui_state.open_dialog,
              brivane::ui::panels::properties::corner_options_dialog(brivane::geom::corners::CornerShape::none, 0));
    w.settle();
    EXPECT_FALSE(w.has("ids"));
    const auto version = w.app.session.active_state()->version;
    ASSERT_TRUE(dialogs::confirm(w.app));
    EXPECT_EQ(w.app.session.active_state()->version, version);
}

// A form filled with a parameter in the command's own unit (millimetres, against a field rule in
// points) compares what it holds with what it opened with in that unit, at the three decimals
// its field shows: OK sends a change of a thousandth of a millimetre, and nothing for the same
// size written otherwise.
TEST(CommandForm, AFilledFormComparesInTheCommandsUnit) {
    Window w(Dialog::prefilled("cmd:quendrel.foldedTest", {{"width", 148.5}}));
    w.settle();
    ASSERT_TRUE(w.dialog().numbers.contains("width"));
    const struct {
        Value held;
        bool touched;
    } cases[] = {
        {148.5, false},  {148.5004, false}, {"148.5 mm", false}, {"14.85cm", false},
        {148.501, true}, {"148.6", true},   {"148.5pt", true},
    };
    for (const auto& c : cases) {
        Dialog d = w.dialog();
        d.fields.insert_or_assign("width", c.held);
        EXPECT_EQ(d.touched("width"), c.touched) << c.held.dump();
        EXPECT_EQ(d.untouched(), !c.touched) << c.held.dump();
    }
}

// Tab goes round a form's fields in their order, text and number fields alike, back to the first.
TEST(CommandForm, TabGoesRoundTheFormsFields) {
    Window w(Dialog{"goToPage", {}});
    w.app.ui_state.open_dialog = dialogs::command_form_dialog(w.app, "layout.marginsAndColumns");
    w.settle();
    ASSERT_TRUE(w.click("margins"));
    w.driver.press(input::Key::Tab);
    w.driver.type("3");
    w.driver.press(input::Key::Tab);  // columns, then gutter
    w.driver.press(input::Key::Tab);  // round to pages
    w.driver.type("[0]");
    w.driver.press(input::Key::Tab);
    w.settle();
    ASSERT_TRUE(w.app.ui_state.open_dialog);
    EXPECT_EQ(w.dialog().s("columns"), "3");
    EXPECT_EQ(w.dialog().s("pages"), "[0]");
}

// Numbering & Section Options types its start number into a whole number field, though the
// command's hint reads as alternatives ("n|null"): "10" starts the section there; a fraction, 0
// and a number past the bound are refused by the field's name, the form kept and nothing changed.
TEST(CommandForm, TheStartNumberIsAWholeNumberField) {
    Window w(Dialog{"goToPage", {}});
    const auto start = [&]() -> std::optional<std::uint32_t> {
        for (const auto& section : w.app.session.active_state()->doc->sections)
            if (section.start == 0) return section.startNumber;
        return std::nullopt;
    };
    const struct {
        const char* text;
        std::optional<std::uint32_t> start;  // none: refused
        const char* status;
    } cases[] = {
        {"10", 10, ""},
        {"2.5", std::nullopt, "Start number: \u201c2.5\u201d is not a whole number"},
        {"0", std::nullopt, "Start number: \u201c0\u201d is too small: at least 1"},
        {"1e308", std::nullopt, "Start number: \u201c1e308\u201d is too large: at most 4294967295"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto was = start();
        w.app.ui_state.open_dialog = dialogs::command_form_dialog(w.app, "layout.section");
        w.app.ui_state.open_dialog->fields["page"] = "1";
        w.settle();
        ASSERT_TRUE(w.driver.widget_of("numField", "startNumber")) << "a number field, not a drop-down";
        brivane::ui::testing::type_into(w.driver, "startNumber", c.text);
        w.settle();
        if (c.start) {
            EXPECT_FALSE(w.app.ui_state.open_dialog);
            EXPECT_EQ(start(), c.start);
        } else {
            ASSERT_TRUE(w.app.ui_state.open_dialog);
            EXPECT_EQ(w.app.ui_state.status_text, c.status);
            EXPECT_EQ(start(), was);
        }
    }
}

// A merge asked for by its form without a title names the new document in the interface
// language, as the Data Merge panel does (the template's title kept as it is); a typed title is
// sent as typed.
TEST(CommandForm, AMergeWithoutATitleIsTitledInTheInterfaceLanguage) {
    for (const char* language : {"fr", ""}) {
        BrivaneApp app = Window::with_document();
        app.ui_state.language = language;
        const std::string title = app.session.active_state()->doc->title;
        std::vector<Value> sent;
        app.on_run = [&](std::string_view id, const Value& args) {
            if (id == "data.merge") sent.push_back(args);
        };
        for (const Value& fields : {Value::object(), Value{{"title", "Lettres"}}}) {
            app.ui_state.open_dialog = with("cmd:data.merge", fields);
            (void)dialogs::confirm(app);  // no source: refused, which does not matter here
        }
        ASSERT_EQ(sent.size(), 2u) << language;
        EXPECT_EQ(sent[0], (Value{{"title", title + (*language ? " (fusion)" : " merged")}})) << language;
        EXPECT_EQ(sent[1], (Value{{"title", "Lettres"}})) << language;
    }
}

TEST(CommandForm, TheFormInTheWindow) {
    // The menu opens a form for a command with a required parameter.
    Window w(Dialog{"goToPage", {}});
    brivane::ui::menus::activate(w.app, "swatch.create", nullptr);
    ASSERT_TRUE(w.app.ui_state.open_dialog);
    EXPECT_EQ(w.app.ui_state.open_dialog->id, "cmd:swatch.create");
    w.settle();
    EXPECT_TRUE(w.has("Name"));     // optional: no mark
    EXPECT_TRUE(w.has("Color *"));  // required
    ASSERT_TRUE(w.click("color"));
    w.driver.type("not a colour");
    ASSERT_TRUE(w.click("spot"));
    EXPECT_EQ(w.dialog().fields.at("spot"), true);
    w.driver.press(input::Key::Enter);
    ASSERT_TRUE(w.app.ui_state.open_dialog);
    EXPECT_EQ(w.dialog().fields.at("color"), "not a colour");
    const std::string status = w.dialog().s("status");
    EXPECT_FALSE(status.empty());
    EXPECT_TRUE(w.has(status));  // shown under the fields
    EXPECT_EQ(w.ran(), std::vector<std::string>{"swatch.create"});
}

// ---- Frame Fitting Options

TEST(FittingOptions, TheReferencePointHeld) {
    const std::pair<Value, int> cases[] = {
        {Value::object(), 4},      {{{"align", 12.7}}, 12},     {{{"align", -3}}, 0},    {{{"align", "7"}}, 7},
        {{{"align", 300}}, 255},   {{{"align", " 300 "}}, 255}, {{{"align", "abc"}}, 4}, {{{"align", true}}, 4},
        {{{"align", "1e400"}}, 4}, {{{"align", 8.99}}, 8},
    };
    for (const auto& [fields, index] : cases)
        EXPECT_EQ(dialogs::align_index(with("fittingOptions", fields)), index) << fields.dump();
}

TEST(FittingOptions, ClickingAPointStoresItsIndex) {
    Window w(with("fittingOptions", {{"align", "12"}}));
    for (int i = 0; i < 9; ++i) EXPECT_FALSE(w.widget("ff_align." + std::to_string(i))->checked) << i;
    EXPECT_EQ(w.widget("ff_align")->text, "12");
    ASSERT_TRUE(w.click("ff_align.7"));
    EXPECT_EQ(w.dialog().fields.at("align"), 7);
    EXPECT_TRUE(w.widget("ff_align.7")->checked);
    ASSERT_TRUE(w.click("ff_align.7"));  // the same again, still a number
    EXPECT_EQ(w.dialog().fields.at("align"), 7);
}

// ---- what OK sends

TEST(ColorAndFittingDialogs, WhatOkSends) {
    using Args = Value (*)(const Dialog&);
    const struct {
        const char* name;
        Args args;
        Value fields;
        Value sent;
    } cases[] = {
        {"fitting: nothing typed",
         &dialogs::fitting_options_args,
         Value::object(),
         {{"autoFit", false}, {"fitting", ""}, {"align", 4}, {"crop", {0.0, 0.0, 0.0, 0.0}}}},
        {"fitting: a fraction, picas and millimetres, a bare number in points",
         &dialogs::fitting_options_args,
         {{"autoFit", true},
          {"fitting", "fitProportionally"},
          {"align", 12.7},
          {"cropTop", "1p0"},
          {"cropLeft", "3 mm"},
          {"cropBottom", "5"},
          {"cropRight", "-2"}},
         {{"autoFit", true},
          {"fitting", "fitProportionally"},
          {"align", 12},
          {"crop", {12.0, 3 * 72 / 25.4, 5.0, -2.0}}}},
        {"fitting: a number crop is not a text, an align below 0",
         &dialogs::fitting_options_args,
         {{"cropTop", 5}, {"cropLeft", "wide"}, {"align", "-3"}, {"autoFit", "true"}},
         {{"autoFit", false}, {"fitting", ""}, {"align", 0}, {"crop", {0.0, 0.0, 0.0, 0.0}}}},
        {"fitting: an unreadable align is the centre",
         &dialogs::fitting_options_args,
         {{"align", "x"}},
         {{"autoFit", false}, {"fitting", ""}, {"align", 4}, {"crop", {0.0, 0.0, 0.0, 0.0}}}},
        {"layers: all visible",
         &dialogs::layer_options_args,
         {{"layers", {{{"name", "A"}, {"visible", true}}, {{"name", "B"}}}}},
         {{"hidden", Value::array()}}},
        {"layers: hidden, unnamed, not objects",
         &dialogs::layer_options_args,
         {{"layers",
           {{{"name", "A"}, {"visible", false}},
            {{"visible", false}},
            3,
            {{"name", "C"}, {"visible", 0}},
            {{"name", "D"}, {"visible", false}}}}},
         {{"hidden", {"A", nullptr, "D"}}}},
        {"layers: none", &dialogs::layer_options_args, {{"layers", "none"}}, {{"hidden", Value::array()}}},
        {"picker",
         &dialogs::color_picker_args,
         {{"hex", "#336699"}, {"target", "stroke"}},
         {{"color", "#336699"}, {"target", "stroke"}}},
        {"picker: nothing", &dialogs::color_picker_args, Value::object(), {{"color", ""}, {"target", ""}}},
    };
    for (const auto& c : cases) {
        const Value sent = c.args(with("any", c.fields));
        if (c.sent.contains("crop")) {
            for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(sent["crop"][i], c.sent["crop"][i], 1e-9) << c.name;
            Value rest = sent, expected = c.sent;
            rest.erase("crop");
            expected.erase("crop");
            EXPECT_EQ(rest, expected) << c.name;
        } else {
            EXPECT_EQ(sent, c.sent) << c.name;
        }
    }
}

// ---- the colour picker

TEST(ColorPicker, ReadsColoursAndRefusesTheRest) {
    using Rgb = std::optional<dialogs::Rgb8>;
    const std::pair<const char*, Rgb> cases[] = {
        {"#336699", dialogs::Rgb8{0x33, 0x66, 0x99}},
        {"336699", dialogs::Rgb8{0x33, 0x66, 0x99}},
        {"#ABC", dialogs::Rgb8{0xaa, 0xbb, 0xcc}},
        {"#33669900", dialogs::Rgb8{0x33, 0x66, 0x99}},
        {"Red", dialogs::Rgb8{255, 0, 0}},
        {"green", dialogs::Rgb8{0, 128, 0}},
        {"#GG0000", std::nullopt},
        {"12345", std::nullopt},
        {"", std::nullopt},
        {"#", std::nullopt},
        {"#3366990", std::nullopt},
        {"#336699zz", std::nullopt},
    };
    for (const auto& [hex, rgb] : cases) EXPECT_EQ(dialogs::picker_rgb(hex), rgb) << hex;
    EXPECT_EQ(dialogs::picker_hex({0x0a, 0xff, 0}), "#0aff00");
}

TEST(ColorPicker, CmykReadingRoundsHalvesToEven) {
    const std::pair<dialogs::Rgb8, std::array<int, 4>> cases[] = {
        {{255, 255, 255}, {0, 0, 0, 0}},  {{0, 0, 0}, {0, 0, 0, 100}},      {{255, 0, 0}, {0, 100, 100, 0}},
        {{199, 200, 200}, {0, 0, 0, 22}}, {{197, 200, 200}, {2, 0, 0, 22}}, {{195, 200, 200}, {2, 0, 0, 22}},
        {{200, 193, 200}, {0, 4, 0, 22}}, {{200, 200, 191}, {0, 0, 4, 22}}, {{0, 0, 255}, {100, 100, 0, 0}},
    };
    for (const auto& [rgb, cmyk] : cases)
        EXPECT_EQ(dialogs::cmyk_reading(rgb), cmyk) << int(rgb[0]) << " " << int(rgb[1]) << " " << int(rgb[2]);
}

TEST(ColorPicker, TheHexFieldTakesOnlyWholeColours) {
    Window w(with("colorPicker", {{"hex", "#102030"}, {"target", "fill"}}));
    EXPECT_EQ(w.widget("R")->text, "16");
    input::Modifiers ctrl;
    ctrl.ctrl = ctrl.command = true;
    // Refused texts go back to the colour's digits once the field lets the keyboard go.
    for (const char* refused : {"GG0000", "12345", "red", "12345678"}) {
        ASSERT_TRUE(w.click("hex"));
        w.driver.press(input::Key::A, ctrl);
        w.driver.type(refused);
        w.settle();
        EXPECT_EQ(w.widget("hex")->text, refused) << "kept as typed while it has the keyboard";
        w.driver.press(input::Key::Tab);
        w.settle();
        EXPECT_EQ(w.dialog().fields.at("hex"), "#102030") << refused;
        EXPECT_EQ(w.widget("R")->text, "16") << refused;
        EXPECT_EQ(w.widget("hex")->text, "102030") << refused;
    }
    // Typed a character at a time, a half-typed colour stays as it is until Tab commits it; a
    // three-digit one and one with "#" count too.
    const struct {
        std::vector<const char*> typed;
        const char* hex;
    } accepted[] = {{{"F", "F", "8", "0", "0", "0"}, "#ff8000"}, {{"#", "0", "f", "0"}, "#00ff00"}};
    for (const auto& a : accepted) {
        ASSERT_TRUE(w.click("hex"));
        w.driver.press(input::Key::A, ctrl);
        w.driver.press(input::Key::Backspace);
        std::string so_far;
        for (const char* c : a.typed) {
            w.driver.type(c);
            so_far += c;
            EXPECT_EQ(w.widget("hex")->text, so_far);
        }
        w.driver.press(input::Key::Tab);
        w.settle();
        EXPECT_EQ(w.dialog().fields.at("hex"), a.hex);
    }
    ASSERT_TRUE(w.click("hex"));
    w.driver.press(input::Key::A, ctrl);
    w.driver.type("FF8000");
    w.driver.press(input::Key::Tab);
    w.settle();
    EXPECT_EQ(w.dialog().fields.at("hex"), "#ff8000");
    EXPECT_EQ(w.widget("G")->text, "128");
    EXPECT_TRUE(w.has("C 0%  M 50%  Y 100%  K 0%"));
}

TEST(ColorPicker, AnUnreadableHexIsBlackAndKeptUntilChanged) {
    Window w(with("colorPicker", {{"hex", "nonsense"}}));
    EXPECT_EQ(w.widget("R")->text, "0");
    EXPECT_TRUE(w.has("C 0%  M 0%  Y 0%  K 100%"));
    EXPECT_EQ(w.dialog().fields.at("hex"), "nonsense");
}

// ---- Object Layer Options and Color Settings

TEST(LayerOptions, BoxesFollowVisibility) {
    {
        Window w(with("layerOptions", {{"layers", {{{"name", "Base"}}, {{"name", "Notes"}, {"visible", false}}}}}));
        EXPECT_TRUE(w.widget("Base")->checked);  // no boolean: visible
        EXPECT_FALSE(w.widget("Notes")->checked);
        ASSERT_TRUE(w.click("Base"));
        EXPECT_EQ(dialogs::layer_options_args(w.dialog()), (Value{{"hidden", {"Base", "Notes"}}}));
    }
    Window none(with("layerOptions", {{"layers", Value::array()}}));
    EXPECT_TRUE(none.has("This PDF has no layers."));
}

TEST(ColorSettings, AFileThatIsNotAProfileChangesNothing) {
    const Value fields = {
        {"rgb", "sRGB IEC61966-2.1"},
        {"cmyk", "Coated"},
        {"intent", "Perceptual"},
        {"bpc", true},
        {"profiles", {{{"kind", "rgb"}, {"name", "sRGB IEC61966-2.1"}}, {{"kind", "lab"}, {"name", "L"}}}}};
    Window w(with("colorSettings", fields));
    const auto path = std::filesystem::temp_directory_path() / ("color_form_" + std::to_string(::getpid()) + ".icc");
    std::ofstream(path) << "not a profile";
    w.app.queued_picks.push_back({path.string()});
    ASSERT_TRUE(w.click("Load Profile\u2026"));
    std::filesystem::remove(path);
    EXPECT_EQ(w.app.ui_state.status_text.rfind("Color Settings: ", 0), 0u) << w.app.ui_state.status_text;
    EXPECT_GT(w.app.ui_state.status_text.size(), std::string("Color Settings: ").size());
    EXPECT_EQ(w.dialog().to_value()["fields"], fields);
    // A cancelled pick does nothing either.
    w.app.status("");
    w.app.queued_picks.push_back({});
    ASSERT_TRUE(w.click("Load Profile\u2026"));
    EXPECT_EQ(w.app.ui_state.status_text, "");
    EXPECT_EQ(w.dialog().to_value()["fields"], fields);
    // "Perceptual" capitalised: the closed list reads it, though no entry is selected.
    EXPECT_TRUE(w.has("Perceptual"));
}

TEST(ColorSettings, TheClosedListsShowTheStoredNames) {
    // The intent reads however it is written, or shows nothing; the profiles show as stored,
    // whether or not the engine lists them.
    const std::pair<const char*, const char*> cases[] = {
        {"relative", "Relative Colorimetric"},
        {"Relative Colorimetric", "Relative Colorimetric"},
        {"ABSOLUTE_colorimetric", "Absolute Colorimetric"},
        {"saturation", "Saturation"},
        {"vivid", ""},
    };
    for (const auto& [intent, shown] : cases) {
        Window w(with("colorSettings", {{"intent", intent}, {"rgb", "Mine"}, {"cmyk", "Theirs"}, {"profiles", 3}}));
        // The drop-downs after the dialog's title, up to its check box.
        std::vector<std::string> dropdowns;
        bool in_dialog = false;
        for (const auto& r : w.driver.log().last()) {
            if (r.kind == "heading" && r.key == "Color Settings") in_dialog = true;
            if (r.key == "Use Black Point Compensation") in_dialog = false;
            if (in_dialog && r.kind == "dropdown") dropdowns.push_back(r.text);
        }
        EXPECT_EQ(dropdowns, (std::vector<std::string>{"Mine", "Theirs", shown})) << intent;
    }
}

}  // namespace dialogs_color_form_test
