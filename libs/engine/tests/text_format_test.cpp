// The text formatting commands: local character and paragraph formatting, size steps, the
// attributes at the selection, East Asian settings and story direction, change case, OpenType
// features and breaking the link to a style.

#include <gtest/gtest.h>

#include <vector>

#include <nlohmann/json.hpp>

#include "doc/item/item.h"
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "engine/cmd/text.h"
#include "engine/session.h"
#include "fixture.h"
#include "json/record.h"

namespace text_format_test {

using namespace brivane;
using namespace brivane::engine;
using json::Value;
namespace text = engine::cmd::text;

// A session with one document holding one text frame of a story.
struct Format : ::testing::Test {
    // Test state is this session plus the two ids that open() fills in. gtest builds a new fixture
    // for each TEST_F, so nothing carries over between tests.
    Session s;
    doc::ItemId frame;
    doc::StoryId story;

    // `prepare` runs on the document and the story before the document opens.
    void open(std::string_view content, const std::function<void(doc::Document&, doc::Story&)>& prepare = {}) {
        // The document is built outside the session, so the setup here is made by direct edits and
        // not by commands.
        doc::Document d = engine::testing::document();
        auto made =
            d.add_text_frame(doc::SpreadRef::doc(0), {36, 36, 360, 576}, d.layers.front().id, content, doc::ParaFormat{});
        ASSERT_TRUE(made);
        // The ids are stored before `prepare` runs and before the document is moved away. Later
        // lookups go through them, so no pointer into the local document has to outlive this
        // function.
        frame = made->first;
        story = made->second;
        if (prepare) prepare(d, *d.story_mut(story));
        // The move empties the local document, so any setup has to come before this line. From
        // here on the tests reach the document through st().
        s.add_document(DocState::new_(std::move(d)));
    }
    // Dereferences the active state without a check, so open() has to come first. StoryDirection,
    // which needs a session without a document, uses a separate Session for that.
    DocState& st() { return *s.active_state(); }
    const doc::Story& the_story() { return *st().doc->story(story); }
    EngineResult<Value> run(const char* id, Value p = Value::object()) { return s.execute(id, p); }
    // Success is turned into the text "(ok)", so a command that was wrongly accepted fails the
    // message comparison with a readable difference, and error() isn't called on a result that
    // holds a value.
    std::string error(const char* id, Value p = Value::object()) {
        auto r = run(id, std::move(p));
        return r ? "(ok)" : r.error().message();
    }
    // Offsets count UTF-8 bytes of the story text, and the anchor may lie after the focus.
    // ASSERT_TRUE in a void helper leaves only the helper, so the calling test carries on with the
    // old selection after a failure.
    void select(std::uint64_t anchor, std::uint64_t focus) {
        ASSERT_TRUE(run("text.select", {{"story", story.value}, {"anchor", anchor}, {"focus", focus}}));
    }
    // Writes the selection directly. It is cleared first, so a text range left from an earlier
    // select() can't serve as a target beside the frames.
    void select_frames(std::vector<doc::ItemId> items) {
        st().selection = {};
        st().selection.items = std::move(items);
    }
    // The runs as "text:overrides" pieces, overrides in their file form.
    std::vector<std::string> runs() {
        // One string per run in text order, which lets a single comparison check the split points,
        // the overrides and the style. The style is added after a bar unless it is "[None]", as in
        // `def:{"tateChuYoko":true}|Tcy`.
        std::vector<std::string> out;
        const doc::Story& t = the_story();
        for (const doc::RunSpan r : t.runs()) {
            out.push_back(t.text.substr(r.start, r.end - r.start) + ":" + json::to_compact_text(*r.format->over) +
                          (r.format->style == "[None]" ? "" : "|" + r.format->style));
        }
        return out;
    }
    const doc::ParaFormat& para(std::size_t i) { return the_story().paras.at(i); }
};

// `chars` has to be a JSON record of valid character attributes, since the result of reading it is
// dereferenced unchecked. Use it inside `prepare`, before the document moves into the session.
void add_char_style(doc::Document& d, std::string name, const char* chars) {
    doc::CharacterStyle style;
    style.name = std::move(name);
    style.chars = *doc::read_char_attrs(Value::parse(chars));
    d.styles_mut().character.push_back(std::move(style));
}

// `based_on` is the name of the parent style, and leaving it out makes a style without a parent.
// BreakLinkKeepsTheLook uses it to build a chain of two styles.
void add_para_style(doc::Document& d, std::string name, const char* para, const char* chars,
                    std::optional<std::string> based_on = std::nullopt) {
    doc::ParagraphStyle style;
    style.name = std::move(name);
    style.basedOn = std::move(based_on);
    style.para = *doc::read_para_attrs(Value::parse(para));
    style.chars = *doc::read_char_attrs(Value::parse(chars));
    d.styles_mut().paragraph.push_back(std::move(style));
}

// Replaces both the style and the whole override record on bytes [start, end). Overrides set there
// earlier are dropped, not merged, so "{}" leaves the style alone to decide.
void set_run(doc::Story& story, std::size_t start, std::size_t end, const char* style, const char* over) {
    story.format_chars(start, end, [&](doc::CharFormat& f) {
        f.style = style;
        f.over = *doc::read_char_attrs(Value::parse(over));
    });
}

// ---- local formatting

TEST_F(Format, CharactersByRangeCaretAndEmptyStory) {
    // The text is 18 bytes: "hello" at 0 to 5, the line feed at 11 and "second" from 12. Runs
    // ignore paragraph ends, so the plain run reads " world\nsecond".
    open("hello world\nsecond", [](doc::Document&, doc::Story& t) { set_run(t, 0, 5, "[None]", R"({"fontStyle": "Bold"})"); });
    // A caret in text changes no character.
    const std::vector<std::string> first = runs();
    select(3, 3);
    ASSERT_TRUE(run("type.char", Value::parse(R"({"attrs": {"size": 20}})")));
    EXPECT_EQ(runs(), first);

    // A refused member applies nothing, not even the members before it.
    select(0, 11);
    // The whole story is compared in its file form, so a change in any part that is written there
    // would show, not just one in the runs.
    const std::string before = json::to_compact_text(the_story());
    EXPECT_EQ(error("type.char", Value::parse(R"({"attrs": {"size": 14, "bogus": 1}})")),
              "invalid parameters for `type.char`: unknown attribute `bogus`");
    EXPECT_EQ(json::to_compact_text(the_story()), before);
    // rfind with position 0 tests for a prefix, so the wording after the command name is left
    // open.
    EXPECT_EQ(error("type.char", Value::parse(R"({"size": "big"})")).rfind("invalid parameters for `type.char`", 0),
              0u);
    // Not an object: refused, naming it.
    EXPECT_EQ(error("type.char", Value::parse(R"({"attrs": "x"})")),
              "invalid parameters for `type.char`: `attrs` must be a record of named values");
    // An empty record is valid: the command succeeds with a null result and the runs stay as they
    // were.
    auto none = run("type.char", Value::parse(R"({"attrs": {}})"));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->is_null());
    EXPECT_EQ(runs(), first);

    // Without "attrs" the parameters are the attributes; a range inside a run splits it.
    select(2, 8);
    // The range 2 to 8 cuts the bold run at 2 and the plain run at 8, while 5 is already a
    // boundary. That makes four runs, and "llo" gets the size beside the bold it had.
    ASSERT_TRUE(run("type.char", Value::parse(R"({"size": 14})")));
    EXPECT_EQ(runs(), (std::vector<std::string>{R"(he:{"fontStyle":"Bold"})", R"(llo:{"fontStyle":"Bold","size":14.0})",
                                                R"( wo:{"size":14.0})", "rld\nsecond:{}"}));
    // A null removes only that override; equal neighbours merge back.
    select(0, 18);
    ASSERT_TRUE(run("type.char", Value::parse(R"({"attrs": {"size": null}})")));
    EXPECT_EQ(runs(), (std::vector<std::string>{R"(hello:{"fontStyle":"Bold"})", " world\nsecond:{}"}));

    // Setters, not toggles.
    ASSERT_TRUE(run("type.bold"));
    // The second call is the point: a toggle would take the bold off again, a setter leaves it.
    ASSERT_TRUE(run("type.bold"));
    EXPECT_EQ(runs(), (std::vector<std::string>{R"(hello world
second:{"fontStyle":"Bold"})"}));
    ASSERT_TRUE(run("type.italic"));
    ASSERT_TRUE(run("type.underline"));
    ASSERT_TRUE(run("type.allCaps"));
    // Bold is gone because italic writes the same `fontStyle` override. Underline and capitals
    // have their own members and add up. The line break inside the raw string is the story's own
    // line feed.
    EXPECT_EQ(runs(), (std::vector<std::string>{R"(hello world
second:{"capitalization":"allCaps","fontStyle":"Italic","underline":true})"}));
}

TEST_F(Format, ACaretInAnEmptyStoryFormatsItsRun) {
    // A story without text still has one run, at index 0, and it holds the format. The tracking
    // put there shows what a null does in this case.
    open("", [](doc::Document&, doc::Story& t) { t.chars.mut(0).format.over.mut().tracking = 5; });
    select(0, 0);
    const std::uint64_t rev = the_story().rev;
    ASSERT_TRUE(run("type.char", Value::parse(R"({"size": 20, "tracking": null})")));
    EXPECT_EQ(the_story().chars.front().format.over->size, 20.0);
    EXPECT_EQ(the_story().chars.front().format.over->tracking, 5.0);  // the null clears nothing here
    // Setting the size and passing the null count as one edit, so the revision moves by exactly
    // one.
    EXPECT_EQ(the_story().rev, rev + 1);
}

TEST_F(Format, ParagraphsByCaretRangeAndAlignRows) {
    open("one\ntwo\nthree");
    // Reads the local override of each of the three paragraphs, with "-" where none is set. An
    // explicit left therefore looks different from no alignment at all.
    const auto aligns = [&] {
        std::string out;
        for (std::size_t i = 0; i < 3; ++i) {
            const auto a = para(i).para->align;
            out += a ? json::to_compact_text(*a) : "-";
            out += ' ';
        }
        return out;
    };
    // "two" starts at byte 4, so the caret at 5 is in the second paragraph, and a caret is enough
    // to format it.
    select(5, 5);
    ASSERT_TRUE(run("type.para", Value::parse(R"({"attrs": {"align": "center"}})")));
    EXPECT_EQ(aligns(), R"(- "center" - )");
    // A range ending just after a line feed formats the next paragraph too.
    select(0, 4);
    ASSERT_TRUE(run("type.alignRight"));
    EXPECT_EQ(aligns(), R"("right" "right" - )");
    // Without parameters the command sets left. That differs from the explicit null further down,
    // which removes the override.
    ASSERT_TRUE(run("type.align"));
    EXPECT_EQ(aligns(), R"("left" "left" - )");
    // The refusal names `type.para` although `type.align` was run, so callers can't rely on the
    // message to tell them which of the two commands was called.
    EXPECT_EQ(error("type.align", Value::parse(R"({"align": "middle"})")).rfind("invalid parameters for `type.para`: ", 0),
              0u);
    ASSERT_TRUE(run("type.justify"));
    EXPECT_EQ(aligns(), R"("leftJustified" "leftJustified" - )");
    ASSERT_TRUE(run("type.align", Value::parse(R"({"align": null})")));
    EXPECT_EQ(aligns(), "- - - ");
    EXPECT_EQ(error("type.para", Value::parse(R"({"attrs": {"bogus": 1}})")),
              "invalid parameters for `type.para`: unknown attribute `bogus`");
}

TEST_F(Format, SizeStepsAndTheirLimits) {
    doc::ItemId box;
    open("big small", [&](doc::Document& d, doc::Story& t) {
        // Both sizes start close to a limit. From 1295 one step up gives 1296, and from 1 one step
        // down gives 0.1.
        set_run(t, 0, 3, "[None]", R"({"size": 1295})");
        set_run(t, 4, 9, "[None]", R"({"size": 1})");
        box = engine::testing::add_box(d);
    });
    select(0, 3);
    ASSERT_TRUE(run("type.sizeUp"));
    EXPECT_EQ(runs().front(), R"(big:{"size":1296.0})");
    // The first step up could have reached 1296 by plain addition. Only the second, which leaves
    // it there, shows that it is the limit.
    ASSERT_TRUE(run("type.sizeUp"));
    EXPECT_EQ(runs().front(), R"(big:{"size":1296.0})");
    select(4, 9);
    ASSERT_TRUE(run("type.sizeDown"));
    EXPECT_EQ(runs().back(), R"(small:{"size":0.1})");
    // No target: the size falls back to 12 and nothing changes.
    select_frames({box});
    const std::string before = json::to_compact_text(the_story());
    // Called directly with a step of 2, and it must report success even though a box without text
    // is selected.
    ASSERT_TRUE(text::step_size(s, 2));
    EXPECT_EQ(json::to_compact_text(the_story()), before);
}

TEST_F(Format, SelectionAttributesAtTheStart) {
    doc::ItemId box;
    open("aaaa bbbb", [&](doc::Document& d, doc::Story& t) {
        box = engine::testing::add_box(d);
        add_char_style(d, "Em", R"({"fontStyle": "Italic"})");
        // The first run covers "aaaa " with its space, so byte 5 is the boundary between size 12
        // and size 20. A caret there and a range from there must give different answers.
        set_run(t, 0, 5, "[None]", R"({"size": 12})");
        set_run(t, 5, 9, "Em", R"({"size": 20, "tracking": 3})");
        t.paras.mut(0).para.mut().leftIndent = 4;
    });
    // Returns -1 when the command gives no record, so the comparison fails without indexing into a
    // null.
    const auto size_at = [&](std::uint64_t a, std::uint64_t f) {
        select(a, f);
        auto r = run("type.selectionAttrs");
        EXPECT_TRUE(r && r->is_object());
        return r && r->is_object() ? (*r)["chars"]["size"].get<double>() : -1.0;
    };
    EXPECT_EQ(size_at(5, 5), 12.0);  // a caret reads the run to its left
    EXPECT_EQ(size_at(5, 9), 20.0);  // a range reads its first character
    // Nothing lies to the left of byte 0, so the caret reads the first run instead.
    EXPECT_EQ(size_at(0, 0), 12.0);

    select(5, 9);
    auto r = run("type.selectionAttrs");
    ASSERT_TRUE(r);
    std::vector<std::string> keys;
    for (auto it = r->begin(); it != r->end(); ++it) keys.push_back(it.key());
    // The complete list is compared, so adding or dropping a key fails here. The JSON object hands
    // out its keys in sorted order, with the capital O before the small a.
    EXPECT_EQ(keys, (std::vector<std::string>{"charOverrides", "characterStyle", "chars", "para", "paraOverrides",
                                              "paragraphStyle", "story"}));
    EXPECT_EQ((*r)["characterStyle"], "Em");
    EXPECT_EQ((*r)["paragraphStyle"], "[Basic Paragraph]");
    // Counts the local members only, here size and tracking. The italic comes from the character
    // style: it isn't counted, yet it shows in `chars`, which holds the resolved values.
    EXPECT_EQ((*r)["charOverrides"], 2);
    EXPECT_EQ((*r)["paraOverrides"], 1);
    EXPECT_EQ((*r)["story"], story.value);
    EXPECT_EQ((*r)["chars"]["fontStyle"], "Italic");
    // Both forms read back.
    EXPECT_TRUE(doc::read_para_props((*r)["para"]));
    EXPECT_TRUE(doc::read_char_props((*r)["chars"]));

    select_frames({box});
    auto none = run("type.selectionAttrs");
    ASSERT_TRUE(none);
    // Having no text selected isn't an error. Callers get a successful null and have to test for
    // it before they read any key.
    EXPECT_TRUE(none->is_null());
}

// ---- East Asian settings and story direction

TEST_F(Format, TateChuYokoKentenAndRubyToggleFromTheLocalValue) {
    open("abcdef", [](doc::Document& d, doc::Story& t) {
        add_char_style(d, "Tcy", R"({"tateChuYoko": true})");
        // Two ways to have the setting on: "abc" through a local override, "def" through its
        // character style with no override.
        set_run(t, 0, 3, "[None]", R"({"tateChuYoko": true})");
        set_run(t, 3, 6, "Tcy", "{}");
    });
    // Gives the local override of run number i, not the resolved value. Being optional, it tells
    // an explicit false from an unset member, and an index past the last run gives unset.
    const auto tcy = [&](std::size_t i) {
        std::size_t k = 0;
        for (const doc::RunSpan r : the_story().runs())
            if (k++ == i) return r.format->over->tateChuYoko;
        return std::optional<bool>{};
    };
    select(0, 2);
    ASSERT_TRUE(run("type.tateChuYoko"));
    // The toggle writes an explicit false and doesn't remove the override. "ab" splits off from
    // "c" here, and the next toggle makes them equal again, so index 0 is right both times.
    EXPECT_EQ(tcy(0), false);
    ASSERT_TRUE(run("type.tateChuYoko"));
    EXPECT_EQ(tcy(0), true);
    // On only through the character style: the local value is off, so the toggle turns it on.
    select(3, 6);
    ASSERT_TRUE(run("type.tateChuYoko"));
    EXPECT_EQ(runs().back(), R"(def:{"tateChuYoko":true}|Tcy)");
    // With `on` given, the value is set and not flipped, so repeating it on a run that is already
    // on leaves it on.
    ASSERT_TRUE(run("type.tateChuYoko", Value::parse(R"({"on": true})")));
    EXPECT_EQ(runs().back(), R"(def:{"tateChuYoko":true}|Tcy)");

    select(0, 6);
    EXPECT_EQ(error("type.kenten", Value::parse(R"({"on": "yes"})")),
              "invalid parameters for `type.kenten`: `on` must be true or false");
    ASSERT_TRUE(run("type.kenten", Value::parse(R"({"on": true})")));
    ASSERT_TRUE(run("type.ruby"));
    for (const doc::RunSpan r : the_story().runs()) {
        EXPECT_EQ(r.format->over->kenten, true);
        EXPECT_EQ(r.format->over->ruby, "");
    }
    // Without `on` the command flips again. Both runs were on, so both end with an explicit false.
    ASSERT_TRUE(run("type.kenten"));
    for (const doc::RunSpan r : the_story().runs()) EXPECT_EQ(r.format->over->kenten, false);
}

TEST_F(Format, StoryDirection) {
    Session empty;
    // The parameters are checked before a document is looked for, so the message is about
    // `vertical` even in an empty session. A value that isn't a boolean is reported as missing
    // too.
    auto no_doc = text::story_direction(empty, Value::object());
    ASSERT_FALSE(no_doc);
    EXPECT_EQ(no_doc.error().message(), "invalid parameters for `type.storyDirection`: missing vertical");
    EXPECT_EQ(text::story_direction(empty, Value::parse(R"({"vertical": "yes"})")).error().message(),
              "invalid parameters for `type.storyDirection`: missing vertical");

    // Filled inside the `prepare` callback and checked after open() returns, because the rest of
    // the test dereferences it.
    std::optional<std::pair<doc::ItemId, doc::StoryId>> other;
    open("one", [&](doc::Document& d, doc::Story&) {
        auto made = d.add_text_frame(doc::SpreadRef::doc(0), {400, 36, 500, 200}, d.layers.front().id, "two",
                                     doc::ParaFormat{});
        if (made) other = *made;
    });
    ASSERT_TRUE(other);
    select_frames({frame, other->first});
    auto r = run("type.storyDirection", Value::parse(R"({"vertical": true})"));
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, Value::parse(R"({"stories": 2})"));
    EXPECT_TRUE(st().doc->story(story)->vertical);
    EXPECT_TRUE(st().doc->story(other->second)->vertical);
    // Both stories are vertical by now, so the repeated command must succeed without touching
    // either revision.
    const std::uint64_t rev1 = st().doc->story(story)->rev;
    const std::uint64_t rev2 = st().doc->story(other->second)->rev;
    ASSERT_TRUE(run("type.storyDirection", Value::parse(R"({"vertical": true})")));
    EXPECT_EQ(st().doc->story(story)->rev, rev1);
    EXPECT_EQ(st().doc->story(other->second)->rev, rev2);

    // A caret and a frame of the same story make one entry.
    select(0, 0);
    // The frame is added beside the caret by hand, because select_frames() would clear the text
    // selection that this case needs.
    st().selection.items = {frame};
    r = run("type.storyDirection", Value::parse(R"({"vertical": false})"));
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, Value::parse(R"({"stories": 1})"));
    EXPECT_FALSE(st().doc->story(story)->vertical);
}

// ---- change case

TEST(CaseMap, DefaultFullMappingsWithoutContext) {
    // `text::Case` is written in full since this struct has the same short name. Some literals
    // below are split, as in "\x9F" "e", because a hex escape takes in every hex digit after it
    // and would swallow the letter.
    struct Case {
        const char* in;
        text::Case c;
        const char* out;
    };
    // Per-character results as Python's str.upper()/str.lower() give them, and the unconditional
    // rows of SpecialCasing.txt.
    const Case cases[] = {
        {"stra\xC3\x9F" "e", text::Case::Upper, "STRASSE"},
        {"\xC4\xB0STANBUL", text::Case::Lower, "i\xCC\x87stanbul"},
        {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", text::Case::Lower, "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x83"},  // final Σ → σ
        {"\xEF\xAC\x81", text::Case::Upper, "FI"},                   // ﬁ
        {"\xC5\x89", text::Case::Upper, "\xCA\xBCN"},                // ŉ
        {"\xE1\xBE\xB3", text::Case::Upper, "\xCE\x91\xCE\x99"},     // ᾳ
        {"\xC7\x85", text::Case::Lower, "\xC7\x86"},                 // ǅ
        {"\xC7\x85", text::Case::Upper, "\xC7\x84"},
        {"\xEA\x9E\xB5", text::Case::Upper, "\xEA\x9E\xB4"},         // ꞵ (Unicode 8)
        {"\xE2\x85\xB0", text::Case::Upper, "\xE2\x85\xA0"},         // ⅰ, a number with case
        {"\xF0\x90\x90\xA8", text::Case::Upper, "\xF0\x90\x90\x80"},  // 𐐨
        {"\xC3\x9F", text::Case::Lower, "\xC3\x9F"},
        {"hello-world 2nd try", text::Case::Title, "Hello-World 2nd Try"},
        {"o'neil o\xE2\x80\x99neil", text::Case::Title, "O'neil O\xE2\x80\x99neil"},
        {"HELLO. WORLD? yes", text::Case::Sentence, "Hello. World? Yes"},
        {"1 APPLE", text::Case::Sentence, "1 apple"},
        {"a\nb\xE2\x80\xA8" "c, d!e", text::Case::Sentence, "A\nB\xE2\x80\xA8" "C, d!E"},
        {"\xC3\x9F" "x", text::Case::Title, "SSx"},
    };
    // The sentence rows fix where a capital may come: after a line feed or U+2028, and after "!"
    // even without a space. In "1 APPLE" the digit uses up the sentence start, so the word becomes
    // "apple". The title row for ß gives "SSx", with both letters capital.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        const std::vector<std::string> pieces = text::case_map(c.in, c.c);
        std::string joined;
        for (const std::string& p : pieces) joined += p;
        EXPECT_EQ(joined, c.out);
    }
    // One piece comes back per source character, also where the mapping grows or changes nothing:
    // ß gives the single piece "SS" and the euro sign gives itself. Piece i therefore belongs to
    // character i.
    EXPECT_EQ(text::case_map("a\xC3\x9F\xE2\x82\xAC", text::Case::Upper),
              (std::vector<std::string>{"A", "SS", "\xE2\x82\xAC"}));
    // Empty input gives no pieces, which is not the same as one empty piece.
    EXPECT_EQ(text::case_map("", text::Case::Upper), std::vector<std::string>{});
}

TEST_F(Format, ChangeCaseKeepsFormatsAndTheSelection) {
    // The run of size 9 covers bytes 3 to 5, so it starts in the middle of the word. Changing the
    // case must keep that boundary and not spread one format over the word.
    open("HelLO \xC4\xB0STANBUL", [](doc::Document&, doc::Story& t) { set_run(t, 3, 5, "[None]", R"({"size": 9})"); });
    select(0, 5);
    EXPECT_EQ(error("type.changeCase", Value::parse(R"({"case": ""})")),
              "invalid parameters for `type.changeCase`: unknown case ``");
    ASSERT_TRUE(run("type.changeCase", Value::parse(R"({"case": "title"})")));
    EXPECT_EQ(runs(), (std::vector<std::string>{"Hel:{}", R"(lo:{"size":9.0})", " \xC4\xB0STANBUL:{}"}));
    EXPECT_EQ(st().selection.text->focus, 5u);
    // The longer word stays selected whole.
    select(15, 6);
    ASSERT_TRUE(run("type.changeCase", Value::parse(R"({"case": "lower"})")));
    EXPECT_EQ(the_story().text, "Hello i\xCC\x87stanbul");
    EXPECT_EQ(st().selection.text->anchor, 16u);
    EXPECT_EQ(st().selection.text->focus, 6u);
    // A second run replaces nothing.
    const std::uint64_t rev = the_story().rev;
    ASSERT_TRUE(run("type.changeCase", Value::parse(R"({"case": "lower"})")));
    // Lower case is already in place, so the command succeeds without counting as an edit.
    EXPECT_EQ(the_story().rev, rev);
    // A case that is no name is refused; upper is upper; a caret changes nothing.
    select(0, 5);
    EXPECT_EQ(error("type.changeCase", Value::parse(R"({"case": 3})")),
              "invalid parameters for `type.changeCase`: `case` must be one of upper, lower, title, sentence");
    ASSERT_TRUE(run("type.changeCase", Value::parse(R"({"case": "upper"})")));
    EXPECT_EQ(the_story().text, "HELLO i\xCC\x87stanbul");
    select(8, 8);
    ASSERT_TRUE(run("type.changeCase"));
    EXPECT_EQ(the_story().text, "HELLO i\xCC\x87stanbul");
}

// ---- OpenType features

TEST_F(Format, OpenTypeFeatures) {
    open("abc def", [](doc::Document& d, doc::Story& t) {
        // The feature comes from the character style and covers "abc" only, while " def" starts
        // with none. The steps show what happens when one command spans both.
        add_char_style(d, "Caps", R"({"otfFeatures": ["smcp"]})");
        set_run(t, 0, 3, "Caps", "{}");
    });
    select(0, 7);
    // A `result` that begins with a brace is the expected record. Anything else is the expected
    // error message.
    struct Step {
        const char* params;
        const char* result;  // or the error message
    };
    // The steps build on each other, so their order matters. Without `on` a feature is toggled:
    // liga goes, dlig comes, and "-calt" is removed altogether. A list of sets replaces all
    // earlier ones, even ss21, and [3, 1, 3, -1, "2", 2.5] ends as ss01 and ss03: sorted, without
    // repeats, other entries ignored. New figures replace the old pair of tags, and an empty
    // record just reports the state.
    const Step steps[] = {
        {R"({"feature": "liga", "on": true})", R"({"features": ["smcp", "liga"], "figures": "default"})"},
        {R"({"feature": "liga"})", R"({"features": ["smcp"], "figures": "default"})"},
        {R"({"feature": "dlig"})", R"({"features": ["smcp", "dlig"], "figures": "default"})"},
        {R"({"feature": "dlig"})", R"({"features": ["smcp"], "figures": "default"})"},
        {R"({"feature": "calt", "on": false})", R"({"features": ["smcp", "-calt"], "figures": "default"})"},
        {R"({"feature": "calt"})", R"({"features": ["smcp"], "figures": "default"})"},
        {R"({"feature": "ss21"})", R"({"features": ["smcp", "ss21"], "figures": "default"})"},
        {R"({"stylisticSets": [21]})", R"({"features": ["smcp"], "figures": "default"})"},
        {R"({"stylisticSets": [3, 1, 3, -1, "2", 2.5]})", R"({"features": ["smcp", "ss01", "ss03"], "figures": "default"})"},
        {R"({"figures": "proportionalLining"})",
         R"({"features": ["smcp", "ss01", "ss03", "pnum", "lnum"], "figures": "proportionalLining"})"},
        {R"({"figures": "tabularOldstyle"})",
         R"({"features": ["smcp", "ss01", "ss03", "tnum", "onum"], "figures": "tabularOldstyle"})"},
        {R"({})", R"({"features": ["smcp", "ss01", "ss03", "tnum", "onum"], "figures": "tabularOldstyle"})"},
        {R"({"feature": "-calt"})", "invalid parameters for `type.openType`: bad feature tag `-calt`"},
        {R"({"feature": "abcde"})", "invalid parameters for `type.openType`: bad feature tag `abcde`"},
        {R"({"feature": ""})", "invalid parameters for `type.openType`: bad feature tag ``"},
        {R"({"figures": "fancy"})", "invalid parameters for `type.openType`: unknown figure style `fancy`"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.params);
        const std::string before = json::to_compact_text(the_story());
        auto r = run("type.openType", Value::parse(step.params));
        if (step.result[0] == '{') {
            ASSERT_TRUE(r) << r.error().message();
            EXPECT_EQ(*r, Value::parse(step.result));
            // Every selected run ends up with the full reported list as its own override. So "
            // def" gains smcp, which it didn't have before, and "abc" now holds it locally as well
            // as through its style.
            for (const doc::RunSpan run : the_story().runs())
                EXPECT_EQ(Value(*run.format->over->otfFeatures), (*r)["features"]);
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().message(), step.result);
            // A refused step must leave the story as it was, or the steps after it would start
            // from a different list.
            EXPECT_EQ(json::to_compact_text(the_story()), before);
        }
    }
}

// The sets as the Character panel sends them: signed integers, the whole list after each click.
TEST_F(Format, StylisticSetsOneAtATime) {
    open("abc def");
    select(0, 7);
    struct Click {
        // Plain int matters here: nlohmann stores it as a signed number, while a positive number
        // parsed from text, as in the test above, is stored as unsigned. The command has to accept
        // both.
        std::vector<int> sets;
        const char* features;
    };
    // Each list is the full new state, not a change to the last one. Going from 2, 5, 20 to 5, 20
    // drops ss02, and the empty list clears the rest.
    const Click clicks[] = {
        {{2}, R"(["ss02"])"},
        {{2, 5}, R"(["ss02", "ss05"])"},
        {{2, 5, 20}, R"(["ss02", "ss05", "ss20"])"},
        {{5, 20}, R"(["ss05", "ss20"])"},
        {{}, "[]"},
    };
    for (const Click& c : clicks) {
        SCOPED_TRACE(c.features);
        json::Value params = json::Value::object();
        params["stylisticSets"] = c.sets;
        // Makes sure the parameters really hold signed numbers, since the test would otherwise
        // repeat the unsigned case. The empty list has no first element to look at, so it is let
        // through first.
        ASSERT_TRUE(c.sets.empty() || !params["stylisticSets"][0].is_number_unsigned());
        auto r = run("type.openType", params);
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ((*r)["features"], Value::parse(c.features));
    }
}

// ---- break link

TEST_F(Format, BreakLinkKeepsTheLook) {
    open("one\ntwo two\nthree", [](doc::Document& d, doc::Story& t) {
        // Body gets its space before and its tracking from Base. Plain has the same values of its
        // own but no parent, which separates a style's own attributes from those of its chain.
        add_para_style(d, "Base", R"({"spaceBefore": 2})", R"({"tracking": 10})");
        add_para_style(d, "Body", R"({"spaceAfter": 6})", R"({"size": 14})", "Base");
        add_para_style(d, "Plain", R"({"spaceAfter": 6})", R"({"size": 14})");
        add_char_style(d, "Strong", R"({"fontStyle": "Bold", "size": 11})");
        t.paras.mut(0).style = "Plain";
        t.paras.mut(1).style = "Body";
        t.paras.mut(2).style = "Body";
        // This local bold equals the bold in Strong, so breaking the link on "th" has to write
        // just the size.
        t.paras.mut(2).chars.mut().fontStyle = "Bold";
        set_run(t, 4, 7, "Strong", R"({"size": 9})");
        set_run(t, 12, 14, "Strong", "{}");
        // The two line feeds carry the character style as well, to show that the character side
        // passes over them.
        set_run(t, 3, 4, "Strong", "{}");
        set_run(t, 11, 12, "Strong", "{}");
    });
    select(0, 17);
    EXPECT_EQ(error("style.breakLink", Value::parse(R"({"kind": "table"})")),
              "invalid parameters for `style.breakLink`: unknown kind `table`");

    // The look of every paragraph and every run, resolved.
    const auto look = [&] {
        std::vector<std::string> out;
        const doc::Story& t = the_story();
        const doc::Styles& styles = *st().doc->styles;
        for (std::size_t i = 0; i < t.paras.size(); ++i) {
            const doc::ResolvedPara r = styles.resolve_para(t.paras[i]);
            out.push_back(doc::to_json(r.para).dump() + doc::to_json(r.chars).dump());
        }
        for (const doc::RunSpan run : t.runs()) {
            const doc::ResolvedPara r = styles.resolve_para(t.paras[t.para_at(run.start)]);
            // Writes one entry per byte and not per run, so the comparison looks at the result
            // alone. Runs may be split or merged by the command without making a difference here.
            for (std::size_t k = run.start; k < run.end; ++k)
                out.push_back(doc::to_json(styles.resolve_char(r.chars, *run.format)).dump());
        }
        return out;
    };
    const std::vector<std::string> before = look();

    // The character side across three paragraphs leaves the line feeds alone.
    select(0, 17);
    ASSERT_TRUE(run("style.breakLink", Value::parse(R"({"kind": "character"})")));
    EXPECT_EQ(look(), before);
    const std::vector<std::string> by_char = runs();
    // Only what differs from the paragraph is written out. "two" needs the bold from Strong and
    // keeps its own size 9 over the style's 11. "th" needs just size 11, because its paragraph is
    // already bold.
    EXPECT_EQ(by_char, (std::vector<std::string>{"one:{}", "\n:{}|Strong", R"(two:{"fontStyle":"Bold","size":9.0})",
                                                 " two:{}", "\n:{}|Strong", R"(th:{"size":11.0})", "ree:{}"}));

    // The paragraph side: the style's chain as overrides, the runs untouched. A kind that is no
    // name is refused.
    select(0, 4);
    EXPECT_EQ(error("style.breakLink", Value::parse(R"({"kind": 5})")),
              "invalid parameters for `style.breakLink`: `kind` must be one of paragraph, character");
    ASSERT_TRUE(run("style.breakLink", Value::parse(R"({"kind": "paragraph"})")));
    EXPECT_EQ(look(), before);
    // The range 0 to 4 ends just after the first line feed, so the second paragraph is included.
    // Both lose their style, while the third lies outside and keeps Body.
    EXPECT_EQ(para(0).style, "[No Paragraph Style]");
    EXPECT_EQ(json::to_compact_text(*para(0).para), R"({"spaceAfter":6.0})");
    EXPECT_EQ(json::to_compact_text(*para(0).chars), R"({"size":14.0})");
    EXPECT_EQ(para(1).style, "[No Paragraph Style]");
    // Values from the whole chain are copied: 6 after from Body and 2 before from Base. Copying
    // Body's own attributes alone would change the look.
    EXPECT_EQ(json::to_compact_text(*para(1).para), R"({"spaceAfter":6.0,"spaceBefore":2.0})");
    EXPECT_EQ(json::to_compact_text(*para(1).chars), R"({"size":14.0,"tracking":10.0})");
    EXPECT_EQ(para(2).style, "Body");
    EXPECT_EQ(runs(), by_char);
    select(14, 14);
    // Without `kind` the paragraph side is broken, here for the third paragraph, where the caret
    // is. The look check that follows also covers the local bold it had before.
    ASSERT_TRUE(run("style.breakLink"));
    EXPECT_EQ(para(2).style, "[No Paragraph Style]");
    EXPECT_EQ(look(), before);
}

}  // namespace text_format_test

namespace text_format_test {

// Choosing a family alone: each run keeps its style where the family has it, else takes the
// family's regular face, never the family's first style by name.
TEST_F(Format, FamilyKeepsTheStyleOrTakesTheRegularFace) {
    // The two expected names are what the Bold and the Semibold run resolve to once the family is
    // set.
    struct Case {
        const char* family;
        const char* bold_becomes;
        const char* semibold_becomes;
    };
    // In the second row Semibold comes back as "SemiBold", so a style is matched without regard to
    // case and takes the family's own spelling. The results depend on which faces the session
    // knows for each family.
    const Case cases[] = {
        {"Source Serif 4", "Bold", "Semibold"},
        {"Inter", "Regular", "SemiBold"},
        {"JetBrains Mono", "Regular", "Regular"},
        {"Space Mono", "Bold", "Regular"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        // Each row starts from a fresh session, so open() doesn't add a further document beside
        // the one from the row before.
        s = Session();
        open("bold semi plain", [](doc::Document&, doc::Story& t) {
            set_run(t, 0, 4, "[None]", R"({"fontStyle": "Bold"})");
            set_run(t, 5, 9, "[None]", R"({"fontStyle": "Semibold"})");
        });
        select(0, 15);
        // The family is the only attribute passed, so any change in the style name comes from the
        // command itself.
        ASSERT_TRUE(run("type.char", {{"attrs", {{"fontFamily", c.family}}}}));
        const doc::Story& t = the_story();
        const doc::CharProps base = st().doc->styles->resolve_para(t.paras.at(0)).chars;
        // Runs are in text order, so the first one ending after `pos` contains it. The name is
        // resolved over the paragraph's characters, because the plain run may have no style of its
        // own. A position past the text gives an empty name.
        const auto style_at = [&](std::size_t pos) {
            for (const doc::RunSpan r : t.runs())
                if (pos < r.end) return st().doc->styles->resolve_char(base, *r.format).fontStyle;
            return std::string();
        };
        EXPECT_EQ(style_at(0), c.bold_becomes);
        EXPECT_EQ(style_at(6), c.semibold_becomes);
        // Positions 0, 6 and 12 fall inside "bold", "semi" and "plain". The last one is the
        // control: plain text stays Regular in every row.
        EXPECT_EQ(style_at(12), "Regular");
    }
}

}  // namespace text_format_test
