// The Preferences dialog: its section lists, the text readers of OK, the document settings it
// sends with their limits and omissions, and the confirmation's steps and where they stop.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/tests/fixture.h"
#include "support/driver.h"
#include "ui/app.h"
#include "ui/dialogs/confirm.h"
#include "ui/dialogs/dialog.h"
#include "ui/dialogs/preferences/app_sections.h"
#include "ui/dialogs/preferences/confirm.h"
#include "ui/dialogs/document.h"
#include "ui/dialogs/footnotes.h"
#include "ui/dialogs/objects.h"
#include "ui/i18n.h"
#include "support/text_app.h"

namespace preferences_test {

namespace dialogs = brivane::ui::dialogs;
using brivane::json::Value;
using brivane::ui::BrivaneApp;
using brivane::ui::Dialog;

BrivaneApp app_with(bool document) {
    BrivaneApp app{brivane::engine::Session()};
    app.ui_state.language = "";
    if (document) {
        app.session.add_document(brivane::engine::DocState::new_(brivane::engine::testing::document(1, false, "Prefs")));
        app.session.set_active(0);
    }
    return app;
}

Dialog opened(BrivaneApp& app) {
    EXPECT_TRUE(app.run("app.preferences", Value::object()));
    EXPECT_TRUE(app.ui_state.open_dialog);
    return app.ui_state.open_dialog ? *app.ui_state.open_dialog : Dialog{};
}

TEST(PreferencesText, LinesAndAutocorrectPairs) {
    using Lines = std::vector<std::string>;
    const struct {
        const char* text;
        Lines lines;
    } splits[] = {
        {"", {}},  // an empty list stays empty: no empty word
        {"one", {"one"}},
        {"one\n", {"one"}},  // a final line feed ends the line
        {"one\r\ntwo", {"one", "two"}},
        {"one\n\ntwo", {"one", "", "two"}},
        {"\n", {""}},
    };
    for (const auto& c : splits) EXPECT_EQ(dialogs::text_lines(c.text), c.lines) << c.text;

    using Pairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(dialogs::autocorrect_pairs("Teh -> the\nx \u2192 y\n  \u2192 z\n\n"), (Pairs{{"teh", "the"}, {"x", "y"}}));
    EXPECT_EQ(dialogs::autocorrect_pairs("A \u2192 b \u2192 c"), (Pairs{{"a", "b \u2192 c"}}));
    EXPECT_EQ(dialogs::autocorrect_pairs("\u00C9T\u00C9 -> summer"), (Pairs{{"\u00E9t\u00E9", "summer"}}));
    // A line of text without a separator is refused, naming the line.
    const auto refused = dialogs::autocorrect_pairs("teh -> the\nrecieve receive");
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("line 2"), std::string::npos) << refused.error();
}

TEST(PreferencesDocument, LimitsAndOmissions) {
    BrivaneApp app = app_with(true);
    const Dialog base = opened(app);
    const struct Case {
        const char* key;
        Value value;
        const char* pointer;  // where the value lands in the parameters
        Value sent;           // null: left out
    } cases[] = {
        {"bg.viewThreshold", 2, "/baselineGrid/viewThreshold", 0.05},
        {"bg.viewThreshold", 75, "/baselineGrid/viewThreshold", 0.75},
        {"bg.viewThreshold", 5000, "/baselineGrid/viewThreshold", 40.0},
        {"bg.viewThreshold", "lots", "/baselineGrid/viewThreshold", nullptr},
        {"grid.subdivisions", 0, "/grid/subdivisions", 1},
        {"grid.subdivisions", 150, "/grid/subdivisions", 100},
        {"grid.subdivisions", 2.7, "/grid/subdivisions", 2},
        {"adv.superscriptSize", 0, "/advancedType/superscriptSize", 1.0},
        {"adv.superscriptSize", 300, "/advancedType/superscriptSize", 200.0},
        {"adv.subscriptPosition", -600, "/advancedType/subscriptPosition", -500.0},
        {"adv.subscriptSize", "x", "/advancedType/subscriptSize", nullptr},
        {"bg.start", -3, "/baselineGrid/start", 0.0},
        {"bg.start", "2", "/baselineGrid/start", 24.0},  // a bare number is picas
        {"bg.start", "wide", "/baselineGrid/start", nullptr},
        {"bg.increment", 0, "/baselineGrid/increment", nullptr},
        {"grid.horizontal", -1, "/grid/horizontal", nullptr},
        {"keyboardIncrement", "2", "/keyboardIncrement", 2.0},  // …but points here
        {"keyboardIncrement", "0", "/keyboardIncrement", 0.001},
        {"keyboardIncrement", 5, "/keyboardIncrement", nullptr},  // only a text is read
        {"pasteboard.v", "far", "/pasteboard", nullptr},          // both or neither
    };
    for (const Case& c : cases) {
        Dialog d = base;
        d.opened.clear();  // every field read, as for a dialog a script filled
        d.fields.insert_or_assign(c.key, c.value);
        const Value args = dialogs::document_preference_args(d);
        const Value::json_pointer at(c.pointer);
        if (c.sent.is_null()) {
            EXPECT_FALSE(args.contains(at)) << c.key << " " << c.value << ": " << args.dump();
        } else {
            ASSERT_TRUE(args.contains(at)) << c.key << " " << c.value;
            EXPECT_NEAR(args[at].get<double>(), c.sent.get<double>(), 1e-9) << c.key << " " << c.value;
        }
    }
    // Missing colours take the grids' defaults; the guide colours are left out.
    Dialog bare = base;
    for (const char* key : {"bg.color", "grid.color", "marginColor"}) bare.fields.erase(key);
    const Value args = dialogs::document_preference_args(bare);
    EXPECT_EQ(args["baselineGrid"]["color"], Value::array({140, 205, 230}));
    EXPECT_EQ(args["grid"]["color"], Value::array({200, 200, 200}));
    EXPECT_FALSE(args.contains("marginColor"));
}

// In French the lengths and numbers typed with a decimal comma are read, the keyboard increment's
// bare points too, and those in the point form a script may set still read.
TEST(PreferencesDocument, DecimalCommaReadInFrench) {
    const bool was = brivane::ui::i18n::french_flag().load();
    brivane::ui::i18n::french_flag() = true;
    BrivaneApp app = app_with(true);
    const Dialog base = opened(app);
    const struct Case {
        const char* key;
        const char* typed;
        const char* pointer;
        double sent;
    } cases[] = {
        {"keyboardIncrement", "0,5", "/keyboardIncrement", 0.5},
        {"keyboardIncrement", "0,25 mm", "/keyboardIncrement", 0.25 * 72 / 25.4},
        {"keyboardIncrement", "1.5", "/keyboardIncrement", 1.5},
        {"bg.start", "1p6,5", "/baselineGrid/start", 18.5},
        {"grid.horizontal", "2,5 pt", "/grid/horizontal", 2.5},
        {"adv.superscriptSize", "58,5", "/advancedType/superscriptSize", 58.5},
        {"adv.subscriptPosition", "-12.5", "/advancedType/subscriptPosition", -12.5},
    };
    for (const Case& c : cases) {
        Dialog d = base;
        d.fields.insert_or_assign(c.key, c.typed);
        const Value args = dialogs::document_preference_args(d);
        const Value::json_pointer at(c.pointer);
        ASSERT_TRUE(args.contains(at)) << c.key << " " << c.typed << ": " << args.dump();
        EXPECT_NEAR(args[at].get<double>(), c.sent, 1e-9) << c.key << " " << c.typed;
    }
    brivane::ui::i18n::french_flag() = was;
}

TEST(PreferencesConfirm, EveryStepLandsWhereItBelongs) {
    BrivaneApp app = app_with(true);
    Dialog d = opened(app);
    EXPECT_EQ(dialogs::preference_sections(d).size(), 17u);
    const bool strokes = !app.session.prefs.scaleStrokes;
    d.fields["scaleStrokes"] = strokes;
    d.fields["autocorrectText"] = "teh -> the";
    d.fields["dynamicSpelling"] = true;
    d.fields["userWords"] = "quendrel\nbrivane\n";
    d.fields["storyEditorSize"] = 20;
    d.fields["displayQuality"] = "fast";
    d.fields["richBlack"] = true;
    d.fields["uiScale"] = 125;
    d.fields["snap.zone"] = 7;
    d.fields["horizontalUnits"] = "millimeters";
    d.fields["bg.viewThreshold"] = "50";
    app.ui_state.open_dialog = d;
    const auto done = dialogs::confirm(app);
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(app.session.prefs.scaleStrokes, strokes);
    ASSERT_EQ(app.session.prefs.autocorrectList.size(), 1u);
    EXPECT_TRUE(app.ui_state.dynamicSpelling);
    EXPECT_EQ(app.session.active_state()->doc->userWords, (std::vector<std::string>{"brivane", "quendrel"}));
    EXPECT_EQ(app.ui_state.storyEditorSize, 20);
    EXPECT_EQ(app.ui_state.displayQuality, brivane::render::DisplayQuality::Fast);
    EXPECT_TRUE(app.ui_state.richBlack);
    EXPECT_FLOAT_EQ(app.ui_state.uiScale, 1.25f);
    EXPECT_EQ(app.ui_state.snapZone, 7);
    const Value settings = *app.session.execute("document.preferences", Value::object());
    EXPECT_EQ(settings["horizontalUnits"], "millimeters");
    EXPECT_DOUBLE_EQ(settings["baselineGrid"]["viewThreshold"].get<double>(), 0.5);
    EXPECT_FALSE(app.ui_state.open_dialog);

    // Without a document: the short list, and the branch ends before the document's step.
    BrivaneApp bare = app_with(false);
    Dialog none = opened(bare);
    EXPECT_EQ(dialogs::preference_sections(none).size(), 11u);
    EXPECT_FALSE(none.fields.contains("userWords"));
    none.fields["uiScale"] = 150;
    bare.ui_state.open_dialog = none;
    EXPECT_EQ(dialogs::confirm(bare), Value());
    EXPECT_FLOAT_EQ(bare.ui_state.uiScale, 1.5f);
}

// Where the steps stop: what came before stays applied, what comes after is not done, the answer
// says which step failed, the status says why in the interface's language, and the dialog opens
// again as it was for the value to be mended.
TEST(PreferencesConfirm, StepsStopAtTheFirstFailure) {
    const struct Case {
        const char* name;
        const char* key;
        Value value;
        bool close_document;  // after opening, so that the document's steps fail
        const char* failed;   // the status names this
        bool prefs_written, scale_written, reopened;
        const char* step = "";  // the answer names this step
    } cases[] = {
        {"autocorrect line without an arrow", "autocorrectText", "teh the", false, "Autocorrect line 1", false, false, true},
        {"dictionary without its document", "userWords", "word", true, "No document open", true, false, true,
         "spelling.setWords"},
        {"a unit outside the eleven", "horizontalUnits", "furlongs", false, "Unknown variant \u201cfurlongs\u201d", true,
         true, true, "document.preferences"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BrivaneApp app = app_with(true);
        Dialog d = opened(app);
        const bool strokes = !app.session.prefs.scaleStrokes;  // a change the first step makes
        d.fields.insert_or_assign(c.key, c.value);
        d.fields["scaleStrokes"] = strokes;
        d.fields["uiScale"] = 150;
        if (c.close_document) {
            ASSERT_TRUE(app.session.execute("file.close", Value::object()));
        }
        app.ui_state.open_dialog = d;
        const auto result = dialogs::confirm(app);
        ASSERT_FALSE(result);
        EXPECT_NE(result.error().find(c.step), std::string::npos) << result.error();
        EXPECT_NE(app.ui_state.status_text.find(c.failed), std::string::npos) << app.ui_state.status_text;
        EXPECT_EQ(app.session.prefs.scaleStrokes == strokes, c.prefs_written);
        EXPECT_EQ(app.ui_state.uiScale == 1.5f, c.scale_written);
        EXPECT_EQ(bool(app.ui_state.open_dialog), c.reopened);
        if (c.reopened) {
            auto kept = app.ui_state.open_dialog->fields;
            kept.erase("status");  // why OK was refused, said in the dialog too
            EXPECT_EQ(kept, d.fields);  // every field as typed
        }
    }
}

// In frames: the sections switch by a click, and Enter in the dictionary keeps the dialog open.
TEST(PreferencesWindow, SectionsAndTheDictionaryEditor) {
    BrivaneApp app = app_with(true);
    brivane::ui::testing::FrameDriver driver(app);
    ASSERT_TRUE(app.run("app.preferences", Value::object()));
    driver.settle();
    ASSERT_NE(driver.widget("Include Stroke Weight"), nullptr);  // General first
    ASSERT_TRUE(driver.click("Dictionary"));
    driver.settle();
    ASSERT_TRUE(driver.click("userWords"));
    driver.type("alpha");
    driver.press(brivane::ui::input::Key::Enter);
    driver.type("beta");
    driver.settle();
    ASSERT_TRUE(app.ui_state.open_dialog);
    EXPECT_EQ(app.ui_state.open_dialog->s("userWords"), "alpha\nbeta");
    ASSERT_TRUE(driver.click("  OK  "));
    driver.settle();
    EXPECT_FALSE(app.ui_state.open_dialog);
    EXPECT_EQ(app.session.active_state()->doc->userWords, (std::vector<std::string>{"alpha", "beta"}));
}

// A number Preferences cannot take is refused by the field's name with its bound, the dialog
// stays open and nothing is sent: no setting changes, no undo step.
TEST(PreferencesWindow, RefusedNumbersKeepTheDialog) {
    BrivaneApp app = app_with(true);
    brivane::ui::testing::FrameDriver driver(app);
    const struct Case {
        const char* section;
        const char* key;
        const char* typed;
        const char* status;
    } cases[] = {
        {"grids", "bg.increment", "zz", "Increment Every: \u201czz\u201d is not a number"},
        {"grids", "bg.increment", "-5", "Increment Every: \u201c-5\u201d is too small: at least 0p1"},
        {"grids", "bg.increment", "NaN", "Increment Every: \u201cNaN\u201d is not a number"},
        {"grids", "grid.subdivisions", "2,5", "Subdivisions: \u201c2,5\u201d is not a number"},
        {"grids", "grid.subdivisions", "1e308", "Subdivisions: \u201c1e308\u201d is too large: at most 100"},
        {"units", "keyboardIncrement", "-5", "Cursor Key: \u201c-5\u201d is too small: at least 0.001 pt"},
        {"guides", "pasteboard.h", "-1", "Horizontal Margins: \u201c-1\u201d is too small: at least 0p0"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(app.run("app.preferences", Value::object()));
        app.ui_state.open_dialog->fields["section"] = c.section;
        driver.settle();
        ASSERT_TRUE(app.ui_state.open_dialog) << c.key;
        app.ui_state.open_dialog->fields[c.key] = c.typed;
        const auto before = app.session.active_state()->doc;
        EXPECT_FALSE(dialogs::confirm(app)) << c.key << " " << c.typed;
        EXPECT_EQ(app.ui_state.status_text, c.status) << c.key;
        ASSERT_TRUE(app.ui_state.open_dialog) << c.key;
        EXPECT_EQ(app.ui_state.open_dialog->s(c.key), c.typed);
        EXPECT_EQ(app.session.active_state()->doc, before) << c.key;
        EXPECT_TRUE(app.session.active_state()->history.undo.empty()) << c.key;
        app.ui_state.open_dialog.reset();
    }
}

// ---- OK on a dialog filled from the document

// The dialogs that show the document's settings, in each unit: OK without a change leaves the
// document as it was (no new snapshot, no new revision), even where the shown values are rounded.
TEST(DialogsUntouched, OkChangesNothingInEveryUnit) {
    using Open = void (*)(BrivaneApp&);
    const struct {
        const char* name;
        Open open;
    } dialogs_shown[] = {
        {"preferences", [](BrivaneApp& app) { EXPECT_TRUE(app.run("app.preferences", Value::object())); }},
        {"documentSetup", &dialogs::open_document_setup},
        {"textFrameOptions", &dialogs::open_text_frame_options},
        {"footnoteOptions", &dialogs::open_footnote_options},
    };
    for (const char* unit : {"points", "inches", "millimeters"}) {
        brivane::ui::testing::TextApp t;
        t.select_frame();
        // Values that no unit shows exactly at three decimals.
        t.exec("document.preferences", {{"horizontalUnits", unit},
                                        {"verticalUnits", unit},
                                        {"baselineGrid", {{"increment", 14.0}, {"start", 36.0}}},
                                        {"pasteboard", {100.0, 50.0}}});
        t.exec("object.textFrameOptions", {{"gutter", 13.0}, {"inset", 7.0}});
        t.exec("layout.documentSetup", {{"width", 595.0}, {"bleed", {8.5, 8.5, 8.5, 8.5}}});
        for (const auto& d : dialogs_shown) {
            const auto& state = *t.app.session.active_state();
            const auto before = state.doc;
            const auto version = state.version;
            d.open(t.app);
            ASSERT_TRUE(t.app.ui_state.open_dialog) << d.name;
            ASSERT_EQ(t.app.ui_state.open_dialog->id, d.name);
            const auto done = dialogs::confirm(t.app);
            EXPECT_TRUE(done) << unit << " " << d.name << ": " << done.error();
            EXPECT_EQ(t.app.session.active_state()->doc, before) << unit << " " << d.name;
            EXPECT_EQ(t.app.session.active_state()->version, version) << unit << " " << d.name;
            // And says so, rather than closing without a word.
            EXPECT_TRUE(t.app.ui_state.status_text.ends_with(": nothing changed")) << t.app.ui_state.status_text;
        }
        // One field changed: only it is sent, the others keep their stored values.
        EXPECT_TRUE(t.app.run("app.preferences", Value::object()));
        t.app.ui_state.open_dialog->fields["grid.subdivisions"] = 4;
        ASSERT_TRUE(dialogs::confirm(t.app));
        EXPECT_EQ(t.app.ui_state.status_text, "Preferences: done");  // its work says nothing of itself
        const Value settings = *t.app.session.execute("document.preferences", Value::object());
        EXPECT_EQ(settings["grid"]["subdivisions"], 4) << unit;
        EXPECT_EQ(settings["baselineGrid"]["increment"].get<double>(), 14.0) << unit;
        EXPECT_EQ(settings["baselineGrid"]["start"].get<double>(), 36.0) << unit;
        EXPECT_EQ(settings["pasteboard"], Value::array({100.0, 50.0})) << unit;
        dialogs::open_document_setup(t.app);
        t.app.ui_state.open_dialog->fields["pages"] = 2;
        ASSERT_TRUE(dialogs::confirm(t.app));
        const Value setup = *t.app.session.execute("layout.documentSetup", Value::object());
        EXPECT_EQ(setup["width"].get<double>(), 595.0) << unit;
        EXPECT_EQ(setup["bleed"][0].get<double>(), 8.5) << unit;
    }
}

// Words with a space inside cannot go into the user dictionary: OK is refused, the dialog stays.
TEST(PreferencesConfirm, DictionaryWordsAreSingleWords) {
    BrivaneApp app = app_with(true);
    Dialog d = opened(app);
    d.fields["userWords"] = "quendrel\na b";
    app.ui_state.open_dialog = d;
    const auto done = dialogs::confirm(app);
    ASSERT_FALSE(done);
    EXPECT_EQ(app.ui_state.status_text, "\u201ca b\u201d is not one word: a dictionary word has no spaces");
    ASSERT_TRUE(app.ui_state.open_dialog);
    EXPECT_EQ(app.ui_state.open_dialog->s("userWords"), "quendrel\na b");
    EXPECT_TRUE(app.session.active_state()->doc->userWords.empty());
}

}  // namespace preferences_test
