// The text commands: targets and hits, caret placement and selection, typing and deleting,
// tracked deletes, caret movement and text drag.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "compose/caret.h"
#include "compose/story.h"
#include "compose/table.h"
#include "doc/item/item.h"
#include "doc/story.h"
#include "doc/table.h"
#include "engine/cmd/changes.h"
#include "engine/cmd/families.h"
#include "engine/cmd/file.h"
#include "engine/cmd/text.h"
#include "engine/session.h"
#include "fixture.h"
#include "json/utf8.h"

namespace text_test {

using namespace brivane;
using namespace brivane::engine;
using json::Value;
using Range = std::pair<std::uint64_t, std::uint64_t>;
namespace text = engine::cmd::text;

// A session with one document holding one text frame (or two threaded ones) of a story.
struct Text : engine::testing::OneStory {
    // Filled in just by the threading test; the other tests work with the fixture's single
    // `frame`.
    doc::ItemId second;

    // Reads the document held at the time of the call, so a call after a command shows that
    // command's edit. It follows `story`, which a test may point at another story.
    std::string content() { return (*st().doc->story_summary(story))["text"].get<std::string>(); }
    // A missing text selection reads as a default TextSel here, so a test that cares about its
    // absence must look at `st().selection.text` itself.
    doc::TextSel sel() { return st().selection.text.value_or(doc::TextSel{}); }
    // Goes through the real command, so offsets are limited to characters and the selection
    // carries no frame. A failing ASSERT leaves this helper alone, not the test that called it.
    void select(std::uint64_t anchor, std::uint64_t focus) {
        ASSERT_TRUE(run("text.select", {{"story", story.value}, {"anchor", anchor}, {"focus", focus}}));
    }
    Range range() { return {sel().anchor, sel().focus}; }
    // The spread point on the caret of offset `o` of the story's own text.
    Value point_at(std::size_t o) {
        // Composed anew on each call, since an edit or a changed frame moves the carets. A point
        // taken before such a change belongs to the old layout.
        const auto c = compose::compose_story(*st().doc, story);
        const auto caret = compose::caret(c, o);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this function must
        // return one. The fallback point below lets the test run on to its own failure.
        EXPECT_TRUE(caret) << o;
        if (!caret) return Value::array({0, 0});
        const doc::Item* item = st().doc->item(c.frames[caret->frame].item);
        // The caret is in the coordinates of the composed text, and `text_xf` takes it to the
        // spread. Moving two units off the baseline puts the point inside the line instead of on
        // its edge.
        const geom::Point p = st().doc->text_xf(*item).apply({caret->x, caret->baseline - 2});
        return Value::array({p.x, p.y});
    }
    // `in` changes just the frame id that is sent; the point still comes from `story`. An id of 0
    // means the fixture's own frame.
    Value at(std::size_t o, doc::ItemId in = {}) {
        return {{"frame", (in.value ? in : frame).value}, {"point", point_at(o)}};
    }
};

// ---- steppers, classes, quote marks, tracked deletes

TEST(TextSteppers, WordsAndCharacters) {
    // Positions are byte offsets. Each row gives one start position and where the four steppers
    // must land from it.
    struct Case {
        std::string_view text;
        std::size_t pos, next_char, prev_char, next_word, prev_word;
    };
    // A word step first passes whatever separates words, then the word itself. From 2 in «ab, cd»
    // the next step skips «, » and ends after «cd» at 6; from 4 the previous step skips «, » and
    // ends before «ab» at 0. At either end of the text a step stays where it is.
    const Case cases[] = {
        {"ab, cd", 2, 3, 1, 6, 0},
        {"ab, cd", 4, 5, 3, 6, 0},
        {"ab, cd", 0, 1, 0, 2, 0},
        {"ab, cd", 6, 6, 5, 6, 4},
        {"a\xC3\xA9\xF0\x9F\x98\x80", 1, 3, 0, 3, 0},  // «aé😀»: é is a letter, the emoji is not
        {"a\xC3\xA9\xF0\x9F\x98\x80", 7, 7, 3, 7, 0},
        {"don\xE2\x80\x99t go", 0, 1, 0, 7, 0},  // «don’t go»: the apostrophe is part of the word
        {"one two ", 8, 8, 7, 8, 4},
        {"x\xEE\x80\x8Ay", 1, 4, 0, 5, 0},  // a footnote mark separates words
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.text << " @" << c.pos);
        EXPECT_EQ(text::next_char(c.text, c.pos), c.next_char);
        EXPECT_EQ(text::prev_char(c.text, c.pos), c.prev_char);
        EXPECT_EQ(text::next_word(c.text, c.pos), c.next_word);
        EXPECT_EQ(text::prev_word(c.text, c.pos), c.prev_word);
    }
}

// In a story's text the word walks read a window around the position, grown while a word runs
// past it: the same steps as over the whole text, also for words far longer than a window.
TEST(TextSteppers, WordWalksInAStorysTextReadAroundThePosition) {
    // The first word starts at byte 2, so the walks also have something short before the long
    // words.
    std::string whole = "a ";
    for (const std::size_t len : {300u, 1u, 700u, 2100u}) {
        // Every third character takes two bytes, so a word of 300 characters is 400 bytes long,
        // and the edge of a window can fall inside a character.
        for (std::size_t k = 0; k < len; ++k) whole += k % 3 == 0 ? "\xC3\xA9" : "x";
        // The separator differs too: plain punctuation after the even lengths, a four-byte
        // character that is no letter after the length of 1.
        whole += len % 2 == 0 ? " , " : "\xF0\x9F\x98\x80";
    }
    const doc::StoryText story(whole);
    // Steps of seven bytes keep the test quick and still land at many different places within the
    // words and separators.
    for (std::size_t pos = 0; pos <= whole.size(); pos += 7) {
        // The raw position may lie inside a character, and the steppers are given character
        // boundaries, so it is limited first.
        const std::size_t at = text::limit_offset(whole, pos);
        // The overload on plain text serves as the reference for the one on StoryText. ASSERT
        // stops at the first difference, which would otherwise be repeated for hundreds of
        // positions.
        ASSERT_EQ(text::next_word(story, at), text::next_word(std::string_view(whole), at)) << at;
        ASSERT_EQ(text::prev_word(story, at), text::prev_word(std::string_view(whole), at)) << at;
    }
}

// An offset inside a character goes back to that character's start, and one past the end becomes
// the length. An offset already on a boundary is kept, and an empty text leaves 0 as the one
// possible answer.
TEST(TextSteppers, StoredOffsetsAreLimited) {
    const std::string_view text = "a\xC3\xA1z";  // «áz» after «a»: á is bytes 1..3
    EXPECT_EQ(text::limit_offset(text, 2), 1u);
    EXPECT_EQ(text::limit_offset(text, 99), 4u);
    EXPECT_EQ(text::limit_offset(text, 3), 3u);
    EXPECT_EQ(text::limit_offset("", 5), 0u);
}

TEST(QuoteMarks, ByLanguageTag) {
    using Marks = std::array<char32_t, 4>;
    // The order in each array is opening double, closing double, opening single, closing single.
    const Marks english{0x201C, 0x201D, 0x2018, 0x2019};
    const Marks guillemets{0xAB, 0xBB, 0x2039, 0x203A};
    const Marks corners{0x300C, 0x300D, 0x300E, 0x300F};
    // The rows pin the order of the rules as well as the marks: a full tag such as "zh-CN" or
    // "zh-Hans" can differ from its bare primary subtag, and a missing or unlisted tag gets the
    // English marks.
    const std::pair<std::optional<std::string_view>, Marks> cases[] = {
        {std::nullopt, english},
        {"en-US", english},
        {"de-CH", guillemets},  // the "-CH" ending wins over the primary subtag
        {"fr-CH", guillemets},
        {"de", {0x201E, 0x201C, 0x201A, 0x2018}},
        {"cs-CZ", {0x201E, 0x201C, 0x201A, 0x2018}},
        {"zh", corners},
        {"zh-Hant", corners},
        {"zh-Hans", english},
        {"zh-CN", english},
        {"ja", corners},
        {"fr", guillemets},
        {"nb", guillemets},
        {"pt-BR", {0xAB, 0xBB, 0x201C, 0x201D}},
        {"pl", {0x201E, 0x201D, 0x201A, 0x2019}},
        {"fi", {0x201D, 0x201D, 0x2019, 0x2019}},
        {"da", {0xBB, 0xAB, 0x203A, 0x2039}},
        {"deu", english},  // a primary subtag of three letters gets the default
        {"xx", english},
    };
    for (const auto& [tag, marks] : cases) EXPECT_EQ(text::quote_marks(tag), marks) << tag.value_or("(none)");
}

TEST(MarkDeleted, StrikesPlainTextAndDropsInsertions) {
    // Gives a run the mark that tracked typing would leave on it, without going through a session.
    const auto inserted = [](doc::CharFormat& f) { f.over.mut().change = doc::ChangeMark::Inserted; };
    // Writes one letter for each byte of text: «-» plain, «i» inserted, «d» deleted. The string is
    // indexed by the numeric value of ChangeMark, so it depends on the order None, Inserted,
    // Deleted.
    const auto marks = [](const doc::Story& story) {
        std::string out;
        for (const doc::RunSpan run : story.runs())
            out += std::string(run.end - run.start,
                               "-id"[static_cast<int>(run.format->over->change.value_or(doc::ChangeMark::None))]);
        return out;
    };
    doc::Story abc = doc::Story::with_text(doc::StoryId{1}, "abc", doc::ParaFormat{});
    abc.format_chars(1, 2, inserted);
    // The inserted «b» is taken out of the text while «a» and «c» stay and are struck. The result
    // is the end of the range after that removal: 3 less the one removed byte is 2.
    EXPECT_EQ(engine::cmd::changes::mark_deleted(abc, 0, 3), 2u);
    EXPECT_EQ(abc.text, "ac");
    EXPECT_EQ(marks(abc), "dd");

    doc::Story all = doc::Story::with_text(doc::StoryId{1}, "xyz", doc::ParaFormat{});
    all.format_chars(1, 3, inserted);
    // With nothing but insertions in the range, all of it disappears and the returned end falls
    // back to the start, 1.
    EXPECT_EQ(engine::cmd::changes::mark_deleted(all, 1, 3), 1u);
    EXPECT_EQ(all.text, "x");
    EXPECT_EQ(marks(all), "-");

    doc::Story same = doc::Story::with_text(doc::StoryId{1}, "xyz", doc::ParaFormat{});
    // The revision shows whether the story was touched at all, which the text alone could not
    // tell.
    const std::uint64_t rev = same.rev;
    EXPECT_EQ(engine::cmd::changes::mark_deleted(same, 2, 2), 2u);
    EXPECT_EQ(same.rev, rev);

    doc::Story again = doc::Story::with_text(doc::StoryId{1}, "abcd", doc::ParaFormat{});
    engine::cmd::changes::mark_deleted(again, 1, 2);
    // «b» is struck already. It stays struck, still counts towards the returned end, and does not
    // stop its neighbours from being struck.
    EXPECT_EQ(engine::cmd::changes::mark_deleted(again, 0, 3), 3u);
    EXPECT_EQ(marks(again), "ddd-");
}

// ---- targets, hits and selection commands

TEST_F(Text, StoryOfItsFourCases) {
    EXPECT_EQ(text::story_of(s, Value::object()), std::nullopt);  // no document
    open("hello");
    // The session holds a const document, so a test that needs another item clones it, edits the
    // clone and swaps it in. This goes around the commands and therefore leaves no undo step.
    doc::Document d = st().doc->clone();
    const doc::ItemId box = engine::testing::add_box(d);
    st().doc = std::make_shared<const doc::Document>(std::move(d));
    // A story id given outright is returned as it is: the document holds no story 77 and the
    // answer is still 77.
    EXPECT_EQ(text::story_of(s, {{"story", 77}}), doc::StoryId{77});
    EXPECT_EQ(text::story_of(s, {{"frame", frame.value}}), story);
    // A text selection is made first, so that the next two checks prove that a frame without a
    // story does not fall back to it.
    select(1, 2);
    EXPECT_EQ(text::story_of(s, {{"frame", box.value}}), std::nullopt);  // not a text frame, text or no text
    EXPECT_EQ(text::story_of(s, {{"frame", 9999}}), std::nullopt);
    EXPECT_EQ(text::story_of(s, Value::object()), story);  // the text selection
    // The text selection made above is still set, so the empty answer below also shows that
    // selected items are asked before it.
    st().selection.items = {box};
    EXPECT_EQ(text::story_of(s, {{"frame", "x"}}), std::nullopt);  // the first selected item decides
    // Only the order differs from a selection led by the box: the text frame now comes first and
    // gives its story.
    st().selection.items = {frame, box};
    EXPECT_EQ(text::story_of(s, Value::object()), story);
}

TEST_F(Text, SelectLimitsOffsetsToCharacters) {
    open(
        "\xC3\xA1"
        "bcdefghi");  // «ábcdefghi»: ten bytes
    const std::uint64_t version = st().version;
    // Each row is the parameters, then the expected anchor and focus. A missing focus takes the
    // limited anchor, and a focus before the anchor stays there: the ends are not put in order.
    // Offset 1 lies inside the two-byte «á» and goes back to 0.
    const std::tuple<Value, std::uint64_t, std::uint64_t> cases[] = {
        {{{"anchor", 1}}, 0, 0},
        {{{"anchor", 99}}, 10, 10},
        {{{"anchor", 3}, {"focus", 1}}, 3, 0},
        {{{"anchor", 2}}, 2, 2},
    };
    for (const auto& [p, anchor, focus] : cases) {
        Value q = p;
        q["story"] = story.value;
        ASSERT_TRUE(run("text.select", q)) << q.dump();
        EXPECT_EQ(range(), std::pair(anchor, focus)) << q.dump();
        EXPECT_EQ(sel().frame, std::nullopt);
    }
    // A selection counts as a change of state, so each successful call advances the version by
    // exactly one.
    EXPECT_EQ(st().version, version + std::size(cases));
    EXPECT_EQ(error("text.select", {{"story", 9999}}), "invalid parameters for `text.select`: no such story");
    // The text selected a moment ago is not used as a default: without a story id the command
    // refuses.
    EXPECT_EQ(error("text.select", {{"anchor", 1}}), "invalid parameters for `text.select`: no such story");
    // The two refused calls leave the last good selection, from the row with anchor 2, as it was.
    EXPECT_EQ(range(), Range(2, 2));
}

TEST_F(Text, PlaceCaretExtendAndStartADrag) {
    open("hello world");
    EXPECT_EQ(error("text.placeCaret", {{"point", {40, 40}}}),
              "invalid parameters for `text.placeCaret`: missing frame");
    // A frame that is given but malformed is reported under the command that was called.
    EXPECT_EQ(error("text.extendTo", {{"frame", -1}}), "invalid parameters for `text.extendTo`: `frame` must be a whole number, 0 or more");
    // With no frame at all the message names `text.placeCaret`, because extending hands over to
    // placing a caret when there is nothing to extend.
    EXPECT_EQ(error("text.extendTo", Value::object()), "invalid parameters for `text.placeCaret`: missing frame");
    auto placed = run("text.placeCaret", at(3));
    ASSERT_TRUE(placed);
    EXPECT_EQ(*placed, (Value{{"story", story.value}, {"pos", 3}, {"cell", nullptr}}));
    // Unlike `text.select`, a placed caret remembers the frame that was clicked.
    EXPECT_EQ(sel().frame, frame);
    // The anchor stays at the placed caret, 3, and only the focus follows the point.
    ASSERT_TRUE(run("text.extendTo", at(8)));
    EXPECT_EQ(range(), Range(3, 8));

    // The version is kept to show that starting a drag changes neither the selection nor the
    // version.
    const std::uint64_t version = st().version;
    const Value dragging{{"story", story.value}, {"dragging", true}};
    EXPECT_EQ(*run("text.placeCaret", at(5)), dragging);  // inside the selection
    EXPECT_TRUE(s.text_dragging);
    // While a drag is pending, pointer movement must not reshape the selection: the selected text
    // is what will be dropped. The call repeats the dragging answer and does nothing else.
    EXPECT_EQ(*run("text.extendTo", at(1)), dragging);
    EXPECT_EQ(range(), Range(3, 8));
    EXPECT_EQ(st().version, version);

    // At the selection's end (exclusive) a press places a caret and clears the drag.
    EXPECT_EQ((*run("text.placeCaret", at(8)))["pos"], 8);
    EXPECT_FALSE(s.text_dragging);
    EXPECT_EQ(range(), Range(8, 8));

    // Extending into another story places a caret there: the anchor does not carry over.
    open("other");
    ASSERT_TRUE(run("text.placeCaret", at(1)));
    // Kept so that the last check can show that the two calls really used different frames.
    const doc::ItemId first = frame;
    doc::Document d = st().doc->clone();
    auto made =
        d.add_text_frame(doc::SpreadRef::doc(0), {36, 600, 360, 700}, d.layers.front().id, "more", doc::ParaFormat{});
    st().doc = std::make_shared<const doc::Document>(std::move(d));
    // `at` reads `frame` and `story`, so both are redirected before it computes a point in the new
    // story.
    frame = made->first;
    const doc::StoryId other = made->second;
    story = other;
    auto extended = run("text.extendTo", at(2));
    ASSERT_TRUE(extended);
    EXPECT_EQ((*extended)["story"], other.value);
    // Had the old anchor at 1 been kept, the range would be 1 to 2 with its ends in different
    // stories.
    EXPECT_EQ(range(), Range(2, 2));
    EXPECT_NE(first, frame);
}

TEST_F(Text, PlaceCaretConvertsAnEmptyFrameThroughTheContentCommand) {
    open("x");
    doc::Document d = st().doc->clone();
    const doc::ItemId box = engine::testing::add_box(d);
    st().doc = std::make_shared<const doc::Document>(std::move(d));
    // Static, because the replacement command below is a lambda without captures and can reach
    // only variables of static storage.
    static Value seen;
    static const std::vector<cmd::CommandSpec> rows = [] {
        std::vector<cmd::CommandSpec> out(cmd::command_specs().begin(), cmd::command_specs().end());
        std::erase_if(out, [](const cmd::CommandSpec& row) { return row.id == "object.content"; });
        out.push_back({.id = "object.content",
                       .label = "Content",
                       .params = "{ids, type}",
                       .run = [](Session&, const Value& p) -> EngineResult<Value> {
                           seen = p;
                           // Refusing after recording keeps the frame unconverted, and the error
                           // text lets the test see that the caller passes the refusal on
                           // unchanged.
                           return std::unexpected(cmd::bad("object.content", "refused"));
                       },
                       .logged = true,
                       .edits = true});
        return out;
    }();
    s.table = rows;
    EXPECT_EQ(error("text.placeCaret", {{"frame", box.value}, {"point", {150, 150}}}),
              "invalid parameters for `object.content`: refused");
    // The conversion is asked for with exactly the clicked frame and the type "text".
    EXPECT_EQ(seen, (Value{{"ids", {box.value}}, {"type", "text"}}));
    // An id with no item behind it is turned away by the caret command itself and does not reach
    // the conversion.
    EXPECT_EQ(error("text.placeCaret", {{"frame", 9999}}),
              "invalid parameters for `text.placeCaret`: not a text frame");
}

// A locked empty frame is never turned into a text frame: the click is refused and says why.
TEST_F(Text, PlaceCaretLeavesALockedEmptyFrameAsItIs) {
    open("x");
    doc::Document d = st().doc->clone();
    const doc::ItemId box = engine::testing::add_box(d);
    // The lock is set on the clone, before the document is swapped in, so no command is involved
    // that might refuse it.
    d.item_mut(box)->locked = true;
    st().doc = std::make_shared<const doc::Document>(std::move(d));
    const auto before = st().doc;
    EXPECT_EQ(error("text.placeCaret", {{"frame", box.value}, {"point", {150, 150}}}),
              "invalid parameters for `text.placeCaret`: the frame is locked");
    // Compares the pointers, not the contents: a refused click must not even put an equal copy in
    // place of the document.
    EXPECT_EQ(st().doc, before);
    // The setup bypassed the commands, so a step in the history could come only from the refused
    // click.
    EXPECT_TRUE(st().history.undo.empty());
}

TEST_F(Text, SelectWordAndExitToFrame) {
    // In bytes, «don’t» is 0 to 7 because its apostrophe takes three, «go» is 8 to 10 and «hello»
    // is 12 to 17.
    open("don\xE2\x80\x99t go, hello, world");  // «don’t go, hello, world»
    ASSERT_TRUE(run("text.selectWord", at(2)));
    EXPECT_EQ(range(), Range(0, 7));
    // The word may lie on either side of the point. Here the comma follows, so the word that ends
    // at 17 is taken.
    ASSERT_TRUE(run("text.selectWord", at(17)));  // just before the comma after «hello»
    EXPECT_EQ(range(), Range(12, 17));
    ASSERT_TRUE(run("text.selectWord", at(10)));  // just after «go»
    EXPECT_EQ(range(), Range(8, 10));
    // Neither neighbour belongs to a word, so the result is a caret and not a selected separator.
    ASSERT_TRUE(run("text.selectWord", at(11)));  // between «,» and « »
    EXPECT_EQ(range(), Range(11, 11));

    ASSERT_TRUE(run("text.exitToFrame"));
    EXPECT_EQ(st().selection.text, std::nullopt);
    EXPECT_EQ(st().selection.items, std::vector{frame});
    select(1, 1);  // no frame: the story's first frame
    // Cleared so that the check below cannot pass on the items left by the first exit.
    st().selection.items.clear();
    ASSERT_TRUE(run("text.exitToFrame"));
    EXPECT_EQ(st().selection.items, std::vector{frame});
    const std::uint64_t version = st().version;
    ASSERT_TRUE(run("text.exitToFrame"));  // without text the items stay
    EXPECT_EQ(st().selection.items, std::vector{frame});
    // The command counts as a state change even when there is no text selection to leave.
    EXPECT_EQ(st().version, version + 1);
}

TEST_F(Text, ExtendingAcrossTableCellsSelectsTheirRectangle) {
    std::uint64_t table = 0;
    // The callback changes the story before the session gets it, so the table is part of the
    // opened document and not an edit.
    open("ab", {36, 36, 360, 576}, [&](doc::Document&, doc::Story& story) {
        const std::vector<std::vector<std::string>> rows{
            {"a", "b", "c"}, {"d", "e", "f"}, {"g", "h", "i"}, {"j", "k", "l"}};
        // The table goes in after «ab». The call returns the offset of its mark, from which the
        // table's id is looked up, and the cells are addressed by that id.
        const std::size_t mark =
            story.insert_table(2, doc::Table::from_strings(1, rows, doc::ParaFormat{}, doc::CharFormat{}, 300));
        table = *story.table_at(mark);
    });
    const auto c = compose::compose_story(*st().doc, story);
    // The table counterpart of `point_at`: the caret at the start of a cell, moved to the spread
    // in the same way. Without a caret it returns a value with no point, and the EXPECT has
    // already failed by then.
    const auto cell_point = [&](std::size_t row, std::size_t col) {
        const auto caret = compose::table::cell_caret(c, table, row, col, 0);
        EXPECT_TRUE(caret);
        if (!caret) return Value{{"frame", frame.value}};
        const geom::Point p = st().doc->text_xf(*st().doc->item(frame)).apply({caret->x, caret->baseline - 2});
        return Value{{"frame", frame.value}, {"point", {p.x, p.y}}};
    };
    auto placed = run("text.placeCaret", cell_point(1, 2));
    ASSERT_TRUE(placed);
    EXPECT_EQ((*placed)["cell"], (Value{{"table", table}, {"row", 1}, {"col", 2}}));
    auto extended = run("text.extendTo", cell_point(3, 0));
    ASSERT_TRUE(extended);
    // The drag went from row 1, column 2 down and left to row 3, column 0. The rectangle is put in
    // order, smaller row and column first, whichever way the drag ran.
    EXPECT_EQ(*extended, (Value{{"story", story.value}, {"cells", {{"r0", 1}, {"c0", 0}, {"r1", 3}, {"c1", 2}}}}));
    ASSERT_TRUE(st().selection.cells);
    // The text selection stays in the cell where the drag began; the rectangle is kept apart from
    // it in `selection.cells`.
    EXPECT_EQ(sel().cell, (doc::CellAddr{table, 1, 2}));
    // From the story's own text into a cell: a caret in the cell.
    ASSERT_TRUE(run("text.placeCaret", at(1)));
    ASSERT_TRUE(run("text.extendTo", cell_point(2, 1)));
    EXPECT_EQ(sel().cell, (doc::CellAddr{table, 2, 1}));
    EXPECT_EQ(range(), Range(0, 0));
    // Coming from outside the table there is no first cell to span from, so no rectangle is made.
    EXPECT_FALSE(st().selection.cells);

    // A tab in a cell goes to the table's next-cell step (not typed); in the story's text it is typed.
    const std::string before = content();
    (void)run("text.insert", {{"text", "\t"}});
    EXPECT_EQ(content(), before);
    select(1, 1);
    // `select` gives no cell, so the caret is back in the story's own text and the tab is an
    // ordinary character.
    EXPECT_EQ(*run("text.insert", {{"text", "\t"}}), (Value{{"pos", 2}}));
    EXPECT_EQ(content().substr(0, 3), "a\tb");
}

TEST_F(Text, HitsThroughGroupsAndOnParentSpreads) {
    open("hello world");
    // Taken before the frame is grouped and moved, so the hit below can be asked for at this point
    // plus the known shift.
    const Value before = point_at(3);
    doc::Document d = st().doc->clone();
    const doc::ItemId box = engine::testing::add_box(d);
    // A frame with its own story on a parent spread, which the lookup of an item must also cover.
    auto on_parent = d.add_text_frame(doc::SpreadRef::parent(0), {36, 36, 360, 576}, d.layers.front().id, "parent text",
                                      doc::ParaFormat{});
    ASSERT_TRUE(on_parent);
    st().doc = std::make_shared<const doc::Document>(std::move(d));
    auto grouped = run("object.group", {{"ids", {frame.value, box.value}}});
    ASSERT_TRUE(grouped) << grouped.error().message();
    const std::uint64_t group = (*grouped)["id"];
    // Moves the group and not the frame, so the hit is right only if the transform of the
    // enclosing group is taken into account.
    ASSERT_TRUE(run("transform.move", {{"ids", {group}}, {"dx", 100}, {"dy", 50}}));
    const auto hit = text::hit_byte(s, frame, before[0].get<double>() + 100, before[1].get<double>() + 50);
    ASSERT_TRUE(hit);
    EXPECT_EQ(*hit, (text::TextHit{story, 3, std::nullopt}));
    // A frame only a parent spread holds.
    const auto parent_hit = text::hit_byte(s, on_parent->first, before[0].get<double>(), before[1].get<double>());
    ASSERT_TRUE(parent_hit);
    EXPECT_EQ(*parent_hit, (text::TextHit{on_parent->second, 3, std::nullopt}));
    // A frame without text and an id without an item both give no hit, not an error.
    EXPECT_EQ(text::hit_byte(s, box, 150, 150), std::nullopt);
    EXPECT_EQ(text::hit_byte(s, doc::ItemId{9999}, 0, 0), std::nullopt);
}

TEST_F(Text, ANoteIsHitBeforeTheLines) {
    std::uint64_t note = 0;
    open("abc", {36, 36, 360, 576},
         [&](doc::Document&, doc::Story& story) { note = story.insert_note(1, "the note text", doc::ParaFormat{}); });
    // Notes are placed by the composition, so the test has to compose the story to learn where
    // this one ended up.
    const auto c = compose::compose_story(*st().doc, story);
    ASSERT_FALSE(c.frames.empty());
    ASSERT_EQ(c.frames[0].notes.size(), 1u);
    const compose::PlacedNote& placed = c.frames[0].notes[0];
    // This caret is relative to the note's own composition. The note's origin must be added before
    // the frame's transform applies, or the point would fall on the story's lines.
    const auto caret = compose::caret(*placed.composed, 4);
    ASSERT_TRUE(caret);
    const geom::Point p = st().doc->text_xf(*st().doc->item(frame))
                              .apply({placed.origin.x + caret->x, placed.origin.y + caret->baseline - 2});
    auto placedCaret = run("text.placeCaret", {{"frame", frame.value}, {"point", {p.x, p.y}}});
    ASSERT_TRUE(placedCaret);
    // A note is addressed like a table cell: a reserved table id, the note's id as the row, and
    // column 0.
    EXPECT_EQ((*placedCaret)["cell"], (Value{{"table", doc::FOOTNOTE_TABLE}, {"row", note}, {"col", 0}}));
    EXPECT_EQ((*placedCaret)["pos"], 4);
    // Typing in the note changes the note's text, a tab included.
    EXPECT_EQ(*run("text.insert", {{"text", "\t"}}), (Value{{"pos", 5}}));
    EXPECT_EQ(st().doc->text_story(story, doc::CellAddr::footnote(note))->text, "the \tnote text");
    // "storyEnd" means the end of the text that holds the caret: the note's 13 bytes and the tab
    // make 14.
    EXPECT_EQ(*run("text.move", {{"dir", "storyEnd"}}), (Value{{"pos", 14}}));
}

// ---- typing

TEST_F(Text, TypingConvertsQuotesByLanguageAndContext) {
    struct Case {
        const char* language;  // none: the default
        std::string_view before;
        std::string_view typed;
        std::string_view after;
        bool raw = false;
    };
    // The character before a quote decides its side: at the start, after a space or after an
    // opening bracket it opens, after a letter or punctuation it closes. A single mark after a
    // letter is an apostrophe, which is why German gives U+2019 there and U+2018 after «!».
    const Case cases[] = {
        {nullptr, "", "\"", "\xE2\x80\x9C"},
        {nullptr, "x", "\"", "x\xE2\x80\x9D"},
        {nullptr, "x", "a\"b",
         "xa\xE2\x80\x9D"
         "b"},  // judged against «a», not the character before the caret
        {nullptr, "(", "'", "(\xE2\x80\x98"},
        {"German", "a", "'", "a\xE2\x80\x99"},    // after a letter U+2019 in every language
        {"German", "a ", "'", "a \xE2\x80\x9A"},  // the opening single mark of German
        {"German", "a ", "\"", "a \xE2\x80\x9E"},
        {"German: Swiss", "a ", "\"", "a \xC2\xAB"},  // "-CH" before the primary subtag
        {"German", "!", "'", "!\xE2\x80\x98"},        // after punctuation: the closing single mark
        {nullptr, "x", "\"'", "x\"'", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        open(c.before, {36, 36, 360, 576}, [&](doc::Document&, doc::Story& story) {
            // The language is set on the paragraph's own character format, so the typed text has
            // to pick it up from there even when the story is empty.
            if (c.language) story.format_paras(0, 0, [&](doc::ParaFormat& p) { p.chars.mut().language = c.language; });
        });
        select(c.before.size(), c.before.size());
        auto typed = run("text.insert", {{"text", c.typed}, {"raw", c.raw}});
        ASSERT_TRUE(typed);
        EXPECT_EQ(content(), c.after);
        // The position counts bytes after conversion: a single typed quote in an empty story gives
        // 3, not 1.
        EXPECT_EQ(*typed, (Value{{"pos", c.after.size()}}));
    }
    // The caret is at the start, where a quote would otherwise have been converted to an opening
    // mark.
    s.prefs.typographersQuotes = false;
    select(0, 0);
    ASSERT_TRUE(run("text.insert", {{"text", "\""}}));
    EXPECT_EQ(content().substr(0, 1), "\"");
}

TEST_F(Text, AutocorrectReplacesTheWordBeforeATrigger) {
    struct Case {
        std::string_view before;
        std::pair<std::uint64_t, std::uint64_t> selection;
        std::string_view typed;
        std::string_view after;
        bool track = false;
        bool raw = false;
    };
    // The word is replaced only when one untouched trigger character is typed at a plain caret.
    // The match ignores case, and a capital first letter is carried over, so both «Teh» and «TEH»
    // become «The».
    const Case cases[] = {
        {"Teh", {3, 3}, " ", "The "},
        {"teh", {3, 3}, ".", "the."},
        {"TEH", {3, 3}, " ", "The "},
        {"xteh", {4, 4}, " ", "xteh "},             // the whole word must match
        {"teh", {3, 3}, "  ", "teh  "},             // two characters
        {"teh", {2, 3}, " ", "te "},                // a selection
        {"teh", {3, 3}, " ", "teh ", true},         // tracking
        {"teh", {3, 3}, " ", "teh ", false, true},  // raw
        {"teh9", {4, 4}, " ", "teh9 "},             // a digit before the caret
        {"teh", {3, 3}, "'", "teh\xE2\x80\x99"},    // a converted quote is no trigger
        {"alot", {4, 4}, "!", "a lot!"},
    };
    s.prefs.autocorrect = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        // Tracking is a setting of the document, unlike autocorrect, which is a preference of the
        // session and stays on for all rows.
        open(c.before, {36, 36, 360, 576}, [&](doc::Document& d, doc::Story&) { d.settings.mut().trackChanges = c.track; });
        select(c.selection.first, c.selection.second);
        auto typed = run("text.insert", {{"text", c.typed}, {"raw", c.raw}});
        ASSERT_TRUE(typed);
        // Struck text stays in the story, so the comparison uses the runs not marked deleted. A
        // run with no change mark at all counts as plain.
        std::string plain;
        for (const doc::RunSpan run : st().doc->story(story)->runs())
            if (run.format->over->change != doc::ChangeMark::Deleted)
                plain += content().substr(run.start, run.end - run.start);
        EXPECT_EQ(plain, c.after);
    }
    s.prefs.autocorrect = false;
    open("Teh");
    select(3, 3);
    ASSERT_TRUE(run("text.insert", {{"text", " "}}));
    EXPECT_EQ(content(), "Teh ");
}

TEST_F(Text, TypingNextToATableMakesAParagraphOfItsOwn) {
    std::size_t mark = 0;
    open("ab", {36, 36, 360, 576}, [&](doc::Document&, doc::Story& story) {
        mark = story.insert_table(2, doc::Table::new_(1, 1, 1, 0, 0, 100));
    });
    // The expected texts are cut from this copy, so the test does not depend on how the table
    // insertion arranges the text around its mark.
    const std::string base = content();
    // After the mark: a break before the text.
    select(mark + 3, mark + 3);
    // The mark is three bytes long, so typing starts at `mark + 3`. The added break and the «x»
    // bring the caret to `mark + 5`.
    EXPECT_EQ(*run("text.insert", {{"text", "x"}}), (Value{{"pos", mark + 5}}));
    EXPECT_EQ(content(), base.substr(0, mark + 3) + "\nx" + base.substr(mark + 3));
    // One undo must take back the typed text and the added break together; the next part needs the
    // original text again.
    ASSERT_TRUE(run("edit.undo"));
    // Before the mark: a break after the text, the caret before it.
    select(mark, mark);
    // Only the two typed bytes are passed. A caret after the added break would be next to the
    // table again, and the next character typed would need another break.
    EXPECT_EQ(*run("text.insert", {{"text", "yz"}}), (Value{{"pos", mark + 2}}));
    EXPECT_EQ(content(), base.substr(0, mark) + "yz\n" + base.substr(mark));
    ASSERT_TRUE(run("edit.undo"));
    select(mark, mark);
    // The typed text already ends its paragraph, so nothing is added, and the position is simply
    // the two typed bytes further on.
    EXPECT_EQ(*run("text.insert", {{"text", "w\n"}}), (Value{{"pos", mark + 2}}));  // no second break
    EXPECT_EQ(content(), base.substr(0, mark) + "w\n" + base.substr(mark));
}

TEST_F(Text, TypingReplacesTheSelection) {
    open("hello world");
    select(6, 11);
    // Both «\r\n» and a lone «\r» become one «\n». The five bytes left after that replace «world»,
    // so the caret goes from 6 to 11.
    EXPECT_EQ(*run("text.insert", {{"text", "a\r\nb\rc"}}), (Value{{"pos", 11}}));
    EXPECT_EQ(content(), "hello a\nb\nc");
    EXPECT_EQ(range(), Range(11, 11));
    select(0, 6);
    // Without a text parameter the insertion is empty, which amounts to deleting the selection.
    EXPECT_EQ(*run("text.insert", Value::object()), (Value{{"pos", 0}}));
    EXPECT_EQ(content(), "a\nb\nc");
    EXPECT_EQ(error("text.insert", {{"text", std::string("\xFF")}}),
              "invalid parameters for `text.insert`: text is not valid UTF-8");
    // Without a text selection the command is reported as unavailable, which is a different error
    // from bad parameters.
    st().selection.text.reset();
    EXPECT_EQ(error("text.insert", {{"text", "x"}}),
              "command `text.insert` is not available right now: no text insertion point");
    // Called directly, the function does not pass the availability check of the command table and
    // has to report the missing text itself.
    EXPECT_EQ(text::delete_selection(s, false).error().message(), "invalid parameters for `text.delete`: no text");
}

TEST_F(Text, TrackedTypingStrikesAndMarksInserted) {
    open("abcd", {36, 36, 360, 576}, [](doc::Document& d, doc::Story&) { d.settings.mut().trackChanges = true; });
    select(1, 3);
    // The struck «bc» keeps its two bytes, so the new text goes in behind it at 3 and the caret
    // ends at 5.
    EXPECT_EQ(*run("text.insert", {{"text", "XY"}}), (Value{{"pos", 5}}));
    EXPECT_EQ(content(), "abcXYd");
    // Text and mark are collected run by run, because the text alone cannot show what is struck
    // and what is new.
    std::vector<std::pair<std::string, doc::ChangeMark>> runs;
    for (const doc::RunSpan run : st().doc->story(story)->runs())
        runs.emplace_back(content().substr(run.start, run.end - run.start),
                          run.format->over->change.value_or(doc::ChangeMark::None));
    const std::vector<std::pair<std::string, doc::ChangeMark>> expected{{"a", doc::ChangeMark::None},
                                                                        {"bc", doc::ChangeMark::Deleted},
                                                                        {"XY", doc::ChangeMark::Inserted},
                                                                        {"d", doc::ChangeMark::None}};
    EXPECT_EQ(runs, expected);

    // Forward deletes: the inserted «X»... is removed in place; the plain «d» is struck and passed.
    select(3, 3);
    ASSERT_TRUE(run("text.delete", {{"forward", true}}));
    EXPECT_EQ(content(), "abcYd");
    EXPECT_EQ(range(), Range(3, 3));
    select(4, 4);
    // The caret steps over the struck character from 4 to 5. If it stayed, pressing the key again
    // would meet the same character and get no further.
    ASSERT_TRUE(run("text.delete", {{"forward", true}}));
    EXPECT_EQ(content(), "abcYd");
    EXPECT_EQ(range(), Range(5, 5));

    // edit.clear strikes the selection the tracked way; the caret goes to its start.
    select(0, 1);
    ASSERT_TRUE(run("edit.clear"));
    EXPECT_EQ(content(), "abcYd");
    EXPECT_EQ(range(), Range(0, 0));
    // The text did not change, so the mark on the first run is what proves that «a» was struck.
    EXPECT_EQ(st().doc->story(story)->runs().begin().operator*().format->over->change, doc::ChangeMark::Deleted);
}

TEST_F(Text, DeletingByCharacterAndWord) {
    struct Case {
        std::string_view before;
        std::uint64_t anchor, focus;
        bool forward, word;
        std::string_view after;
        std::uint64_t caret;
    };
    // Each row has the text, anchor and focus, direction, word or character, then the text and
    // caret expected. With a selection the direction and word flags make no difference: 4 to 1
    // removes «bcd» and leaves the caret at the smaller end.
    const Case cases[] = {
        {"one two ", 8, 8, false, true, "one ", 4},  {"one two ", 8, 8, false, false, "one two", 7},
        {"one two", 0, 0, true, true, " two", 0},    {"one two", 3, 3, true, false, "onetwo", 3},
        {"a\xC3\xA9z", 3, 3, false, false, "az", 1},  // a character of several bytes is one step
        {"abc", 0, 0, false, false, "abc", 0},        // backward at the start
        {"abc", 3, 3, true, true, "abc", 3},          // forward at the end
        {"abcdef", 4, 1, true, true, "aef", 1},       // a selection goes whole
        {"abc", 2, 99, false, false, "ab", 2},        // a stale offset is limited
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        open(c.before);
        // Written straight into the state, because `text.select` would limit the offset 99 before
        // the delete command could see it.
        st().selection.text =
            doc::TextSel{.story = story, .anchor = c.anchor, .focus = c.focus, .frame = {}, .cell = {}};
        auto deleted = run("text.delete", {{"forward", c.forward}, {"word", c.word}});
        ASSERT_TRUE(deleted);
        // The command answers null even when it deletes something; the new caret is found in the
        // selection.
        EXPECT_EQ(*deleted, Value(nullptr));
        EXPECT_EQ(content(), c.after);
        EXPECT_EQ(range(), std::pair(c.caret, c.caret));
    }
}

TEST_F(Text, ClearDeletesTextAndToleratesAVanishedTarget) {
    open("abcdef");
    select(1, 3);
    ASSERT_TRUE(run("edit.clear"));
    EXPECT_EQ(content(), "adef");
    EXPECT_EQ(range(), Range(1, 1));
    // The cell names a footnote that the story does not have, as when the note goes away while its
    // text is still selected.
    st().selection.text =
        doc::TextSel{.story = story, .anchor = 2, .focus = 4, .frame = {}, .cell = doc::CellAddr::footnote(42)};
    const DocPtr before = st().doc;
    // Clearing a target that is gone succeeds: no text changes and the selection closes at its
    // smaller end, 2.
    ASSERT_TRUE(text::delete_selection(s, false));
    EXPECT_EQ(content(), "adef");
    EXPECT_EQ(range(), Range(2, 2));
    // `text.delete` is stricter about the same target and answers with an error.
    EXPECT_EQ(error("text.delete"), "no such story s" + std::to_string(story.value));
}

TEST_F(Text, EveryMarkCharacterTypedSavesAndReopens) {
    open("x");
    select(1, 1);
    std::string marks;
    // Seventeen private-use characters of three bytes each. They include U+E00A, the footnote
    // mark, so typed text could otherwise pass for a note that does not exist.
    for (char32_t c = 0xE000; c <= 0xE010; ++c) json::utf8::append(marks, c);
    ASSERT_TRUE(run("text.insert", {{"text", marks}, {"raw", true}}));
    // The document must hold together right after typing, before saving and reading get a chance
    // to hide a problem.
    ASSERT_TRUE(st().doc->check()) << st().doc->check().error().message();
    auto serialized = run("file.serialize");
    ASSERT_TRUE(serialized);
    // Takes the whole way through the file format: serialized, encoded as base64, decoded and
    // parsed into a new document that must pass the same check.
    auto read = cmd::file::from_bytes(cmd::file::base64_decode((*serialized)["base64"].get<std::string>()));
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_TRUE(read->document.check());
}

// ---- caret movement

TEST_F(Text, MovingTheCaret) {
    open("hello wide world");
    struct Case {
        std::uint64_t anchor, focus;
        Value params;
        std::uint64_t to_anchor, to_focus;
    };
    // With a selection and no extend, an arrow closes it at the side it points to without a
    // further step: right from 7 to 3 and from 3 to 7 both give 7. The story fits on one line, so
    // line and story ends coincide at 0 and 16.
    const Case cases[] = {
        {3, 7, {{"dir", "left"}}, 3, 3},
        {3, 7, {{"dir", "right"}}, 7, 7},
        {7, 3, {{"dir", "right"}}, 7, 7},
        {5, 5, {{"dir", "left"}, {"extend", true}}, 5, 4},
        {5, 5, Value::object(), 6, 6},  // no dir moves right
        {5, 5, {{"dir", "right"}}, 6, 6},
        {2, 2, {{"dir", "right"}, {"word", true}}, 5, 5},
        {8, 8, {{"dir", "left"}, {"word", true}}, 6, 6},
        {8, 8, {{"dir", "storyEnd"}, {"extend", true}}, 8, 16},
        {8, 8, {{"dir", "storyStart"}}, 0, 0},
        {8, 8, {{"dir", "lineStart"}}, 0, 0},
        {8, 8, {{"dir", "lineEnd"}}, 16, 16},
        {99, 99, {{"dir", "left"}}, 15, 15},  // a stale focus is limited first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params.dump() + " from " + std::to_string(c.focus));
        // Set directly so that the last row keeps its offset of 99; the move itself must limit it
        // to 16 before stepping left to 15.
        st().selection.text =
            doc::TextSel{.story = story, .anchor = c.anchor, .focus = c.focus, .frame = {}, .cell = {}};
        const std::uint64_t version = st().version;
        auto moved = run("text.move", c.params);
        ASSERT_TRUE(moved);
        EXPECT_EQ(*moved, (Value{{"pos", c.to_focus}}));
        EXPECT_EQ(range(), std::pair(c.to_anchor, c.to_focus));
        EXPECT_EQ(st().version, version + 1);
    }
    select(4, 4);
    // Directions are matched with their exact case, and an unknown one is refused instead of
    // falling back to the default of moving right.
    EXPECT_EQ(error("text.move", {{"dir", "Left"}}), "invalid parameters for `text.move`: unknown dir `Left`");
    EXPECT_EQ(range(), Range(4, 4));
}

TEST_F(Text, MovingUpAndDownAcrossThreadedFrames) {
    // Two narrow frames, threaded: each holds a few short lines.
    std::string words;
    for (int i = 0; i < 12; ++i) words += "word ";
    // The frame is 64 wide and 34 high, too small for the sixty bytes of text, so the rest flows
    // on into the next frame.
    open(words, {36, 36, 100, 70});
    doc::Document d = st().doc->clone();
    // As wide as the first frame, so lines break alike in both, but taller, so the remaining text
    // has room.
    auto made =
        d.add_text_frame(doc::SpreadRef::doc(0), {200, 36, 264, 200}, d.layers.front().id, "", doc::ParaFormat{});
    ASSERT_TRUE(made);
    second = made->first;
    ASSERT_TRUE(d.thread(frame, second));
    st().doc = std::make_shared<const doc::Document>(std::move(d));
    // Composed after threading; before that the story had one frame and the rest of its text no
    // place to go.
    const auto c = compose::compose_story(*st().doc, story);
    ASSERT_EQ(c.frames.size(), 2u);
    // These checks guard the layout the test relies on. If the lines broke differently, it stops
    // here and not at a confusing caret position.
    ASSERT_GE(c.frames[0].lines.size(), 2u);
    ASSERT_GE(c.frames[1].lines.size(), 1u);
    // Line starts are taken from the composition and not written as numbers, since they depend on
    // the widths of the font.
    const std::size_t last_of_first = c.frames[0].lines.first_byte(c.frames[0].lines.back());
    const std::size_t first_of_second = c.frames[1].lines.first_byte(c.frames[1].lines.front());

    // Down from the last line of the first frame: the first line of the next one, at the same x.
    select(last_of_first, last_of_first);
    auto down = run("text.move", {{"dir", "down"}});
    ASSERT_TRUE(down);
    EXPECT_EQ((*down)["pos"], first_of_second);
    auto up = run("text.move", {{"dir", "up"}});
    EXPECT_EQ((*up)["pos"], last_of_first);
    select(last_of_first + 2, last_of_first + 2);
    // Both lines begin with the same letters, so two characters in on one line is the same x as
    // two characters in on the next.
    EXPECT_EQ((*run("text.move", {{"dir", "down"}}))["pos"], first_of_second + 2);

    // The first line going up and the last going down stay, and the version still advances.
    for (const auto& [offset, dir] : {std::pair<std::size_t, const char*>{1, "up"}, {words.size(), "down"}}) {
        select(offset, offset);
        const std::uint64_t version = st().version;
        EXPECT_EQ((*run("text.move", {{"dir", dir}}))["pos"], offset) << dir;
        EXPECT_EQ(st().version, version + 1);
    }

    // "lineEnd" with the caret at the boundary of two lines goes to the end of the first: in place.
    const std::size_t first_line_end = c.frames[0].lines.end_byte(c.frames[0].lines.front());
    select(first_line_end, first_line_end);
    EXPECT_EQ((*run("text.move", {{"dir", "lineEnd"}}))["pos"], first_line_end);
}

TEST_F(Text, VerticalFramesTurnTheArrows) {
    open("abc def ghi jkl", {36, 36, 100, 100}, [](doc::Document& d, doc::Story& story) {
        // Set while the story is being built, so the first composition is already vertical.
        story.vertical = true;
        (void)d;
    });
    select(0, 0);
    // Lines run downwards here, so the down arrow does what right does in a horizontal frame.
    EXPECT_EQ((*run("text.move", {{"dir", "down"}}))["pos"], 1);  // the next character
    select(0, 0);
    // Columns follow each other from right to left, so left leads on to the next line.
    auto left = run("text.move", {{"dir", "left"}});  // the next line (column)
    ASSERT_TRUE(left);
    const auto c = compose::compose_story(*st().doc, story);
    ASSERT_GE(c.frames[0].lines.size(), 2u);
    // From the start of the first column the caret arrives at the start of the second.
    EXPECT_EQ((*left)["pos"], c.frames[0].lines.first_byte(c.frames[0].lines[1]));
}

TEST_F(Text, RightToLeftLinesStepInVisualOrder) {
    // Each letter takes two bytes, so the first word is bytes 0 to 6 and offset 2 lies after its
    // first letter.
    open("\xD7\x90\xD7\x91\xD7\x92 \xD7\x93\xD7\x94");  // «אבג דה»
    select(2, 2);
    auto left = run("text.move", {{"dir", "left"}});
    ASSERT_TRUE(left);
    // The left arrow follows what is seen: text running right to left continues to the left, so
    // the offset grows.
    EXPECT_GT((*left)["pos"].get<std::uint64_t>(), 2u);  // forward in the text
    select(0, 0);
    EXPECT_EQ((*run("text.move", {{"dir", "left"}, {"word", true}}))["pos"], 6);  // the end of the next word
}

// ---- text drag and release

TEST_F(Text, DraggingSelectedTextMovesOrCopiesIt) {
    struct Case {
        bool copy;
        std::size_t drop;
        std::string_view after;
        Value answer;
        std::pair<std::uint64_t, std::uint64_t> selected;
    };
    // «bc» is selected. A move takes it out first, so a drop at 5 becomes 5 less 2, which is 3,
    // and «ade», «bc», «f» join up. A copy leaves it in place and keeps the drop offset, even
    // inside the selection. The dropped text ends up selected.
    const Case cases[] = {
        {false, 5, "adebcf", {{"at", 3}, {"moved", 2}}, {3, 5}},
        {true, 5, "abcdebcf", {{"at", 5}, {"moved", 2}}, {5, 7}},
        {false, 2, "abcdef", nullptr, {1, 3}},  // inside without copy: nothing
        {true, 2, "abbccdef", {{"at", 2}, {"moved", 2}}, {2, 4}},
        {false, 3, "abcdef", {{"at", 1}, {"moved", 2}}, {1, 3}},  // at the end: an edit changing nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        open("abcdef");
        select(1, 3);
        // The press inside the selection is what makes a drag pending; without it the release
        // would have nothing to drop.
        ASSERT_EQ(*run("text.placeCaret", at(2)), (Value{{"story", story.value}, {"dragging", true}}));
        Value p = at(c.drop);
        p["moved"] = true;
        p["copy"] = c.copy;
        // Counted just before the release, so the check below sees only what the release adds.
        const std::size_t undo = st().history.undo.size();
        auto released = run("text.release", p);
        ASSERT_TRUE(released);
        EXPECT_EQ(*released, c.answer);
        EXPECT_EQ(content(), c.after);
        EXPECT_EQ(range(), c.selected);
        EXPECT_FALSE(s.text_dragging);
        // A null answer leaves the history alone. The drop at the selection's end still adds a
        // step, although the text stays the same.
        EXPECT_EQ(st().history.undo.size(), undo + (c.answer.is_null() ? 0 : 1));
    }
}

TEST_F(Text, ReleaseWithoutADragOrAfterAClick) {
    open("abcdef");
    select(1, 3);
    EXPECT_EQ(*run("text.release", {{"frame", frame.value}, {"moved", true}}), Value(nullptr));  // nothing pending
    ASSERT_TRUE(run("text.placeCaret", at(2)));
    // The release fails, yet the drag is over: the flag has to be cleared on this path too, or
    // later pointer movement would still be taken for a drag.
    EXPECT_EQ(error("text.release", {{"moved", true}}), "invalid parameters for `text.release`: missing frame");
    EXPECT_FALSE(s.text_dragging);
    ASSERT_TRUE(run("text.placeCaret", at(2)));
    Value click = at(2);
    // A press and release without movement is a plain click. The press had kept the selection for
    // a possible drag, so the release now closes it to a caret.
    click["moved"] = false;
    EXPECT_EQ(*run("text.release", click), (Value{{"story", story.value}, {"pos", 2}, {"cell", nullptr}}));
    EXPECT_EQ(range(), Range(2, 2));
    EXPECT_FALSE(s.text_dragging);
}

TEST_F(Text, AFootnoteTravelsWithItsMark) {
    std::uint64_t note = 0;
    open("abcdef", {36, 36, 360, 576},
         [&](doc::Document&, doc::Story& story) { note = story.insert_note(2, "the note", doc::ParaFormat{}); });
    // «ab» mark «cdef»: the mark is bytes 2..5.
    select(1, 6);
    ASSERT_TRUE(run("text.placeCaret", at(5)));
    Value p = at(8);
    p["moved"] = true;
    auto released = run("text.release", p);
    ASSERT_TRUE(released);
    // The drop before «f» at 8 lies behind the removed text, so it moves back by 5 to 3.
    EXPECT_EQ(*released, (Value{{"at", 3}, {"moved", 5}}));
    const doc::Story* moved = st().doc->story(story);
    // Taking the mark out and putting it back must neither lose the note nor leave a second one.
    ASSERT_EQ(moved->notes.size(), 1u);
    EXPECT_EQ(moved->notes[0]->id, note);
    // The moved text starts at 3 with «b», so the mark now stands at 4, and the note with its old
    // id has to be found there.
    EXPECT_EQ(moved->note_anchor(note), 4u);
    EXPECT_TRUE(st().doc->check());
}

}  // namespace text_test
