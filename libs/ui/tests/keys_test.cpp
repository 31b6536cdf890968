// Keys belong to the focus: while a text field of the interface has the keyboard (a docked
// panel's field, the app bar's search, a picker's search, the Story Editor, a dialog's field),
// every key it takes acts in that field only, whatever the order in which the regions are drawn:
// no shortcut, tool key or canvas edit sees it. Number fields commit on Return and Tab, move on
// with Tab and Shift+Tab, and put their text back on Escape.
#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "doc/item/item.h"
#include "support/driver.h"
#include "support/text_app.h"
#include "ui/app.h"
#include "ui/dialogs/dialog.h"
#include "ui/kit/input.h"
#include "ui/kit/log.h"
#include "ui/kit/memory.h"
#include "ui/kit/text_field.h"
#include "ui/story_editor.h"
#include "ui/widgets.h"

namespace keys_test {

namespace kit = brivane::ui::kit;
namespace input = brivane::ui::input;
namespace widgets = brivane::ui::widgets;
using brivane::json::Value;
using brivane::ui::testing::FrameDriver;

input::Modifiers command() {
    input::Modifiers m;
    m.ctrl = m.command = true;
    return m;
}

// A key as the window delivers it: the press, the character it types, the release.
void stroke(FrameDriver& d, input::Key key, std::string_view typed = {}, input::Modifiers m = {}) {
    std::vector<input::Event> events{input::KeyEvent{key, true, m}};
    if (!typed.empty()) events.push_back(input::Text{std::string(typed)});
    events.push_back(input::KeyEvent{key, false, m});
    d.send(std::move(events));
    d.settle();
}

void click_at(FrameDriver& d, kit::Vec2 c) {
    d.send({input::PointerMoved{c.x, c.y}, input::PointerButton{c.x, c.y, input::Button::Primary, true, {}},
            input::PointerButton{c.x, c.y, input::Button::Primary, false, {}}});
    d.settle();
}

// The last frame's last widget of this kind and key (overlays are drawn last).
const kit::WidgetRecord* last_of(const FrameDriver& d, std::string_view kind, std::string_view key) {
    const kit::WidgetRecord* found = nullptr;
    for (const kit::WidgetRecord& w : d.log().last())
        if (w.kind == kind && w.key == key) found = &w;
    return found;
}

// The text fixture in the app's own frames: "hello" selected with the Type tool, so that the
// canvas would type, delete and undo with every key it was given.
struct KeysApp : brivane::ui::testing::TextApp {
    KeysApp() {
        kit::memory().clear();
        app.select_tool("type");
        select(0, 5);
    }
    std::string text() const {
        const auto* s = app.session.active_state()->doc->story(brivane::doc::StoryId{story});
        return s ? s->text.str() : std::string();
    }
    std::string tool() const { return std::string(app.session.tool ? app.session.tool->id() : "selection"); }
};

TEST(KeysToTheFocus, EveryWidgetThatTakesTextKeepsItsKeys) {
    using Focus = std::function<bool(KeysApp&, FrameDriver&)>;
    const auto click_kind = [](std::string_view kind, std::string_view key) {
        return [kind, key](KeysApp&, FrameDriver& d) {
            const kit::WidgetRecord* w = last_of(d, kind, key);
            if (!w) return false;
            click_at(d, w->rect.centre());
            return true;
        };
    };
    const struct {
        const char* name;
        Focus focus;
        std::set<std::string> allowed;  // the commands the field itself may run
        bool story_kept;
    } cases[] = {
        {"the docked Character size field", click_kind("numField", "csize"), {"type.char"}, true},
        {"a plain text field", click_kind("textEdit", "Test field"), {}, true},
        {"the app bar's search", click_kind("textEdit", "Search"), {}, true},
        {"the font picker's search after a click on Favorites",
         [](KeysApp&, FrameDriver& d) {
             const kit::WidgetRecord* picker = last_of(d, "fontFamilyPicker", "font_family");
             if (!picker) return false;
             click_at(d, picker->rect.centre());
             const kit::WidgetRecord* favorites = last_of(d, "button", "Favorites");
             if (!favorites) return false;
             click_at(d, favorites->rect.centre());
             d.step(2);
             return true;
         },
         {"type.char", "prefs.set"},
         true},
        {"the Story Editor",
         [](KeysApp& t, FrameDriver& d) {
             t.app.ui_state.story_editor = t.story;
             d.settle();
             const kit::WidgetRecord* w = last_of(d, "textEditMultiline", brivane::ui::story_editor::TEXT_KEY);
             if (!w) return false;
             click_at(d, w->rect.centre());
             return true;
         },
         {"story.replaceRange", "edit.undo", "edit.redo"},
         false},
        {"the colour picker's hex field",
         [](KeysApp& t, FrameDriver& d) {
             brivane::ui::Dialog dialog{"colorPicker", {}};
             dialog.fields["hex"] = "#102030";
             dialog.fields["target"] = "fill";
             t.app.ui_state.open_dialog = dialog;
             d.settle();
             d.step(3);
             const kit::WidgetRecord* w = last_of(d, "textEdit", "hex");
             if (!w) return false;
             click_at(d, w->rect.centre());
             return true;
         },
         {"object.color"},  // Return is the dialog's OK
         true},
    };
    for (const auto& c : cases) {
        KeysApp t;
        FrameDriver d(t.app);
        d.settle();
        d.step(2);
        ASSERT_TRUE(c.focus(t, d)) << c.name;
        ASSERT_TRUE(kit::text_focus().any()) << c.name;
        t.runs.clear();
        // Tool letters, deleting keys, arrows and the edit chords, then a number and Return.
        stroke(d, input::Key::M, "m");
        stroke(d, input::Key::V, "v");
        stroke(d, input::Key::Backspace);
        stroke(d, input::Key::Delete);
        stroke(d, input::Key::ArrowLeft);
        stroke(d, input::Key::ArrowRight);
        stroke(d, input::Key::Z, {}, command());
        stroke(d, input::Key::A, {}, command());
        stroke(d, input::Key::C, {}, command());
        stroke(d, input::Key::X, {}, command());
        stroke(d, input::Key::Num1, "1");
        stroke(d, input::Key::Num2, "2");
        stroke(d, input::Key::Enter);
        d.step(3);
        EXPECT_EQ(t.tool(), "type") << c.name;
        if (c.story_kept) {
            EXPECT_EQ(t.text(), "hello world") << c.name;
        }
        for (const auto& [id, args] : t.runs) EXPECT_TRUE(c.allowed.contains(id)) << c.name << " ran " << id;
    }
}

TEST(KeysToTheFocus, ReturnInTheDockedSizeFieldAppliesTheValueAndLeavesTheWords) {
    KeysApp t;
    FrameDriver d(t.app);
    d.settle();
    d.step(2);
    const kit::WidgetRecord* size = last_of(d, "numField", "csize");
    ASSERT_TRUE(size);
    click_at(d, size->rect.centre());
    stroke(d, input::Key::A, {}, command());
    d.type("30");
    stroke(d, input::Key::Enter);
    d.step(2);
    EXPECT_EQ(t.text(), "hello world");
    EXPECT_EQ(t.attrs()["chars"]["size"], 30);
    EXPECT_FALSE(kit::text_focus().any());
    // The keyboard is the canvas's again: the next key types into the story.
    stroke(d, input::Key::Q, "q");
    EXPECT_EQ(t.text(), "q world");
}

// Four number fields in one window, as a panel lays out X, Y, W and H.
struct Fields {
    double values[4] = {1, 2, 3, 4};
    std::vector<std::string> sent;
    FrameDriver driver{[this] { layout(); }};

    void layout() {
        ImGui::SetNextWindowPos(ImVec2(10, 10));
        ImGui::SetNextWindowSize(ImVec2(300, 200));
        ImGui::Begin("fields-test", nullptr, ImGuiWindowFlags_NoDecoration);
        static constexpr const char* IDS[] = {"x", "y", "w", "h"};
        for (int i = 0; i < 4; ++i) {
            widgets::NumField f;
            f.id = IDS[i];
            f.kind = widgets::NumKind::Plain("", 2);
            f.value = values[i];
            f.width = 80;
            if (const std::optional<double> v = widgets::NumField::show(f)) {
                values[i] = *v;
                sent.push_back(fmt_sent(IDS[i], *v));
            }
        }
        ImGui::End();
    }
    static std::string fmt_sent(const char* id, double v) { return std::string(id) + "=" + std::to_string(int(v)); }
    // The field whose text field has the keyboard: "x", "y", "w", "h", or "" for none.
    std::string focused() const {
        for (const kit::WidgetRecord& w : driver.log().last())
            if (w.kind == "textEdit" && w.focused)
                for (const kit::WidgetRecord& f : driver.log().last())
                    if (f.kind == "numField" && f.rect.contains(w.rect.centre())) return f.key;
        return {};
    }
    void focus(std::string_view id) {
        const kit::WidgetRecord* f = driver.widget_of("numField", id);
        ASSERT_TRUE(f);
        click_at(driver, f->rect.centre());
    }
};

TEST(NumberFieldKeys, TabAndShiftTabCommitAndMoveEscapePutsTheTextBack) {
    input::Modifiers shift;
    shift.shift = true;
    const struct {
        const char* name;
        const char* start;
        input::Key key;
        input::Modifiers mods;
        std::vector<std::string> sent;
        const char* focused_after;
    } cases[] = {
        {"Tab commits and moves on", "x", input::Key::Tab, {}, {"x=50"}, "y"},
        {"Shift+Tab commits and moves back", "y", input::Key::Tab, shift, {"y=50"}, "x"},
        {"Tab from the last wraps to the first", "h", input::Key::Tab, {}, {"h=50"}, "x"},
        {"Shift+Tab from the first wraps to the last", "x", input::Key::Tab, shift, {"x=50"}, "h"},
        {"Return commits and gives the keyboard up", "w", input::Key::Enter, {}, {"w=50"}, ""},
        {"Escape puts the text back", "w", input::Key::Escape, {}, {}, ""},
    };
    for (const auto& c : cases) {
        kit::memory().clear();
        Fields f;
        f.driver.step(2);
        f.focus(c.start);
        ASSERT_EQ(f.focused(), c.start) << c.name;
        stroke(f.driver, input::Key::A, {}, command());
        f.driver.type("50");
        stroke(f.driver, c.key, {}, c.mods);
        f.driver.step(2);
        EXPECT_EQ(f.sent, c.sent) << c.name;
        EXPECT_EQ(f.focused(), c.focused_after) << c.name;
    }
    // The field Tab moved to has its text selected: what is typed replaces it, Tab commits it.
    kit::memory().clear();
    Fields f;
    f.driver.step(2);
    f.focus("x");
    stroke(f.driver, input::Key::A, {}, command());
    f.driver.type("7");
    stroke(f.driver, input::Key::Tab);
    f.driver.type("8");
    stroke(f.driver, input::Key::Tab);
    f.driver.type("9");
    stroke(f.driver, input::Key::Escape);
    f.driver.step(2);
    EXPECT_EQ(f.sent, (std::vector<std::string>{"x=7", "y=8"}));
    EXPECT_EQ(f.values[2], 3) << "Escape kept W";
    EXPECT_EQ(f.focused(), "");
}

// Ctrl+Z and Ctrl+Shift+Z step through what was typed in the field, never the document's
// history; a run of typing is one step.
TEST(NumberFieldKeys, UndoAndRedoStayInTheField) {
    kit::memory().clear();
    Fields f;
    f.driver.step(2);
    f.focus("x");
    const auto shown = [&] { return f.driver.widget_of("numField", "x")->text; };
    stroke(f.driver, input::Key::A, {}, command());
    stroke(f.driver, input::Key::Num5, "5");
    stroke(f.driver, input::Key::Num0, "0");
    ASSERT_EQ(shown(), "50");
    stroke(f.driver, input::Key::Z, {}, command());
    EXPECT_EQ(shown(), "1");
    input::Modifiers redo = command();
    redo.shift = true;
    stroke(f.driver, input::Key::Z, {}, redo);
    EXPECT_EQ(shown(), "50");
    stroke(f.driver, input::Key::Backspace);
    stroke(f.driver, input::Key::Z, {}, command());
    EXPECT_EQ(shown(), "50");
    stroke(f.driver, input::Key::Enter);
    EXPECT_EQ(f.sent, (std::vector<std::string>{"x=50"}));
}

// Escape closes the uppermost popup first, one level a press, whatever holds the keys: with text
// selected on the canvas (the Type tool) the OpenType menu's Stylistic Sets close (and open again
// when the pointer comes back to their title), then the menu;
// with the font picker's search holding the keyboard, the picker's list closes. The selection
// and the tool stay as they were and no command runs.
TEST(KeysToTheFocus, EscapeClosesTheUppermostPopupFirst) {
    KeysApp t;
    t.app.ui_state.openPanel = "character";
    FrameDriver d(t.app);
    d.settle();
    d.step(2);
    const auto kept = [&](const char* where) {
        EXPECT_EQ(t.tool(), "type") << where;
        for (const auto& [id, args] : t.runs) ADD_FAILURE() << where << " ran " << id;
        const auto& sel = t.app.session.active_state()->selection.text;
        ASSERT_TRUE(sel) << where;
        EXPECT_EQ(sel->anchor, 0u) << where;
        EXPECT_EQ(sel->focus, 5u) << where;
    };

    ASSERT_TRUE(d.click("OpenType"));
    d.step(2);
    ASSERT_TRUE(d.click("Stylistic Sets"));
    d.step(2);
    ASSERT_TRUE(d.widget_of("menuItem", "Set 1"));
    t.runs.clear();
    stroke(d, input::Key::Escape);
    d.step(2);
    EXPECT_FALSE(d.widget_of("menuItem", "Set 1"));
    ASSERT_TRUE(d.widget_of("menu", "Stylistic Sets"));
    // It stays closed under the resting pointer, and opens again once the pointer has left its
    // title and come back.
    d.step(20);
    EXPECT_FALSE(d.widget_of("menuItem", "Set 1"));
    const kit::Vec2 title = d.widget_of("menu", "Stylistic Sets")->rect.centre();
    d.send({input::PointerMoved{title.x, title.y - 60}});
    d.settle();
    d.step(20);
    d.send({input::PointerMoved{title.x, title.y}});
    d.settle();
    d.step(20);
    EXPECT_TRUE(d.widget_of("menuItem", "Set 1"));
    stroke(d, input::Key::Escape);
    d.step(2);
    EXPECT_FALSE(d.widget_of("menuItem", "Set 1"));
    stroke(d, input::Key::Escape);
    d.step(2);
    EXPECT_FALSE(d.widget_of("menu", "Stylistic Sets"));
    kept("the OpenType menu");

    const kit::WidgetRecord* picker = last_of(d, "fontFamilyPicker", "font_family");
    ASSERT_NE(picker, nullptr);
    click_at(d, picker->rect.centre());
    d.step(2);
    ASSERT_TRUE(kit::text_focus().any());
    const std::size_t open = d.log().last().size();
    t.runs.clear();
    stroke(d, input::Key::Escape);
    d.step(2);
    EXPECT_LT(d.log().last().size(), open);
    EXPECT_TRUE(last_of(d, "fontFamilyPicker", "font_family"));
    kept("the font picker");
}

// D and Shift+X are one step each, as the person made them: one Undo takes the whole change back
// (never a mix of the two commands), and Swap carries each paint's tint with its swatch.
TEST(PaintKeys, DefaultAndSwapAreOneUndoStepEach) {
    brivane::ui::testing::TextApp t;
    kit::memory().clear();
    t.app.select_tool("selection");
    t.select_frame();
    t.exec("object.fill", {{"swatch", "[Black]"}, {"tint", 0.4}});
    t.exec("object.stroke", {{"swatch", "[Paper]"}, {"tint", 0.8}});
    FrameDriver d(t.app);
    d.settle();
    const auto paints = [&] {
        const brivane::doc::Item& item = *t.app.session.active_state()->doc->item(brivane::doc::ItemId{t.frame});
        return std::tuple{item.fill.swatch, item.fill.tint, item.stroke.swatch, item.stroke.tint};
    };
    const auto undo_steps = [&] { return t.app.session.active_state()->history.undo.size(); };
    const auto before = paints();
    const std::size_t steps = undo_steps();
    input::Modifiers shift;
    shift.shift = true;
    struct Case {
        const char* name;
        input::Key key;
        input::Modifiers modifiers;
        std::tuple<std::string, float, std::string, float> after;
        const char* label;
    };
    const Case cases[] = {
        {"swap", input::Key::X, shift, {"[Paper]", 0.8f, "[Black]", 0.4f}, "Swap Fill and Stroke"},
        {"default", input::Key::D, {}, {"[None]", 1.0f, "[Black]", 1.0f}, "Default Fill and Stroke"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stroke(d, c.key, {}, c.modifiers);
        EXPECT_EQ(paints(), c.after);
        ASSERT_EQ(undo_steps(), steps + 1);
        EXPECT_EQ(t.app.session.active_state()->history.undo.back().label, c.label);
        ASSERT_TRUE(t.app.session.execute("edit.undo", Value::object()));
        EXPECT_EQ(paints(), before);
        EXPECT_EQ(undo_steps(), steps);
    }
}

}  // namespace keys_test
