// The Paragraph panel, the Properties panel's text style, paragraph, bullets and quick-action
// sections, and the Styles panel: what each control sends through the app's road, the rules of
// the shown names and style groups, and the fallbacks of missing or mistyped attributes.
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/styles/styles.h"
#include "engine/cmd/spec.h"
#include "engine/tests/fixture.h"
#include "ui/app.h"
#include "ui/dialogs/confirm.h"
#include "ui/dialogs/dialog.h"
#include "ui/i18n.h"
#include "ui/kit/log.h"
#include "ui/kit/memory.h"
#include "ui/panels/attr_values.h"
#include "ui/panels/paragraph.h"
#include "ui/panels/properties/paragraph.h"
#include "ui/panels/properties/text_style.h"
#include "ui/panels/styles.h"
#include "ui/panels/text_attrs.h"
#include "ui/widgets.h"
#include "support/driver.h"
#include "support/text_app.h"

namespace text_panels_test {

namespace kit = brivane::ui::kit;
namespace input = brivane::ui::input;
namespace panels = brivane::ui::panels;
namespace props = brivane::ui::panels::properties;
namespace styles = brivane::ui::panels::styles;
using brivane::engine::Session;
using brivane::json::Value;
using brivane::ui::BrivaneApp;
using brivane::ui::testing::FrameDriver;
using Sent = std::pair<std::string, Value>;

using brivane::ui::testing::TextApp;

// Sends the move, the press and the release together, at the middle of the recorded rectangle, so
// a widget has to have been drawn before it can be clicked. The wait and the last frame then let a
// delayed click take effect, so callers can check the sent commands as soon as this returns.
void click_at(FrameDriver& d, const kit::WidgetRecord* w, input::Button button = input::Button::Primary,
              input::Modifiers mods = {}) {
    // A fatal assertion returns from this helper alone: a missing widget marks the test as failed,
    // but the caller goes on with its next line.
    ASSERT_TRUE(w);
    // The centre is copied before new frames are drawn, so the record is not read again once input
    // has been sent.
    const kit::Vec2 c = w->rect.centre();
    d.send({input::PointerMoved{c.x, c.y}, input::PointerButton{c.x, c.y, button, true, mods},
            input::PointerButton{c.x, c.y, button, false, mods}});
    d.settle();
    d.wait(1);  // never a double click with the next one
    d.step();   // a paragraph style's click applies once no second click can come
}

// A window whose content is `width` points wide, for the layout under test.
void in_window(float width, const std::function<void()>& body) {
    // Position and size apply to the next window begun, so both have to be set before Begin.
    ImGui::SetNextWindowPos(ImVec2(10, 10));
    ImGui::SetNextWindowSize(ImVec2(width, 900));
    // With zero padding the content is as wide as the window, which makes the widths in the tests
    // exact. Begin takes the padding over, so the style is popped straight after it and the body
    // runs with the usual value.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    // NoDecoration also removes the scrollbar, which would otherwise take width from a tall body.
    ImGui::Begin("text-panels-test", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::PopStyleVar();
    body();
    // ImGui wants End after every Begin, whatever Begin returned.
    ImGui::End();
}

// French for the length of a test.
struct French {
    // The flag and the installed translator are shared by the whole process. Holding them in an
    // object restores both even when a failed ASSERT leaves the test early, so later tests still
    // see English.
    French() {
        brivane::ui::i18n::french_flag() = true;
        kit::translate::install(&brivane::ui::i18n::translate);
    }
    ~French() {
        kit::translate::install(nullptr);
        brivane::ui::i18n::french_flag() = false;
    }
};

// ---- attribute reads

TEST(AttrValues, MissingMistypedAndCounts) {
    const Value a = Value::parse(R"({"para": {"n": 2.5, "i": 3, "s": "x", "b": true, "arr": [4, 5], "bad": [], "str": ["a"],
        "nul": null}, "chars": 5, "paraOverrides": 2, "charOverrides": -1, "f": 2.0, "g": 2.5, "h": "3",
        "paragraphStyle": "Body", "characterStyle": 7})");
    EXPECT_EQ(panels::attr_number(&a, "para", "n"), 2.5);
    EXPECT_EQ(panels::attr_number(&a, "para", "i"), 3);
    // Text, a boolean, an array, a null and an absent member all read as no number; nothing is
    // converted.
    for (const char* k : {"s", "b", "arr", "nul", "none"}) EXPECT_FALSE(panels::attr_number(&a, "para", k)) << k;
    EXPECT_FALSE(panels::attr_number(&a, "chars", "n")) << "a group that is not an object";
    EXPECT_FALSE(panels::attr_number(nullptr, "para", "n"));
    EXPECT_TRUE(panels::attr_bool(&a, "para", "b"));
    // The member holds 3, and the two checks differ only in the fallback. Together they show that
    // the fallback comes back, since a conversion of 3 to true would fail this first one.
    EXPECT_FALSE(panels::attr_bool(&a, "para", "i"));
    EXPECT_TRUE(panels::attr_bool(&a, "para", "i", true)) << "the fallback of a mistyped member";
    // The first element stands for the whole array: [4, 5] reads as 4. An empty array, or one
    // whose first element is text, gives nothing.
    EXPECT_EQ(panels::attr_first(&a, "para", "arr"), 4);
    EXPECT_FALSE(panels::attr_first(&a, "para", "bad"));
    EXPECT_FALSE(panels::attr_first(&a, "para", "str"));
    EXPECT_EQ(panels::attr_count(&a, "paraOverrides"), 2u);
    // A count has to be a whole number that is not negative: -1, 2.5, the text "3" and an absent
    // member all count as 0.
    for (const char* k : {"charOverrides", "g", "h", "none"}) EXPECT_EQ(panels::attr_count(&a, k), 0u) << k;
    EXPECT_EQ(panels::attr_count(&a, "f"), 2u) << "a whole number written as a float";
    EXPECT_EQ(panels::attr_top_text(&a, "paragraphStyle"), "Body");
    EXPECT_FALSE(panels::attr_top_text(&a, "characterStyle"));
}

// ---- style names and groups

TEST(StyleGroups, PathsDisplayNamesAndTheSortedGroupList) {
    struct Case {
        std::string name, group, display;
        bool grouped;
    };
    // The last slash splits a name. "A//B" is cut at its second slash into the group "A/" and the
    // display name "B", and "//" into "/" and an empty name. "/Heads" has an empty group path and
    // still counts as grouped, so has_group cannot be replaced by a test for an empty path.
    const std::vector<Case> cases = {
        {"Body", "", "Body", false},
        {"Heads/Body", "Heads", "Body", true},
        {"Heads/Display/Big", "Heads/Display", "Big", true},
        {"Heads/", "Heads", "", true},
        {"/Heads", "", "Heads", true},
        {"A//B", "A/", "B", true},
        {"//", "/", "", true},
        {"[Basic Paragraph]", "", "[Basic Paragraph]", false},
        {"", "", "", false},
    };
    // The names of the cases are collected here and used again as input of the group list below.
    std::vector<std::string> names;
    for (const Case& c : cases) {
        EXPECT_EQ(styles::group_path(c.name), c.group) << c.name;
        EXPECT_EQ(styles::display_name(c.name), c.display) << c.name;
        EXPECT_EQ(styles::has_group(c.name), c.grouped) << c.name;
        names.push_back(c.name);
    }
    // Byte order: "/" (0x2F) before capitals before small letters before multi-byte text; each
    // path once; no nesting.
    names.insert(names.end(), {"b/x", "B/x", "\xC3\x89t\xC3\xA9/x", "Heads/Other", "Z"});
    // "Heads" comes from three names and is listed once, and "Heads/Display" stands beside it as
    // an entry of its own. The empty entry comes from "/Heads"; names without a slash, such as
    // "Body" and "Z", add none.
    EXPECT_EQ(styles::group_list(names), (std::vector<std::string>{"", "/", "A/", "B", "Heads", "Heads/Display", "b",
                                                                   "\xC3\x89t\xC3\xA9"}));
    EXPECT_TRUE(styles::is_builtin("[None]"));
    // The opening bracket is needed, and an empty name has to be answered without looking at its
    // first character.
    EXPECT_FALSE(styles::is_builtin("None]"));
    EXPECT_FALSE(styles::is_builtin(""));
}

TEST(StyleNames, BuiltInsTranslatedAndThePlusSign) {
    EXPECT_EQ(styles::shown_name("[Basic Paragraph]"), "[Basic Paragraph]");
    // The flag for overrides is true here, yet no plus sign appears: without a style there is
    // nothing to add it to.
    EXPECT_EQ(styles::current_line(std::nullopt, true), "No text selected");
    // The current line keeps the full path, unlike the rows of the list, which show the display
    // name.
    EXPECT_EQ(styles::current_line("Heads/Body", true), "Heads/Body+");
    EXPECT_EQ(props::text_style_shown("Body", false), "Body");
    // Lives until the end of the test, so all the checks below run in French.
    French fr;
    const std::string basic = std::string(*brivane::ui::i18n::french_lookup("[Basic Paragraph]"));
    // Were the French text equal to the English one, the checks below could not tell a translated
    // name from an untouched one.
    ASSERT_NE(basic, "[Basic Paragraph]");
    struct Case {
        std::string name, shown;
    };
    // Translation goes by the whole name. A trailing space or a group in front makes it a user's
    // name, which has to be shown as typed even where the translation table knows the word.
    for (const Case& c : std::vector<Case>{
             {"[Basic Paragraph]", basic},
             {"[None]", std::string(*brivane::ui::i18n::french_lookup("[None]"))},
             {"[No Paragraph Style]", std::string(*brivane::ui::i18n::french_lookup("[No Paragraph Style]"))},
             {"[Basic Paragraph] ", "[Basic Paragraph] "},  // only the exact names
             {"Cancel", "Cancel"},                          // a user's name that is also a key
             {"Heads/[None]", "Heads/[None]"},
         })
        EXPECT_EQ(styles::shown_name(c.name), c.shown) << c.name;
    // The plus sign is added after translation; a lookup of the name with its plus would not find
    // the built-in.
    EXPECT_EQ(props::text_style_shown("[Basic Paragraph]", true), basic + "+");
    EXPECT_EQ(styles::current_line(std::nullopt, false), *brivane::ui::i18n::french_lookup("No text selected"));
}

// ---- the text style section

TEST(TextStyleSection, ChoicesByMode) {
    TextApp t;
    // One style of each kind is added, so both lists hold a built-in followed by a user's style.
    t.exec("style.paragraph.create", {{"name", "Body"}});
    t.exec("style.character.create", {{"name", "Em"}});
    // The reference points into the document that the state holds now. No command runs after this
    // line, so it stays valid for all the cases.
    const brivane::doc::Styles& s = *t.app.session.active_state()->doc->styles;
    struct Case {
        const char* what;
        Value attrs;
        std::uint8_t mode;
        std::string current;
        bool overridden;
    };
    // The overrides of both kinds count in paragraph mode, and neither counts in character mode.
    // The count given as the text "2" reads as 0, so that row is not overridden. A missing style
    // is an empty name in paragraph mode but "[None]" in character mode.
    const std::vector<Case> cases = {
        {"paragraph overrides", {{"paragraphStyle", "[Basic Paragraph]"}, {"paraOverrides", 2}, {"charOverrides", 0}}, 0,
         "[Basic Paragraph]", true},
        {"character overrides count too", {{"paragraphStyle", "Body"}, {"paraOverrides", 0}, {"charOverrides", 3}}, 0,
         "Body", true},
        {"no overrides", {{"paragraphStyle", "Body"}, {"paraOverrides", 0}, {"charOverrides", 0}}, 0, "Body", false},
        {"a missing paragraph style", {{"paraOverrides", "2"}}, 0, "", false},
        {"character mode never overridden", {{"characterStyle", "Em"}, {"charOverrides", 4}}, 1, "Em", false},
        {"a missing character style", Value::object(), 1, "[None]", false},
    };
    for (const Case& c : cases) {
        const props::TextStyleChoices got = props::text_style_choices(&s, &c.attrs, c.mode);
        EXPECT_EQ(got.current, c.current) << c.what;
        EXPECT_EQ(got.overridden, c.overridden) << c.what;
        // The list depends on the mode and not on the attributes, so every case of a mode expects
        // the same names.
        if (c.mode == 0) EXPECT_EQ(got.names, (std::vector<std::string>{"[Basic Paragraph]", "Body"})) << c.what;
        else EXPECT_EQ(got.names, (std::vector<std::string>{"[None]", "Em"})) << c.what;
    }
    EXPECT_EQ(props::text_style_mode(0), 0);
    EXPECT_EQ(props::text_style_mode(1), 1);
    // The mode is a stored number; a value outside the two known ones falls back to paragraph
    // styles.
    EXPECT_EQ(props::text_style_mode(7), 0);
    // No styles and no attributes give an empty list, so both pointers may be null.
    EXPECT_TRUE(props::text_style_choices(nullptr, nullptr, 0).names.empty());
}

TEST(TextStyleSection, EachControlsCommand) {
    TextApp t;
    t.exec("style.paragraph.create", {{"name", "Body"}});
    // The local space before gives the header its plus sign and leaves Clear overrides something
    // to clear further down.
    t.exec("type.para", {{"attrs", {{"spaceBefore", 4}}}});
    // The section is drawn anew on each frame, so whatever a click changes in the app shows up in
    // the records of the next one.
    FrameDriver d([&] { in_window(300, [&] { props::text_style_section(t.app); }); });
    d.step(2);
    const kit::WidgetRecord* header = d.widget_of("textStyleHeader", "text_style");
    ASSERT_TRUE(header);
    EXPECT_EQ(header->text, "[Basic Paragraph]+");
    EXPECT_EQ(header->rect.height(), 34);
    // The section is 8 points narrower than its window: 300 - 8 = 292.
    EXPECT_EQ(header->rect.width(), 292);
    EXPECT_TRUE(d.widget_of("segment", "Paragraph Styles")->checked);

    click_at(d, header);
    EXPECT_EQ(d.keys_of("menuItem"), (std::vector<std::string>{"[Basic Paragraph]", "Body"}));
    EXPECT_TRUE(d.widget_of("menuItem", "[Basic Paragraph]")->checked);
    click_at(d, d.widget_of("menuItem", "Body"));
    ASSERT_FALSE(t.runs.empty());
    // Picking a style from the list keeps the local overrides, which is why clearOverrides is sent
    // as false instead of being left out.
    EXPECT_EQ(t.runs.back(), (Sent{"style.paragraph.apply", {{"name", "Body"}, {"clearOverrides", false}}}));
    EXPECT_EQ(t.attrs()["paraOverrides"], 1) << "the local override survives";
    EXPECT_FALSE(d.widget_of("menuItem", "Body")) << "a choice closes the list";

    click_at(d, d.widget_of("iconToggle", "style-clear"));
    // Clearing is a second apply of the current style, this time with clearOverrides true; there
    // is no separate command for it.
    EXPECT_EQ(t.runs.back(), (Sent{"style.paragraph.apply", {{"name", "Body"}, {"clearOverrides", true}}}));
    EXPECT_EQ(t.attrs()["paraOverrides"], 0);
    click_at(d, d.widget_of("iconToggle", "style-new"));
    EXPECT_EQ(t.runs.back(), (Sent{"style.paragraph.create", Value::object()}));
    for (const char* icon : {"pilcrow-menu", "style-load"}) {
        // Both icons open the same panel. Without the reset, the value left by the first icon
        // would let the second pass without doing anything.
        t.app.ui_state.openPanel.reset();
        click_at(d, d.widget_of("iconToggle", icon));
        EXPECT_EQ(t.app.ui_state.openPanel, "paragraphStyles") << icon;
    }
    // These are toggles by kind but act as plain buttons, so none of them may look pressed, even
    // after its click.
    for (const char* icon : {"pilcrow-menu", "style-new", "style-clear", "style-load"})
        EXPECT_FALSE(d.widget_of("iconToggle", icon)->checked) << icon;

    // Character mode.
    const std::size_t before = t.runs.size();
    click_at(d, d.widget_of("segment", "Character Styles"));
    EXPECT_EQ(t.app.ui_state.textStyleTab, 1);
    // The tab is interface state and belongs to no document, so switching it must not reach the
    // engine.
    EXPECT_EQ(t.runs.size(), before) << "the switch runs no command";
    d.step();
    EXPECT_EQ(d.widget_of("textStyleHeader", "text_style")->text, "[None]");
    EXPECT_EQ(d.widget_of("iconToggle", "pilcrow-menu")->text, "Character Styles panel");
    click_at(d, d.widget_of("iconToggle", "style-clear"));
    EXPECT_EQ(t.runs.size(), before) << "Clear overrides does nothing in character mode";
    click_at(d, d.widget_of("iconToggle", "style-new"));
    EXPECT_EQ(t.runs.back(), (Sent{"style.character.create", Value::object()}));
    click_at(d, d.widget_of("iconToggle", "style-load"));
    EXPECT_EQ(t.app.ui_state.openPanel, "characterStyles");
    click_at(d, d.widget_of("textStyleHeader", "text_style"));
    EXPECT_TRUE(d.widget_of("menuItem", "[None]")->checked);
    click_at(d, d.widget_of("menuItem", "[None]"));
    // The character command carries the name alone here. The Styles panel sends clearOverrides
    // along for the same command.
    EXPECT_EQ(t.runs.back(), (Sent{"style.character.apply", {{"name", "[None]"}}}));

    // The mode survives the interface state's file.
    const auto again = brivane::ui::UiState::from_bytes(t.app.ui_state.to_text());
    // Parsing can fail, so the result is tested before it is read through.
    ASSERT_TRUE(again);
    EXPECT_EQ(again->textStyleTab, 1);
}

TEST(TextStyleSection, OnlyTheHeadingWithoutTextSelection) {
    TextApp t;
    // An empty selection stands for no text selected; the heading remains and the controls below
    // it go.
    t.app.session.active_state()->selection = {};
    FrameDriver d([&] { in_window(300, [&] { props::text_style_section(t.app); }); });
    d.step(2);
    EXPECT_FALSE(d.widget_of("segment", "Paragraph Styles"));
    EXPECT_FALSE(d.widget_of("textStyleHeader", "text_style"));
}

// ---- the paragraph, bullets and quick-action sections

TEST(ParagraphSection, ToggleWidthsAndGaps) {
    struct Case {
        float available, toggle, gap;
    };
    // The nine toggles share the width less 8. At 215 that leaves 207 = 9 × 23, so no gap remains.
    // At 150 the 142 left are divided by nine, about 15.78 each. At 10 the shared width is held at
    // 60, so a toggle stays at about 6.67 and never reaches zero or less. At 300 the toggles take
    // 207 and the eight gaps 75.5, which fits in 292.
    for (const Case& c : std::vector<Case>{{300, 23, 9.4375f}, {150, 142.0f / 9, 0}, {215, 23, 0}, {10, 60.0f / 9, 0}}) {
        const props::AlignLayout l = props::align_layout(c.available);
        EXPECT_FLOAT_EQ(l.toggle, c.toggle) << c.available;
        EXPECT_FLOAT_EQ(l.gap, c.gap) << c.available;
    }
    // Two halves with 10 points between them fill the section: 91 + 10 + 91 = 192.
    EXPECT_FLOAT_EQ(props::half_button_width(200), 91);
    EXPECT_FLOAT_EQ(props::section_width(200), 192);
    EXPECT_EQ(props::align_index("awayFromSpine"), 8u);
    EXPECT_EQ(props::align_index("justify"), 0u);
    // Pressing the kind of list that is on turns it off; pressing the other kind replaces it, with
    // no step through "none".
    EXPECT_EQ(props::list_toggle_value("bullets", "bullets"), "none");
    EXPECT_EQ(props::list_toggle_value("bullets", "numbers"), "numbers");
    EXPECT_EQ(props::list_toggle_value("none", "bullets"), "bullets");
}

TEST(ParagraphSection, AlignmentsListsAndQuickActions) {
    TextApp t;
    // Sets the last of the nine alignments and a list, so the checks below have one toggle lit in
    // each row.
    t.exec("type.para", {{"attrs", {{"align", "awayFromSpine"}, {"listType", "bullets"}}}});
    FrameDriver d([&] {
        in_window(300, [&] {
            props::paragraph_section(t.app);
            props::bullets_section(t.app);
            props::quick_actions_text(t.app);
        });
    });
    d.step(2);
    const std::vector<std::string> icons = d.keys_of("iconToggle");
    // Nine alignments and two list toggles. The exact count catches a toggle added to either
    // section or lost from it.
    ASSERT_EQ(icons.size(), 11u);
    for (std::size_t i = 0; i < 9; ++i) {
        const kit::WidgetRecord* w = d.widget_of("iconToggle", props::ALIGNMENTS[i].icon);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->text, props::ALIGNMENTS[i].tooltip);
        // One toggle of the nine is lit, the one at index 8, which is where align_index puts
        // "awayFromSpine".
        EXPECT_EQ(w->checked, i == 8) << i;
        EXPECT_EQ(w->rect.width(), 23);
        EXPECT_EQ(w->rect.height(), 21);
        if (i > 0) {
            const kit::WidgetRecord* prev = d.widget_of("iconToggle", props::ALIGNMENTS[i - 1].icon);
            // The gap is measured between neighbouring edges, within a small tolerance because the
            // positions are sums of floats.
            EXPECT_NEAR(w->rect.x0 - prev->rect.x1, 9.4375, 1e-3) << i;
        }
    }
    // The lit alignment is clicked on purpose: it sends itself again and does not switch off,
    // unlike a list toggle.
    click_at(d, d.widget_of("iconToggle", "palign-spine-away"));
    EXPECT_EQ(t.runs.back(), (Sent{"type.para", {{"attrs", {{"align", "awayFromSpine"}}}}}));
    click_at(d, d.widget_of("iconToggle", "palign-justify-center"));
    // The icon name and the stored value are different words, so the value is read back from the
    // paragraph.
    EXPECT_EQ(t.para()["align"], "centerJustified");
    click_at(d, d.widget_of("button", "More Options"));
    EXPECT_EQ(t.app.ui_state.openPanel, "paragraph");

    // Lists.
    EXPECT_TRUE(d.widget_of("iconToggle", "bullets")->checked);
    EXPECT_FALSE(d.widget_of("iconToggle", "numbering")->checked);
    click_at(d, d.widget_of("iconToggle", "numbering"));
    EXPECT_EQ(t.runs.back(), (Sent{"type.para", {{"attrs", {{"listType", "numbers"}}}}}));
    // Draws the toggle as lit before the second click, which has to read "numbers" as the current
    // value in order to send "none".
    d.step();
    click_at(d, d.widget_of("iconToggle", "numbering"));
    EXPECT_EQ(t.runs.back(), (Sent{"type.para", {{"attrs", {{"listType", "none"}}}}}));
    EXPECT_EQ(t.para()["listType"], "none");
    // "More Options" has already set this panel name, so it is cleared to prove that "Options"
    // sets it too.
    t.app.ui_state.openPanel.reset();
    click_at(d, d.widget_of("button", "Options"));
    EXPECT_EQ(t.app.ui_state.openPanel, "paragraph");
    EXPECT_EQ(d.widget_of("button", "Options")->rect.width(), 66);

    // Quick actions.
    EXPECT_EQ(d.widget_of("button", "Change Case")->rect.width(), 141);
    // This button takes the full section width of 292, while "Change Case" takes a half: (292 -
    // 10) / 2 = 141.
    EXPECT_EQ(d.widget_of("button", "Fill with Placeholder Text")->rect.width(), 292);
    // Gives the character command a range to work on, the first five letters, whose text is
    // compared below.
    t.select(0, 5);
    click_at(d, d.widget_of("button", "Change Case"));
    ASSERT_TRUE(d.widget("Small Caps"));
    EXPECT_TRUE(d.click("Small Caps"));
    EXPECT_EQ(t.runs.back(), (Sent{"type.char", {{"attrs", {{"capitalization", "smallCaps"}}}}}));
    EXPECT_EQ(t.attrs()["chars"]["capitalization"], "smallCaps");
    // Small caps are an attribute of the characters. The story is read again from the document to
    // show that the letters themselves stay lower case.
    EXPECT_EQ(t.app.session.active_state()->doc->text_story(brivane::doc::StoryId{t.story}, std::nullopt)->text.substr(0, 5),
              "hello")
        << "no character of the text changes";
    EXPECT_FALSE(d.widget("Small Caps")) << "a choice closes the menu";
    click_at(d, d.widget_of("button", "Story Editor"));
    EXPECT_EQ(t.runs.back(), (Sent{"app.storyEditor", Value::object()}));
    click_at(d, d.widget_of("button", "Fill with Placeholder Text"));
    EXPECT_EQ(t.runs.back(), (Sent{"type.fillWithPlaceholder", Value::object()}));
}

TEST(ParagraphSection, NothingWithoutTextSelectionAndNarrowToggles) {
    TextApp t;
    FrameDriver d([&] {
        in_window(150, [&] {
            props::paragraph_section(t.app);
            props::bullets_section(t.app);
        });
    });
    d.step(2);
    ASSERT_TRUE(d.widget_of("iconToggle", "palign-left"));
    EXPECT_TRUE(d.widget_of("iconToggle", "palign-left")->checked) << "no alignment counts as left";
    // The narrow case of the layout as drawn: (150 - 8) / 9 = 15.78, with the toggles touching
    // each other.
    EXPECT_NEAR(d.widget_of("iconToggle", "palign-center")->rect.width(), 15.78, 0.01);
    EXPECT_NEAR(d.widget_of("iconToggle", "palign-center")->rect.x0 - d.widget_of("iconToggle", "palign-left")->rect.x1, 0, 1e-3);
    EXPECT_FALSE(d.widget_of("iconToggle", "bullets")->checked);
    EXPECT_FALSE(d.widget_of("iconToggle", "numbering")->checked);
    // The selection is taken away while the sections are on screen, so the next frames have to
    // cope with controls that were there a moment ago.
    t.app.session.active_state()->selection = {};
    d.step(2);
    EXPECT_TRUE(d.keys_of("iconToggle").empty());
}

TEST(TextSwatchMenu, FillAndStrokeChipsRunTypeChar) {
    TextApp t;
    t.select(0, 5);
    FrameDriver d([&] {
        in_window(300, [&] {
            for (const bool stroke : {false, true}) {
                // Both chips are made with the same name. The pushed number keeps their ImGui ids
                // apart, and with them what their menus are tied to.
                ImGui::PushID(stroke);
                const kit::Response chip = brivane::ui::widgets::area("chip", 20, 20);
                // The bare area is entered in the log by hand, under its own key, so that the test
                // can find and click it.
                kit::log_item("chip", stroke ? "stroke" : "fill", "");
                props::text_swatch_menu(t.app, chip, stroke);
                ImGui::PopID();
            }
        });
    });
    d.step(2);
    click_at(d, d.widget_of("chip", "fill"));
    EXPECT_TRUE(d.widget_of("menuItem", "[Black]")->checked);
    click_at(d, d.widget_of("menuItem", "[Paper]"));
    // A pick sends one attribute, so a new fill cannot overwrite the stroke; the last two checks
    // confirm it the other way round as well.
    EXPECT_EQ(t.runs.back(), (Sent{"type.char", {{"attrs", {{"fill", "[Paper]"}}}}}));
    click_at(d, d.widget_of("chip", "stroke"));
    click_at(d, d.widget_of("menuItem", "[Black]"));
    EXPECT_EQ(t.runs.back(), (Sent{"type.char", {{"attrs", {{"stroke", "[Black]"}}}}}));
    EXPECT_EQ(t.attrs()["chars"]["stroke"], "[Black]");
    EXPECT_EQ(t.attrs()["chars"]["fill"], "[Paper]");
}

// ---- the Paragraph panel

struct Panel {
    // The app is declared before the driver because the driver's callback draws it; members are
    // built in this order and destroyed in reverse. The callback also holds the address of this
    // object, so a Panel must stay where it was made.
    TextApp t;
    FrameDriver d{[this] { in_window(320, [this] { props::paragraph_panel(t.app); }); }};
    // The frames are drawn in the constructor, so a test can look up widgets at once.
    Panel() { d.step(2); }
    const kit::WidgetRecord* w(std::string_view kind, std::string_view key) { return d.widget_of(kind, key); }
    // Types into a numeric field and commits with Enter.
    void type_into(std::string_view field, std::string_view text) {
        click_at(d, d.widget(field));
        input::Modifiers ctrl;
        // Both modifiers are set, so "select all" works whether the field listens for Ctrl or for
        // Command.
        ctrl.ctrl = ctrl.command = true;
        // Selects the old content so that the typed text replaces it instead of being added to it.
        d.press(input::Key::A, ctrl);
        d.type(text);
        d.press(input::Key::Enter);
    }
};

TEST(ParagraphPanel, AlignmentAndDirection) {
    Panel p;
    const std::vector<std::string> buttons = p.d.keys_of("iconButton");
    EXPECT_EQ(buttons, (std::vector<std::string>{"align-left", "align-center", "align-right", "align-justify",
                                                 "align-justify-all"}));
    EXPECT_TRUE(p.w("iconButton", "align-left")->checked);
    EXPECT_EQ(p.w("iconButton", "align-justify")->text, "Justify with last line aligned left");
    EXPECT_EQ(p.w("iconButton", "align-left")->rect.width(), 24);

    p.t.exec("type.para", {{"attrs", {{"align", "centerJustified"}}}});
    p.d.step();
    // This panel has no button for "centerJustified", so no button may be lit; a fallback to the
    // left one would misstate the paragraph.
    for (const std::string& b : buttons) EXPECT_FALSE(p.w("iconButton", b)->checked) << b;
    click_at(p.d, p.w("selectable", "Right to Left"));
    // The alignment travels with the direction in one command. Only left and right swap sides, so
    // "centerJustified" is sent as it was.
    EXPECT_EQ(p.t.runs.back(), (Sent{"type.para", {{"attrs", {{"direction", "rightToLeft"}, {"align", "centerJustified"}}}}}));
    EXPECT_EQ(p.t.para()["direction"], "rightToLeft");

    p.t.exec("type.para", {{"attrs", {{"align", "right"}, {"direction", "leftToRight"}}}});
    p.d.step();
    const std::size_t before = p.t.runs.size();
    EXPECT_TRUE(p.w("selectable", "Left to Right")->checked);
    click_at(p.d, p.w("selectable", "Left to Right"));
    EXPECT_EQ(p.t.runs.size(), before) << "the selected direction sends nothing";
    click_at(p.d, p.w("selectable", "Right to Left"));
    // The mirrored case: a paragraph aligned right becomes aligned left when its direction turns.
    EXPECT_EQ(p.t.runs.back(), (Sent{"type.para", {{"attrs", {{"direction", "rightToLeft"}, {"align", "left"}}}}}));

    click_at(p.d, p.w("iconButton", "align-center"));
    click_at(p.d, p.w("iconButton", "align-center"));
    ASSERT_GE(p.t.runs.size(), 2u);
    EXPECT_EQ(p.t.runs.back(), (Sent{"type.para", {{"attrs", {{"align", "center"}}}}}));
    // The alignment buttons send on every click, even when already lit; the direction choice above
    // sends nothing when it is already selected.
    EXPECT_EQ(p.t.runs[p.t.runs.size() - 2], p.t.runs.back()) << "the selected button sends again";
    // An unknown alignment is taken as left, and its mirror is therefore right.
    EXPECT_EQ(brivane::ui::panels::properties::mirrored_align("bogus"), "right");
    EXPECT_EQ(brivane::ui::panels::properties::mirrored_align("left"), "right");
    EXPECT_EQ(brivane::ui::panels::properties::mirrored_align("towardsSpine"), "towardsSpine");
}

// The indents, spaces, border weight and offsets hold what the engine takes (none longer than a
// page): a far value typed is brought within and sent, never refused by the engine.
TEST(ParagraphPanel, LengthFieldsHoldWhatTheEngineTakes) {
    Panel p;
    // Each row gives the field, the text typed, the attribute it sets and the value expected in
    // the document. Values far out on either side end at 15552 or -15552 points. The limit itself
    // passes unchanged, and 100 points in the same field shows that an ordinary value is left
    // alone.
    const struct {
        const char* field;
        const char* typed;
        const char* attribute;
        double stored;
    } cases[] = {
        {"pp0a", "999999pt", "leftIndent", 15552},
        {"pp0b", "-99999pt", "rightIndent", -15552},
        {"pp1a", "20000", "firstLineIndent", 15552},  // in the document's unit
        {"pp2a", "-500000pt", "spaceBefore", -15552},
        {"pp2b", "15552pt", "spaceAfter", 15552},
        {"pp2b", "100pt", "spaceAfter", 100},
    };
    for (const auto& c : cases) {
        // Cleared for each row, so the last command found below must come from this field.
        p.t.runs.clear();
        p.type_into(c.field, c.typed);
        p.d.step();
        ASSERT_FALSE(p.t.runs.empty()) << c.field;
        EXPECT_EQ(p.t.runs.back().first, "type.para") << c.field;
        EXPECT_EQ(p.t.para()[c.attribute], c.stored) << c.field;
        // The value is brought within the limits before it is sent. Had the engine been given the
        // raw number and refused it, the status would show a refusal.
        EXPECT_NE(p.t.app.ui_state.status_kind, brivane::ui::StatusKind::Refusal) << p.t.app.ui_state.status_text;
    }
    const auto held = brivane::ui::panels::attr_bounds("para", "borderWeights");
    ASSERT_TRUE(held);
    // Border weights share the upper limit of the lengths but stop at 0, where the indents may go
    // as far below as above.
    EXPECT_EQ(held->min, 0);
    EXPECT_EQ(held->max, 15552);
    // An attribute that is not a number has no bounds, and the lookup says so with an empty
    // result.
    EXPECT_FALSE(brivane::ui::panels::attr_bounds("para", "align"));
}

TEST(ParagraphPanel, FieldsInTheHorizontalUnitAndUnreadableTextReverts) {
    Panel p;
    {
        auto& state = *p.t.app.session.active_state();
        // The state points at a constant document, so the test changes a clone and then puts a new
        // pointer in its place.
        brivane::doc::Document copy = state.doc->clone();
        copy.settings.mut().horizontalUnits = brivane::geom::Unit::millimeters;
        state.doc = std::make_shared<const brivane::doc::Document>(std::move(copy));
    }
    p.d.step();
    for (const char* id : {"pp0a", "pp0b", "pp1a", "pp1b", "pp2a", "pp2b"}) ASSERT_TRUE(p.d.widget(id)) << id;
    p.type_into("pp0b", "5mm");
    ASSERT_FALSE(p.t.runs.empty());
    EXPECT_EQ(p.t.runs.back().first, "type.para");
    // The command carries points whatever unit is typed: 5 × 72 / 25.4 = 14.1732.
    EXPECT_NEAR(p.t.runs.back().second["attrs"]["rightIndent"].get<double>(), 14.1732, 1e-3);
    EXPECT_NEAR(p.t.para()["rightIndent"].get<double>(), 14.17, 0.01);
    p.d.step();
    // The field is read after another frame, once the stored points have been turned back into the
    // unit of the document.
    EXPECT_EQ(p.d.widget("pp0b")->text, "5 mm");
    const std::size_t before = p.t.runs.size();
    // 1e400 looks like a number but is beyond the range of a double, so it counts as unreadable
    // and the old value comes back.
    p.type_into("pp0a", "1e400");
    EXPECT_EQ(p.t.runs.size(), before) << "an unreadable number sends nothing";
    p.d.step();
    EXPECT_EQ(p.d.widget("pp0a")->text, "0 mm");
    p.type_into("pp1a", "-3mm");
    // The first line may hang to the left, so the sign is kept: -3 × 72 / 25.4 = -8.504.
    EXPECT_NEAR(p.t.runs.back().second["attrs"]["firstLineIndent"].get<double>(), -8.504, 1e-3) << "negatives as typed";
}

TEST(ParagraphPanel, ChecksComposerShadingBorderAndStyle) {
    Panel p;
    // Hyphenation on by default; the grid box checked only for "allLines".
    EXPECT_TRUE(p.w("checkbox", "Hyphenate")->checked);
    click_at(p.d, p.w("checkbox", "Hyphenate"));
    EXPECT_EQ(p.t.runs.back(), (Sent{"type.para", {{"attrs", {{"hyphenate", false}}}}}));
    p.t.exec("type.para", {{"attrs", {{"gridAlign", "firstLineOnly"}}}});
    p.d.step();
    // The box knows two states and the attribute three. "firstLineOnly" shows as unticked, and a
    // click on it replaces that value with "allLines"; the next click gives "none", not the
    // earlier value.
    EXPECT_FALSE(p.w("checkbox", "Align to baseline grid")->checked);
    click_at(p.d, p.w("checkbox", "Align to baseline grid"));
    EXPECT_EQ(p.t.runs.back(), (Sent{"type.para", {{"attrs", {{"gridAlign", "allLines"}}}}}));
    p.d.step();
    click_at(p.d, p.w("checkbox", "Align to baseline grid"));
    EXPECT_EQ(p.t.runs.back(), (Sent{"type.para", {{"attrs", {{"gridAlign", "none"}}}}}));

    EXPECT_TRUE(p.w("selectable", "Paragraph")->checked);
    click_at(p.d, p.w("selectable", "Paragraph"));
    // The composer that is already selected sends its value again, unlike the direction choice.
    EXPECT_EQ(p.t.runs.back(), (Sent{"type.para", {{"attrs", {{"composer", "paragraph"}}}}}));
    click_at(p.d, p.w("selectable", "Single-line"));
    EXPECT_EQ(p.t.runs.back(), (Sent{"type.para", {{"attrs", {{"composer", "singleLine"}}}}}));

    // A tick shows the colour drop-down and the tint at once; Offsets from the next frame. The
    // engine's answer is held back so that the ticked frame is the one looked at.
    EXPECT_FALSE(p.d.widget("pshtint"));
    EXPECT_FALSE(p.w("label", "Offsets"));
    p.t.app.session.table = {};  // every command refused from here until restored
    click_at(p.d, p.w("checkbox", "Shading"));
    // The road records a command before its outcome is known, so the tick is seen here although
    // the engine had no command to run.
    EXPECT_EQ(p.t.runs.back(), (Sent{"type.para", {{"attrs", {{"shadingOn", true}}}}}));
    p.t.app.session.table = brivane::engine::cmd::command_specs();
    // With the table restored the tick is applied for real, along with offsets of 3 for the
    // offsets field to show.
    p.t.exec("type.para", {{"attrs", {{"shadingOn", true}, {"borderOffsets", {3, 3, 3, 3}}}}});
    p.d.step();
    ASSERT_TRUE(p.w("dropdown", "[Black]"));
    ASSERT_TRUE(p.d.widget("pshtint"));
    ASSERT_TRUE(p.w("label", "Offsets"));
    EXPECT_EQ(p.d.widget("pbo")->text, "3 pt");

    // The tint is typed in percent and sent as a share of 1: 40 becomes 0.4, while 150 is held at
    // 1 and -5 at 0.
    for (const auto& [typed, sent] : std::vector<std::pair<std::string, double>>{{"150", 1}, {"-5", 0}, {"40", 0.4}}) {
        p.type_into("pshtint", typed);
        EXPECT_EQ(p.t.runs.back(), (Sent{"type.para", {{"attrs", {{"shadingTint", sent}}}}})) << typed;
        p.d.step();
    }
    p.type_into("pbo", "4");
    // One number fills all four sides, and the border and shading offsets are set together in one
    // command. The two lists are sent directly, without the "attrs" object that most other
    // controls of this panel use.
    EXPECT_EQ(p.t.runs.back(), (Sent{"type.para", {{"borderOffsets", {4.0, 4.0, 4.0, 4.0}}, {"shadingOffsets", {4.0, 4.0, 4.0, 4.0}}}}));
    EXPECT_EQ(p.t.para()["borderOffsets"], Value::parse("[4.0, 4.0, 4.0, 4.0]"));

    // Colours: the listed swatches only; a hidden current colour shown with no entry selected.
    ASSERT_TRUE(p.t.app.session.execute("swatch.create", {{"name", "Sea"}, {"color", "#0060a0"}}));
    click_at(p.d, p.w("dropdown", "[Black]"));
    ASSERT_TRUE(p.w("menuItem", "Sea"));
    click_at(p.d, p.w("menuItem", "Sea"));
    // The colour, like the offsets, is sent without the "attrs" object around it.
    EXPECT_EQ(p.t.runs.back(), (Sent{"type.para", {{"shadingColor", "Sea"}}}));
    EXPECT_EQ(p.t.para()["shadingColor"], "Sea");
    {
        // Hides the swatch the paragraph is using, by way of a changed clone of the document.
        auto& state = *p.t.app.session.active_state();
        brivane::doc::Document copy = state.doc->clone();
        for (auto& s : copy.swatches.mut())
            if (s.name == "Sea") s.hidden = true;
        state.doc = std::make_shared<const brivane::doc::Document>(std::move(copy));
    }
    p.d.step();
    click_at(p.d, p.w("dropdown", "Sea"));
    EXPECT_FALSE(p.w("menuItem", "Sea"));
    // The current colour is not among the entries, so no other entry may be ticked in its stead.
    for (const std::string& k : p.d.keys_of("menuItem")) EXPECT_FALSE(p.w("menuItem", k)->checked) << k;
    click_at(p.d, p.w("dropdown", "Sea"));  // closes it

    // The border: its weight, never below 0.
    click_at(p.d, p.w("checkbox", "Border"));
    EXPECT_EQ(p.t.runs.back(), (Sent{"type.para", {{"attrs", {{"borderOn", true}}}}}));
    p.d.step();
    ASSERT_TRUE(p.d.widget("pbw"));
    p.type_into("pbw", "-1");
    // The typed -1 becomes 0, and the single field sets the weight of all four sides.
    EXPECT_EQ(p.t.runs.back(), (Sent{"type.para", {{"attrs", {{"borderWeights", {0.0, 0.0, 0.0, 0.0}}}}}}));

    // The style row: overridden when either count is not 0.
    p.d.step();
    const auto dropdowns = p.d.keys_of("dropdown");
    // The panel has several drop-downs, so the style row is looked for among all their keys. The
    // plus sign comes from the paragraph attributes set earlier in this test.
    EXPECT_NE(std::find(dropdowns.begin(), dropdowns.end(), "[Basic Paragraph]+"), dropdowns.end());
}

// The selection's answer as a test sets it.
Value g_fake_attrs;
// Takes the place of the engine's own function for one command: it ignores the session and the
// arguments and hands out whatever the test last stored.
brivane::engine::EngineResult<Value> fake_attrs(Session&, const Value&) { return g_fake_attrs; }

TEST(ParagraphPanel, MistypedAttributesTakeTheirFallbacks) {
    Panel p;
    // A copy of the command table in which one row is changed, so that every other command still
    // does its usual work.
    std::vector<brivane::engine::cmd::CommandSpec> rows(brivane::engine::cmd::command_specs().begin(),
                                                        brivane::engine::cmd::command_specs().end());
    for (auto& row : rows)
        if (row.id == "type.selectionAttrs") row.run = &fake_attrs;
    p.t.app.session.table = rows;
    // Every value here has a wrong type or a wrong spelling, except the shading tick, the shading
    // offsets and the two counts. "RightToLeft" and "SingleLine" differ from the known names in
    // their capitals only, and must not be accepted.
    g_fake_attrs = Value::parse(R"({"para": {"align": 5, "direction": "RightToLeft", "hyphenate": "no",
        "gridAlign": true, "composer": "SingleLine", "shadingOn": true, "shadingColor": 3,
        "shadingOffsets": [3, 3, 3, 3], "borderWeights": "1", "leftIndent": "12"},
        "paragraphStyle": 4, "paraOverrides": 0, "charOverrides": 2})");
    // Neither the new table nor the new answer touches the document, so the state is bumped by
    // hand before the frames whose widgets are checked.
    p.t.app.session.active_state()->bump();
    p.d.step(2);
    EXPECT_TRUE(p.w("iconButton", "align-left")->checked);
    EXPECT_TRUE(p.w("selectable", "Left to Right")->checked);
    EXPECT_TRUE(p.w("checkbox", "Hyphenate")->checked);
    EXPECT_FALSE(p.w("checkbox", "Align to baseline grid")->checked);
    EXPECT_TRUE(p.w("selectable", "Paragraph")->checked);
    EXPECT_TRUE(p.w("checkbox", "Shading")->checked);
    EXPECT_TRUE(p.w("dropdown", "[Black]"));
    // A missing tint leaves the field empty; showing a number would claim a value the text does
    // not have.
    EXPECT_EQ(p.d.widget("pshtint")->text, "");
    EXPECT_EQ(p.d.widget("pp0a")->text, "") << "a number given as text counts as missing";
    EXPECT_EQ(p.d.widget("pbo")->text, "3 pt") << "the shading offsets when the border's are missing";
    EXPECT_TRUE(p.w("dropdown", "+")) << "no style name, overridden by the character count";
    p.type_into("pbo", "4");
    // Typing writes the offsets of both, although the number shown came from the shading alone.
    EXPECT_EQ(p.t.runs.back(),
              (Sent{"type.para", {{"borderOffsets", {4.0, 4.0, 4.0, 4.0}}, {"shadingOffsets", {4.0, 4.0, 4.0, 4.0}}}}));
    // Right to left from an alignment that does not read: it counts as left and becomes right.
    click_at(p.d, p.w("selectable", "Right to Left"));
    EXPECT_EQ(p.t.runs.back(), (Sent{"type.para", {{"attrs", {{"direction", "rightToLeft"}, {"align", "right"}}}}}));
    // The changed rows are declared after the panel and so are destroyed before it; the standard
    // table is put back first.
    p.t.app.session.table = brivane::engine::cmd::command_specs();
}

TEST(ParagraphPanel, OnlyTheHintWithoutTextSelection) {
    Panel p;
    // Checks the change from a full panel to the hint alone, on a panel that has already drawn its
    // controls.
    p.t.app.session.active_state()->selection = {};
    p.d.step(2);
    EXPECT_TRUE(p.d.widget("Select text or a text frame."));
    EXPECT_TRUE(p.d.keys_of("iconButton").empty());
    EXPECT_TRUE(p.d.keys_of("checkbox").empty());
}

// ---- the Styles panel

struct StylesPanel {
    TextApp t;
    // Read by the callback on every frame, so a test switches between the two lists by assigning
    // it and drawing again.
    bool paragraph = true;
    FrameDriver d{[this] { in_window(300, [this] { styles::list(t.app, paragraph); }); }};
    StylesPanel() {
        // The names cover an ungrouped style, a group within a path, an empty display name and a
        // double slash, created out of sorted order so that the sorting shows.
        for (const char* n : {"Heads/Body", "Heads/Display/Big", "Body", "Heads/", "A//B"})
            t.exec("style.paragraph.create", {{"name", n}});
        // Uses the same group path as the paragraph styles, which lets a test show that the two
        // lists keep separate open and closed states.
        t.exec("style.character.create", {{"name", "Heads/Em"}});
        d.step(2);
    }
    // A row is found by its full name, though it shows the display name. The result is null when
    // the row was not drawn.
    const kit::WidgetRecord* row(std::string_view name) { return d.widget_of("styleRow", name); }
};

TEST(StylesPanel, RowsGroupsAndTheCurrentLine) {
    StylesPanel s;
    // Ungrouped rows first, in document order; then the byte-sorted headers with their rows.
    std::vector<std::string> order;
    // The log is in drawing order. The first letter of the kind marks the entry, "s" for a style
    // row and "g" for a group header.
    for (const kit::WidgetRecord& w : s.d.log().last())
        if (w.kind == "styleRow" || w.kind == "groupHeader") order.push_back(w.kind.substr(0, 1) + ":" + w.key);
    // Within a group the rows keep the order in which the styles were created, so "Heads/" follows
    // "Heads/Body". Only the headers are sorted.
    EXPECT_EQ(order, (std::vector<std::string>{"s:[Basic Paragraph]", "s:Body", "g:A/", "s:A//B", "g:Heads", "s:Heads/Body",
                                               "s:Heads/", "g:Heads/Display", "s:Heads/Display/Big"}));
    EXPECT_EQ(s.row("Heads/Body")->text, "Body");
    EXPECT_EQ(s.row("Heads/")->text, "");
    EXPECT_EQ(s.row("Heads/Display/Big")->text, "Big");
    EXPECT_EQ(s.row("Body")->rect.height(), 22);
    EXPECT_TRUE(s.row("[Basic Paragraph]")->checked);
    EXPECT_TRUE(s.d.widget("[Basic Paragraph]"));
    EXPECT_EQ(s.d.widget_of("label", "[Basic Paragraph]")->text, "[Basic Paragraph]");

    s.t.exec("type.para", {{"attrs", {{"spaceBefore", 2}}}});
    s.d.step();
    EXPECT_TRUE(s.d.widget_of("label", "[Basic Paragraph]+"));

    // A closed header hides its rows only; the same path in the other list keeps its own state.
    click_at(s.d, s.d.widget_of("groupHeader", "Heads"));
    EXPECT_FALSE(s.row("Heads/Body"));
    // "Heads/Display" is a group of its own and not a child of "Heads", so closing "Heads" leaves
    // it open.
    EXPECT_TRUE(s.row("Heads/Display/Big"));
    s.paragraph = false;
    s.d.step(2);
    // A lit header is an open one; this list has not been touched, so its "Heads" is still open.
    EXPECT_TRUE(s.d.widget_of("groupHeader", "Heads")->checked);
    EXPECT_TRUE(s.row("Heads/Em"));
    EXPECT_TRUE(s.row("[None]")) << "the character list skips nothing";
    EXPECT_TRUE(s.row("[None]")->checked);

    s.t.app.session.active_state()->selection = {};
    s.d.step(2);
    EXPECT_TRUE(s.d.widget_of("label", "No text selected"));
    for (const std::string& k : s.d.keys_of("styleRow")) EXPECT_FALSE(s.row(k)->checked) << k;
}

TEST(StylesPanel, ClicksAltClicksAndDoubleClicks) {
    StylesPanel s;
    // A local override is needed first, so that the plain click can be seen to keep it and the
    // Alt-click to clear it.
    s.t.exec("type.para", {{"attrs", {{"spaceBefore", 2}}}});
    click_at(s.d, s.row("Body"));
    EXPECT_EQ(s.t.runs.back(), (Sent{"style.paragraph.apply", {{"name", "Body"}, {"clearOverrides", false}}}));
    EXPECT_EQ(s.t.attrs()["paragraphStyle"], "Body");
    EXPECT_EQ(s.t.attrs()["paraOverrides"], 1);
    input::Modifiers alt;
    alt.alt = true;
    click_at(s.d, s.row("Heads/Body"), input::Button::Primary, alt);
    EXPECT_EQ(s.t.runs.back(), (Sent{"style.paragraph.apply", {{"name", "Heads/Body"}, {"clearOverrides", true}}}));
    EXPECT_EQ(s.t.attrs()["paraOverrides"], 0);

    // A double-click opens the style's options and applies nothing, neither at once nor once the
    // double-click time has passed.
    s.t.runs.clear();
    const kit::Vec2 c = s.row("Body")->rect.centre();
    // The two clicks are sent without the wait that click_at makes between clicks, so they count
    // as a double click.
    for (int i = 0; i < 2; ++i)
        s.d.send({input::PointerMoved{c.x, c.y}, input::PointerButton{c.x, c.y, input::Button::Primary, true, {}},
                  input::PointerButton{c.x, c.y, input::Button::Primary, false, {}}});
    s.d.settle();
    // Passes the time after which a single click would have been applied, to show that the second
    // click cancelled it and did not merely come first.
    s.d.wait(1);
    s.d.step(2);
    EXPECT_TRUE(s.t.runs.empty()) << s.t.runs.size();
    EXPECT_EQ(s.t.attrs()["paragraphStyle"], "Heads/Body");
    ASSERT_TRUE(s.t.app.ui_state.open_dialog);
    EXPECT_EQ(s.t.app.ui_state.open_dialog->id, "paragraphStyleOptions");
    // The dialog is about the row that was clicked, while the text keeps its own style,
    // "Heads/Body".
    EXPECT_EQ(s.t.app.ui_state.open_dialog->s("name"), "Body");

    // In the character list both clicks apply; the key goes along, to no effect.
    s.t.app.ui_state.open_dialog.reset();
    s.paragraph = false;
    s.d.step(2);
    s.t.runs.clear();
    const kit::Vec2 e = s.row("Heads/Em")->rect.centre();
    for (int i = 0; i < 2; ++i)
        s.d.send({input::PointerMoved{e.x, e.y}, input::PointerButton{e.x, e.y, input::Button::Primary, true, {}},
                  input::PointerButton{e.x, e.y, input::Button::Primary, false, {}}});
    s.d.settle();
    // Both commands are there without any wait: character rows have no options to open, so a click
    // has no reason to be held back.
    EXPECT_EQ(s.t.runs, (std::vector<Sent>(2, Sent{"style.character.apply", {{"name", "Heads/Em"}, {"clearOverrides", false}}})));
    EXPECT_FALSE(s.t.app.ui_state.open_dialog);
}

TEST(StylesPanel, ContextMenuAndGroups) {
    StylesPanel s;
    // The text of the group field is kept in memory that outlives a panel. Removing it keeps
    // another test's leftover out of this one.
    kit::memory().remove(kit::text_key({"new_style_group", "1"}));
    // A built-in style: Apply, and Break Link while it is the current one.
    click_at(s.d, s.row("[Basic Paragraph]"), input::Button::Secondary);
    EXPECT_TRUE(s.d.widget("Apply \"[Basic Paragraph]\""));
    EXPECT_TRUE(s.d.widget("Break Link to Style"));
    EXPECT_FALSE(s.d.widget("Move to Group"));
    EXPECT_TRUE(s.d.click("Break Link to Style"));
    EXPECT_EQ(s.t.runs.back(), (Sent{"style.breakLink", {{"kind", "paragraph"}}}));
    EXPECT_FALSE(s.d.widget("Break Link to Style")) << "an entry closes the menu";

    // Heads/Body: apply with the name only; its submenu lists the other groups.
    click_at(s.d, s.row("Heads/Body"), input::Button::Secondary);
    // This row is not the style of the selected text, so there is no link to break.
    EXPECT_FALSE(s.d.widget("Break Link to Style"));
    EXPECT_TRUE(s.d.click("Apply \"Body\""));
    // The menu entry leaves clearOverrides out, whereas a click on the row sends it.
    EXPECT_EQ(s.t.runs.back(), (Sent{"style.paragraph.apply", {{"name", "Heads/Body"}}}));
    click_at(s.d, s.row("Body"), input::Button::Secondary);
    ASSERT_TRUE(s.d.click("Move to Group"));
    EXPECT_FALSE(s.d.widget("[No Group]")) << "an ungrouped style";
    EXPECT_EQ(s.d.keys_of("menuItem").size() >= 3, true);
    EXPECT_TRUE(s.d.widget_of("menuItem", "Heads"));
    EXPECT_TRUE(s.d.widget_of("menuItem", "A/"));
    EXPECT_TRUE(s.d.click("Heads/Display"));
    // The command takes a list of names, here with one entry, and the full path of the group.
    EXPECT_EQ(s.t.runs.back(),
              (Sent{"style.group", {{"kind", "paragraph"}, {"names", {"Body"}}, {"group", "Heads/Display"}}}));
    s.d.step();
    // Moving renames the style to the group path followed by its display name.
    EXPECT_TRUE(s.row("Heads/Display/Body"));
    EXPECT_FALSE(s.d.widget("Move to Group")) << "the whole menu closed";

    click_at(s.d, s.row("Heads/Body"), input::Button::Secondary);
    ASSERT_TRUE(s.d.click("Move to Group"));
    EXPECT_FALSE(s.d.widget_of("menuItem", "Heads")) << "its own group is not offered";
    EXPECT_TRUE(s.d.widget_of("menuItem", "Heads/Display"));
    ASSERT_TRUE(s.d.widget("[No Group]"));
    // Blank group names run nothing and keep the text; a padded one is trimmed.
    ASSERT_TRUE(s.d.click("New group…"));
    const std::size_t before = s.t.runs.size();
    // Typing goes straight into the group field: the click on the entry has given it the keyboard.
    s.d.type("   ");
    s.d.press(input::Key::Enter);
    EXPECT_EQ(s.t.runs.size(), before);
    EXPECT_EQ(*kit::memory().get<std::string>(kit::text_key({"new_style_group", "1"})), "   ");
    EXPECT_TRUE(s.row("Heads/Body"));
    // The menu may or may not be open after Enter, so it is opened again only when the entry is
    // gone.
    if (!s.d.widget("New group…")) {
        click_at(s.d, s.row("Heads/Body"), input::Button::Secondary);
        ASSERT_TRUE(s.d.click("Move to Group"));
    }
    ASSERT_TRUE(s.d.click("New group…"));
    // The blanks kept from before are still stored, and two more follow the word; the command must
    // get "Titles" alone.
    s.d.type("Titles  ");
    input::Modifiers none;
    s.d.press(input::Key::Home, none);
    s.d.press(input::Key::Enter);
    EXPECT_EQ(s.t.runs.back(),
              (Sent{"style.group", {{"kind", "paragraph"}, {"names", {"Heads/Body"}}, {"group", "Titles"}}}));
    // A group that was accepted empties the field, where the blank entry above had kept its text.
    EXPECT_EQ(*kit::memory().get<std::string>(kit::text_key({"new_style_group", "1"})), "");
    s.d.step();
    EXPECT_TRUE(s.row("Titles/Body"));
    EXPECT_TRUE(s.d.widget_of("groupHeader", "Titles"));

    // Out of every group.
    click_at(s.d, s.row("Titles/Body"), input::Button::Secondary);
    ASSERT_TRUE(s.d.click("Move to Group"));
    ASSERT_TRUE(s.d.click("[No Group]"));
    // An empty group path takes the style out of its group, and the name sent is the full one.
    EXPECT_EQ(s.t.runs.back(), (Sent{"style.group", {{"kind", "paragraph"}, {"names", {"Titles/Body"}}, {"group", ""}}}));
    s.d.step();
    // The plain name "Body" is free again because that style was moved to "Heads/Display/Body"
    // earlier.
    EXPECT_TRUE(s.row("Body")) << "the display name alone";
    EXPECT_FALSE(s.d.widget_of("groupHeader", "Titles")) << "a group exists only in names";
}

// "Delete Paragraph Style": greyed for a built-in style; a style no paragraph uses goes at once;
// one in use asks what its paragraphs take, and nothing goes before the answer. The status says
// what was done, in the interface language.
TEST(StylesPanel, DeleteAsksWhatTakesTheParagraphsOfAStyleInUse) {
    StylesPanel s;
    // Reads the document anew on each call, since a command may put another document in its place.
    const auto styles_now = [&] { return styles::paragraph_names(*s.t.app.session.active_state()->doc->styles); };
    // Counts exactly one, so a style listed twice fails as well as one that is gone.
    const auto has = [&](std::string_view name) { return std::ranges::count(styles_now(), name) == 1; };
    // Opens the menu of a row and returns the record of its delete entry, or null; click_at turns
    // a null into a test failure.
    const auto open_delete = [&](std::string_view row) {
        click_at(s.d, s.row(row), input::Button::Secondary);
        return s.d.widget_of("menuItem", "Delete Paragraph Style");
    };

    const kit::WidgetRecord* builtin = open_delete("[Basic Paragraph]");
    ASSERT_TRUE(builtin);
    EXPECT_FALSE(builtin->enabled);
    click_at(s.d, builtin);
    EXPECT_TRUE(has("[Basic Paragraph]"));
    // The empty test comes first because asking an empty list for its last element is undefined.
    EXPECT_TRUE(s.t.runs.empty() || s.t.runs.back().first != "style.paragraph.delete");
    // A click on a greyed entry does not close the menu, so Escape does it before the next row is
    // opened.
    s.d.press(input::Key::Escape);
    s.d.step(2);

    struct Round {
        const char* language;
        const char* unused_status;
        const char* used_status;
    };
    // The same steps run in English and in French. In French the built-in replacement is
    // translated in the message, while the command and the dialog still carry its stored name.
    const Round rounds[] = {
        {"", "Deleted style \u201cBody\u201d",
         "Deleted style \u201cHeads/Body\u201d: its paragraphs take \u201c[Basic Paragraph]\u201d"},
        {"fr", "Style \u00ab A//B \u00bb supprim\u00e9",
         "Style \u00ab Heads/Display/Big \u00bb supprim\u00e9 : ses paragraphes prennent \u00ab [Paragraphe standard] \u00bb"},
    };
    const char* unused[] = {"Body", "A//B"};
    const char* used[] = {"Heads/Body", "Heads/Display/Big"};
    for (std::size_t i = 0; i < 2; ++i) {
        const Round& r = rounds[i];
        SCOPED_TRACE(r.language);
        s.t.app.ui_state.language = r.language;
        std::optional<French> french;
        // Built in place, because the destructor of a temporary copy would switch French off
        // again. It ends with the round.
        if (*r.language) french.emplace();
        click_at(s.d, open_delete(unused[i]));
        EXPECT_EQ(s.t.runs.back(), (Sent{"style.paragraph.delete", {{"name", unused[i]}}}));
        EXPECT_FALSE(has(unused[i]));
        EXPECT_FALSE(s.t.app.ui_state.open_dialog);
        EXPECT_EQ(s.t.app.ui_state.status_text, r.unused_status);

        // Gives the style its one paragraph, which is the single use the dialog reports below.
        s.t.exec("style.paragraph.apply", {{"name", used[i]}});
        click_at(s.d, open_delete(used[i]));
        ASSERT_TRUE(s.t.app.ui_state.open_dialog);
        // Refers into the open dialog, so it is read before the answer and not after, when the
        // dialog may be closed.
        const brivane::ui::Dialog& asked = *s.t.app.ui_state.open_dialog;
        EXPECT_EQ(asked.id, "deleteParagraphStyle");
        EXPECT_EQ(asked.n("uses"), 1);
        EXPECT_EQ(asked.s("replaceWith"), "[Basic Paragraph]");
        EXPECT_TRUE(has(used[i])) << "nothing goes before the question is answered";
        ASSERT_TRUE(brivane::ui::dialogs::confirm(s.t.app));
        EXPECT_FALSE(has(used[i]));
        // The text must not be left pointing at a style that is gone; it takes the replacement
        // from the dialog.
        EXPECT_EQ(s.t.attrs()["paragraphStyle"], "[Basic Paragraph]");
        EXPECT_EQ(s.t.app.ui_state.status_text, r.used_status);
        s.d.step(2);
    }
    // The engine's refusal (a built-in named by a script) keeps the dialog and says why.
    s.t.app.ui_state.language = "";
    s.t.exec("style.paragraph.apply", {{"name", "Heads/"}});
    // The style is in use, so the question opens. Its name is then changed to a built-in, which
    // the greyed menu entry would not allow, to reach the refusal of the engine.
    styles::ask_delete(s.t.app, "Heads/");
    ASSERT_TRUE(s.t.app.ui_state.open_dialog);
    s.t.app.ui_state.open_dialog->fields.insert_or_assign("replaceWith", "[Basic Paragraph]");
    s.t.app.ui_state.open_dialog->fields.insert_or_assign("name", "[Basic Paragraph]");
    // The confirmation reports the failure, and the dialog stays open with its fields for another
    // try.
    EXPECT_FALSE(brivane::ui::dialogs::confirm(s.t.app));
    EXPECT_TRUE(s.t.app.ui_state.open_dialog);
    EXPECT_EQ(s.t.app.ui_state.status_text, "Built-in styles can't be deleted");
}

TEST(StylesPanel, FooterAndNoDocument) {
    StylesPanel s;
    EXPECT_TRUE(s.d.widget("Alt-click clears overrides"));
    ASSERT_TRUE(s.d.widget_of("iconButton", "plus"));
    EXPECT_EQ(s.d.widget_of("iconButton", "plus")->text, "Create New Style from Selection");
    click_at(s.d, s.d.widget_of("iconButton", "plus"));
    // The proposed name is numbered and sent with the command, along with the request to take the
    // attributes of the selected text.
    EXPECT_EQ(s.t.runs.back(), (Sent{"style.paragraph.create", {{"name", "Paragraph Style 1"}, {"fromSelection", true}}}));
    s.paragraph = false;
    s.d.step(2);
    click_at(s.d, s.d.widget_of("iconButton", "plus"));
    // The character list proposes its own name, with a count that starts at 1 again.
    EXPECT_EQ(s.t.runs.back(), (Sent{"style.character.create", {{"name", "Character Style 1"}, {"fromSelection", true}}}));
}

TEST(StylesPanel, NothingWithoutDocument) {
    // A fresh session has no document open, so the list has to check for one before it reads
    // styles.
    BrivaneApp empty{Session()};
    FrameDriver d([&] { in_window(300, [&] { styles::list(empty, true); }); });
    d.step(2);
    // Not even the footer or the line for the current style is drawn.
    EXPECT_TRUE(d.log().last().empty());
}

}  // namespace text_panels_test
