// The start screen, its template cards and the new-from-template dialog: the preview cache and
// its memory of failures, the dialog's fields and what OK sends for each template and for bad
// input, the cards and the InDesign guide driven through frames.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/cmd/quendrel.h"
#include "support/driver.h"
#include "ui/app.h"
#include "ui/dialogs/confirm.h"
#include "ui/dialogs/dialog.h"
#include "ui/indesign.h"
#include "ui/kit/gl.h"
#include "ui/kit/memory.h"
#include "ui/modals.h"
#include "ui/quendrel/start.h"
#include "ui/quendrel/template.h"

namespace start_test {

namespace q = brivane::ui::quendrel;
namespace tq = brivane::engine::cmd::quendrel;
namespace kit = brivane::ui::kit;
namespace input = brivane::ui::input;
using brivane::json::Value;
using brivane::ui::BrivaneApp;
using brivane::ui::Dialog;
using brivane::ui::testing::FrameDriver;

// ---- previews

TEST(TemplatePreview, MadeOncePerKeyAndLanguageAndAFailureIsRemembered) {
    kit::FakeTextureStore store, tiny(1);  // outlive the memory holding their textures
    kit::IdMemory memory;
    std::vector<std::string> asked;
    const q::PreviewMaker make = [&](std::string_view key, const std::string& language) -> std::optional<q::PreviewImage> {
        asked.push_back(std::string(key) + "/" + language);
        if (key == "carnet") return std::nullopt;
        return q::PreviewImage{std::vector<std::uint8_t>(2 * 3 * 4, 200), 2, 3};
    };
    // A failure is tried once per language, then answered from memory on every later frame.
    for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(q::preview(memory, store, "carnet", "fr", make), nullptr);
    EXPECT_EQ(q::preview(memory, store, "carnet", "", make), nullptr);
    EXPECT_EQ(asked, (std::vector<std::string>{"carnet/fr", "carnet/"}));
    // A made preview is kept; each language has its own.
    const auto zine = q::preview(memory, store, "zine", "fr", make);
    ASSERT_NE(zine, nullptr);
    EXPECT_EQ(zine->width(), 2);
    EXPECT_EQ(zine->height(), 3);
    EXPECT_EQ(q::preview(memory, store, "zine", "fr", make), zine);
    EXPECT_NE(q::preview(memory, store, "zine", "", make), zine);
    EXPECT_EQ(asked.size(), 4u);
    EXPECT_EQ(store.count(), 2u);
    // Pixels the store cannot take count as a failure too.
    EXPECT_EQ(q::preview(memory, tiny, "livret", "", make), nullptr);
    EXPECT_EQ(q::preview(memory, tiny, "livret", "", make), nullptr);
    EXPECT_EQ(asked.size(), 5u);
    // Making nothing at all (an empty maker) is a failure, not a crash.
    EXPECT_EQ(q::preview(memory, store, "affiche", "", q::PreviewMaker()), nullptr);
}

TEST(TemplatePreview, TheFirstPageAt220PixelsOnItsLongerSide) {
    const auto zine = q::render_preview("zine", "");  // 105 × 148 mm
    ASSERT_TRUE(zine);
    EXPECT_EQ(zine->height, 220u);
    EXPECT_EQ(zine->width, 156u);
    EXPECT_EQ(zine->rgba.size(), std::size_t{zine->width} * zine->height * 4);
    const auto carnet = q::render_preview("carnet", "fr");  // 148.5 × 105 mm, landscape
    ASSERT_TRUE(carnet);
    EXPECT_EQ(carnet->width, 220u);
    EXPECT_EQ(carnet->height, 156u);
    EXPECT_FALSE(q::render_preview("nope", ""));
}

// ---- the dialog's fields and what OK sends

TEST(TemplateDialog, FieldsOfEachTemplateAndOfAnUnknownKey) {
    const Dialog zine = q::template_dialog("zine");
    EXPECT_EQ(zine.id, "qdTemplate");
    EXPECT_EQ(zine.to_value()["fields"],
              (Value{{"template", "zine"}, {"width", "105"}, {"height", "148"}, {"pages", 8}, {"facing", true},
                     {"marginTop", "8"}, {"marginBottom", "10"}, {"marginInside", "10"}, {"marginOutside", "8"},
                     {"bleed", "3"}, {"layout", true}}));
    const Dialog vierge = q::template_dialog("vierge");
    EXPECT_EQ(vierge.to_value()["fields"],
              (Value{{"template", "vierge"}, {"width", "210"}, {"height", "297"}, {"pages", 1}, {"facing", false},
                     {"marginTop", "15"}, {"marginBottom", "15"}, {"marginInside", "15"}, {"marginOutside", "15"},
                     {"bleed", "3"}, {"layout", false}}));
    for (const char* key : {"", "Carnet", "zine ", "nope"}) {
        const Dialog d = q::template_dialog(key);
        EXPECT_EQ(d.s("template"), "carnet") << key;
        EXPECT_EQ(d.s("width"), "148.5") << key;  // a decimal point in every language
        EXPECT_EQ(d.fields.at("pages"), 16) << key;
        EXPECT_EQ(d.s("bleed"), "0") << key;
    }
}

TEST(TemplateDialog, WhatOkSendsForEachCard) {
    for (const tq::Template& t : tq::templates()) {
        const Value args = q::template_args(q::template_dialog(t.key), "fr");
        const Value want = {{"template", std::string(t.key)},
                            {"layout", t.key != "vierge"},
                            {"facing", t.facing},
                            {"lang", "fr"},
                            {"width", t.width},
                            {"height", t.height},
                            {"bleed", t.bleed},
                            {"pages", t.pages},
                            {"margins", {t.margins[0], t.margins[1], t.margins[2], t.margins[3]}}};
        EXPECT_EQ(args, want) << t.key;
    }
}

TEST(TemplateDialog, EditedAndBadFields) {
    const struct {
        const char* name;
        Value fields;  // set over "zine"'s
        Value want;    // the members expected (null: absent)
    } cases[] = {
        {"a decimal comma", {{"width", "12,5"}}, {{"width", 12.5}}},
        {"with its unit", {{"width", "12,5 mm"}}, {{"width", 12.5}}},
        {"infinite", {{"height", "inf"}, {"bleed", "-inf"}}, {{"height", "absent"}, {"bleed", "absent"}}},
        {"unreadable", {{"width", "wide"}, {"bleed", ""}}, {{"width", "absent"}, {"bleed", "absent"}}},
        {"no pages", {{"pages", "0"}}, {{"pages", 1}}},
        {"negative pages", {{"pages", "-1"}}, {{"pages", 1}}},
        {"a fraction of pages", {{"pages", "2.9"}}, {{"pages", 2}}},
        {"many pages", {{"pages", "5000"}}, {{"pages", 5000}}},
        {"pages beyond a double", {{"pages", "1e400"}}, {{"pages", "absent"}}},
        {"infinite pages", {{"pages", "inf"}}, {{"pages", "absent"}}},  // a word is not a number
        {"pages not a number", {{"pages", "nan"}}, {{"pages", "absent"}}},
        {"more pages than a page count holds",
         {{"pages", "1e308"}},
         {{"pages", std::numeric_limits<std::uint64_t>::max()}}},
        {"one margin cleared", {{"marginTop", ""}, {"marginBottom", "20"}}, {{"margins", "absent"}}},
        {"margins edited", {{"marginTop", "1"}, {"marginInside", "2,5"}}, {{"margins", {1.0, 10.0, 2.5, 8.0}}}},
        {"a key outside the table", {{"template", "nope"}}, {{"template", "nope"}}},
        {"a template that is not text", {{"template", 3}}, {{"template", "vierge"}}},
        {"flags that are not booleans", {{"layout", "yes"}, {"facing", 1}}, {{"layout", false}, {"facing", false}}},
    };
    for (const auto& c : cases) {
        Dialog d = q::template_dialog("zine");
        for (const auto& [k, v] : c.fields.items()) d.fields.insert_or_assign(k, v);
        const Value args = q::template_args(d, "");
        EXPECT_EQ(args["lang"], "") << c.name;
        for (const auto& [k, v] : c.want.items()) {
            if (v == "absent") EXPECT_FALSE(args.contains(k)) << c.name << ": " << args.dump();
            else EXPECT_EQ(args.value(k, Value("absent")), v) << c.name << ": " << k;
        }
    }
}

BrivaneApp bare_app();

// Margins that leave no room on the page, a field's text that does not read or lies beyond its
// bounds (more pages than a template makes, a negative margin) are refused with the reason, a
// field's by its label: the dialog stays as typed and no document is made.
TEST(TemplateDialog, MarginsWithinThePageAndPagesWithinBounds) {
    BrivaneApp app = bare_app();
    struct Case {
        const char* name;
        Value fields;
        const char* status;  // "" where OK makes the document
    };
    const std::string no_room =
        "The margins leave no room on the page: top and bottom must be less than the height together, inside and "
        "outside less than the width";
    const Case cases[] = {
        {"top larger than the page", {{"height", "148"}, {"marginTop", "200"}}, no_room.c_str()},
        {"top and bottom fill the height",
         {{"height", "148"}, {"marginTop", "74"}, {"marginBottom", "74"}},
         no_room.c_str()},
        {"inside and outside past the width",
         {{"width", "105"}, {"marginInside", "60"}, {"marginOutside", "50"}},
         no_room.c_str()},
        {"a page count of 1e308", {{"pages", "1e308"}}, "Pages: \u201c1e308\u201d is too large: at most 999"},
        {"a fraction of pages", {{"pages", "2.5"}}, "Pages: \u201c2.5\u201d is not a whole number"},
        {"a negative margin", {{"marginTop", "-5"}}, "Top: \u201c-5\u201d is too small: at least 0"},
        {"a width that is no number", {{"width", "wide"}}, "Width: \u201cwide\u201d is not a number"},
        {"margins that fit", {{"height", "148"}, {"marginTop", "20"}, {"marginBottom", "20"}}, ""},
    };
    for (const Case& c : cases) {
        Dialog d = q::template_dialog("zine");
        for (const auto& [k, v] : c.fields.items()) d.fields.insert_or_assign(k, v);
        app.ui_state.open_dialog = d;
        const std::size_t docs = app.session.docs.size();
        const auto made = brivane::ui::dialogs::confirm(app);
        if (std::string_view(c.status).empty()) {
            EXPECT_TRUE(made) << c.name << ": " << made.error();
            EXPECT_EQ(app.session.docs.size(), docs + 1) << c.name;
            continue;
        }
        EXPECT_FALSE(made) << c.name;
        EXPECT_EQ(app.ui_state.status_text, c.status) << c.name;
        ASSERT_TRUE(app.ui_state.open_dialog) << c.name;
        // As typed, the reason perhaps in its status line.
        Dialog kept = *app.ui_state.open_dialog;
        if (kept.fields.contains("status")) {
            EXPECT_EQ(kept.s("status"), c.status) << c.name;
            kept.fields.erase("status");
        }
        EXPECT_EQ(kept, d) << c.name;
        EXPECT_EQ(app.session.docs.size(), docs) << c.name;
    }
}

BrivaneApp bare_app() {
    BrivaneApp app{brivane::engine::Session()};
    app.ui_state.language = "";
    return app;
}

TEST(TemplateDialog, OkMakesTheDocumentAndARefusalKeepsTheDialog) {
    BrivaneApp app = bare_app();
    Dialog d = q::template_dialog("zine");
    d.fields.insert_or_assign("pages", "0");
    d.fields.insert_or_assign("width", "112,5 mm");
    app.ui_state.open_dialog = d;
    const auto made = brivane::ui::dialogs::confirm(app);
    ASSERT_TRUE(made) << made.error();
    EXPECT_FALSE(app.ui_state.open_dialog);
    const Value doc = app.session.execute("document.inspect", Value::object()).value();
    std::size_t pages = 0;
    for (const Value& s : doc["spreads"]) pages += s["pages"].size();
    EXPECT_EQ(pages, 1u);
    // The engine refuses a key outside the table: its reason is the status, the dialog stays.
    d.fields.insert_or_assign("template", "nope");
    app.ui_state.open_dialog = d;
    const auto refused = brivane::ui::dialogs::confirm(app);
    ASSERT_FALSE(refused);
    EXPECT_NE(app.ui_state.status_text.find("nope"), std::string::npos) << app.ui_state.status_text;
    ASSERT_TRUE(app.ui_state.open_dialog);
    EXPECT_EQ(*app.ui_state.open_dialog, d);
    // "app.templates" opens the chosen template's dialog, "carnet" for anything else.
    ASSERT_TRUE(app.run("app.templates", {{"template", "affiche"}}));
    EXPECT_EQ(*app.ui_state.open_dialog, q::template_dialog("affiche"));
    ASSERT_TRUE(app.run("app.templates", {{"template", 7}}));
    EXPECT_EQ(app.ui_state.open_dialog->s("template"), "carnet");
}

// ---- through frames

// Clicks (once, or twice in quick succession) the last frame's last widget of this kind and
// key; false when there is none.
bool click_last(FrameDriver& d, std::string_view kind, std::string_view key, int clicks = 1) {
    const kit::WidgetRecord* found = nullptr;
    for (const auto& w : d.log().last())
        if (w.kind == kind && w.key == key) found = &w;
    if (!found) return false;
    const auto c = found->rect.centre();
    d.send({input::PointerMoved{c.x, c.y}});
    d.step();
    for (int i = 0; i < clicks; ++i) {
        d.send({input::PointerButton{c.x, c.y, input::Button::Primary, true, {}}});
        d.step();
        d.send({input::PointerButton{c.x, c.y, input::Button::Primary, false, {}}});
        d.step();
    }
    d.settle();
    return true;
}

std::size_t cards(const FrameDriver& d) {
    std::size_t n = 0;
    for (const auto& w : d.log().last()) n += w.kind == "card" && w.key != "indesign";
    return n;
}

TEST(StartScreen, CardsOpenTheDialogWhoseCardsResetAndConfirmIt) {
    // The store outlives the app and the previews the toolkit's memory keeps.
    kit::FakeTextureStore store;
    struct Evict {
        ~Evict() { kit::memory().evict_all<std::shared_ptr<kit::GlTexture>>(); }
    } evict;
    BrivaneApp app = bare_app();
    app.textures = &store;
    FrameDriver driver(app);
    driver.step(3);
    ASSERT_EQ(cards(driver), 7u);
    for (const tq::Template& t : tq::templates()) EXPECT_NE(driver.widget(t.key), nullptr) << t.key;
    EXPECT_GE(store.count(), 7u);  // one preview a card, and the brand images
    // A click opens the dialog for that card.
    ASSERT_TRUE(click_last(driver, "card", "zine"));
    ASSERT_TRUE(app.ui_state.open_dialog);
    EXPECT_EQ(*app.ui_state.open_dialog, q::template_dialog("zine"));
    driver.step(3);
    EXPECT_EQ(cards(driver), 14u);  // the start screen's under the dialog's
    // An edit, then the selected card keeps it; another card resets every field.
    app.ui_state.open_dialog->fields.insert_or_assign("width", "99");
    ASSERT_TRUE(click_last(driver, "card", "zine"));
    EXPECT_EQ(app.ui_state.open_dialog->s("width"), "99");
    ASSERT_TRUE(click_last(driver, "card", "affiche"));
    EXPECT_EQ(*app.ui_state.open_dialog, q::template_dialog("affiche"));
    // A double click on another card makes its document at once, with that card's values.
    driver.sink.commands.clear();
    ASSERT_TRUE(click_last(driver, "card", "portfolio", 2));
    EXPECT_FALSE(app.ui_state.open_dialog);
    ASSERT_FALSE(driver.sink.commands.empty());
    EXPECT_EQ(driver.sink.commands.back().id, "quendrel.newFromTemplate");
    EXPECT_EQ(driver.sink.commands.back().args, q::template_args(q::template_dialog("portfolio"), ""));
    ASSERT_TRUE(app.session.active_state());
    driver.step(2);
    EXPECT_EQ(cards(driver), 0u);  // a document is open: no start screen
}

TEST(StartScreen, FooterLinksAndButtonsRunTheirCommands) {
    BrivaneApp app = bare_app();
    FrameDriver driver(app);
    driver.step(2);
    // The footer under the cards, scrolled into view. (The first buttons lie under the test
    // runs' own controls.)
    const kit::WidgetRecord* vierge = driver.widget("vierge");
    ASSERT_NE(vierge, nullptr);
    const auto over = vierge->rect.centre();
    for (int i = 0; i < 10; ++i) {
        driver.send({input::PointerMoved{over.x, over.y}, input::Scroll{0, -5, std::nullopt}});
        driver.step();
    }
    driver.settle();
    const struct {
        const char* kind;
        const char* key;
        const char* command;
    } cases[] = {
        {"link", "help.appPage", "help.appPage"},
        {"link", "help.github", "help.github"},
        {"button", "  Import a Folder of Images\u2026  ", "app.importImageFolder"},
    };
    for (const auto& c : cases) {
        app.ui_state.open_dialog.reset();
        driver.step();
        driver.sink.commands.clear();
        ASSERT_TRUE(click_last(driver, c.kind, c.key)) << c.key;
        ASSERT_FALSE(driver.sink.commands.empty()) << c.key;
        EXPECT_EQ(driver.sink.commands.front().id, c.command) << c.key;
        EXPECT_EQ(driver.sink.commands.front().args, Value::object()) << c.key;
    }
}

TEST(IndesignGuide, OpensWithItsNoticeAndClosesThreeWays) {
    BrivaneApp app = bare_app();
    FrameDriver driver(app);
    driver.step(2);
    // The start screen's card opens it without a notice.
    ASSERT_TRUE(click_last(driver, "button", "Step by step"));
    EXPECT_TRUE(app.ui_state.idml_guide_open);
    driver.step(2);
    EXPECT_NE(driver.widget("Working with InDesign"), nullptr);
    EXPECT_EQ(driver.widget("notice"), nullptr);
    EXPECT_EQ(brivane::ui::modals(app).top(), brivane::ui::indesign::GUIDE_MODAL);
    ASSERT_TRUE(click_last(driver, "button", "  Close  "));
    EXPECT_FALSE(app.ui_state.idml_guide_open);
    // A refused file: its message is the notice; Escape closes and drops it.
    brivane::ui::indesign::refuse_indd(app, "/Users/x/Book.indd");
    driver.step(2);
    const kit::WidgetRecord* notice = driver.widget("notice");
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text, app.ui_state.status_text);
    driver.press(input::Key::Escape);
    EXPECT_FALSE(app.ui_state.idml_guide_open);
    EXPECT_FALSE(app.ui_state.idml_notice);
    driver.step(1);
    EXPECT_EQ(driver.widget("notice"), nullptr);
    // In French, every text of the guide but the notice; the Open button closes it and asks
    // for an IDML file.
    app.ui_state.language = "fr";
    brivane::ui::indesign::refuse_indd(app, "C:\\Work\\Cover.indd");
    app.ui_state.language = "";
    driver.step(2);
    ASSERT_NE(driver.widget("notice"), nullptr);
    EXPECT_TRUE(driver.widget("notice")->text.starts_with("\xC2\xAB Cover.indd \xC2\xBB"));
    EXPECT_EQ(driver.widget("Working with InDesign")->text, "Working with InDesign");
    app.ui_state.language = "fr";
    driver.step(2);
    EXPECT_EQ(driver.widget("Working with InDesign")->text, "Travailler avec InDesign");
    driver.sink.commands.clear();
    ASSERT_TRUE(click_last(driver, "button", "  Open an InDesign File (IDML)\xE2\x80\xA6  "));
    EXPECT_FALSE(app.ui_state.idml_guide_open);
    EXPECT_FALSE(app.ui_state.idml_notice);
    ASSERT_FALSE(driver.sink.commands.empty());
    EXPECT_EQ(driver.sink.commands.front().id, "app.openIdml");
    // The toolkit's language back to English for the tests that follow.
    app.ui_state.language = "";
    driver.step();
}

}  // namespace start_test
