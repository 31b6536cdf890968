// The text field: editing by grapheme cluster over UTF-8, its layout's caret geometry, and the
// widget over frames (focus, resync, the multi-line flag, the caret's blink, an idle field's heap).
#include <gtest/gtest.h>
#include <imgui.h>

#include <malloc.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "support/driver.h"
#include "ui/kit/layout.h"
#include "ui/kit/text.h"
#include "ui/kit/text_field.h"

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's count of the bytes allocated now (its runtime has it; g++ ships no header).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace text_field_test {

namespace kit = brivane::ui::kit;
namespace input = brivane::ui::input;
using input::Key;

// "a😀b", "é" as e + U+0301, the French flag, "مرحبا" and "بَ" (beh with a fatha).
const std::string EMOJI = "a\xF0\x9F\x98\x80" "b";
const std::string E_ACUTE = "xe\xCC\x81y";
const std::string FLAG = "a\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7" "b";
const std::string MARHABA = "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7";
const std::string BEH_FATHA = "\xD8\xA8\xD9\x8E";

input::Modifiers mods(bool ctrl, bool shift = false) {
    input::Modifiers m;
    m.ctrl = m.command = ctrl;
    m.shift = shift;
    return m;
}
input::Event key(Key k, input::Modifiers m = {}) { return input::KeyEvent{k, true, m}; }
input::Event typed(std::string t) { return input::Text{std::move(t)}; }

// A layout of the toolkit's own fonts, without a frame.
struct Layout {
    kit::TextContext ctx;
    kit::FieldLayout layout;
    Layout() { ctx.begin_frame(1); }
    kit::FieldLayout& of(const std::string& text, bool multiline, float wrap = std::numeric_limits<float>::infinity()) {
        kit::FieldLayout::Options o;
        o.multiline = multiline;
        o.wrap_width = wrap;
        layout.update(ctx, text, o);
        return layout;
    }
};

// One event on (text, caret, anchor) gives (text, caret, anchor).
TEST(TextFieldEditing, EventsByCluster) {
    struct Case {
        const char* what;
        std::string text;
        std::size_t caret, anchor;
        input::Event event;
        std::string want;
        std::size_t want_caret, want_anchor;
        bool multiline = false;
        bool read_only = false;
    };
    const std::size_t E = EMOJI.size(), F = FLAG.size();
    const Case cases[] = {
        {"typing after an emoji keeps its four bytes", EMOJI, E, E, typed("x"), EMOJI + "x", E + 1, E + 1},
        {"backspace takes the emoji whole", EMOJI, 5, 5, key(Key::Backspace), "ab", 1, 1},
        {"delete takes the emoji whole", EMOJI, 1, 1, key(Key::Delete), "ab", 1, 1},
        {"backspace takes e + U+0301 whole", E_ACUTE, 4, 4, key(Key::Backspace), "xy", 1, 1},
        {"left steps over e + U+0301", E_ACUTE, 4, 4, key(Key::ArrowLeft), E_ACUTE, 1, 1},
        {"right steps over the flag", FLAG, 1, 1, key(Key::ArrowRight), FLAG, F - 1, F - 1},
        {"delete takes the flag whole", FLAG, 1, 1, key(Key::Delete), "ab", 1, 1},
        {"typing inside Arabic after its third letter", MARHABA, 6, 6, typed("x"),
         "\xD9\x85\xD8\xB1\xD8\xAD" "x" "\xD8\xA8\xD8\xA7", 7, 7},
        {"backspace in Arabic takes one letter", MARHABA, 6, 6, key(Key::Backspace), "\xD9\x85\xD8\xB1\xD8\xA8\xD8\xA7", 4, 4},
        {"a letter and its haraka are one cluster", BEH_FATHA, 0, 0, key(Key::ArrowRight), BEH_FATHA, 4, 4},
        {"backspace takes a letter with its haraka", "a" + BEH_FATHA, 5, 5, key(Key::Backspace), "a", 1, 1},
        // Positions the field cannot hold are clamped first: inside a character, past the end.
        {"a caret inside the emoji counts from its start", EMOJI, 3, 3, key(Key::ArrowRight), EMOJI, 5, 5},
        {"a caret past the end is at the end", "abc", 99, 99, key(Key::Backspace), "ab", 2, 2},
        {"an anchor inside a cluster", E_ACUTE, 0, 3, key(Key::Delete), "e\xCC\x81y", 0, 0},
        // Selections.
        {"shift+right selects a cluster", EMOJI, 1, 1, key(Key::ArrowRight, mods(false, true)), EMOJI, 5, 1},
        {"typing replaces the selection", "abcd", 3, 1, typed("X"), "aXd", 2, 2},
        {"left ends a selection at its start", "abcd", 3, 1, key(Key::ArrowLeft), "abcd", 1, 1},
        {"right ends a selection at its end", "abcd", 1, 3, key(Key::ArrowRight), "abcd", 3, 3},
        {"backspace deletes the selection", "abcd", 1, 3, key(Key::Backspace), "ad", 1, 1},
        {"select all", EMOJI, 2, 2, key(Key::A, mods(true)), EMOJI, E, 0},
        {"shift+home selects to the start", "abc", 2, 2, key(Key::Home, mods(false, true)), "abc", 0, 2},
        {"end", "abc", 1, 1, key(Key::End), "abc", 3, 3},
        // Words.
        {"ctrl+right ends the word", "hello world", 0, 0, key(Key::ArrowRight, mods(true)), "hello world", 5, 5},
        {"ctrl+right skips the space to the next word's end", "hello world", 5, 5, key(Key::ArrowRight, mods(true)),
         "hello world", 11, 11},
        {"ctrl+left starts the word", "hello world", 11, 11, key(Key::ArrowLeft, mods(true)), "hello world", 6, 6},
        {"ctrl+backspace deletes the word", "hello world", 11, 11, key(Key::Backspace, mods(true)), "hello ", 6, 6},
        {"ctrl+delete deletes to the word's end", "hello world", 0, 0, key(Key::Delete, mods(true)), " world", 0, 0},
        // Line breaks and controls.
        {"single-line text turns breaks into spaces", "", 0, 0, typed("a\nb\r\nc\td"), "a b c d", 7, 7},
        {"multi-line text keeps breaks as \\n", "", 0, 0, typed("a\nb\r\nc\rd"), "a\nb\nc\nd", 7, 7, true},
        {"control characters are dropped", "", 0, 0, typed(std::string("a\x01\x7F" "b\0c", 6)), "abc", 3, 3},
        {"ill-formed bytes become U+FFFD", "", 0, 0, typed("a\xFF"), "a\xEF\xBF\xBD", 4, 4},
        {"enter in a single-line field changes nothing", "ab", 1, 1, key(Key::Enter), "ab", 1, 1},
        {"enter in a multi-line field breaks the line", "ab", 1, 1, key(Key::Enter), "a\nb", 2, 2, true},
        {"up in a single-line field goes to the start", "abc", 2, 2, key(Key::ArrowUp), "abc", 0, 0},
        {"down in a single-line field goes to the end", "abc", 1, 1, key(Key::ArrowDown), "abc", 3, 3},
        // Read-only: moves and selects, never edits.
        {"read-only ignores typing", "abc", 3, 3, typed("x"), "abc", 3, 3, false, true},
        {"read-only ignores backspace", "abc", 3, 3, key(Key::Backspace), "abc", 3, 3, false, true},
        {"read-only still moves", "abc", 3, 3, key(Key::ArrowLeft), "abc", 2, 2, false, true},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        kit::EditState state;
        state.cursor = {c.caret, c.anchor};
        kit::EditRules rules;
        rules.multiline = c.multiline;
        rules.read_only = c.read_only;
        const kit::EditOutcome o = kit::apply_event(text, state, c.event, rules);
        EXPECT_EQ(text, c.want) << c.what;
        EXPECT_EQ(state.cursor, (kit::TextCursor{c.want_caret, c.want_anchor}))
            << c.what << ": " << state.cursor.caret << "/" << state.cursor.anchor;
        EXPECT_EQ(o.changed, text != c.text) << c.what;
    }
}

// Rows of a multi-line field: Home and End take the row, Up and Down keep the column's place.
TEST(TextFieldEditing, RowsFromTheLayout) {
    Layout l;
    struct Case {
        std::size_t caret;
        input::Event event;
        std::size_t want;
    };
    const std::string text = "ab\ncd\n\nef";
    const Case cases[] = {
        {4, key(Key::ArrowUp), 1},   {1, key(Key::ArrowDown), 4},  {4, key(Key::Home), 3},
        {3, key(Key::End), 5},       {0, key(Key::ArrowUp), 0},    {8, key(Key::ArrowDown), 9},
        {5, key(Key::ArrowDown), 6}, {6, key(Key::ArrowDown), 7},  {8, key(Key::Home, mods(true)), 0},
        {1, key(Key::End, mods(true)), 9},
    };
    kit::FieldLayout& layout = l.of(text, true);
    EXPECT_EQ(layout.row_count(), 4u);
    for (const Case& c : cases) {
        std::string t = text;
        kit::EditState state;
        state.cursor = {c.caret, c.caret};
        kit::apply_event(t, state, c.event, {true, false, 10}, &layout);
        EXPECT_EQ(state.cursor.caret, c.want) << "from " << c.caret << " key " << int(std::get<input::KeyEvent>(c.event).key);
    }
    // A wrapped paragraph: its rows are the layout's, not the text's lines.
    const std::string words = "one two three four five six seven eight nine ten";
    kit::FieldLayout& wrapped = l.of(words, true, 80);
    ASSERT_GT(wrapped.row_count(), 2u);
    const auto [a, b] = wrapped.row_range(0);
    EXPECT_EQ(a, 0u);
    EXPECT_LT(b, words.size());
    std::string t = words;
    kit::EditState state;
    kit::apply_event(t, state, key(Key::End), {true, false, 10}, &wrapped);
    EXPECT_EQ(state.cursor.caret, b);
    kit::apply_event(t, state, key(Key::ArrowDown), {true, false, 10}, &wrapped);
    EXPECT_GT(state.cursor.caret, b);
    EXPECT_LT(state.cursor.caret, words.size());
}

// Copy, cut and paste through the clipboard hooks, by Ctrl and by the Copy/Cut/Paste events.
TEST(TextFieldEditing, Clipboard) {
    std::optional<std::string> board;
    kit::ClipboardHooks saved = kit::clipboard_hooks();
    kit::clipboard_hooks() = {[&] { return board; }, [&](const std::string& s) { board = s; }};
    struct Case {
        const char* what;
        std::string text;
        std::size_t caret, anchor;
        std::optional<std::string> clipboard;
        input::Event event;
        std::string want, want_clipboard;
        bool multiline = false;
        bool read_only = false;
    };
    const Case cases[] = {
        {"ctrl+c copies the selection", EMOJI, 1, 5, std::nullopt, key(Key::C, mods(true)), EMOJI, "\xF0\x9F\x98\x80"},
        {"the copy event copies", "abcd", 1, 3, std::nullopt, key(Key::Copy), "abcd", "bc"},
        {"ctrl+x cuts", "abcd", 1, 3, std::nullopt, key(Key::X, mods(true)), "ad", "bc"},
        {"the cut event cuts", "abcd", 3, 1, std::nullopt, key(Key::Cut), "ad", "bc"},
        {"a read-only cut copies", "abcd", 1, 3, std::nullopt, key(Key::Cut), "abcd", "bc", false, true},
        {"ctrl+v pastes over the selection", "abcd", 1, 3, "\xF0\x9F\x98\x80", key(Key::V, mods(true)),
         "a\xF0\x9F\x98\x80" "d", "\xF0\x9F\x98\x80"},
        {"the paste event pastes", "ab", 1, 1, "X", key(Key::Paste), "aXb", "X"},
        {"a single-line paste turns breaks into spaces", "", 0, 0, "one\ntwo\r\nthree", key(Key::Paste), "one two three",
         "one\ntwo\r\nthree"},
        {"a multi-line paste keeps them", "", 0, 0, "one\r\ntwo", key(Key::Paste), "one\ntwo", "one\r\ntwo", true},
        {"an empty clipboard pastes nothing", "ab", 1, 1, std::nullopt, key(Key::Paste), "ab", ""},
        {"no copy without a selection", "ab", 1, 1, std::nullopt, key(Key::C, mods(true)), "ab", ""},
        {"read-only fields take no paste", "ab", 1, 1, "X", key(Key::V, mods(true)), "ab", "X", false, true},
    };
    for (const Case& c : cases) {
        board = c.clipboard;
        std::string text = c.text;
        kit::EditState state;
        state.cursor = {c.caret, c.anchor};
        kit::apply_event(text, state, c.event, {c.multiline, c.read_only, 10});
        EXPECT_EQ(text, c.want) << c.what;
        EXPECT_EQ(board.value_or(""), c.want_clipboard) << c.what;
    }
    kit::clipboard_hooks() = saved;
}

// Carets sit on cluster edges: left to right in Latin, right to left inside an Arabic run drawn
// where it falls; a click on a caret's place gives that caret back.
TEST(TextFieldLayout, CaretsAndHits) {
    Layout l;
    const std::string text = "abc " + MARHABA + " de";
    kit::FieldLayout& layout = l.of(text, false);
    std::vector<std::size_t> bounds;
    for (std::size_t b = 0;; b = kit::graphemes::next(text, b)) {
        bounds.push_back(b);
        if (b == text.size()) break;
    }
    ASSERT_EQ(bounds.size(), 4u + 5u + 3u + 1u);
    std::vector<float> xs;
    for (std::size_t b : bounds) xs.push_back(layout.caret(b).x);
    EXPECT_LT(xs[0], xs[1]);
    EXPECT_LT(xs[1], xs[2]);
    // Inside "مرحبا" (its letters start at bounds 4 to 8) the caret moves left with each letter.
    for (std::size_t i = 4; i < 8; ++i) EXPECT_GT(xs[i], xs[i + 1]) << i;
    EXPECT_LT(xs[10], xs[11]);
    for (std::size_t i = 0; i < bounds.size(); ++i) {
        const kit::FieldLayout::Caret c = layout.caret(bounds[i]);
        if (i == 4 || i == 9) continue;  // run edges: two carets share a place
        EXPECT_EQ(layout.hit({c.x, (c.top + c.bottom) / 2}), bounds[i]) << i;
    }
    // A selection across the run's edge ("c ", then "مر"): the Latin part, and apart from it the
    // Arabic letters at the run's right end.
    const std::vector<kit::Rect> rects = layout.selection_rects(2, 8);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_NEAR(rects[0].x0, xs[2], 0.01);
    EXPECT_LT(rects[0].x1, rects[1].x0);
    EXPECT_NEAR(rects[1].x0, xs[6], 0.01);
    EXPECT_NEAR(rects[1].x1, xs[4], 0.01);
}

// An edit lays out the paragraph it touches and no other.
TEST(TextFieldLayout, EditsRelayOneParagraph) {
    Layout l;
    std::string text;
    for (int i = 0; i < 50; ++i) text += "Paragraph " + std::to_string(i) + " of the story.\n";
    l.of(text, true, 300);
    EXPECT_EQ(l.layout.relaid(), 51u);
    const float height = l.layout.size().y;
    struct Case {
        const char* what;
        std::size_t at;
        std::string insert;
        std::size_t erase;
        std::size_t relaid;
    };
    const Case cases[] = {
        {"a letter in the middle", 600, "x", 0, 1},
        {"a letter deleted at the start", 0, "", 1, 1},
        {"a line break splits one", 300, "\n", 0, 2},
        {"a line break taken joins two", 300, "", 1, 1},
        {"the end", std::string::npos, "!", 0, 1},
    };
    for (const Case& c : cases) {
        const std::size_t at = std::min(c.at, text.size());
        text.erase(at, c.erase);
        text.insert(at, c.insert);
        l.of(text, true, 300);
        EXPECT_EQ(l.layout.relaid(), c.relaid) << c.what;
    }
    EXPECT_NEAR(l.layout.size().y, height, 1e-3);
    l.of(text, true, 300);
    EXPECT_EQ(l.layout.relaid(), 0u);
    // Another width lays everything out again.
    l.of(text, true, 200);
    EXPECT_EQ(l.layout.relaid(), l.layout.row_count() > 0 ? 51u : 0u);
}

// ---- over frames

// A window with one field (and a multi-line one) bound to strings the test owns.
struct Fields {
    std::string single, multi;
    std::vector<kit::TextFieldResponse> last{2};
    kit::TextFieldResponse seen;  // the single-line field's flags since the test last cleared them
    bool show_multi = true;
    std::string hint;
    std::function<void()> layout() {
        return [this] {
            kit::begin_area("##fields", {20, 20, 520, 400});
            last[0] = kit::TextField::singleline("Single").width(300).hint(hint).show(single);
            seen.activated |= last[0].activated;
            seen.changed |= last[0].changed;
            seen.deactivated |= last[0].deactivated;
            seen.deactivated_after_edit |= last[0].deactivated_after_edit;
            seen.enter_pressed |= last[0].enter_pressed;
            if (show_multi) last[1] = kit::TextField::multiline("Multi").width(300).rows(5).show(multi);
            ImGui::Button("Elsewhere");
            kit::end_area();
        };
    }
};

kit::Vec2 centre_of(brivane::ui::testing::FrameDriver& d, std::string_view key) {
    const kit::WidgetRecord* w = d.widget(key);
    return w ? w->rect.centre() : kit::Vec2{};
}

void click_at(brivane::ui::testing::FrameDriver& d, kit::Vec2 at, int count = 1) {
    for (int i = 0; i < count; ++i)
        d.send({input::PointerMoved{at.x, at.y}, input::PointerButton{at.x, at.y, input::Button::Primary, true, {}},
                input::PointerButton{at.x, at.y, input::Button::Primary, false, {}}});
    d.settle();
}

// Focus by a click, changes reported as they happen, and the deactivation after an edit when a
// click lands elsewhere; Enter gives up a single-line field's focus.
TEST(TextFieldFrames, FocusAndResponses) {
    Fields f;
    brivane::ui::testing::FrameDriver d(f.layout());
    d.step(2);
    ASSERT_TRUE(d.widget("Single"));
    EXPECT_EQ(d.widget("Single")->kind, "textEdit");
    EXPECT_FALSE(kit::text_focus().any());
    click_at(d, centre_of(d, "Single"));
    EXPECT_TRUE(f.seen.activated);
    EXPECT_FALSE(f.seen.changed);
    EXPECT_TRUE(d.widget("Single")->focused);
    d.type(EMOJI);
    EXPECT_TRUE(f.seen.changed);
    EXPECT_EQ(f.single, EMOJI);
    EXPECT_EQ(d.widget("Single")->text, EMOJI);
    click_at(d, centre_of(d, "Elsewhere"));
    EXPECT_TRUE(f.seen.deactivated_after_edit);
    EXPECT_FALSE(d.widget("Single")->focused);
    EXPECT_FALSE(kit::text_focus().any());
    // Focus taken and given up without an edit: no deactivation after an edit.
    f.seen = {};
    click_at(d, centre_of(d, "Single"));
    EXPECT_TRUE(kit::text_focus().any());
    click_at(d, centre_of(d, "Elsewhere"));
    EXPECT_TRUE(f.seen.deactivated);
    EXPECT_FALSE(f.seen.deactivated_after_edit);
    // Enter: reported, and the field lets go.
    f.seen = {};
    click_at(d, centre_of(d, "Single"));
    d.press(Key::Enter);
    EXPECT_TRUE(f.seen.enter_pressed);
    EXPECT_TRUE(f.seen.deactivated);
    EXPECT_FALSE(kit::text_focus().any());
    EXPECT_EQ(f.single, EMOJI);
}

// A focused field takes an outside change of its text (an undo, a refused edit) and keeps its
// caret inside it: typing goes on from there, never from the stale text.
TEST(TextFieldFrames, ResyncsWithOutsideChanges) {
    Fields f;
    brivane::ui::testing::FrameDriver d(f.layout());
    d.step(2);
    click_at(d, centre_of(d, "Single"));
    d.type("abcdef");
    EXPECT_EQ(f.single, "abcdef");
    f.single = "xy";  // the document's value came back shorter
    d.step();
    d.type("z");
    EXPECT_EQ(f.single, "xyz");
    f.single = FLAG;  // the caret at 3 would fall inside the flag
    d.step();
    d.type("!");
    EXPECT_EQ(f.single, "a!" + FLAG.substr(1));
    EXPECT_TRUE(kit::text_focus().any());
}

// Input that arrives in one batch (a busy frame, a script's keys) is applied in its order, each
// key with the modifiers it was pressed with.
TEST(TextFieldFrames, BatchedInputKeepsItsOrder) {
    Fields f;
    brivane::ui::testing::FrameDriver d(f.layout());
    d.step(2);
    click_at(d, centre_of(d, "Single"));
    const input::Modifiers shift{.shift = true};
    const auto key = [](Key k, input::Modifiers m = {}) {
        return std::vector<input::Event>{input::KeyEvent{k, true, m}, input::KeyEvent{k, false, m}};
    };
    std::vector<input::Event> batch{input::Text{"abcdef"}};
    for (int i = 0; i < 2; ++i) std::ranges::move(key(Key::ArrowLeft, shift), std::back_inserter(batch));
    batch.push_back(input::Text{"X"});
    std::ranges::move(key(Key::ArrowLeft), std::back_inserter(batch));
    batch.push_back(input::Text{"Y"});
    d.send(std::move(batch));
    d.settle();
    EXPECT_EQ(f.single, "abcdYX");
}

// Kit records whether the focused field is multi-line: Enter breaks its line and reports itself,
// and the record follows the focus to a single-line field and away when its field is gone.
TEST(TextFieldFrames, MultilineFocusFlag) {
    Fields f;
    brivane::ui::testing::FrameDriver d(f.layout());
    d.step(2);
    EXPECT_FALSE(kit::multiline_text_focused());
    click_at(d, centre_of(d, "Multi"));
    EXPECT_TRUE(kit::multiline_text_focused());
    EXPECT_EQ(d.widget("Multi")->kind, "textEditMultiline");
    d.type("one");
    d.press(Key::Enter);
    d.type("two");
    EXPECT_EQ(f.multi, "one\ntwo");
    EXPECT_TRUE(kit::multiline_text_focused());
    click_at(d, centre_of(d, "Single"));
    EXPECT_TRUE(kit::text_focus().any());
    EXPECT_FALSE(kit::multiline_text_focused());
    click_at(d, centre_of(d, "Multi"));
    EXPECT_TRUE(kit::multiline_text_focused());
    f.show_multi = false;  // its panel closed
    d.step(3);
    EXPECT_FALSE(kit::multiline_text_focused());
    EXPECT_FALSE(kit::text_focus().any());
}

// A click puts the caret at the nearest boundary, a drag selects, a double click takes a word.
TEST(TextFieldFrames, PointerPlacesAndSelects) {
    Fields f;
    f.single = "hello wide world";
    brivane::ui::testing::FrameDriver d(f.layout());
    d.step(2);
    const kit::WidgetRecord w = *d.widget("Single");
    const float y = w.rect.centre().y;
    click_at(d, {w.rect.x1 - 2, y});  // right of the text: its end
    d.type("!");
    EXPECT_EQ(f.single, "hello wide world!");
    click_at(d, {w.rect.x0 + 1, y});  // the padding before the first letter: its start
    d.type(">");
    EXPECT_EQ(f.single, ">hello wide world!");
    // A double click on "wide" selects it; typing replaces it.
    kit::TextContext& ctx = kit::text_context();
    const float before = ctx.layout(kit::TextJob::single(">hello w", kit::TextFormat{}))->rect.width();
    const kit::Vec2 on_wide{w.rect.x0 + ImGui::GetStyle().FramePadding.x + before, y};
    click_at(d, on_wide, 2);
    d.type("narrow");
    EXPECT_EQ(f.single, ">hello narrow world!");
    // A drag from the start to the right edge selects everything.
    d.drag({w.rect.x0 + 1, y}, {w.rect.x1 - 2, y});
    d.type("all");
    EXPECT_EQ(f.single, "all");
}

// The caret blinks through the loop's repaint requests while focused, and asks for nothing once
// the field let the focus go.
TEST(TextFieldFrames, CaretBlinksOnlyWhileFocused) {
    Fields f;
    brivane::ui::testing::FrameDriver d(f.layout());
    d.step(2);
    EXPECT_FALSE(d.loop().last().repaint_after_ms);
    click_at(d, centre_of(d, "Single"));
    d.step();
    ASSERT_TRUE(d.loop().last().repaint_after_ms);
    EXPECT_GT(*d.loop().last().repaint_after_ms, 0);
    EXPECT_LE(*d.loop().last().repaint_after_ms, kit::CARET_BLINK * 1000 + 1e-6);
    d.press(Key::Escape);
    d.step();
    EXPECT_FALSE(kit::text_focus().any());
    EXPECT_FALSE(d.loop().last().repaint_after_ms);
}

// The heap in use now: the sanitizer's count in sanitized builds, glibc's otherwise.
std::size_t heap_in_use() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// An idle focused field, its caret blinking over a long text, holds no more heap after 1,000
// frames than after the first hundred.
TEST(TextFieldFrames, IdleFieldDoesNotGrowTheHeap) {
    Fields f;
    for (int i = 0; i < 40; ++i) f.multi += "A line of the story with \xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A and \xF0\x9F\x98\x80.\n";
    f.hint = "Name";
    brivane::ui::testing::FrameDriver d(f.layout());
    d.step(2);
    click_at(d, centre_of(d, "Multi"));
    d.step(100);
    const std::size_t warm = heap_in_use();
    d.step(900);
    const std::size_t after = heap_in_use();
    EXPECT_LE(after, warm + 1024) << "grew by " << after - warm << " bytes";
    EXPECT_TRUE(kit::multiline_text_focused());
}

// A growing multi-line field is as tall as its text, at least its rows, and leaves scrolling to
// its window: typing lines at its end scrolls the window so that the caret stays in view.
TEST(TextFieldFrames, GrowingFieldScrollsItsWindow) {
    std::string text = "one";
    float scroll = 0;
    brivane::ui::testing::FrameDriver d([&] {
        kit::begin_area("##grow", {20, 20, 520, 220});
        ImGui::BeginChild("##grow-scroll", ImVec2(0, 0), false);
        kit::TextField::multiline("Grows").width(300).rows(3).grow().show(text);
        scroll = ImGui::GetScrollY();
        ImGui::EndChild();
        kit::end_area();
    });
    d.step(2);
    ASSERT_TRUE(d.widget("Grows"));
    const float three_rows = d.widget("Grows")->rect.height();
    click_at(d, centre_of(d, "Grows"));
    d.press(Key::End, {.command = true});
    for (int i = 0; i < 20; ++i) {
        d.press(Key::Enter);
        d.type("more");
    }
    d.settle();
    const kit::Rect grown = d.widget("Grows")->rect;
    EXPECT_GT(grown.height(), 5 * three_rows);  // 21 rows
    EXPECT_GT(scroll, 0);
    // The caret's row, the last, is inside the window.
    EXPECT_LE(grown.y1, 220 + 1);
    EXPECT_GE(grown.y1, 20);
}

}  // namespace text_field_test
