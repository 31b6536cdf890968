// The dialog framework: the record with its defaults, accessors and readers; the field widgets;
// the page-size presets; the confirmation of each dialog built so far; the window driven through
// frames (keys, the "confirm" field, each body's command); the control channel's dialog methods.
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "doc/new_document.h"
#include "doc/styles/styles.h"
#include "engine/tests/fixture.h"
#include "support/dialog_window.h"
#include "support/driver.h"
#include "support/hook_language.h"
#include "geom/typed.h"
#include "ui/app.h"
#include "ui/control.h"
#include "ui/dialogs/confirm.h"
#include "ui/dialogs/dialog.h"
#include "ui/dialogs/document.h"
#include "ui/dialogs/fields.h"
#include "ui/dialogs/footnotes.h"
#include "ui/dialogs/objects.h"
#include "ui/dialogs/window.h"
#include "ui/i18n.h"
#include "ui/kit/layout.h"
#include "ui/kit/text_field.h"
#include "ui/quendrel/bleed.h"
#include "ui/widgets.h"

namespace dialogs_test {

namespace dialogs = brivane::ui::dialogs;
namespace input = brivane::ui::input;
using brivane::json::Value;
using brivane::ui::BrivaneApp;
using brivane::ui::Dialog;
using brivane::ui::testing::FrameDriver;

constexpr double MM = 72.0 / 25.4;

// Builds an app whose session holds no document, for the refusal and empty-list paths. The
// interface language is set here rather than left to the constructor, because expected labels and
// messages depend on it; a test that needs another language sets it afterwards.
BrivaneApp bare_app() {
    BrivaneApp app{brivane::engine::Session()};
    app.ui_state.language = "";
    return app;
}

// The same app with the fixture's document added to its session. Tests below rely on that
// document's shape: one page of 612 x 792 points, which the dialogs show as 51p0 by 66p0 (51 * 12
// = 612, 66 * 12 = 792) and recognise as Letter.
BrivaneApp app_with_document() {
    BrivaneApp app = bare_app();
    app.session.add_document(brivane::engine::DocState::new_(brivane::engine::testing::document()));
    return app;
}

// Makes a record holding the given fields without the defaults that Dialog::new_ adds. The
// argument tests depend on this: with only marginTop given, the other three margins come out as
// the 36-point fallback, not as the 15 mm that New Document starts with.
Dialog with(std::string id, const Value& fields) { return brivane::ui::testing::dialog_with(std::move(id), fields); }

// ---- the record

TEST(DialogRecord, NewWithDefaultsAndNormalisations) {
    // An initial value that is no object counts as empty, so null and [1, 2] both give page 1.
    // Nested objects become dotted names, rule {on} turning into "rule.on". Frame sizes given as
    // numbers are points and become pica texts: 144 / 12 is 12p0, and 100.5 is 8 * 12 + 4.5, so
    // 8p4.5. A size given as text, and the number in x, stay as they are.
    const struct {
        const char* id;
        Value initial;
        Value fields;
    } cases[] = {
        {"goToPage", {{"page", "7"}}, {{"page", "7"}}},
        {"goToPage", nullptr, {{"page", "1"}}},
        {"goToPage", Value::array({1, 2}), {{"page", "1"}}},
        {"footnoteOptions",
         {{"rule", {{"on", true}, {"weight", 1}}}, {"separator", "\t"}},
         {{"rule.on", true}, {"rule.weight", 1}, {"separator", "^t"}, {"tab", "numbering"}}},
        // The nested rule wins over a flat entry of the same name; a rule that is no object goes.
        {"footnoteOptions",
         {{"rule", {{"on", true}}}, {"rule.on", false}, {"separator", "\u2003\u2002"}, {"tab", "layout"}},
         {{"rule.on", true}, {"separator", "^m^>"}, {"tab", "layout"}}},
        {"footnoteOptions", {{"rule", 3}, {"separator", 5}}, {{"separator", ""}, {"tab", "numbering"}}},
        {"frameSize",
         {{"width", 144}, {"height", 100.5}, {"x", 3}},
         {{"width", "12p0"}, {"height", "8p4.5"}, {"x", 3}}},
        {"frameSize", {{"width", "3in"}}, {{"width", "3in"}}},
        {"paragraphStyleOptions", {{"name", "Body"}}, {{"name", "Body"}, {"section", "general"}}},
        {"insertTable", {{"columns", "7"}}, {{"bodyRows", 4}, {"columns", "7"}, {"headerRows", 0}, {"footerRows", 0}}},
        {"documentSetup", {{"bleed", {{"top", 1}}}}, {{"bleed.top", 1}}},
        {"newDocument",
         Value::object(),
         {{"preset", "A4"},
          {"width", "210 mm"},
          {"height", "297 mm"},
          {"pages", 1},
          {"facingPages", false},
          {"columns", 1},
          {"gutter", "5 mm"},
          {"marginTop", "15 mm"},
          {"marginBottom", "15 mm"},
          {"marginInside", "15 mm"},
          {"marginOutside", "15 mm"},
          {"bleed", "3 mm"},
          {"primaryTextFrame", false}}},
    };
    for (const auto& c : cases) {
        // The whole record is compared, so a default that is missing and a field that should not
        // have been added both fail the case.
        const Dialog d = Dialog::new_(c.id, c.initial);
        EXPECT_EQ(d.to_value(), (Value{{"id", c.id}, {"fields", c.fields}})) << c.id << " " << c.initial.dump();
    }
}

// The four accessors read one field differently. s gives a text as it is and anything else as its
// JSON text; n takes numbers and numeric texts; b holds for JSON true alone, not for the text
// "true"; m gives points. For m a JSON number is already points, while a bare text counts picas: "
// 2.5 " is 2.5 * 12 = 30, and "1p6" is 12 + 6 = 18.
TEST(DialogRecord, Accessors) {
    const std::optional<double> none;
    const struct {
        Value value;  // null: the field is absent
        std::string s;
        std::optional<double> n;
        bool b;
        std::optional<double> m;
    } cases[] = {
        {nullptr, "", none, false, none},
        {4, "4", 4.0, false, 4.0},
        {true, "true", none, true, none},
        {"true", "true", none, false, none},
        {Value::array({1}), "[1]", none, false, none},
        {"  2.5 ", "  2.5 ", 2.5, false, 30.0},
        {"+2", "+2", 2.0, false, 24.0},
        {"abc", "abc", none, false, none},
        {"12", "12", 12.0, false, 144.0},
        {"6pt", "6pt", none, false, 6.0},
        {"1p6", "1p6", none, false, 18.0},
        {"3 mm", "3 mm", none, false, 3 * MM},
        // Not finite: absent, so that defaults apply.
        {"nan", "nan", none, false, none},
        {"inf", "inf", none, false, none},
        {"-infinity", "-infinity", none, false, none},
        {"1e400", "1e400", none, false, none},
    };
    for (const auto& c : cases) {
        Dialog d{"x", {}};
        // A null in the table means the key is never written, so that row exercises an absent
        // field and not a field holding null.
        if (!c.value.is_null()) d.fields["k"] = c.value;
        SCOPED_TRACE(c.value.dump());
        EXPECT_EQ(d.s("k"), c.s);
        EXPECT_EQ(d.n("k"), c.n);
        EXPECT_EQ(d.b("k"), c.b);
        // Presence is asserted before the value is compared: the dereference below needs both
        // optionals filled, and a failed ASSERT leaves the test here.
        ASSERT_EQ(d.m("k").has_value(), c.m.has_value());
        if (c.m) {
            EXPECT_NEAR(*d.m("k"), *c.m, 1e-9);
        }
    }
}

// These readers turn fields into command arguments and differ in what they do with a value they
// can't read: one answers 0, one answers null, and the four-sided one puts 0 in that side's place.
// A bare "12" is 12 points for the first two, whereas Dialog::m reads it as 12 picas.
TEST(DialogRecord, OkStepReaders) {
    const Dialog d = with("x", {{"twelve", "12"},
                                {"junk", "zz"},
                                {"number", 5},
                                {"flag", true},
                                {"empty", ""},
                                {"bleedTop", "1p0"},
                                {"bleedBottom", 3},
                                {"bleedInside", "bad"}});
    EXPECT_EQ(d.points_or_zero("twelve"), 12);
    EXPECT_EQ(d.points_or_zero("junk"), 0);
    EXPECT_EQ(d.points_or_zero("number"), 0);  // only texts count
    EXPECT_EQ(d.points_or_zero("absent"), 0);
    EXPECT_EQ(d.points_or_null("twelve"), Value(12.0));
    EXPECT_EQ(d.points_or_null("number"), Value(5.0));
    // An emptied field, text that is no length, a JSON true and an absent key all give null, so a
    // caller can leave the argument out instead of sending 0.
    for (const char* key : {"empty", "junk", "flag", "absent"}) EXPECT_EQ(d.points_or_null(key), Value()) << key;
    // The sides come back in the order top, bottom, inside, outside, built from the prefix
    // "bleed". "1p0" gives 12; the JSON number 3 counts here, unlike in points_or_zero; "bad"
    // gives 0, and so does bleedOutside, which the record lacks.
    EXPECT_EQ(d.side_values("bleed"), Value::array({12.0, 3.0, 0.0, 0.0}));
    EXPECT_NEAR(dialogs::parse_points("2 mm").value_or(0), 2 * MM, 1e-12);
    EXPECT_EQ(dialogs::parse_points("12"), std::optional(12.0));
    // 1e400 lies beyond the range of a double (about 1.8e308), so it reads as no value and not as
    // infinity.
    EXPECT_EQ(dialogs::parse_points("1e400"), std::nullopt);

    // drop_nulls edits the object in place and removes null entries alone. 0, false and an empty
    // object are real arguments and must survive, since a test for falsiness here would lose them.
    Value args = {{"a", nullptr}, {"b", 0}, {"c", Value::object()}, {"d", false}};
    dialogs::drop_nulls(args);
    EXPECT_EQ(args, (Value{{"b", 0}, {"c", Value::object()}, {"d", false}}));

    // whole() turns an optional double into a count. A missing value or NaN gives the fallback;
    // otherwise the fraction is cut and the result held between lo and hi: 2.9 gives 2, -3 gives
    // lo, 1e300 gives hi. The limits have to be applied before the conversion, because converting
    // a double outside the integer's range is undefined in C++.
    constexpr std::uint64_t MAX = std::numeric_limits<std::uint64_t>::max();
    const struct {
        std::optional<double> x;
        std::uint64_t fallback, lo, hi, want;
    } wholes[] = {
        {-3.0, 1, 1, MAX, 1},
        {2.9, 1, 1, MAX, 2},
        {std::nullopt, 7, 1, MAX, 7},
        {-3.0, 1, 0, MAX, 0},
        {1e30, 1, 0, 4294967295u, 4294967295u},
        {std::nan(""), 5, 0, MAX, 5},
        {1e300, 1, 0, MAX, MAX},
        {-0.5, 1, 0, MAX, 0},
    };
    for (const auto& w : wholes) EXPECT_EQ(dialogs::whole(w.x, w.fallback, w.lo, w.hi), w.want) << (w.x ? *w.x : -1);
    // Separators are shown with visible codes: a tab as ^t, an em space (U+2003) as ^m and an en
    // space (U+2002) as ^>. Other characters, like the "a" here, pass through.
    EXPECT_EQ(dialogs::escape_separator("a\t\u2003\u2002"), "a^t^m^>");
    // A caret that starts no known code stays a caret, and reading goes on at the next character.
    // In "^^t" the first caret is followed by another, so it is kept, and "^t" then gives the tab;
    // a doubled caret is therefore not a code of its own.
    EXPECT_EQ(dialogs::unescape_separator("^^t^m^>x"), "^\t\u2003\u2002x");
}

// ---- widgets and presets

TEST(DialogFields, PatternCheckAndStyleLists) {
    // What the GREP styles' reader answers, and why it refuses.
    const struct {
        std::string pattern;
        bool ok;
        // The reason given for a refused pattern. It is empty for an accepted one, because
        // regex_refusal then answers no value and the check below reads that as an empty text.
        std::string refusal;
    } patterns[] = {
        {"", true, ""},
        {"a+", true, ""},
        {"\\d{2,}", true, ""},
        {"(", false, "missing closing parenthesis"},
        {"(?=a)b", false,
         "look-around, back-references, recursion, callouts, control verbs, \\K, atomic groups and possessive "
         "quantifiers are not supported"},
    };
    // Both functions are asked about the same pattern so that they can't drift apart: a pattern
    // that passes must have no reason, and one that fails must have exactly this one. An empty
    // pattern passes, as a field not yet filled in would.
    for (const auto& p : patterns) {
        EXPECT_EQ(dialogs::regex_ok(p.pattern), p.ok) << p.pattern;
        EXPECT_EQ(dialogs::regex_refusal(p.pattern).value_or(""), p.refusal) << p.pattern;
    }

    // Reduces the options to their values, in list order, so that the checks below can look at
    // position and repetition.
    const auto values = [](const std::vector<dialogs::Option>& options) {
        std::vector<std::string> out;
        for (const auto& o : options) out.push_back(o.value);
        return out;
    };
    BrivaneApp none = bare_app();
    // Without a document the list for character styles still offers "[None]", and the one for
    // paragraph styles is empty. The second argument chooses between the two lists.
    EXPECT_EQ(values(dialogs::style_options(none, true)), std::vector<std::string>{"[None]"});
    EXPECT_TRUE(dialogs::style_options(none, false).empty());
    BrivaneApp app = app_with_document();
    // The new style has to exist before the list is built. It is expected last, which shows that
    // the list follows the order of creation here, behind "[None]".
    ASSERT_TRUE(app.run("style.character.create", {{"name", "Emphasis"}}));
    const auto character = values(dialogs::style_options(app, true));
    ASSERT_FALSE(character.empty());
    EXPECT_EQ(character.front(), "[None]");
    // "[None]" must be added once, not doubled when the document's own styles are appended. The
    // count below checks that the paragraph list of the same document has none.
    EXPECT_EQ(std::count(character.begin(), character.end(), "[None]"), 1);
    EXPECT_EQ(character.back(), "Emphasis");
    const auto paragraph = values(dialogs::style_options(app, false));
    EXPECT_EQ(std::count(paragraph.begin(), paragraph.end(), "[None]"), 0);
}

// Drawing the bound widgets writes no field: a colour of the wrong form stays as it is until
// the user picks one, a check box over the text "true" shows unticked; a tick stores JSON true.
TEST(DialogFields, DrawingWritesNothing) {
    // One field for each form the colour widget may meet: a proper three-part colour, an array of
    // the wrong length, a text, and (in the loop below) a key that is absent. The flag holds the
    // text "true", not the JSON value.
    Dialog dialog = with("x", {{"red", {255, 0, 0}}, {"pair", {1, 2}}, {"text", "abc"}, {"flag", "true"}});
    const Dialog before = dialog;
    // The body runs once a frame and works on the test's own record by reference, so whatever a
    // widget writes while merely being drawn shows up in the comparison after settle().
    FrameDriver driver([&] {
        brivane::ui::kit::begin_area("##fields-test", {0, 0, 800, 600});
        for (const char* key : {"red", "pair", "text", "absent"}) dialogs::color_field(dialog, key);
        dialogs::check(dialog, "flag", "Flag");
        dialogs::text_field(dialog, "text", 100);
        brivane::ui::kit::end_area();
    });
    driver.settle();
    // Must stand before the click: it compares the whole record, including that "absent" was not
    // created, and the click below changes the flag on purpose.
    EXPECT_EQ(dialog, before);
    ASSERT_NE(driver.widget("Flag"), nullptr);
    EXPECT_FALSE(driver.widget("Flag")->checked);
    ASSERT_TRUE(driver.click("Flag"));
    // The box showed unticked because only JSON true counts as ticked, so one click ticks it and
    // replaces the text "true" by the JSON value. The malformed colour beside it is still not
    // touched.
    EXPECT_EQ(dialog.fields.at("flag"), true);
    EXPECT_EQ(dialog.fields.at("pair"), Value::array({1, 2}));
}

// Both sides have to lie within half a point of the preset. 612.4 x 791.6 is 0.4 away from
// Letter's 612 x 792 on each side and is recognised; 612.6 is 0.6 away and is not. The order of
// the sides matters, so a landscape sheet does not match its portrait preset.
TEST(PagePresets, RecognitionWithinHalfAPoint) {
    const struct {
        double w, h;
        const char* want;  // empty: Custom
    } cases[] = {
        {210 * MM, 297 * MM, "A4"},
        {297 * MM, 210 * MM, ""},  // landscape A4: no swap
        {612.4, 791.6, "Letter"},
        {612.6, 792, ""},
        {1080, 1920, "Mobile 1080 \u00D7 1920"},
        {1920, 1080, "Web 1920 \u00D7 1080"},
        {612, 1008, "Legal"},
    };
    for (const auto& c : cases) {
        const brivane::doc::PagePreset* p = dialogs::preset_at(c.w, c.h);
        // preset_at answers a null pointer when nothing matches. It is turned into an empty text
        // before the comparison, as the name can't be read through a null pointer.
        EXPECT_EQ(p ? std::string(p->name) : std::string(), c.want) << c.w << " x " << c.h;
    }
    const auto presets = brivane::doc::page_presets();
    // The number of presets is pinned, so adding or removing one means changing this test as well.
    ASSERT_EQ(presets.size(), 16u);
    // Looks a preset up by its exact name and gives one side as the text the dialog writes into
    // its field. An unknown name gives "?", which matches none of the expected texts, so a renamed
    // preset fails here instead of being passed over.
    const auto length = [&](std::string_view name, bool height) {
        for (const auto& p : presets)
            if (p.name == name) return dialogs::preset_length(p, height ? p.height : p.width);
        return std::string("?");
    };
    // Each preset is written in its own unit: Letter in picas (612 / 12 = 51), A4 in millimetres
    // and the web sizes in pixels.
    EXPECT_EQ(length("Letter", false), "51p0");
    EXPECT_EQ(length("Letter", true), "66p0");
    EXPECT_EQ(length("A4", false), "210 mm");
    EXPECT_EQ(length("A4", true), "297 mm");
    EXPECT_EQ(length("Web 1920 \u00D7 1080", false), "1920 px");
}

// ---- confirmation

TEST(DialogConfirm, DispatchAndFailures) {
    // Covers how confirm() finds its way from the open dialog's id to a command, and what is left
    // afterwards. The hook collects the ids of the commands that run, so a case can also show that
    // none did.
    BrivaneApp app = app_with_document();
    std::vector<std::string> ran;
    app.on_run = [&](std::string_view id, const Value&) { ran.emplace_back(id); };
    const dialogs::Confirmed nothing_open = dialogs::confirm(app);
    ASSERT_FALSE(nothing_open);
    EXPECT_EQ(nothing_open.error(), "no dialog open");
    const struct {
        const char* id;
        std::optional<std::string> error;  // none: succeeds
        std::vector<std::string> ran;
    } cases[] = {
        {"fooBar", "unknown dialog fooBar", {}},
        {"newdocument", "unknown dialog newdocument", {}},  // ids match exactly
        {"userDictionary", "unknown dialog userDictionary", {}},
        {"qdBleedReport", std::nullopt, {}},
        {"newDocument", std::nullopt, {"file.new"}},
        {"documentSetup", std::nullopt, {"layout.documentSetup"}},
        {"footnoteOptions", std::nullopt, {"footnote.options"}},
    };
    for (const auto& c : cases) {
        // The log is shared by the cases and has to be emptied first. The two openers then replace
        // the plain record by one filled from the document, which a real Document Setup or
        // Footnote Options starts from.
        ran.clear();
        app.ui_state.open_dialog = Dialog::new_(c.id, Value::object());
        if (std::string_view(c.id) == "documentSetup") dialogs::open_document_setup(app);
        if (std::string_view(c.id) == "footnoteOptions") dialogs::open_footnote_options(app);
        app.ui_state.open_dialog->opened.clear();  // as a script fills it: OK sends every field
        const dialogs::Confirmed r = dialogs::confirm(app);
        EXPECT_EQ(r.has_value(), !c.error) << c.id << ": " << (r ? r->dump() : r.error());
        if (c.error && !r) {
            EXPECT_EQ(r.error(), *c.error);
        }
        // qdBleedReport succeeds with an empty list: a dialog may have a confirmation that runs no
        // command.
        EXPECT_EQ(ran, c.ran) << c.id;
        // The dialog is closed after a success and also after an unknown id, since a dialog nobody
        // can confirm would otherwise stay open. A refusal by the engine is different and keeps
        // it, as checked further down.
        EXPECT_FALSE(app.ui_state.open_dialog) << c.id;
    }
    // A bare "cmd:" with no command after it already counts as having a confirmation, so the
    // answer is given by the prefix and does not promise that a command of that name exists.
    EXPECT_TRUE(dialogs::has_confirmation("cmd:"));
    EXPECT_TRUE(dialogs::has_confirmation("qdToc"));
    EXPECT_FALSE(dialogs::has_confirmation("userDictionary"));
    // Menu Customization and Keyboard Shortcuts change as they are clicked; their OK says what changed.
    EXPECT_TRUE(dialogs::has_confirmation("menus"));
    EXPECT_TRUE(dialogs::has_confirmation("keyboardShortcuts"));
    // An engine refusal (no document to set up) becomes the status text and keeps the dialog
    // with every entry.
    BrivaneApp none = bare_app();
    // layout.documentSetup needs a document and this app has none. The raw error is returned to
    // the caller, while the status bar gets it as a sentence; the record stays open, so what was
    // typed is not lost.
    none.ui_state.open_dialog = with("documentSetup", {{"intent", "print"}});
    const dialogs::Confirmed refused = dialogs::confirm(none);
    ASSERT_FALSE(refused);
    EXPECT_EQ(none.ui_state.status_text, brivane::engine::as_sentence(refused.error()));
    ASSERT_TRUE(none.ui_state.open_dialog);
    EXPECT_EQ(none.ui_state.open_dialog->s("intent"), "print");
}

// New Document's fields become the arguments of file.new: lengths turn into points, the four
// margin fields are gathered into one "margins" object, and "units" and "untitledName" are added
// although the dialog has no such fields.
TEST(DialogConfirm, NewDocumentArguments) {
    const Value defaults = dialogs::new_document_args(Dialog::new_("newDocument", Value::object()), "Untitled");
    EXPECT_EQ(defaults,
              (Value{{"width", 210 * MM},
                     {"height", 297 * MM},
                     {"pages", 1},
                     {"facingPages", false},
                     {"columns", 1},
                     {"gutter", 5 * MM},
                     {"margins", {{"top", 15 * MM}, {"bottom", 15 * MM}, {"inside", 15 * MM}, {"outside", 15 * MM}}},
                     {"bleed", 3 * MM},
                     {"primaryTextFrame", false},
                     {"units", "millimeters"},
                     {"untitledName", "Untitled"}}));
    // What is sent when a field can't be used as typed. Counts fall back to 1 or lose their
    // fraction ("2.9" gives 2), an unreadable gutter gives 12 points and an emptied bleed 0. An
    // unreadable width has no fallback and gives null. A bare "12" is 12 picas, so 144 points. In
    // the margins row the top is unreadable and the others absent, and all four become 36.
    const struct {
        Value fields;
        const char* key;
        Value want;
    } cases[] = {
        {{{"pages", "0"}}, "pages", 1},
        {{{"pages", "-3"}}, "pages", 1},
        {{{"pages", ""}}, "pages", 1},
        {{{"pages", "nan"}}, "pages", 1},
        {{{"pages", "2.9"}}, "pages", 2},
        {{{"columns", "abc"}}, "columns", 1},
        {{{"width", "wide"}}, "width", nullptr},
        {{{"width", "12"}}, "width", 144.0},
        {{{"gutter", "?"}}, "gutter", 12.0},
        {{{"bleed", ""}}, "bleed", 0.0},
        {{{"facingPages", "true"}}, "facingPages", false},
        {{{"marginTop", "x"}}, "margins", {{"top", 36.0}, {"bottom", 36.0}, {"inside", 36.0}, {"outside", 36.0}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dialogs::new_document_args(with("newDocument", c.fields), "U")[c.key], c.want) << c.fields.dump();
}

// The same kind of fallbacks for layout.documentSetup. Sides go out as an array in the order top,
// bottom, inside, outside: an emptied top and "1" at the bottom give [0, 12, 0, 0]. These records
// were not filled by the opener, so a slug without a single field still goes out as four zeros; a
// record that was opened and left alone sends no slug.
TEST(DialogConfirm, DocumentSetupArguments) {
    const struct {
        Value fields;
        const char* key;
        Value want;
    } cases[] = {
        {{{"pages", "0"}}, "pages", 1},
        {{{"pages", "-3"}}, "pages", 1},
        {{{"pages", "abc"}}, "pages", 1},
        {{{"pages", "2.9"}}, "pages", 2},
        {{{"startPage", 0}}, "startPage", 1},
        {{{"width", "bad"}}, "width", nullptr},
        {{{"width", "51p0"}}, "width", 612.0},
        {{{"bleedTop", ""}, {"bleedBottom", "1"}}, "bleed", Value::array({0.0, 12.0, 0.0, 0.0})},
        {Value::object(), "slug", Value::array({0.0, 0.0, 0.0, 0.0})},
        {{{"binding", "rightToLeft"}}, "binding", "rightToLeft"},
        {{{"adjustLayout", true}}, "adjustLayout", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dialogs::document_setup_args(with("documentSetup", c.fields))[c.key], c.want) << c.fields.dump();
}

// A page count beyond what a document holds is set to the nearest the dialog sends, and the
// status bar is told which, as a field's is, in the interface language; one within says nothing.
TEST(DialogConfirm, PageCountsBroughtWithinRangeAreTold) {
    const struct {
        const char* dialog;
        Value typed;
        bool french;
        std::uint64_t sent;
        // What the clamp note says, or empty when there is none. "9999" sits exactly on the limit
        // and needs none. "abc" also gives none although 1 is sent: a fallback for unreadable text
        // is not a count brought into range.
        const char* note;
    } cases[] = {
        {"newDocument", "1e308", false, 9999, "\u201c1e308\u201d is more than 9999: set to 9999"},
        {"newDocument", "1e308", true, 9999, "\u00ab 1e308 \u00bb d\u00e9passe 9999 : ramen\u00e9 \u00e0 9999"},
        {"newDocument", "0", false, 1, "\u201c0\u201d is less than 1: set to 1"},
        {"newDocument", 12000, false, 9999, "\u201c12000\u201d is more than 9999: set to 9999"},
        {"newDocument", "9999", false, 9999, ""},
        {"newDocument", "abc", false, 1, ""},
        {"documentSetup", "1e308", false, 9999, "\u201c1e308\u201d is more than 9999: set to 9999"},
        {"documentSetup", "1e308", true, 9999, "\u00ab 1e308 \u00bb d\u00e9passe 9999 : ramen\u00e9 \u00e0 9999"},
        {"documentSetup", "-2", true, 1, "\u00ab -2 \u00bb est en dessous de 1 : ramen\u00e9 \u00e0 1"},
        {"documentSetup", "12", false, 12, ""},
    };
    // The language flag is global to the process. It is saved here and put back at the end, or
    // tests that run later would get French texts. The loop uses EXPECT and no ASSERT, so a
    // failing case does not skip the restoring line.
    const bool was = brivane::ui::i18n::french_flag().load();
    for (const auto& c : cases) {
        // The language is set before the arguments are built. A note left by an earlier case is
        // then taken and dropped, so that the one read at the end of the case can have come from
        // this case alone.
        brivane::ui::i18n::french_flag() = c.french;
        (void)brivane::ui::widgets::num::take_clamp_note();
        const Dialog d = with(c.dialog, {{"pages", c.typed}});
        const Value args = std::string_view(c.dialog) == "newDocument" ? dialogs::new_document_args(d, "U")
                                                                        : dialogs::document_setup_args(d);
        EXPECT_EQ(args["pages"], c.sent) << c.dialog << " " << c.typed.dump();
        EXPECT_EQ(brivane::ui::widgets::num::take_clamp_note().value_or(""), c.note) << c.dialog << " " << c.typed.dump();
    }
    brivane::ui::i18n::french_flag() = was;
}

// Counts and sizes beyond what the command takes are refused with the reason, never cut down:
// nothing runs, the dialog stays as typed.
TEST(DialogConfirm, ValuesBeyondTheirBoundsAreRefused) {
    // These checks run inside confirm(), before any command, in contrast to the page counts above
    // that are moved to the nearest limit. A text quoted in the message is the field as s() gives
    // it, which is why the JSON number 1e9 appears as 1000000000.0.
    BrivaneApp app = app_with_document();
    std::vector<std::string> ran;
    app.on_run = [&](std::string_view id, const Value&) { ran.emplace_back(id); };
    const struct {
        const char* id;
        Value fields;
        const char* status;
    } cases[] = {
        {"print", {{"copies", "99999"}}, "Copies: \u201c99999\u201d is too large: at most 999"},
        {"print", {{"copies", "0"}}, "Copies: \u201c0\u201d is too small: at least 1"},
        {"print", {{"copies", "12abc3"}}, "Copies: \u201c12abc3\u201d is not a number"},
        {"insertTable", {{"bodyRows", "1e9"}}, "Body Rows: \u201c1e9\u201d is too large: at most 500"},
        {"insertTable", {{"columns", 1e9}}, "Columns: \u201c1000000000.0\u201d is too large: at most 200"},
        {"insertTable", {{"headerRows", "x"}}, "Header Rows: \u201cx\u201d is not a number"},
        {"paragraphStyleOptions",
         {{"name", "Heading"}, {"c.size", 0}},
         "Size: \u201c0\u201d is too small: at least 0.1 pt"},
        {"paragraphStyleOptions",
         {{"name", "Heading"}, {"c.size", -5}},
         "Size: \u201c-5\u201d is too small: at least 0.1 pt"},
        {"paragraphStyleOptions",
         {{"name", "Heading"}, {"c.leading", {{"kind", "points"}, {"value", 6000}}}},
         "Leading: \u201c6000\u201d is too large: at most 5000 pt"},
    };
    for (const auto& c : cases) {
        ran.clear();
        // Defaults come from new_, then the case's fields are written straight into the record.
        // Passing them to new_ would flatten the leading's object into dotted names, while here it
        // must stay one field with its kind and value.
        app.ui_state.open_dialog = Dialog::new_(c.id, Value::object());
        for (const auto& [k, v] : c.fields.items()) app.ui_state.open_dialog->fields.insert_or_assign(k, v);
        const Dialog shown = *app.ui_state.open_dialog;
        const dialogs::Confirmed r = dialogs::confirm(app);
        EXPECT_FALSE(r) << c.id << " " << c.fields.dump();
        EXPECT_EQ(app.ui_state.status_text, c.status) << c.id;
        EXPECT_TRUE(ran.empty()) << c.id << " ran " << ran.size();
        // The dialog must still be open before its fields are read; the loop below then checks
        // that the refused entries are exactly as typed, neither corrected nor removed.
        ASSERT_TRUE(app.ui_state.open_dialog) << c.id;
        for (const auto& [k, v] : c.fields.items()) EXPECT_EQ(app.ui_state.open_dialog->fields.at(k), v) << c.id;
        EXPECT_EQ(app.ui_state.open_dialog->id, shown.id);
    }
}

// Footnote lengths read a bare number as points, so "6" is 6.0, where New Document would read 6
// picas; "2 mm" is 2 * 72 / 25.4, about 5.669. An emptied length is left out of the arguments, and
// so is an unreadable rule width. The dotted "rule." fields are gathered back into one object.
TEST(DialogConfirm, FootnoteArguments) {
    const Value base = dialogs::footnote_args(with("footnoteOptions", {{"startAt", 2.9},
                                                                       {"separator", "^^t"},
                                                                       {"spaceBefore", "6"},
                                                                       {"spaceBetween", "2 mm"},
                                                                       {"firstBaselineMin", ""},
                                                                       {"rule.on", false},
                                                                       {"rule.weight", 1},
                                                                       {"rule.tint", 0.5},
                                                                       {"rule.width", "wide"},
                                                                       {"rule.color", "[Black]"}}));
    EXPECT_EQ(base["startAt"], 2);
    EXPECT_EQ(base["separator"], "^\t");
    EXPECT_EQ(base["spaceBefore"], 6.0);
    EXPECT_NEAR(base["spaceBetween"].get<double>(), 5.669, 1e-3);
    EXPECT_FALSE(base.contains("firstBaselineMin"));
    EXPECT_EQ(base["rule"], (Value{{"on", false}, {"weight", 1.0}, {"color", "[Black]"}}));
    // The start number may be 0, so -3 is raised to 0 and not to 1; an emptied field gives 1.
    // "9e9" is brought down to 4294967295, the largest 32-bit unsigned number.
    const std::pair<Value, std::uint64_t> starts[] = {{-3, 0}, {"", 1}, {"9e9", 4294967295u}};
    for (const auto& [value, want] : starts)
        EXPECT_EQ(dialogs::footnote_args(with("footnoteOptions", Value{{"startAt", value}}))["startAt"], Value(want))
            << value.dump();
    // What the document holds comes back unchanged through the dialog.
    BrivaneApp app = app_with_document();
    dialogs::open_footnote_options(app);
    ASSERT_TRUE(app.ui_state.open_dialog);
    EXPECT_EQ(app.ui_state.open_dialog->s("separator"), "^t");
    EXPECT_EQ(app.ui_state.open_dialog->s("tab"), "numbering");
    // Run without arguments the command only reports, so this is the stored state that the round
    // trip below has to reproduce.
    const Value before = *app.session.execute("footnote.options", Value::object());
    std::vector<Value> sent;
    app.on_run = [&](std::string_view, const Value& a) { sent.push_back(a); };
    // Confirmed untouched it sends nothing; with every field sent, they read back as stored.
    const brivane::ui::Dialog shown = *app.ui_state.open_dialog;
    ASSERT_TRUE(dialogs::confirm(app));
    EXPECT_TRUE(sent.empty());
    // The first confirm() closed the dialog, so the copy is put back for the second run. Clearing
    // "opened" removes the record of what was shown at the start, against which fields count as
    // changed; with it gone they are sent.
    app.ui_state.open_dialog = shown;
    app.ui_state.open_dialog->opened.clear();
    ASSERT_TRUE(dialogs::confirm(app));
    ASSERT_EQ(sent.size(), 1u);
    // The engine's tab went into the dialog as the visible "^t" and has to leave it as a tab
    // again; otherwise the two characters would be stored as the separator.
    EXPECT_EQ(sent[0]["separator"], "\t");
    EXPECT_EQ(*app.session.execute("footnote.options", Value::object()), before);
}

// With no document there is nothing to fill the dialog from: the opener opens nothing and leaves
// the status text alone.
TEST(DialogConfirm, DocumentSetupOpensFromTheEngine) {
    BrivaneApp none = bare_app();
    dialogs::open_document_setup(none);
    EXPECT_FALSE(none.ui_state.open_dialog);
    EXPECT_EQ(none.ui_state.status_text, "");
    BrivaneApp app = app_with_document();
    // A top bleed of 9 points, less than one pica, is shown with its zero: 0p9. The sides that
    // were not set show 0p0.
    ASSERT_TRUE(app.run("layout.documentSetup", {{"bleed", {9, 0, 0, 0}}}));
    dialogs::open_document_setup(app);
    ASSERT_TRUE(app.ui_state.open_dialog);
    const Dialog& d = *app.ui_state.open_dialog;
    EXPECT_EQ(d.id, "documentSetup");
    EXPECT_EQ(d.s("width"), "51p0");
    EXPECT_EQ(d.s("height"), "66p0");
    EXPECT_EQ(d.s("bleedTop"), "0p9");
    EXPECT_EQ(d.s("slugOutside"), "0p0");
    EXPECT_EQ(d.fields.at("pages"), 1);
    EXPECT_EQ(d.s("intent"), "print");
    // "adjustLayout" is an instruction for this one change, not something the document stores, so
    // the opener leaves the key out instead of setting it to false.
    EXPECT_FALSE(d.fields.contains("adjustLayout"));
}

// What the program writes into a field itself (a length of the document, a preset, a number of
// the preferences) takes the interface's decimal sign, and reads back to the value it wrote by
// that field's own reader in that language.
TEST(DialogConfirm, FilledNumbersTakeTheInterfaceDecimalSign) {
    // A Letter document in millimetres with a 12.7 mm bleed, its one text frame selected.
    const auto document = [] {
        // A new app is built for each case and language, so that no opener sees what an earlier
        // one changed.
        BrivaneApp a = app_with_document();
        EXPECT_TRUE(a.run("document.preferences", {{"horizontalUnits", "millimeters"}}));
        // In millimetres the 36-point bleed is 36 / 72 * 25.4 = 12.7 and the 5-point slug 1.7639,
        // shown with three decimals as 1.764.
        EXPECT_TRUE(a.run("layout.documentSetup", {{"bleed", {36, 0, 0, 0}}, {"slug", {0, 0, 0, 5}}}));
        const auto made = a.run("frame.create", {{"rect", {36, 36, 300, 300}}, {"content", "text"}});
        // EXPECT is used with a test of "made" in place of ASSERT, because a fatal assertion
        // returns without a value and so does not compile in a lambda that returns the app.
        EXPECT_TRUE(made && (*made)["id"].is_number());
        if (made) {
            EXPECT_TRUE(a.run("selection.set", {{"ids", {(*made)["id"]}}}));
        }
        return a;
    };
    const auto setup = [](BrivaneApp& a) {
        dialogs::open_document_setup(a);
        return *a.ui_state.open_dialog;
    };
    // The command names no object; it works on the frame that document() left selected. 14 points
    // are 4.939 mm and 2 points 0.706 mm.
    const auto frame_options = [](BrivaneApp& a) {
        EXPECT_TRUE(a.run("object.textFrameOptions", {{"gutter", 14}, {"inset", 2}}));
        return dialogs::text_frame_options_dialog(a);
    };
    // The app is not used: new_ itself turns the numbers into pica texts, so this case shows that
    // the decimal sign is applied there too.
    const auto frame_size = [](BrivaneApp&) { return Dialog::new_("frameSize", {{"width", 100.5}, {"height", 144}}); };
    const auto preferences = [](BrivaneApp& a) {
        EXPECT_TRUE(a.run("app.preferences", Value::object()));
        return *a.ui_state.open_dialog;
    };
    const auto bleed = [](BrivaneApp& a) { return brivane::ui::quendrel::bleed_dialog(a); };
    // Chooses the reader for the way back: m() for lengths, which gives points, or n() for plain
    // numbers such as the superscript size.
    enum class Read { Length, Number };
    const struct {
        const char* what;
        std::function<Dialog(BrivaneApp&)> open;
        const char* key;
        const char* french;
        const char* english;
        Read read;
        double value;  // what the field reads back as: points, or the number itself
    } cases[] = {
        {"document setup: bleed", setup, "bleedTop", "12,7 mm", "12.7 mm", Read::Length, 36},
        {"document setup: slug", setup, "slugOutside", "1,764 mm", "1.764 mm", Read::Length, 5},
        {"document setup: height", setup, "height", "279,4 mm", "279.4 mm", Read::Length, 792},
        {"document setup: a whole length", setup, "bleedBottom", "0 mm", "0 mm", Read::Length, 0},
        {"text frame options: gutter", frame_options, "gutter", "4,939 mm", "4.939 mm", Read::Length, 14},
        {"text frame options: inset", frame_options, "inset", "0,706 mm", "0.706 mm", Read::Length, 2},
        {"rectangle: picas", frame_size, "width", "8p4,5", "8p4.5", Read::Length, 100.5},
        {"rectangle: whole picas", frame_size, "height", "12p0", "12p0", Read::Length, 144},
        {"preferences: superscript size", preferences, "adv.superscriptSize", "58,3", "58.3", Read::Number, 58.3},
        {"bleed workflow: trim width", bleed, "trimWidth", "215,9", "215.9", Read::Length, 215.9 * MM},
    };
    const bool was = brivane::ui::i18n::french_flag().load();
    for (const bool french : {true, false}) {
        // The language is set before the dialog opens, since the texts are written at that moment,
        // and stays the same while they are read back.
        brivane::ui::i18n::french_flag() = french;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (french ? " (fr)" : " (en)"));
            BrivaneApp a = document();
            const Dialog d = c.open(a);
            EXPECT_EQ(d.s(c.key), french ? c.french : c.english);
            const std::optional<double> back = c.read == Read::Length ? d.m(c.key) : d.n(c.key);
            ASSERT_TRUE(back) << d.s(c.key);
            // The tolerance covers the rounding of the shown text. Three decimals of a millimetre
            // can be off by 0.0005 mm, about 0.0014 points, which is below 0.002: "0.706 mm" reads
            // as 2.0013 for a stored 2.
            EXPECT_NEAR(*back, c.value, 2e-3);
        }
    }
    brivane::ui::i18n::french_flag() = was;
}

// A Document Setup filled in French and left as shown sends none of its lengths, so that none is
// moved by the rounding it was shown with; one set by a script in the point form or typed with
// the comma is read and sent.
TEST(DialogConfirm, DocumentSetupFilledInFrenchSendsWhatChanged) {
    const bool was = brivane::ui::i18n::french_flag().load();
    brivane::ui::i18n::french_flag() = true;
    BrivaneApp app = app_with_document();
    ASSERT_TRUE(app.run("document.preferences", {{"horizontalUnits", "millimeters"}}));
    // A width chosen so that it can't be shown exactly: 400.123456 points are 141.15466 mm, shown
    // as 141,155. Read back, that would be 400.1244 points, so sending an untouched field would
    // move the page edge by about 0.001.
    ASSERT_TRUE(app.run("layout.documentSetup", {{"width", 400.123456}, {"bleed", {36, 0, 0, 0}}}));
    dialogs::open_document_setup(app);
    ASSERT_TRUE(app.ui_state.open_dialog);
    Dialog d = *app.ui_state.open_dialog;
    EXPECT_EQ(d.s("width"), "141,155 mm");
    // untouched() compares the fields with the texts they were opened with. While it holds, the
    // builder below leaves the lengths out, and the engine keeps its exact values.
    EXPECT_TRUE(d.untouched());
    const Value kept = dialogs::document_setup_args(d);
    for (const char* key : {"width", "height", "bleed", "slug"}) EXPECT_FALSE(kept.contains(key)) << key;
    const struct {
        const char* key;
        // The text put into the field, and after it the argument it must appear in: the four bleed
        // fields share the one argument "bleed".
        const char* text;
        const char* sent;
        Value want;
    } edits[] = {
        {"bleedTop", "12.7 mm", "bleed", {36, 0, 0, 0}},
        {"bleedInside", "3,5 mm", "bleed", {36, 0, 3.5 * MM, 0}},
        {"height", "297,5 mm", "height", 297.5 * MM},
        {"width", "141.155 mm", "width", 141.155 * MM},
    };
    // The edits build up in one record, so the second bleed case still carries the 36 points of
    // the first. "12.7 mm" and "141.155 mm" count as changes though they name the shown length,
    // because the shown text has a comma: the comparison is between texts, and the width now goes
    // out rounded.
    for (const auto& e : edits) {
        SCOPED_TRACE(e.key);
        d.fields.insert_or_assign(e.key, e.text);
        EXPECT_TRUE(d.touched(e.key));
        const Value args = dialogs::document_setup_args(d);
        ASSERT_TRUE(args.contains(e.sent)) << args.dump();
        if (e.want.is_array()) {
            ASSERT_EQ(args[e.sent].size(), 4u);
            for (std::size_t i = 0; i < 4; ++i)
                EXPECT_NEAR(args[e.sent][i].get<double>(), e.want[i].get<double>(), 1e-9);
        } else {
            EXPECT_NEAR(args[e.sent].get<double>(), e.want.get<double>(), 1e-9);
        }
    }
    brivane::ui::i18n::french_flag() = was;
}

// ---- the window, through frames

// The dialog's window, its widgets logged and found by their English keys.
using Window = brivane::ui::testing::DialogWindow;

// Clicks the last frame's first widget of this key and kind.
bool click_kind(FrameDriver& driver, std::string_view key, std::string_view kind) {
    // Needed where two widgets have the same key, such as the Layout page and the Layout menu. The
    // function returns from inside the loop once the click has been sent: drawing new frames
    // changes the log, so the loop must not go on over the old one.
    for (const auto& w : driver.log().last())
        if (w.key == key && w.kind == kind) {
            const auto c = w.rect.centre();
            // Move, press and release go out as one batch at the widget's centre. The move comes
            // first so that the pointer is over the widget when the button goes down.
            driver.send({input::PointerMoved{c.x, c.y},
                         input::PointerButton{c.x, c.y, input::Button::Primary, true, {}},
                         input::PointerButton{c.x, c.y, input::Button::Primary, false, {}}});
            driver.settle();
            return true;
        }
    return false;
}

TEST(DialogWindow, TitlesAndWidths) {
    const struct {
        Value fields;
        const char* id;
        const char* title;
    } cases[] = {
        {Value::object(), "newDocument", "New Document"},
        {Value::object(), "fooBar", "Dialog"},
        {Value::object(), "qdFolded", "Export Folded Notebook PDF"},
        {{{"test", "true"}}, "qdFolded", "Export Folded Notebook PDF"},
        {{{"test", true}}, "qdFolded", "Folded Notebook Test Print"},
        {Value::object(), "cmd:no.such.command", "Dialog"},
        {Value::object(), "cmd:anchored.insert", "Insert Anchored Object"},
        {Value::object(), "cmd:", "Dialog"},
    };
    // The title depends on the fields as well as on the id: qdFolded changes its name only when
    // "test" is JSON true, not for the text "true". An id after "cmd:" takes the title belonging
    // to that command; an unknown command, or none at all, gives plain "Dialog".
    for (const auto& c : cases) EXPECT_EQ(dialogs::title(with(c.id, c.fields)), c.title) << c.id;
    EXPECT_EQ(dialogs::max_width("qdTemplate"), 900);
    EXPECT_EQ(dialogs::max_width("newDocument"), 640);

    Window w(Dialog::new_("newDocument", Value::object()));
    ASSERT_NE(w.driver.widget("New Document"), nullptr);
    // The button's key includes the blanks around OK, and a search for "OK" would have to match
    // them.
    const auto* ok = w.driver.widget("  OK  ");
    const auto* cancel = w.driver.widget("Cancel");
    ASSERT_TRUE(ok && cancel);
    EXPECT_LT(cancel->rect.x0, ok->rect.x0);  // OK at the right
    // A click on the backdrop neither closes nor confirms.
    w.driver.send({input::PointerMoved{3, 890}, input::PointerButton{3, 890, input::Button::Primary, true, {}},
                   input::PointerButton{3, 890, input::Button::Primary, false, {}}});
    w.driver.settle();
    EXPECT_TRUE(w.app.ui_state.open_dialog);
    EXPECT_TRUE(w.ran().empty());
}

// A number field of New Document or Document Setup whose text does not read stops OK: the dialog
// stays with every field as typed and the status names the field; nothing is made or changed.
// So does a field emptied that must hold a value; one that reads goes on as before.
TEST(DialogWindow, AnUnreadableNumberKeepsTheDialogAndSaysWhich) {
    struct Case {
        const char* id;
        const char* key;
        const char* typed;
        const char* status;  // "" when OK goes on
        // Null opens the dialog on its default page. A field on another page needs its tab named
        // here, so that the page is the one drawn when the text is put in and confirmed.
        const char* tab = nullptr;  // the page of a dialog with pages
        // -1 means that no length is checked. The two footnote rows use it to tell the units
        // apart: "20 mm" is sent as about 56.69 points, a bare "12" as 12 points.
        double points = -1;         // when OK goes on and this is not negative: the length sent
    };
    const Case cases[] = {
        {"newDocument", "width", "abc", "Width: \u201cabc\u201d is not a number"},
        {"newDocument", "pages", "deux", "Pages: \u201cdeux\u201d is not a number"},
        {"newDocument", "bleed", "3mm", ""},
        {"newDocument", "gutter", "", "Gutter: a value is needed"},
        {"documentSetup", "startPage", "x1", "Start Page #: \u201cx1\u201d is not a number"},
        // Counts past their bound or with a fraction, and negative lengths, are refused, never
        // made silently.
        {"newDocument", "columns", "1e308", "Columns: \u201c1e308\u201d is too large: at most 216"},
        {"newDocument", "columns", "2.7", "Columns: \u201c2.7\u201d is not a whole number"},
        {"newDocument", "columns", "-2", "Columns: \u201c-2\u201d is too small: at least 1"},
        {"newDocument", "pages", "1e308", "Pages: \u201c1e308\u201d is too large: at most 9999"},
        {"newDocument", "marginTop", "-5", "Top: \u201c-5\u201d is too small: at least 0 mm"},
        {"newDocument", "columns", "3", ""},
        {"documentSetup", "pages", "0", "Number of Pages: \u201c0\u201d is too small: at least 1"},
        // Footnote lengths are points when bare and read as written otherwise; the start number
        // is a whole number.
        {"footnoteOptions", "spaceBefore", "20 mm", "", "layout", 20 * MM},
        {"footnoteOptions", "spaceBefore", "12", "", "layout", 12},
        {"footnoteOptions", "startAt", "1.5", "Start at: \u201c1.5\u201d is not a whole number", "numbering"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.typed);
        Window w(Dialog::new_(c.id, c.tab ? Value{{"tab", c.tab}} : Value::object()));
        w.app.ui_state.open_dialog->fields[c.key] = c.typed;
        // One frame is drawn with the typed text in place before OK is asked for; the "confirm"
        // field set next is picked up by the frame after it.
        w.driver.step();
        w.app.ui_state.open_dialog->fields["confirm"] = true;
        w.driver.step();
        if (*c.status) {
            ASSERT_TRUE(w.app.ui_state.open_dialog);
            // The field keeps the typed text, and the reason is in two places: the status bar and
            // the dialog's own "status" field, which the dialog shows.
            EXPECT_EQ(w.app.ui_state.open_dialog->s(c.key), c.typed);
            EXPECT_EQ(w.app.ui_state.status_text, c.status);
            EXPECT_EQ(w.app.ui_state.open_dialog->s("status"), c.status);
            EXPECT_TRUE(w.ran().empty());
        } else {
            // Sent: the dialog closes, unless the engine refused what the rest of it holds.
            const bool refused = w.app.ui_state.status_kind == brivane::ui::StatusKind::Refusal;
            // The dialog may still be open when the reading went well, if the engine then refused
            // the command. Either way the command must have been sent, which the next check asks
            // for; a text that did not read would have stopped before that.
            EXPECT_EQ(w.app.ui_state.open_dialog.has_value(), refused) << w.app.ui_state.status_text;
            ASSERT_FALSE(w.ran().empty());
            if (c.points >= 0) {
                EXPECT_NEAR(w.last_args()[c.key].get<double>(), c.points, 1e-9);
            }
        }
    }
}

TEST(DialogWindow, KeysAndTheConfirmField) {
    {
        // Escape cancels: no command, the fields lost.
        Window w(Dialog::new_("newDocument", Value::object()));
        // Escape has to drop the record without going through the confirmation, hence the check
        // that no command ran.
        w.driver.press(input::Key::Escape);
        EXPECT_FALSE(w.app.ui_state.open_dialog);
        EXPECT_TRUE(w.ran().empty());
    }
    {
        // Enter and Escape in one frame: cancelled.
        Window w(Dialog::new_("newDocument", Value::object()));
        // Both keys are sent in one batch, so a single frame sees them together. Escape has to
        // win, or a document would be made that the user had just declined.
        w.driver.send({input::KeyEvent{input::Key::Enter, true, {}}, input::KeyEvent{input::Key::Escape, true, {}}});
        w.driver.settle();
        EXPECT_FALSE(w.app.ui_state.open_dialog);
        EXPECT_TRUE(w.ran().empty());
    }
    {
        // A "confirm" that is not true is only dropped; true presses OK on the next frame.
        Window w(Dialog::new_("newDocument", Value::object()));
        // Anything that can write fields can set "confirm", so its value is checked strictly. The
        // text "true" does not press OK, but the key is removed all the same and can't be found
        // again by a later frame.
        w.app.ui_state.open_dialog->fields["confirm"] = "true";
        w.driver.step();
        ASSERT_TRUE(w.app.ui_state.open_dialog);
        EXPECT_FALSE(w.app.ui_state.open_dialog->fields.contains("confirm"));
        w.app.ui_state.open_dialog->fields["confirm"] = true;
        w.driver.step();
        EXPECT_FALSE(w.app.ui_state.open_dialog);
        EXPECT_EQ(w.ran(), std::vector<std::string>{"file.new"});
    }
    {
        // A failed confirmation's error becomes the status text rather than going unseen, and
        // the dialog stays with it; a dialog without a confirmation only closes.
        Window w(with("layerOptions", Value::object()));
        ASSERT_NE(w.driver.widget("Object Layer Options"), nullptr);
        w.driver.press(input::Key::Enter);
        // The command is in the log although it failed: the refusal came from running it, not from
        // the dialog's own checks.
        EXPECT_EQ(w.ran(), std::vector<std::string>{"object.layerOptions"});
        ASSERT_TRUE(w.app.ui_state.open_dialog);
        EXPECT_FALSE(w.app.ui_state.status_text.empty());
        EXPECT_EQ(w.app.ui_state.open_dialog->s("status"), w.app.ui_state.status_text);
        w.app.ui_state.open_dialog.reset();
        // The earlier message is cleared so that a text seen after the next dialog must come from
        // that dialog.
        w.app.status("");
        w.app.ui_state.open_dialog = with("menus", Value::object());
        w.driver.press(input::Key::Enter);
        EXPECT_FALSE(w.app.ui_state.open_dialog);
        // A dialog whose changes take effect as they are clicked still answers to OK, with a
        // message that here says nothing changed. userDictionary below has no confirmation, so it
        // closes and leaves the status empty.
        EXPECT_EQ(w.app.ui_state.status_text, "Menu Customization: nothing changed");
        w.app.status("");
        w.app.ui_state.open_dialog = with("userDictionary", Value::object());
        w.driver.press(input::Key::Enter);
        EXPECT_FALSE(w.app.ui_state.open_dialog);
        EXPECT_EQ(w.app.ui_state.status_text, "");
    }
}

TEST(DialogWindow, EnterInAMultiLineFieldIsALineBreak) {
    // Drives the dialog body directly, without the app's own window, so that a text field can be
    // drawn next to it and the body's result read from a variable.
    BrivaneApp app = bare_app();
    Dialog dialog = with("ruby", Value::object());
    dialogs::Result result = dialogs::Result::None;
    std::string notes;
    // Read by the frame body through its reference, so changing it later switches the kind of
    // field from the next frame on.
    bool multiline = true;
    FrameDriver driver([&] {
        brivane::ui::kit::begin_area("##dialog-test", {0, 0, 800, 600});
        if (multiline) brivane::ui::kit::TextField::multiline("notes").focus().show(notes);
        else brivane::ui::kit::TextField::singleline("notes").show(notes);
        dialogs::show_body(app, dialog, "Ruby", result);
        brivane::ui::kit::end_area();
    });
    driver.settle();
    driver.press(input::Key::Enter);
    // Enter belonged to the multi-line field: it added a line break to the notes and must not
    // reach the dialog as OK as well.
    EXPECT_EQ(result, dialogs::Result::None);
    EXPECT_EQ(notes, "\n");
    multiline = false;
    driver.settle();
    // The single-line variant does not ask for the focus itself, so it is clicked first. Enter
    // there adds nothing to the text and confirms the dialog.
    ASSERT_TRUE(driver.click("notes"));
    driver.press(input::Key::Enter);
    EXPECT_EQ(result, dialogs::Result::Ok);
}

TEST(DialogWindow, NewDocumentByClicks) {
    Window w(Dialog::new_("newDocument", Value::object()));
    // The presets write the size in their unit and the facing pages of their intent.
    ASSERT_TRUE(w.driver.click("A4"));
    // The closed menu goes by its current value, so a choice takes two clicks: one on the shown
    // value to open the list, one on the new value. "A4" opened it just above.
    ASSERT_TRUE(w.driver.click("Letter"));
    Dialog& d = *w.app.ui_state.open_dialog;
    EXPECT_EQ(d.s("preset"), "Letter");
    EXPECT_EQ(d.s("width"), "51p0");
    EXPECT_EQ(d.s("height"), "66p0");
    EXPECT_EQ(d.fields.at("facingPages"), true);
    ASSERT_TRUE(w.driver.click("Letter"));
    ASSERT_TRUE(w.driver.click("Web 1366 \u00D7 768"));
    EXPECT_EQ(w.app.ui_state.open_dialog->s("width"), "1366 px");
    // Choosing a web size switches facing pages off again after Letter had switched them on, so
    // the preset sets the field both ways.
    EXPECT_EQ(w.app.ui_state.open_dialog->fields.at("facingPages"), false);
    // A width typed by hand keeps the preset's name; Enter in the field confirms.
    ASSERT_TRUE(w.driver.click("width"));
    input::Modifiers ctrl;
    // Both modifiers are set so that select-all is recognised whichever of them the text field
    // looks at on this platform.
    ctrl.ctrl = ctrl.command = true;
    w.driver.press(input::Key::A, ctrl);
    w.driver.type("148 mm");
    EXPECT_EQ(w.app.ui_state.open_dialog->s("width"), "148 mm");
    // The preset is a record of the last choice, not worked out from the size, so a width typed
    // over it leaves the name as it was.
    EXPECT_EQ(w.app.ui_state.open_dialog->s("preset"), "Web 1366 \u00D7 768");
    ASSERT_TRUE(w.driver.click("Primary Text Frame"));
    w.driver.press(input::Key::Enter);
    EXPECT_FALSE(w.app.ui_state.open_dialog);
    ASSERT_EQ(w.ran(), std::vector<std::string>{"file.new"});
    EXPECT_NEAR(w.last_args()["width"].get<double>(), 148 * MM, 1e-9);
    // "768 px" goes out as 768 points: a pixel counts as one point. The width comes from the typed
    // text, not from the preset.
    EXPECT_EQ(w.last_args()["height"], 768.0);
    EXPECT_EQ(w.last_args()["primaryTextFrame"], true);
    // The command really ran in the session: the new document stands beside the one the window
    // started with.
    EXPECT_EQ(w.app.session.docs.size(), 2u);
}

TEST(DialogWindow, DocumentSetupOrientationAndOk) {
    BrivaneApp app = app_with_document();
    // Opened before the driver draws, so the first frames already show the document's own values.
    dialogs::open_document_setup(app);
    FrameDriver driver(app);
    driver.settle();
    ASSERT_NE(driver.widget("Letter"), nullptr);  // the size recognised
    const auto* portrait = driver.widget("Portrait");
    ASSERT_NE(portrait, nullptr);
    EXPECT_TRUE(portrait->checked);
    ASSERT_TRUE(driver.click("Portrait"));  // already selected: nothing
    EXPECT_EQ(app.ui_state.open_dialog->s("width"), "51p0");
    ASSERT_TRUE(driver.click("Landscape"));
    // Landscape exchanges the two texts as they stand, 51p0 and 66p0, without converting them, so
    // no rounding comes in.
    EXPECT_EQ(app.ui_state.open_dialog->s("width"), "66p0");
    EXPECT_EQ(app.ui_state.open_dialog->s("height"), "51p0");
    EXPECT_NE(driver.widget("Custom"), nullptr);  // a landscape Letter is no preset
    ASSERT_TRUE(driver.click("Custom"));
    ASSERT_TRUE(driver.click("A4"));
    EXPECT_EQ(app.ui_state.open_dialog->s("width"), "210 mm");
    ASSERT_TRUE(driver.click("Print"));
    ASSERT_TRUE(driver.click("Web"));
    EXPECT_EQ(app.ui_state.open_dialog->s("intent"), "web");
    ASSERT_TRUE(driver.click("  OK  "));
    EXPECT_FALSE(app.ui_state.open_dialog);
    ASSERT_FALSE(driver.sink.commands.empty());
    EXPECT_EQ(driver.sink.commands.back().id, "layout.documentSetup");
    const Value& args = driver.sink.commands.back().args;
    EXPECT_NEAR(args["width"].get<double>(), 210 * MM, 1e-9);
    EXPECT_EQ(args["intent"], "web");
    // The page count goes along although it was not changed, in contrast to the bleed, which is
    // left out when it stands as shown.
    EXPECT_EQ(args["pages"], 1);
    EXPECT_FALSE(args.contains("bleed")) << "left as shown: the stored bleed is kept";
    // Asked again without arguments, the engine reports what it stored, so the change is checked
    // in the document and not just in what was sent.
    const Value setup = *app.session.execute("layout.documentSetup", Value::object());
    EXPECT_NEAR(setup["width"].get<double>(), 210 * MM, 1e-6);
    EXPECT_EQ(setup["intent"], "web");
}

// Numbers the opener put in as numbers (the footnote options as the engine keeps them) show with
// the interface's decimal sign, and OK sends them as they were when another field changed.
TEST(DialogWindow, NumbersGivenByTheOpenerShowTheInterfaceDecimalSign) {
    // The language is chosen here through the app's state and not through the global flag. The
    // flag is still saved and put back, so that the tests after this one start from the same
    // language whatever the frames leave behind.
    const bool was = brivane::ui::i18n::french_flag().load();
    for (const auto& [language, space, offset] : {std::tuple{"fr", "4,5", "2,25"}, std::tuple{"", "4.5", "2.25"}}) {
        SCOPED_TRACE(*language ? language : "en");
        BrivaneApp app = app_with_document();
        app.ui_state.language = language;
        // Stored as numbers, so the dialog receives 4.5 and 2.25 as JSON numbers and not as texts
        // that already hold a decimal sign.
        ASSERT_TRUE(app.run("footnote.options", {{"spaceBetween", 4.5}, {"rule", {{"offset", 2.25}}}}));
        ASSERT_TRUE(app.run("app.footnoteOptionsDialog", Value::object()));
        FrameDriver driver(app);
        driver.settle();
        ASSERT_TRUE(click_kind(driver, "Layout", "selectable"));
        // A few frames more, because the window grows to the page just chosen and settles in its
        // new place; widgets found sooner could still move before the click.
        driver.step(3);
        ASSERT_NE(driver.widget("spaceBetween"), nullptr);
        EXPECT_EQ(driver.widget("spaceBetween")->text, space);
        ASSERT_NE(driver.widget("rule.offset"), nullptr);
        EXPECT_EQ(driver.widget("rule.offset")->text, offset);
        // Only the drawing uses the comma: the record keeps the number 4.5, and drawing it has not
        // replaced it by the text "4,5".
        EXPECT_EQ(app.ui_state.open_dialog->fields.at("spaceBetween"), 4.5);
        // Some field has to change, since OK on an untouched dialog sends nothing and there would
        // be no arguments to look at.
        ASSERT_TRUE(driver.click("Span Footnotes Across Columns"));
        ASSERT_TRUE(driver.click("  OK  "));
        ASSERT_FALSE(driver.sink.commands.empty());
        const Value& args = driver.sink.commands.back().args;
        EXPECT_EQ(args["spaceBetween"], 4.5);
        EXPECT_EQ(args["rule"]["offset"], 2.25);
    }
    brivane::ui::i18n::french_flag() = was;
}

TEST(DialogWindow, FootnoteOptionsTabsAndOk) {
    BrivaneApp app = app_with_document();
    ASSERT_TRUE(app.run("app.footnoteOptionsDialog", Value::object()));
    ASSERT_TRUE(app.ui_state.open_dialog);
    FrameDriver driver(app);
    driver.settle();
    ASSERT_NE(driver.widget("Numbering and Formatting"), nullptr);
    // "checked" on a tab marks the page on show; numbering is the page a new record starts with.
    EXPECT_TRUE(driver.widget("Numbering and Formatting")->checked);
    EXPECT_NE(driver.widget("1, 2, 3, 4..."), nullptr);
    ASSERT_TRUE(driver.click("1, 2, 3, 4..."));
    ASSERT_TRUE(driver.click("I, II, III, IV..."));
    EXPECT_EQ(app.ui_state.open_dialog->s("style"), "upperRoman");
    ASSERT_TRUE(click_kind(driver, "Layout", "selectable"));  // not the Layout menu
    EXPECT_EQ(app.ui_state.open_dialog->s("tab"), "layout");
    ASSERT_NE(driver.widget("Rule On"), nullptr);
    EXPECT_TRUE(driver.widget("Rule On")->checked);
    driver.step(3);  // the window takes a few frames to grow to the page and centre again
    ASSERT_TRUE(driver.click("Span Footnotes Across Columns"));
    ASSERT_TRUE(driver.click("Rule On"));
    // The widget is looked up again after the click, as a pointer from an earlier frame would
    // describe the box before it was unticked.
    EXPECT_FALSE(driver.widget("Rule On")->checked);
    ASSERT_TRUE(driver.click("spaceBetween"));
    input::Modifiers ctrl;
    ctrl.ctrl = ctrl.command = true;
    driver.press(input::Key::A, ctrl);
    driver.type("2 mm");
    ASSERT_TRUE(driver.click("  OK  "));
    ASSERT_FALSE(driver.sink.commands.empty());
    EXPECT_EQ(driver.sink.commands.back().id, "footnote.options");
    const Value& args = driver.sink.commands.back().args;
    EXPECT_EQ(args["style"], "upperRoman");
    // The separator was never edited here, yet must arrive as a real tab, although the field holds
    // it as "^t".
    EXPECT_EQ(args["separator"], "\t");
    EXPECT_EQ(args["spanColumns"], true);
    // The rule is on in a new document: unticked, "on" goes as false with the other values.
    EXPECT_EQ(args["rule"]["on"], false);
    EXPECT_EQ(args["rule"]["weight"], 1.0);
    EXPECT_NEAR(args["spaceBetween"].get<double>(), 2 * MM, 1e-9);
    // Read back from the engine: turning the rule off has to be stored as false, which it would
    // not be if an unticked box were simply left out.
    const Value options = *app.session.execute("footnote.options", Value::object());
    EXPECT_EQ(options["style"], "upperRoman");
    EXPECT_EQ(options["rule"]["on"], false);
}

// ---- the control channel

TEST(DialogControl, OpenSetConfirmCancel) {
    BrivaneApp app = bare_app();
    // Sends one request through the channel's handler and takes the value out of its answer.
    // std::get throws when the variant holds another alternative, so a method that did not answer
    // with a value at once would fail the test.
    const auto call = [&](const char* method, Value params = Value::object()) {
        return std::get<Value>(brivane::ui::control::handle(app, method, params));
    };
    // Calls made in the wrong state are answered with ok false and a reason. Cancelling with
    // nothing open is the exception and succeeds, so a script may cancel without asking first.
    EXPECT_EQ(call("ui.dialog.confirm"), (Value{{"error", "no dialog open"}, {"ok", false}}));
    EXPECT_EQ(call("ui.dialog.set", {{"field", "x"}}), (Value{{"error", "no dialog open"}, {"ok", false}}));
    EXPECT_EQ(call("ui.dialog.cancel"), (Value{{"ok", true}, {"result", nullptr}}));
    EXPECT_EQ(call("ui.dialog.open", {{"fields", Value::object()}}), (Value{{"error", "missing `id`"}, {"ok", false}}));
    const Value opened = call("ui.dialog.open", {{"id", "newDocument"}, {"fields", {{"pages", 3}, {"o", {{"a", 1}}}}}});
    // The answer to "open" is the record after new_ has worked on it: the nested "o" has become
    // "o.a", and the defaults, such as the A4 preset, are filled in around the given page count.
    EXPECT_EQ(opened["result"]["fields"]["pages"], 3);
    EXPECT_EQ(opened["result"]["fields"]["o.a"], 1);
    EXPECT_EQ(opened["result"]["fields"]["preset"], "A4");
    EXPECT_EQ(call("ui.dialog.set", {{"value", 1}}), (Value{{"error", "missing `field`"}, {"ok", false}}));
    // A value is stored as given: an object stays one field.
    const Value set = call("ui.dialog.set", {{"field", "o"}, {"value", {{"b", 2}}}});
    EXPECT_EQ(set["result"]["fields"]["o"], (Value{{"b", 2}}));
    EXPECT_EQ(call("ui.dialog.set", {{"field", "width"}, {"value", "210mm"}})["ok"], true);
    const Value confirmed = call("ui.dialog.confirm");
    EXPECT_EQ(confirmed["ok"], true) << confirmed.dump();
    EXPECT_FALSE(app.ui_state.open_dialog);
    const Value page = call("document.inspect")["result"]["spreads"][0]["pages"][0];
    // The bounds hold the left edge at index 0 and the right edge at index 2, so their difference
    // is the page width. The "210mm" set above, written without a blank, has reached the document.
    EXPECT_NEAR(page["bounds"][2].get<double>() - page["bounds"][0].get<double>(), 210 * MM, 1e-6);
    EXPECT_EQ(call("document.inspect")["result"]["spreads"].size() > 0, true);
    // Opening does not check the id: an unknown one gives a record without fields, and it is
    // confirm() that would refuse it.
    EXPECT_EQ(call("ui.dialog.open", {{"id", "anything"}})["result"],
              (Value{{"fields", Value::object()}, {"id", "anything"}}));
    EXPECT_EQ(call("ui.dialog.cancel"), (Value{{"ok", true}, {"result", nullptr}}));
    EXPECT_FALSE(app.ui_state.open_dialog);
}


// ---- numbers read in the unit their field shows

// The one reader of a dialog's lengths: what the field showed when the dialog opened (or last
// named a unit), what was typed over it, in which language, and the points it reads as. A bare
// number is in the unit on screen; a suffix or the picas notation wins; a JSON number stays
// points; a field that never showed a unit reads bare numbers as picas.
TEST(DialogRecord, BareNumbersReadInTheUnitTheFieldShows) {
    // Points per centimetre, ten times MM, for the row where a typed suffix overrides the field's
    // millimetres.
    constexpr double CM = 72.0 / 2.54;
    const std::optional<double> none;
    const struct {
        // What the field showed at opening settles the unit of a bare number typed later: over "15
        // mm", "20" is 20 mm, and over "1p0", "2" is 24 points. A sum takes that unit too, so
        // "10+5" is 15 mm. The JSON number 10 stays 10 points. 1e308 taken as millimetres would be
        // about 2.8e308 points, past the largest double, and reads as absent.
        Value shown;  // null: the field showed nothing
        Value typed;
        bool french;
        std::optional<double> points;
    } cases[] = {
        {"15 mm", "20", false, 20 * MM},
        {"15 mm", "20", true, 20 * MM},
        {"6,35 mm", "4,233", true, 4.233 * MM},
        {"6.35 mm", "4.233", false, 4.233 * MM},
        {"15 mm", "2 cm", false, 2 * CM},
        {"15 mm", "1p6", false, 18.0},
        {"15 mm", "10+5", false, 15 * MM},
        {"1p0", "2", false, 24.0},
        {"12p", "1", false, 12.0},
        {"0.5 in", "1", false, 72.0},
        {"2\"", "1", false, 72.0},
        {"12 pt", "12", false, 12.0},
        {"6pt", "1,5", true, 1.5},
        {"3c6", "1", false, brivane::geom::CICERO},
        {"15 mm", 10, false, 10.0},
        {nullptr, "12", false, 144.0},
        {"12", "12", false, 144.0},
        {"15 mm", "abc", false, none},
        {"15 mm", "1e308", false, none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown.dump() + " then " + c.typed.dump());
        // Lives to the end of the iteration and is made before the record, so that the shown text
        // and the typed one are read in the same language.
        ui_test::HookLanguage language(c.french);
        Dialog d = c.shown.is_null() ? Dialog::new_("x", Value::object()) : Dialog::new_("x", Value{{"k", c.shown}});
        // Written straight into the fields after new_, as typing does. Had it gone through new_,
        // it would count as the text the field was opened with, and its unit would be lost.
        d.fields["k"] = c.typed;
        const std::optional<double> read = d.m("k");
        ASSERT_EQ(read.has_value(), c.points.has_value());
        if (c.points) {
            EXPECT_NEAR(*read, *c.points, 1e-9);
        }
    }
    // The units texts name.
    using brivane::geom::Unit;
    const std::pair<const char*, std::optional<Unit>> named[] = {
        {"15 mm", Unit::millimeters}, {"1p0", Unit::picas},  {"p6", Unit::picas},   {"6pt", Unit::points},
        {"2 in", Unit::inches},       {"3c6", Unit::ciceros}, {"12", std::nullopt}, {"10mm+2", std::nullopt},
        {"Top", std::nullopt},        {"", std::nullopt},     {"4 Q", Unit::q},     {"2,5 cm", Unit::centimeters},
    };
    // named_unit looks for a unit in the whole text. A plain number names none, nor does the sum
    // "10mm+2", and the "p" that ends "Top" is not taken for picas, although "p6" is.
    for (const auto& [text, unit] : named) EXPECT_EQ(brivane::geom::named_unit(text), unit) << text;
    // New Document's margins show the preset's millimetres: 20 typed there is 20 mm.
    Dialog doc = Dialog::new_("newDocument", Value::object());
    doc.fields["marginTop"] = "20";
    // Read as picas, the 20 would come to 240 points; as millimetres it is about 56.69. The same
    // row without an opened value would take the first reading.
    EXPECT_NEAR(dialogs::new_document_args(doc, "U")["margins"]["top"].get<double>(), 20 * MM, 1e-9);
}

// OK refuses a length that does not read or lies below zero, naming the field and the reason,
// and sends nothing; an emptied field shows what it showed; an untouched Paragraph Style Options
// OK sends nothing.
TEST(DialogWindow, LengthsRefusedByNameAndEmptiedFieldsKept) {
    const struct {
        const char* id;
        const char* key;
        const char* typed;
        // The limit is quoted in the unit of the field: "0 mm" for a margin, "0p0" for the text
        // frame's gutter, "0 pt" for footnotes. With the English point, "1,5" is no number at all,
        // where "1.5" is one that is not whole.
        const char* status;
        const char* tab = nullptr;  // the page of a dialog with pages
    } cases[] = {
        {"newDocument", "marginTop", "-5", "Top: \u201c-5\u201d is too small: at least 0 mm"},
        {"newDocument", "marginTop", "1e308", "Top: \u201c1e308\u201d is too large for a length"},
        {"newDocument", "bleed", "zz", "Bleed: \u201czz\u201d is not a number"},
        {"textFrameOptions", "columns", "abc", "Number of columns: \u201cabc\u201d is not a number"},
        {"textFrameOptions", "columns", "-3", "Number of columns: \u201c-3\u201d is too small: at least 1"},
        {"textFrameOptions", "columns", "1e308", "Number of columns: \u201c1e308\u201d is too large: at most 40"},
        {"textFrameOptions", "columns", "1.5", "Number of columns: \u201c1.5\u201d is not a whole number"},
        {"textFrameOptions", "gutter", "-1", "Gutter: \u201c-1\u201d is too small: at least 0p0"},
        {"footnoteOptions", "spaceBefore", "-5",
         "Minimum Space Before First Footnote: \u201c-5\u201d is too small: at least 0 pt", "layout"},
        {"footnoteOptions", "rule.weight", "zz", "Weight: \u201czz\u201d is not a number", "layout"},
        {"footnoteOptions", "startAt", "1,5", "Start at: \u201c1,5\u201d is not a number", "numbering"},
        {"footnoteOptions", "startAt", "-1", "Start at: \u201c-1\u201d is too small: at least 0", "numbering"},
        {"fittingOptions", "cropLeft", "zz", "Left: \u201czz\u201d is not a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.typed);
        Window w(Dialog::new_(c.id, c.tab ? Value{{"tab", c.tab}} : Value::object()));
        // The dialog is first drawn with its own values, so the text written next counts as a
        // change to a field already on show.
        w.driver.step(2);
        w.app.ui_state.open_dialog->fields[c.key] = c.typed;
        w.driver.step();
        w.app.ui_state.open_dialog->fields["confirm"] = true;
        w.driver.step();
        ASSERT_TRUE(w.app.ui_state.open_dialog);
        EXPECT_EQ(w.app.ui_state.status_text, c.status);
        // A refused field stops OK before any command, so the log stays empty even where the rest
        // of the dialog could have been sent.
        EXPECT_TRUE(w.ran().empty());
    }
}

// By hand, with keys: a number field emptied shows again what it showed once the keyboard leaves
// it, and OK takes that value. A refusal said in the dialog stays while no field takes a value,
// and goes once the refused field, or another of the dialog, takes one.
TEST(DialogWindow, EmptiedFieldsShowWhatTheyShowedAndARefusalGoesOnTheNextValue) {
    input::Modifiers ctrl;
    ctrl.ctrl = ctrl.command = true;
    // Replaces a field's text as a user would: click for the focus, select everything, type.
    // Typing an empty text would leave the selection standing, so emptying a field takes a
    // Backspace. The answer is false when no such widget was found.
    const auto retype = [&](Window& w, const char* key, std::string_view text) {
        if (!w.click(key)) return false;
        w.driver.press(input::Key::A, ctrl);
        if (text.empty()) w.driver.press(input::Key::Backspace);
        else w.driver.type(text);
        w.settle();
        return true;
    };
    for (const char* key : {"marginTop", "width", "bleed"}) {
        SCOPED_TRACE(key);
        Window w(Dialog::new_("newDocument", Value::object()));
        const std::string shown = w.dialog().s(key);
        ASSERT_FALSE(shown.empty());
        ASSERT_TRUE(retype(w, key, ""));
        // While the keyboard is still in the field it stays empty; filling it at once would make
        // it impossible to clear a field and type something new.
        EXPECT_EQ(w.dialog().s(key), "");
        w.driver.press(input::Key::Tab);
        w.settle();
        // Leaving with Tab puts the earlier text back. OK then reads an ordinary length and goes
        // through, where a field still empty would be refused as needing a value.
        EXPECT_EQ(w.dialog().s(key), shown);
        w.driver.press(input::Key::Enter);
        EXPECT_FALSE(w.app.ui_state.open_dialog);
        ASSERT_EQ(w.ran(), std::vector<std::string>{"file.new"});
    }
    // Pins the text the loop compares with; there the shown value is taken from the dialog itself,
    // so the loop alone would not notice a changed default.
    EXPECT_EQ(Window(Dialog::new_("newDocument", Value::object())).dialog().s("marginTop"), "15 mm");

    const struct {
        const char* refused;  // the field OK refused
        const char* typed;
        // May be the refused field or a different one. In the mixed rows the refused text is still
        // in place when the other field takes its value, and the message goes all the same.
        const char* next;  // the field that takes a value then
        const char* value;
    } cases[] = {
        {"marginTop", "-5", "marginTop", "5"},
        {"marginTop", "zz", "bleed", "1 mm"},
        {"bleed", "1e308", "marginTop", "20"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.refused) + " then " + c.next);
        Window w(Dialog::new_("newDocument", Value::object()));
        ASSERT_TRUE(retype(w, c.refused, c.typed));
        w.app.ui_state.open_dialog->fields["confirm"] = true;
        w.settle();
        ASSERT_TRUE(w.app.ui_state.open_dialog);
        const std::string said = w.dialog().s("status");
        EXPECT_NE(said.find(c.typed), std::string::npos) << said;
        EXPECT_TRUE(w.ran().empty());
        // More frames without any input: drawing alone must not clear the message, or it would
        // vanish before it could be read.
        w.settle();
        EXPECT_EQ(w.dialog().s("status"), said) << "no field took a value";
        ASSERT_TRUE(retype(w, c.next, c.value));
        // The key itself is removed, not set to an empty text, so the record is back to the form
        // it had before the refusal.
        EXPECT_FALSE(w.dialog().fields.contains("status")) << w.dialog().s("status");
    }
}

}  // namespace dialogs_test
