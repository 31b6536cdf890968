// The story editor: the edit a text change makes, the word count and the style column's
// measures as tables; the window through frames over a real session: what it shows, an edit
// sent to the engine as one undo step, closing (the action again, the close button, the story or
// its document gone) and the overset row.
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "engine/tests/fixture.h"
#include "support/driver.h"
#include "ui/app.h"
#include "ui/kit/log.h"
#include "ui/kit/memory.h"
#include "ui/story_editor.h"

namespace story_editor_test {

namespace editor = brivane::ui::story_editor;
using brivane::json::Value;
using brivane::ui::BrivaneApp;
using brivane::ui::testing::FrameDriver;
using editor::Edit;
namespace input = brivane::ui::input;

// `before` with the edit applied.
std::string applied(std::string before, const Edit& e) { return before.replace(e.start, e.end - e.start, e.text); }

bool char_boundary(std::string_view text, std::size_t at) {
    return at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

TEST(StoryEditorEdit, PrefixAndSuffixOnCharacterBoundaries) {
    const struct {
        const char* name;
        std::string before, after;
        Edit edit;
    } cases[] = {
        {"a letter typed inside a word", "hello", "helXlo", {3, 3, "X"}},
        {"a selection deleted", "hello world", "hello", {5, 11, ""}},
        {"a letter typed after the same letter", "aab", "aaab", {2, 2, "a"}},
        {"a letter added at the end of a run", "aa", "aaa", {2, 2, "a"}},
        {"text into an empty story", "", "abc", {0, 0, "abc"}},
        {"everything deleted", "abc", "", {0, 3, ""}},
        {"a line break typed", "ab", "a\nb", {1, 1, "\n"}},
        // é (C3 A9) becomes è (C3 A8): the shared lead byte is not a prefix of its own.
        {"a two-byte character replaced", "x\xC3\xA9y", "x\xC3\xA8y", {1, 3, "\xC3\xA8"}},
        // é (C3 A9) becomes ĩ (C4 A9): the shared last byte is not a suffix of its own.
        {"a shared continuation byte", "\xC3\xA9", "\xC4\xA9", {0, 2, "\xC4\xA9"}},
        // U+1F600 becomes U+1F601: three shared bytes, none of them a character.
        {"an emoji replaced", "a\xF0\x9F\x98\x80" "b", "a\xF0\x9F\x98\x81" "b", {1, 5, "\xF0\x9F\x98\x81"}},
        {"an emoji typed after another", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80\xF0\x9F\x98\x81",
         {4, 4, "\xF0\x9F\x98\x81"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Edit> e = editor::edit_between(c.before, c.after);
        ASSERT_TRUE(e);
        EXPECT_EQ(*e, c.edit);
        EXPECT_EQ(applied(c.before, *e), c.after);
        EXPECT_TRUE(char_boundary(c.before, e->start) && char_boundary(c.before, e->end));
    }
    EXPECT_EQ(editor::edit_between("same", "same"), std::nullopt);
    EXPECT_EQ(editor::edit_between("", ""), std::nullopt);
}

TEST(StoryEditorMeasures, WordsSizesLabelsAndOverset) {
    const struct {
        const char* text;
        std::size_t words;
    } words[] = {
        {"", 0},
        {"  \n \n  ", 0},
        {"a  b\nc", 3},
        {"\xC2\xA0one\xE3\x80\x80two\xE2\x80\xA8three", 3},  // no-break, ideographic and line separator spaces
        {"\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80", 2},
    };
    for (const auto& w : words) EXPECT_EQ(editor::word_count(w.text), w.words) << w.text;

    EXPECT_EQ(editor::text_size(4), 8);
    EXPECT_EQ(editor::text_size(48), 36);
    EXPECT_EQ(editor::text_size(14), 14);
    EXPECT_EQ(editor::text_size(std::numeric_limits<float>::quiet_NaN()), 14);

    EXPECT_EQ(editor::style_label("fr", "[Basic Paragraph]"), "[Paragraphe standard]");
    EXPECT_EQ(editor::style_label("fr", "[No Paragraph Style]"), "[Aucun style de paragraphe]");
    EXPECT_EQ(editor::style_label("", "[Basic Paragraph]"), "[Basic Paragraph]");
    EXPECT_EQ(editor::style_label("fr", "Heading"), "Heading");

    EXPECT_EQ(editor::title(0), "Story Editor \u2014 0 words");
    EXPECT_EQ(editor::overset_characters("ab\xC3\xA9\xF0\x9F\x98\x80z", 2), 3u);
    EXPECT_EQ(editor::overset_characters("abc", 7), 0u);
}

// ---- the window, through frames

// An app over a one-page document with one text frame, whose story holds two paragraphs, the
// second in the paragraph style "Heading".
struct Editor {
    BrivaneApp app{brivane::engine::Session()};
    std::uint64_t story = 0;
    std::uint64_t frame = 0;

    explicit Editor(std::string text = "Hello world\nSecond para") {
        app.ui_state.language = "";
        app.session.add_document(brivane::engine::DocState::new_(brivane::engine::testing::document()));
        add_frame();
        run("story.setText", {{"story", story}, {"text", text}});
        run("style.paragraph.create", {{"name", "Heading"}});
        const std::size_t second = text.find('\n');
        if (second != std::string::npos) {
            run("text.select", {{"story", story}, {"anchor", second + 1}, {"focus", second + 1}});
            run("style.paragraph.apply", {{"name", "Heading"}});
        }
    }
    // A text frame on the active document's first page; its story becomes `story`.
    void add_frame() {
        auto made = app.session.execute("frame.create", {{"rect", {36, 36, 300, 300}}, {"content", "text"}});
        ASSERT_TRUE(made) << made.error().message();
        frame = (*made)["id"];
        story = (*made)["story"];
    }
    void run(const char* id, Value params) {
        auto r = app.session.execute(id, params);
        ASSERT_TRUE(r) << id << ": " << r.error().message();
    }
    std::string text() const {
        const auto* s = app.session.active_state()->doc->story(brivane::doc::StoryId{story});
        return s ? s->text.str() : std::string();
    }
};

// The last frame's records of a kind.
std::vector<brivane::ui::kit::WidgetRecord> records(const FrameDriver& driver, std::string_view kind) {
    std::vector<brivane::ui::kit::WidgetRecord> out;
    for (const auto& w : driver.log().last())
        if (w.kind == kind) out.push_back(w);
    return out;
}

const brivane::ui::kit::WidgetRecord* field(const FrameDriver& driver) {
    for (const auto& w : driver.log().last())
        if (w.kind == "textEditMultiline" && w.key == editor::TEXT_KEY) return &w;
    return nullptr;
}

std::vector<std::string> label_texts(const FrameDriver& driver) {
    std::vector<std::string> out;
    for (const auto& w : records(driver, "styleName")) out.push_back(w.text);
    return out;
}

TEST(StoryEditorWindow, ShowsTheTextStylesAndWordCount) {
    Editor e;
    FrameDriver driver(e.app);
    driver.settle();
    EXPECT_TRUE(records(driver, "window").empty());  // closed until asked

    ASSERT_TRUE(e.app.run("app.storyEditor", {{"story", e.story}}));
    driver.settle();
    const auto windows = records(driver, "window");
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].text, "Story Editor \u2014 4 words");
    ASSERT_NE(field(driver), nullptr);
    EXPECT_EQ(field(driver)->text, "Hello world\nSecond para");
    EXPECT_EQ(label_texts(driver), (std::vector<std::string>{"[Basic Paragraph]", "Heading"}));
    EXPECT_EQ(driver.sink.commands.size(), 1u);  // drawing sends nothing

    // In French the built-in name is translated, the user's own is not.
    e.app.ui_state.language = "fr";
    driver.settle();
    EXPECT_EQ(label_texts(driver), (std::vector<std::string>{"[Paragraphe standard]", "Heading"}));
}

TEST(StoryEditorWindow, AnEditIsOneReplaceRangeAndOneUndoStep) {
    Editor e;
    FrameDriver driver(e.app);
    ASSERT_TRUE(e.app.run("app.storyEditor", {{"story", e.story}}));
    driver.settle();
    const std::size_t undo = e.app.session.active_state()->history.undo.size();
    driver.sink.commands.clear();
    ASSERT_TRUE(driver.click(editor::TEXT_KEY));
    driver.type("Z");
    driver.settle();

    ASSERT_EQ(driver.sink.commands.size(), 1u);
    EXPECT_EQ(driver.sink.commands[0].id, "story.replaceRange");
    const Value& args = driver.sink.commands[0].args;
    EXPECT_EQ(args["story"], e.story);
    EXPECT_EQ(args["text"], "Z");
    EXPECT_EQ(args["start"], args["end"]);
    const std::string original = "Hello world\nSecond para";
    const std::size_t at = args["start"].get<std::size_t>();
    EXPECT_EQ(e.text(), std::string(original).insert(at, "Z"));
    EXPECT_EQ(field(driver)->text, e.text());  // the next frame shows the engine's text
    EXPECT_EQ(e.app.session.active_state()->history.undo.size(), undo + 1);
    // The paragraphs keep their styles.
    EXPECT_EQ(label_texts(driver), (std::vector<std::string>{"[Basic Paragraph]", "Heading"}));

    // An undo elsewhere shows at once in the window.
    ASSERT_TRUE(e.app.run("edit.undo", Value::object()));
    driver.settle();
    EXPECT_EQ(e.text(), original);
    EXPECT_EQ(field(driver)->text, original);
}

TEST(StoryEditorWindow, UndoAndRedoKeysInTheTextAreaUndoTheDocument) {
    Editor e;
    FrameDriver driver(e.app);
    ASSERT_TRUE(e.app.run("app.storyEditor", {{"story", e.story}}));
    driver.settle();
    const std::string original = e.text();
    ASSERT_TRUE(driver.click(editor::TEXT_KEY));
    driver.type("Z");
    driver.settle();
    const std::string typed = e.text();
    ASSERT_NE(typed, original);

    input::Modifiers ctrl;
    ctrl.ctrl = ctrl.command = true;
    driver.press(input::Key::Z, ctrl);
    driver.settle();
    EXPECT_EQ(e.text(), original);
    EXPECT_EQ(field(driver)->text, original);  // the area follows the story

    input::Modifiers ctrl_shift = ctrl;
    ctrl_shift.shift = true;
    driver.press(input::Key::Z, ctrl_shift);
    driver.settle();
    EXPECT_EQ(e.text(), typed);
    EXPECT_EQ(field(driver)->text, typed);

    // The next key lands where the caret is, not beside the text: the area still has the focus.
    driver.type("Q");
    driver.settle();
    EXPECT_NE(e.text().find('Q'), std::string::npos);
    EXPECT_EQ(field(driver)->text, e.text());
}

// After an undo or a redo from the text area the caret stands at the end of what the step
// changed, so that the next key lands there.
TEST(StoryEditorWindow, TheCaretFollowsUndoAndRedo) {
    input::Modifiers ctrl;
    ctrl.ctrl = ctrl.command = true;
    input::Modifiers ctrl_shift = ctrl;
    ctrl_shift.shift = true;
    const struct {
        const char* name;
        std::vector<input::Modifiers> steps;
        const char* want;
    } cases[] = {
        {"undo", {ctrl}, "XZHello"},
        {"undo twice", {ctrl, ctrl}, "ZHello"},
        {"undo then redo", {ctrl, ctrl_shift}, "XYZHello"},
    };
    for (const auto& c : cases) {
        brivane::ui::kit::memory().clear();
        Editor e("Hello");
        FrameDriver driver(e.app);
        ASSERT_TRUE(e.app.run("app.storyEditor", {{"story", e.story}}));
        driver.settle();
        ASSERT_TRUE(driver.click(editor::TEXT_KEY));
        driver.press(input::Key::Home, ctrl);
        for (const char* typed : {"X", "Y"}) {
            driver.type(typed);
            driver.settle();
        }
        ASSERT_EQ(e.text(), "XYHello") << c.name;
        for (const input::Modifiers& m : c.steps) {
            driver.press(input::Key::Z, m);
            driver.settle();
        }
        driver.type("Z");
        driver.settle();
        EXPECT_EQ(e.text(), c.want) << c.name;
        EXPECT_EQ(field(driver)->text, c.want) << c.name;
    }
}

TEST(StoryEditorWindow, EachStyleLabelSitsBesideItsParagraphsFirstRow) {
    // Three paragraphs, the second long enough to wrap over many rows of the text area.
    std::string long_para;
    for (int i = 0; i < 120; ++i) long_para += "wrapping words ";
    Editor e("First\n" + long_para + "\nThird");
    FrameDriver driver(e.app);
    ASSERT_TRUE(e.app.run("app.storyEditor", {{"story", e.story}}));
    driver.settle();
    const auto labels = records(driver, "styleName");
    ASSERT_EQ(labels.size(), 3u);
    const auto* area = field(driver);
    ASSERT_NE(area, nullptr);
    // The first paragraph is one row of the area; the third is its last row. Each label stands
    // at its paragraph's first row: the area's padding above the first, the long paragraph's
    // wrapped rows between the second and the third (a bytes-based guess puts it elsewhere).
    const float pad = labels[0].rect.y0 - area->rect.y0;
    const float text_row = labels[1].rect.y0 - labels[0].rect.y0;
    EXPECT_GE(pad, 0.0f);
    EXPECT_LE(pad, 8.0f);
    EXPECT_GT(text_row, 10.0f);
    EXPECT_NEAR(labels[2].rect.y0, area->rect.y1 - pad - text_row, 1.0);
    EXPECT_GT(labels[2].rect.y0 - labels[1].rect.y0, 10 * text_row);
}

TEST(StoryEditorWindow, ClosesByTheActionTheCloseButtonOrWhenTheStoryGoes) {
    Editor e;
    FrameDriver driver(e.app);
    const auto open = [&] { return !records(driver, "window").empty(); };

    // The action twice on the same story: open, then closed.
    ASSERT_TRUE(e.app.run("app.storyEditor", {{"story", e.story}}));
    driver.settle();
    EXPECT_TRUE(open());
    ASSERT_TRUE(e.app.run("app.storyEditor", {{"story", e.story}}));
    driver.settle();
    EXPECT_FALSE(open());

    // The window's close button.
    ASSERT_TRUE(e.app.run("app.storyEditor", {{"story", e.story}}));
    driver.settle();
    const auto close = records(driver, "closeButton");
    ASSERT_EQ(close.size(), 1u);
    const auto c = close[0].rect.centre();
    driver.send({brivane::ui::input::PointerMoved{c.x, c.y},
                 brivane::ui::input::PointerButton{c.x, c.y, brivane::ui::input::Button::Primary, true, {}},
                 brivane::ui::input::PointerButton{c.x, c.y, brivane::ui::input::Button::Primary, false, {}}});
    driver.settle();
    EXPECT_FALSE(open());
    EXPECT_EQ(e.app.ui_state.story_editor, std::nullopt);

    // A story id the document does not have closes it silently.
    e.app.ui_state.story_editor = 999999;
    driver.settle();
    EXPECT_FALSE(open());
    EXPECT_EQ(e.app.ui_state.story_editor, std::nullopt);

    // The story deleted while the editor shows it (its only frame cleared).
    ASSERT_TRUE(e.app.run("app.storyEditor", {{"story", e.story}}));
    driver.settle();
    ASSERT_TRUE(open());
    ASSERT_TRUE(e.app.run("edit.clear", {{"ids", {e.frame}}}));
    ASSERT_EQ(e.app.session.active_state()->doc->story(brivane::doc::StoryId{e.story}), nullptr);
    driver.settle();
    EXPECT_FALSE(open());
    EXPECT_EQ(e.app.ui_state.story_editor, std::nullopt);
    EXPECT_EQ(e.app.ui_state.status_text, "");
}

// Another document made active closes the editor even when it has a story of the same id: the
// window's edits would otherwise go to a story the user did not open.
TEST(StoryEditorWindow, AnotherDocumentClosesIt) {
    Editor e;
    const std::uint64_t first = e.story;
    e.app.session.add_document(brivane::engine::DocState::new_(brivane::engine::testing::document()));
    e.add_frame();
    ASSERT_EQ(e.story, first);  // the same id in both documents
    e.app.session.set_active(0);
    FrameDriver driver(e.app);
    ASSERT_TRUE(e.app.run("app.storyEditor", {{"story", e.story}}));
    driver.settle();
    ASSERT_FALSE(records(driver, "window").empty());
    e.app.session.set_active(1);
    driver.settle();
    EXPECT_TRUE(records(driver, "window").empty());
    EXPECT_EQ(e.app.ui_state.story_editor, std::nullopt);
    // Opened again there, it shows that document's story.
    ASSERT_TRUE(e.app.run("app.storyEditor", {{"story", e.story}}));
    driver.settle();
    ASSERT_NE(field(driver), nullptr);
    EXPECT_EQ(field(driver)->text, "");
}

TEST(StoryEditorWindow, OversetRowFollowsTheComposition) {
    std::string longer;
    for (int i = 0; i < 400; ++i) longer += "overflowing words fill the frame ";
    Editor e(longer);
    FrameDriver driver(e.app);
    ASSERT_TRUE(e.app.run("app.storyEditor", {{"story", e.story}}));
    driver.settle();
    const auto* word = driver.widget("OVERSET");
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(word->text, "OVERSET");
    const auto* count = driver.widget("{count} characters don't fit");
    ASSERT_NE(count, nullptr);
    const std::size_t n = std::stoul(count->text);
    EXPECT_GT(n, 0u);
    EXPECT_LT(n, longer.size());
    EXPECT_EQ(count->text, std::to_string(n) + " characters don't fit");

    e.run("story.setText", {{"story", e.story}, {"text", "Short."}});
    driver.settle();
    EXPECT_EQ(driver.widget("OVERSET"), nullptr);
}

}  // namespace story_editor_test
