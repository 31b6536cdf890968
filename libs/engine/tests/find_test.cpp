// Find and change: the metacharacter codes, building the pattern, search ranges, find.find,
// find.change, find.next, the limits and deadline, and the object search.

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compose/regex.h"
#include "doc/item/item.h"
#include "doc/notes.h"
#include "doc/story.h"
#include "engine/cmd/find.h"
#include "engine/session.h"
#include "fixture.h"

namespace find_test {

using namespace brivane;
using namespace brivane::engine;
using json::Value;
namespace find = engine::cmd::find;

// A session with one document holding one text frame per text, each with a story of its own
// (ids ascending in the order given).
struct Find : ::testing::Test {
    Session s;
    std::vector<doc::StoryId> stories;
    std::vector<doc::ItemId> frames;

    void open(std::vector<std::string> texts) {
        doc::Document d = engine::testing::document();
        double y = 36;
        for (const std::string& text : texts) {
            auto made = d.add_text_frame(doc::SpreadRef::doc(0), {36, y, 500, y + 100}, d.layers.front().id, text,
                                         doc::ParaFormat{});
            ASSERT_TRUE(made);
            frames.push_back(made->first);
            stories.push_back(made->second);
            y += 110;
        }
        s.add_document(DocState::new_(std::move(d)));
    }
    DocState& st() { return *s.active_state(); }
    const doc::Story& story(std::size_t i = 0) { return *st().doc->story(stories[i]); }
    EngineResult<Value> run(const char* id, Value p) { return s.execute(id, p); }
    std::string error(const char* id, Value p) {
        auto r = run(id, std::move(p));
        return r ? "(ok)" : r.error().message();
    }
    // The (start, end) of each record of a find.find result.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans(Value p) {
        std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
        auto r = run("find.find", std::move(p));
        EXPECT_TRUE(r) << (r ? "" : r.error().message());
        if (r)
            for (const Value& m : *r) out.emplace_back(m["start"].get<std::uint64_t>(), m["end"].get<std::uint64_t>());
        return out;
    }
    // Two stories with "walkers" in their text, the first's footnote and endnote, and two cells
    // of a table in the second: six matches.
    void walkers() {
        open({"The walkers met at dawn.", "Walkers of the hills."});
        ASSERT_TRUE(run("text.select", {{"story", stories[0].value}, {"anchor", 11}, {"focus", 11}}));
        ASSERT_TRUE(run("footnote.insert", {{"text", "Counted by six walkers."}}));
        ASSERT_TRUE(run("text.select", {{"story", stories[0].value}, {"anchor", 3}, {"focus", 3}}));
        ASSERT_TRUE(run("endnote.insert", {{"text", "The walkers' log."}}));
        doc::Document d = *st().doc;
        doc::Story& s1 = *d.story_mut(stories[1]);
        s1.insert_table(s1.text.size(), engine::testing::grid(++d.nextId, {{"Walkers", "Miles"}, {"six", "walkers"}}));
        st().doc = std::make_shared<const doc::Document>(std::move(d));
    }
    void select(std::size_t i, std::uint64_t anchor, std::uint64_t focus) {
        ASSERT_TRUE(run("text.select", {{"story", stories[i].value}, {"anchor", anchor}, {"focus", focus}}));
    }
};

using Spans = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

TEST(FindMetachars, EachGroupInTableOrder) {
    struct Case {
        const char* text;
        bool grep;
        const char* expected;
    };
    const Case cases[] = {
        {"a^pb^t^n", false, "a\nb\t\u2028"},
        {"^#^_^=^-^s", false, "\uE000\u2014\u2013\u00AD\u00A0"},
        {"^^p", false, "^\n"},  // "^p" is replaced before "^^"
        {"^^^^", false, "^^"},
        {"~b\\r~#~x~M~R~P", true, "\n\n\uE000\uE001\uE002\uE003\uE004"},
        {"~=~_~-~S~n", true, "\u2013\u2014\u00AD\u00A0\u2028"},
        {"^p~b", true, "^p\n"},  // each mode uses its own group only
        {"~b^p", false, "~b\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(find::metachars(c.text, c.grep), c.expected) << c.text;
}

TEST_F(Find, FindInText) {
    open({"cat a\nb Cat concatenate CAT\u2013 en \u2014 em a.b axb ^\n", "black-white\nred-blue"});
    struct Case {
        const char* what;
        Value params;
        Spans expected;
    };
    const std::uint64_t s0 = stories[0].value;
    const Case cases[] = {
        {"plain ^p is the paragraph end", {{"find", "a^pb"}, {"story", s0}}, {{4, 7}}},
        {"a plain dot is literal", {{"find", "a.b"}, {"story", s0}}, {{41, 44}}},
        {"plain ^^p: a caret, then a paragraph end", {{"find", "^^p"}, {"story", s0}}, {{49, 51}}},
        {"GREP ~= and plain ^= find the en dash", {{"find", "~="}, {"grep", true}, {"story", s0}}, {{27, 30}}},
        {"plain ^=", {{"find", "^="}, {"story", s0}}, {{27, 30}}},
        {"GREP ~_ and plain ^_ find the em dash", {{"find", "~_"}, {"grep", true}, {"story", s0}}, {{34, 37}}},
        {"plain ^_", {{"find", "^_"}, {"story", s0}}, {{34, 37}}},
        {"GREP \\r is the paragraph end", {{"find", "\\r"}, {"grep", true}, {"story", s0}}, {{5, 6}, {50, 51}}},
        {"case folded", {{"find", "CAT"}, {"story", s0}}, {{0, 3}, {8, 11}, {15, 18}, {24, 27}}},
        {"case kept", {{"find", "Cat"}, {"caseSensitive", true}, {"story", s0}}, {{8, 11}}},
        {"whole words", {{"find", "cat"}, {"wholeWord", true}, {"story", s0}}, {{0, 3}, {8, 11}, {24, 27}}},
        {"grep false is plain", {{"find", "a.b"}, {"grep", false}, {"story", s0}}, {{41, 44}}},
        {"a lone ^ matches empty at each line start",
         {{"find", "^"}, {"grep", true}, {"story", s0}},
         {{0, 0}, {6, 6}, {51, 51}}},
        {"no story: every story", {{"find", "e"}}, {{18, 19}, {22, 23}, {31, 32}, {38, 39}, {10, 11}, {13, 14}, {19, 20}}},
    };
    for (const Case& c : cases) EXPECT_EQ(spans(c.params), c.expected) << c.what;
    // A story is an identifier: a fraction or a sign is refused, naming it.
    for (const Value& story : {Value(3.5), Value(-1)})
        EXPECT_EQ(error("find.find", {{"find", "e"}, {"story", story}}),
                  "invalid parameters for `find.find`: `story` must be a whole number, 0 or more")
            << story;

    // A record holds the story and the matched text.
    auto r = run("find.find", {{"find", "(\\w+)-(\\w+)"}, {"grep", true}});
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, Value::parse(R"([{"end":11,"start":0,"story":)" + std::to_string(stories[1].value) +
                               R"(,"text":"black-white"},{"end":20,"start":12,"story":)" +
                               std::to_string(stories[1].value) + R"(,"text":"red-blue"}])"));
}

TEST_F(Find, ScopesAndSelections) {
    open({"one two one", "one"});
    const std::uint64_t s1 = stories[1].value;
    select(0, 8, 2);  // "e two "
    EXPECT_EQ(spans({{"find", "o"}, {"scope", "selection"}}), (Spans{{6, 7}}));
    EXPECT_EQ(spans({{"find", "one"}, {"scope", "story"}}), (Spans{{0, 3}, {8, 11}}));
    EXPECT_EQ(spans({{"find", "one"}, {"scope", "story"}, {"story", s1}}), (Spans{{0, 3}}));
    EXPECT_EQ(spans({{"find", "one"}, {"scope", "nonsense"}}), (Spans{{0, 3}, {8, 11}, {0, 3}}));
    // A collapsed selection is an empty range, searched as a text of its own.
    select(0, 4, 4);
    EXPECT_EQ(spans({{"find", "t"}, {"scope", "selection"}}), Spans{});
    EXPECT_EQ(spans({{"find", "^"}, {"grep", true}, {"scope", "selection"}}), (Spans{{4, 4}}));

    // A selection in a footnote or cell says nothing of the story's own text.
    st().selection.text = doc::TextSel{stories[0], 0, 3, std::nullopt, doc::CellAddr::footnote(1)};
    EXPECT_EQ(error("find.find", {{"find", "one"}, {"scope", "selection"}}),
              "invalid parameters for `find`: no text selected");
    EXPECT_EQ(spans({{"find", "one"}, {"scope", "story"}}), (Spans{{0, 3}, {8, 11}}));
}

TEST_F(Find, RefusalsComeInOrder) {
    open({"text"});
    struct Case {
        const char* id;
        Value params;
        const char* message;
    };
    const Case cases[] = {
        {"find.find", Value::object(), "invalid parameters for `find`: missing `find`"},
        {"find.find", {{"find", 5}}, "invalid parameters for `find.find`: `find` must be a text"},
        {"find.find", {{"find", ""}, {"grep", true}}, "invalid parameters for `find`: empty search"},
        {"find.find", {{"find", "a.b"}, {"grep", "true"}}, "invalid parameters for `find.find`: `grep` must be true or false"},
        {"find.next", {{"find", ""}}, "invalid parameters for `find`: empty search"},
        {"find.find", {{"find", "[x"}, {"grep", true}},
         "invalid parameters for `find`: bad GREP: missing terminating ] for character class"},
        {"find.find", {{"find", "a(?=b)"}, {"grep", true}},
         "invalid parameters for `find`: bad GREP: look-around, back-references, recursion, callouts, control verbs, "
         "\\K, atomic groups and possessive quantifiers are not supported"},
        {"find.find", {{"find", "x"}, {"story", 999}}, "invalid parameters for `find`: no such story"},
        {"find.find", {{"find", "x"}, {"story", 999}, {"scope", "story"}}, "invalid parameters for `find`: no such story"},
        {"find.find", {{"find", "x"}, {"scope", "story"}}, "invalid parameters for `find`: no story selected"},
        {"find.change", {{"find", "x"}, {"scope", "selection"}}, "invalid parameters for `find`: no text selected"},
        // The pattern is checked before the attributes, the attributes before the document.
        {"find.change", {{"find", "[x"}, {"grep", true}, {"attrs", {{"nonsense", 1}}}},
         "invalid parameters for `find`: bad GREP: missing terminating ] for character class"},
        {"find.change", {{"find", "x"}, {"attrs", {{"nonsense", 1}}}, {"story", 999}},
         "invalid parameters for `find.change`: unknown attribute `nonsense`"},
    };
    const std::string before = st().doc->story(stories[0])->text.str();
    for (const Case& c : cases) EXPECT_EQ(error(c.id, c.params), c.message) << c.params.dump();
    EXPECT_EQ(story().text, before);
    EXPECT_TRUE(st().history.undo.empty());
}

TEST_F(Find, ExactlyTenThousandRecordsInRangeOrder) {
    open({std::string(6000, 'x'), std::string(6000, 'x')});
    auto r = run("find.find", {{"find", "x"}});
    ASSERT_TRUE(r);
    ASSERT_EQ(r->size(), 10'000u);
    EXPECT_EQ((*r)[5999]["story"], stories[0].value);
    EXPECT_EQ((*r)[6000]["story"], stories[1].value);
    EXPECT_EQ((*r)[9999]["start"], 3999);
}

TEST_F(Find, ChangeAll) {
    struct Case {
        const char* what;
        std::vector<std::string> texts;
        Value params;
        std::uint64_t count;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"groups swap", {"black-white\nred-blue"}, {{"find", "(\\w+)-(\\w+)"}, {"change", "$2-$1"}, {"grep", true}},
         2, {"white-black\nblue-red"}},
        {"a missing group is empty, $$ one dollar", {"a-b"}, {{"find", "(\\w)-(\\w)"}, {"change", "$3|$$|$1a|${1}a"}, {"grep", true}},
         1, {"|$||aa"}},
        {"plain change text is not expanded", {"a-b"}, {{"find", "-"}, {"change", "$1^t"}}, 1, {"a$1\tb"}},
        {"GREP codes in the change text", {"a-b"}, {{"find", "-"}, {"change", "~b"}, {"grep", true}}, 1, {"a\nb"}},
        {"no change deletes", {"a-b-c", "x-"}, {{"find", "-"}}, 3, {"abc", "x"}},
        {"first: one match per story", {"a-b-c", "x-y-", "none"}, {{"find", "-"}, {"change", "+"}, {"first", true}},
         2, {"a+b-c", "x+y-", "none"}},
        {"empty matches are changed too", {"ab"}, {{"find", "x*"}, {"change", "."}, {"grep", true}}, 3, {".a.b."}},
    };
    for (const Case& c : cases) {
        Session fresh;
        std::swap(s, fresh);
        stories.clear();
        open(c.texts);
        auto r = run("find.change", c.params);
        ASSERT_TRUE(r) << c.what << ": " << r.error().message();
        EXPECT_EQ((*r)["count"], c.count) << c.what;
        for (std::size_t i = 0; i < c.texts.size(); ++i) EXPECT_EQ(story(i).text, c.expected[i]) << c.what;
        EXPECT_EQ(st().history.undo.size(), 1u) << c.what;
        ASSERT_TRUE(run("edit.undo", Value::object()));
        for (std::size_t i = 0; i < c.texts.size(); ++i) EXPECT_EQ(story(i).text, c.texts[i]) << c.what;
    }
}

TEST_F(Find, ChangeFormatsOnlyInsertedText) {
    open({"one two one"});
    auto r = run("find.change", {{"find", "one"}, {"change", "1"}, {"attrs", {{"fontStyle", "Bold"}}}});
    ASSERT_TRUE(r);
    EXPECT_EQ(story().text, "1 two 1");
    std::vector<std::tuple<std::size_t, std::size_t, bool>> runs;
    for (const doc::RunSpan run : story().runs())
        runs.emplace_back(run.start, run.end, run.format->over->fontStyle == "Bold");
    EXPECT_EQ(runs, (std::vector<std::tuple<std::size_t, std::size_t, bool>>{{0, 1, true}, {1, 6, false}, {6, 7, true}}));

    // An empty change text gets no formatting.
    ASSERT_TRUE(run("find.change", {{"find", "two"}, {"attrs", {{"fontStyle", "Bold"}}}}));
    EXPECT_EQ(story().text, "1  1");
    for (const doc::RunSpan run : story().runs()) {
        if (run.start == 1) {
            EXPECT_FALSE(run.format->over->fontStyle) << "the text around keeps its format";
        }
    }
}

TEST_F(Find, ChangeTakesMarksAlongAndClampsTheSelection) {
    open({"abc def"});
    st().doc = [&] {
        doc::Document d = st().doc->clone();
        d.story_mut(stories[0])->insert_note(2, "note", doc::ParaFormat{});
        return std::make_shared<const doc::Document>(std::move(d));
    }();
    ASSERT_EQ(story().notes.size(), 1u);
    select(0, 9, 10);
    ASSERT_TRUE(run("find.change", {{"find", "b.c"}, {"grep", true}}));
    EXPECT_EQ(story().text, "a def");
    EXPECT_TRUE(story().notes.empty());
    EXPECT_EQ(st().selection.text->anchor, 5u);
    EXPECT_EQ(st().selection.text->focus, 5u);
    EXPECT_TRUE(st().doc->check());
}

TEST_F(Find, NextWalksTheMatchesAndWraps) {
    open({"red bed", "no match", "bed"});
    // The match a find.next answer names, and whether it went round.
    const auto next = [&](Value p) -> Value {
        auto r = run("find.next", std::move(p));
        EXPECT_TRUE(r) << (r ? "" : r.error().message());
        if (!r || r->is_null()) return Value();
        return Value{{"story", (*r)["story"]}, {"start", (*r)["start"]}, {"end", (*r)["end"]}, {"wrapped", (*r)["wrapped"]}};
    };
    auto hit = [&](std::size_t i, std::uint64_t a, std::uint64_t b, bool wrapped = false) {
        return Value{{"end", b}, {"start", a}, {"story", stories[i].value}, {"wrapped", wrapped}};
    };
    select(1, 2, 2);
    EXPECT_EQ(next({{"find", "ed"}}), hit(2, 1, 3));
    EXPECT_EQ(st().selection.text->frame, frames[2]);
    EXPECT_TRUE(st().selection.items.empty());
    EXPECT_EQ(next({{"find", "ed"}}), hit(0, 1, 3, true));  // past the last: the first, once
    EXPECT_EQ(next({{"find", "ed"}}), hit(0, 5, 7));
    EXPECT_EQ(next({{"find", "ed"}}), hit(2, 1, 3));

    // A match before the caret is found by going round.
    select(0, 7, 7);
    EXPECT_EQ(next({{"find", "red"}}), hit(0, 0, 3, true));
    EXPECT_EQ(st().selection.text->anchor, 0u);

    // The text before the start still counts for boundaries; an empty match at the caret is
    // passed over, so that Find Next never stands still.
    select(0, 1, 1);
    EXPECT_EQ(next({{"find", "\\bbed"}, {"grep", true}}), hit(0, 4, 7));
    EXPECT_EQ(next({{"find", "$"}, {"grep", true}}), hit(1, 8, 8));
    EXPECT_EQ(next({{"find", "$"}, {"grep", true}}), hit(2, 3, 3));

    // A selection in a footnote the story does not have stands nowhere: the first match.
    st().selection.text = doc::TextSel{stories[0], 6, 6, std::nullopt, doc::CellAddr::footnote(1)};
    EXPECT_EQ(next({{"find", "red"}}), hit(0, 0, 3));
    const std::uint64_t version = st().version;
    EXPECT_EQ(next({{"find", "zzz"}}), Value());
    EXPECT_EQ(st().version, version);
    EXPECT_TRUE(st().history.undo.empty());
}

// Find Next stops where Count counts, in its order: the story's text, its footnote, its endnote
// (shown in the endnote story), a table cell; past the last it goes round once and says so. Each
// stop is selected where a person sees it, and its page is shown.
TEST_F(Find, NextStopsWhereCountCounts) {
    walkers();
    const Value query{{"find", "walkers"}};
    const auto counted = run("find.find", query);
    ASSERT_TRUE(counted) << counted.error().message();
    ASSERT_EQ(counted->size(), 6u) << counted->dump();
    ASSERT_TRUE(run("text.select", {{"story", stories[0].value}, {"anchor", 0}, {"focus", 0}}));
    s.ui_requests.clear();
    const doc::Document& d = *st().doc;
    for (std::size_t k = 0; k <= counted->size(); ++k) {
        const auto r = run("find.next", query);
        ASSERT_TRUE(r && r->is_object()) << k;
        const Value& want = (*counted)[k % counted->size()];
        EXPECT_EQ((*r)["story"], want["story"]) << k;
        EXPECT_EQ((*r)["start"], want["start"]) << k;
        EXPECT_EQ((*r)["end"], want["end"]) << k;
        EXPECT_EQ(r->value("within", Value()), want.value("within", Value())) << k;
        EXPECT_EQ((*r)["index"], k % counted->size());
        EXPECT_EQ((*r)["count"], counted->size());
        EXPECT_EQ((*r)["wrapped"], k == counted->size()) << k;
        // Selected where it shows, the matched text itself.
        const doc::TextSel& t = *st().selection.text;
        const doc::Story* shown = d.text_story(t.story, t.cell);
        ASSERT_TRUE(shown) << k;
        EXPECT_EQ(shown->text.substr(t.anchor, t.focus - t.anchor), want["text"].get<std::string>())
            << k << " " << want.dump();
        ASSERT_TRUE(t.frame) << k;
        // The page shown is the one of the frame showing the match (the endnotes' own page).
        EXPECT_EQ((*r)["page"], d.page_of_item(*t.frame).value_or(999)) << k;
        if (!want.contains("within")) {
            EXPECT_EQ(d.story(t.story)->frames.front(), *t.frame) << k;
        }
    }
    // The window follows the selection to the page each stop answers: no view request of its own.
    EXPECT_EQ(s.ui_requests.size(), 0u);
    // The Search choice holds: the second story and its cells only.
    ASSERT_TRUE(run("text.select", {{"story", stories[1].value}, {"anchor", 0}, {"focus", 0}}));
    Value story_scope = query;
    story_scope["scope"] = "story";
    std::vector<std::uint64_t> starts;
    for (int k = 0; k < 3; ++k) {
        const auto r = run("find.next", story_scope);
        ASSERT_TRUE(r && r->is_object());
        EXPECT_EQ((*r)["story"], stories[1].value);
        starts.push_back((*r)["start"]);
    }
    EXPECT_EQ(starts, (std::vector<std::uint64_t>{0, 0, 0}));  // the story's text, then its two cells
    EXPECT_EQ(st().selection.text->cell, (doc::CellAddr{d.story(stories[1])->tables.begin()->first, 1, 1}));
}

// Change and Change/Find go where Count counts: from the first match, each Change/Find changes
// the selected match (in the story's text, its footnote, its endnote, a table cell) and selects
// the next, one undo step each; Change changes only the match and leaves it selected as changed.
// Without a match selected both refuse.
TEST_F(Find, ChangeAndChangeFindStopWhereCountCounts) {
    walkers();
    const Value query{{"find", "walkers"}, {"change", "hikers"}};
    // What a search alone takes: the query without its replacement.
    const Value search = [q = query]() mutable {
        q.erase("change");
        return q;
    }();
    const auto counted = run("find.find", search);
    ASSERT_TRUE(counted) << counted.error().message();
    ASSERT_EQ(counted->size(), 6u) << counted->dump();
    select(0, 0, 0);
    const std::size_t steps = st().history.undo.size();
    for (const char* id : {"find.changeFound", "find.changeNext"})
        EXPECT_EQ(error(id, query),
                  "invalid parameters for `" + std::string(id) + "`: no match is selected: Find Next selects one");
    EXPECT_EQ(st().history.undo.size(), steps);
    ASSERT_TRUE(run("find.next", search));
    // The place a stop names, as Count names its matches.
    const auto place = [](const Value& v) {
        return Value{{"story", v["story"]}, {"start", v["start"]}, {"within", v.value("within", Value())}};
    };
    for (std::size_t k = 0; k < counted->size(); ++k) {
        const auto r = run("find.changeNext", query);
        ASSERT_TRUE(r && r->is_object()) << k << (r ? "" : r.error().message());
        const Value& changed = (*r)["changed"];
        EXPECT_EQ(place(changed), place((*counted)[k])) << k;
        EXPECT_EQ(changed["end"], changed["start"].get<std::uint64_t>() + 6) << k;
        EXPECT_EQ(st().history.undo.size(), steps + k + 1);
        if (k + 1 < counted->size()) {
            EXPECT_EQ(place((*r)["next"]), place((*counted)[k + 1])) << k;
            EXPECT_EQ((*r)["next"]["count"], counted->size() - k - 1) << k;
            // The next match is selected where it shows.
            const doc::TextSel& t = *st().selection.text;
            const doc::Story* shown = st().doc->text_story(t.story, t.cell);
            ASSERT_TRUE(shown);
            std::string word = shown->text.substr(t.anchor, t.focus - t.anchor);
            word[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(word[0])));
            EXPECT_EQ(word, "walkers") << k;
        } else {
            EXPECT_EQ((*r)["next"], Value()) << "none is left";
        }
    }
    EXPECT_EQ(spans({{"find", "walkers"}}), Spans{});
    EXPECT_EQ(spans({{"find", "hikers"}}).size(), 6u);

    // Back to the start: Change alone changes the match Find Next selected and stays on it. From
    // past the endnote's reference (whose text is the first match), that is the story's own word.
    for (std::size_t k = 0; k < counted->size(); ++k) ASSERT_TRUE(run("edit.undo", Value::object()));
    EXPECT_EQ(spans({{"find", "walkers"}}).size(), 6u);
    select(0, 6, 6);
    ASSERT_TRUE(run("find.next", search));
    const auto one = run("find.changeFound", query);
    ASSERT_TRUE(one) << one.error().message();
    EXPECT_EQ(place(*one), place((*counted)[1]));
    EXPECT_NE(story(0).text.str().find("hikers"), std::string::npos);  // between its two note marks
    EXPECT_EQ(spans({{"find", "walkers"}}).size(), 5u);
    EXPECT_EQ(st().history.undo.size(), steps + 1);
    const doc::TextSel& t = *st().selection.text;
    EXPECT_EQ(story(0).text.substr(t.anchor, t.focus - t.anchor), "hikers");
    // The changed text is no match: a second Change refuses, and Find Next goes on from it.
    EXPECT_EQ(error("find.changeFound", query),
              "invalid parameters for `find.changeFound`: no match is selected: Find Next selects one");
    const auto next = run("find.next", search);
    ASSERT_TRUE(next);
    EXPECT_EQ(place(*next), place((*counted)[2]));
    // A match selected by hand is the current one too.
    select(1, 0, 7);
    ASSERT_TRUE(run("find.changeFound", query));
    EXPECT_EQ(story(1).text.substr(0, 6), "hikers");
}

// With the Search choice "selection", the walk keeps the text selected when it began, though
// each stop selects its match: Find Next goes round inside it, Count counts it, and Change/Find
// changes within it, the scope following the changed lengths.
TEST_F(Find, SelectionScopeKeepsTheTextSelectedWhenTheWalkBegan) {
    open({"a1 a2 a3 a4"});
    select(0, 3, 8);  // "a2 a3"
    const Value query{{"find", "a"}, {"change", "bb"}, {"scope", "selection"}};
    // What a search alone takes: the query without its replacement.
    const Value search = [q = query]() mutable {
        q.erase("change");
        return q;
    }();
    const auto start = [&](const char* id) -> std::uint64_t {
        auto r = run(id, std::string_view(id).starts_with("find.change") ? query : search);
        EXPECT_TRUE(r && r->is_object()) << id << (r ? r->dump() : r.error().message());
        return r && r->is_object() ? (*r)["start"].get<std::uint64_t>() : 999;
    };
    EXPECT_EQ(start("find.next"), 3u);
    EXPECT_EQ(spans(search), (Spans{{3, 4}, {6, 7}}));
    EXPECT_EQ(start("find.next"), 6u);
    EXPECT_EQ(start("find.next"), 3u);  // round, inside the selection
    auto r = run("find.changeNext", query);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ((*r)["next"]["start"], 7);
    r = run("find.changeNext", query);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ((*r)["next"], Value());
    EXPECT_EQ(story().text.str(), "a1 bb2 bb3 a4");
    EXPECT_EQ(spans({{"find", "b"}, {"scope", "selection"}}), (Spans{{3, 4}, {4, 5}, {7, 8}, {8, 9}}));
    // Once the person selects elsewhere, the selection is the scope again.
    select(0, 0, 2);
    EXPECT_EQ(spans(search), (Spans{{0, 1}}));
}

// Change All leaves a live caption as its picture makes it: its matches are not counted and the
// captions are named apart.
TEST_F(Find, ChangeAllLeavesLiveCaptionsAndSaysSo) {
    open({"holiday.jpg", "cover.jpg", "notes on a jpg"});
    {
        doc::Document d = *st().doc;
        // Captions of two pictures, each made from its picture's label.
        for (std::size_t k = 0; k < 2; ++k) {
            const doc::ItemId picture = engine::testing::add_box(d, 0, {0, 0, 50, 50});
            d.item_mut(picture)->label = story(k).text.str();
            d.item_mut(frames[k])->liveCaption = doc::LiveCaption{picture, "{label}"};
        }
        st().doc = std::make_shared<const doc::Document>(std::move(d));
    }
    const auto changed = run("find.change", {{"find", ".jpg"}, {"change", ""}});
    ASSERT_TRUE(changed) << changed.error().message();
    EXPECT_EQ(*changed, (Value{{"count", 0}, {"liveCaptions", 2}}));
    const auto plain = run("find.change", {{"find", "jpg"}, {"change", "JPEG"}});
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, (Value{{"count", 1}, {"liveCaptions", 2}}));
    EXPECT_EQ(story(2).text.str(), "notes on a JPEG");
    EXPECT_EQ(story(0).text.str(), "holiday.jpg");
    // Change refuses a match in a caption, saying why.
    select(0, 7, 11);
    EXPECT_EQ(error("find.changeFound", {{"find", ".jpg"}, {"change", ""}}),
              "invalid parameters for `find.changeFound`: the match is in a live caption, which follows its picture");
    EXPECT_EQ(story(0).text.str(), "holiday.jpg");
}

TEST_F(Find, LimitsAndTheDeadlineRefuseAndTheNextCommandRuns) {
    std::string runs;
    for (int i = 0; i < 200; ++i) runs += std::string(16, 'a') + "!";
    open({runs, std::string(24, 'a') + "!"});
    const auto kept = find::limits();
    find::limits().time = std::chrono::milliseconds(20);
    const Value slow = {{"find", "(a|a)+$"}, {"grep", true}};
    EXPECT_EQ(error("find.find", slow), "invalid parameters for `find`: bad GREP: time limit exceeded");
    EXPECT_EQ(error("find.change", slow), "invalid parameters for `find`: bad GREP: time limit exceeded");
    EXPECT_EQ(error("find.next", slow), "invalid parameters for `find`: bad GREP: time limit exceeded");
    find::limits() = kept;
    Value one = slow;
    one["story"] = stories[1].value;
    EXPECT_EQ(error("find.find", one), "invalid parameters for `find`: bad GREP: match limit exceeded");
    EXPECT_TRUE(st().history.undo.empty());
    // PCRE2 answers `(a+)+b` at once: the required "b" is never there.
    EXPECT_EQ(spans({{"find", "(a+)+b"}, {"grep", true}}), Spans{});
    EXPECT_EQ(spans({{"find", "a!"}, {"story", stories[1].value}}), (Spans{{23, 25}}));
}

// ---- objects

struct FindObjects : ::testing::Test {
    Session s;
    doc::ItemId box, line, frame, group, member, parent_item;

    void SetUp() override {
        doc::Document d = engine::testing::document();
        box = engine::testing::add_box(d);
        line = engine::testing::add_box(d, 0, {0, 0, 50, 50});
        auto made = d.add_text_frame(doc::SpreadRef::doc(0), {300, 300, 400, 400}, d.layers.front().id, "t", {});
        frame = made->first;
        member = engine::testing::add_box(d, 0, {10, 10, 20, 20});
        doc::Item* l = d.item_mut(line);
        l->shape = doc::Shape::GraphicLine;
        l->stroke.swatch = "Red";
        l->stroke.weight = 0;
        l->opacity = 0.5004f;
        doc::Item* b = d.item_mut(box);
        b->fill = doc::Fill::of_swatch("Red");
        b->fill.tint = 0.5f;
        b->fill.gradientAngle = 30;
        b->stroke.swatch = "Red";
        b->stroke.weight = 1;
        b->opacity = 0.502f;
        b->label = "Box";
        // A group holding a copy of the member, and an item on the parent spread.
        doc::Item g = *d.item(member);
        g.id = group = doc::ItemId{++d.nextId};
        g.shape = doc::Shape::Group;
        doc::Item inner = *d.item(member);
        inner.id = doc::ItemId{++d.nextId};
        member = inner.id;
        g.content = doc::Content::Group{{std::make_shared<doc::Item>(std::move(inner))}};
        ASSERT_TRUE(d.insert_item(doc::SpreadRef::doc(0), std::move(g)));
        doc::Item p = *d.item(box);
        p.id = parent_item = doc::ItemId{++d.nextId};
        p.label = "Parent";
        ASSERT_TRUE(d.insert_item(doc::SpreadRef::parent(0), std::move(p)));
        s.add_document(DocState::new_(std::move(d)));
    }
    DocState& st() { return *s.active_state(); }
    std::vector<std::uint64_t> ids(Value p) {
        p["select"] = false;
        auto r = s.execute("find.objects", p);
        EXPECT_TRUE(r) << (r ? "" : r.error().message());
        return r ? (*r)["ids"].get<std::vector<std::uint64_t>>() : std::vector<std::uint64_t>{};
    }
};

TEST_F(FindObjects, CriteriaFindItemsThroughTheDocument) {
    const doc::Document& d = *st().doc;
    std::vector<std::uint64_t> every;
    for (const auto* spreads : {&d.spreads, &d.parents})
        for (const auto& spread : *spreads)
            for (const auto& item : spread->items) item->walk([&](const doc::Item& i) { every.push_back(i.id.value); });
    ASSERT_EQ(every.size(), 7u);  // group members and the parent spread's item included
    using V = std::vector<std::uint64_t>;
    struct Case {
        const char* what;
        Value params;
        V expected;
    };
    const Case cases[] = {
        {"no criteria: every item", Value::object(), every},
        {"fill", {{"fill", "Red"}}, {box.value, parent_item.value}},
        {"stroke needs a weight", {{"stroke", "Red"}}, {box.value, parent_item.value}},
        {"stroke weight", {{"strokeWeight", 0}, {"kind", "line"}}, {line.value}},
        {"opacity within a thousandth", {{"opacity", 0.5}}, {line.value}},
        {"kind text", {{"kind", "text"}}, {frame.value}},
        {"kind group", {{"kind", "group"}}, {group.value}},
        {"label", {{"label", "Parent"}}, {parent_item.value}},
        {"an unknown layer finds nothing", {{"layer", "Nope"}}, V{}},
    };
    for (const Case& c : cases) EXPECT_EQ(ids(c.params), c.expected) << c.what;
    // A criterion of another type is refused, naming it, rather than passed over.
    EXPECT_EQ(s.execute("find.objects", {{"fill", 5}, {"label", "Box"}}).error().message(),
              "invalid parameters for `find.objects`: `fill` must be a text");
    const std::string layer = d.layers.front().name;
    EXPECT_EQ(ids({{"layer", layer}, {"label", "Box"}}), (V{box.value}));
    EXPECT_EQ(ids({{"kind", "shape"}, {"label", "Box"}}), (V{box.value}));
}

TEST_F(FindObjects, SelectingAndChanging) {
    auto r = s.execute("find.objects", {{"kind", "group"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(st().selection.items, std::vector<doc::ItemId>{group});
    ASSERT_TRUE(s.execute("find.objects", {{"label", "nothing"}}));
    EXPECT_EQ(st().selection.items, std::vector<doc::ItemId>{group});

    EXPECT_EQ(s.execute("find.changeObjects", {{"label", "Box"}, {"change", "x"}}).error().message(),
              "invalid parameters for `find.changeObjects`: `change` must be a record of named values");
    auto changed = s.execute("find.changeObjects",
                             {{"label", "Box"}, {"change", {{"fill", "Blue"}, {"strokeWeight", -2}, {"opacity", 1.7}}}});
    ASSERT_TRUE(changed);
    EXPECT_EQ((*changed)["changed"], 1);
    const doc::Item& b = *st().doc->item(box);
    EXPECT_EQ(b.fill, doc::Fill::of_swatch("Blue"));
    EXPECT_EQ(b.stroke.weight, 0.0);
    EXPECT_EQ(b.stroke.swatch, "Red");
    EXPECT_EQ(b.opacity, 1.0f);
    auto none = s.execute("find.changeObjects", {{"layer", "Nope"}, {"change", {{"fill", "Blue"}}}});
    ASSERT_TRUE(none);
    EXPECT_EQ((*none)["changed"], 0);
    EXPECT_EQ(st().history.undo.size(), 2u);
    EXPECT_EQ(st().selection.items, std::vector<doc::ItemId>{group});
}

}  // namespace find_test

namespace find_test {

// The document's scope is every text a person types into: the stories, their footnotes,
// endnotes and table cells. Change All changes each, counts what it changed and is one undo
// step; the endnote story, made again from the endnotes, shows the change and is not counted
// on its own.
TEST_F(Find, DocumentScopeTakesNotesAndCells) {
    walkers();
    st().history.undo.clear();
    const auto found = run("find.find", {{"find", "walkers"}});
    ASSERT_TRUE(found) << found.error().message();
    ASSERT_EQ(found->size(), 6u) << found->dump();
    // In reading order: the endnote's text at its reference after "The", then "walkers", then the
    // footnote's text at its reference after that word.
    EXPECT_EQ((*found)[0].value("within", Value()), Value::parse(R"([{"endnote":1}])")) << found->dump();
    EXPECT_EQ((*found)[1].value("within", Value()), Value()) << found->dump();
    EXPECT_EQ((*found)[2].value("within", Value()), Value::parse(R"([{"footnote":1}])")) << found->dump();

    const auto changed = run("find.change", {{"find", "walkers"}, {"change", "ramblers"}});
    ASSERT_TRUE(changed) << changed.error().message();
    EXPECT_EQ((*changed)["count"], 6u);
    const doc::Document& d = *st().doc;
    const doc::Story& s0 = *d.story(stories[0]);
    ASSERT_EQ(s0.notes.size(), 1u);
    ASSERT_EQ(s0.endnotes.size(), 1u);
    EXPECT_EQ(s0.notes[0]->text.text.str(), "Counted by six ramblers.");
    EXPECT_EQ(s0.endnotes[0]->text.text.str(), "The ramblers' log.");
    const doc::Table& table = *d.story(stories[1])->tables.begin()->second;
    EXPECT_EQ(table.cells[0].text->text.str(), "ramblers");
    EXPECT_EQ(table.cells[3].text->text.str(), "ramblers");
    ASSERT_TRUE(d.endnoteStory);
    const std::string endnotes = d.story(*d.endnoteStory)->text.str();
    EXPECT_NE(endnotes.find("The ramblers' log."), std::string::npos) << endnotes;
    EXPECT_EQ(endnotes.find("walkers"), std::string::npos) << endnotes;

    EXPECT_EQ(st().history.undo.size(), 1u);
    ASSERT_TRUE(run("edit.undo", Value::object()));
    const auto again = run("find.find", {{"find", "walkers"}});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->size(), 6u) << again->dump();
}

}  // namespace find_test
