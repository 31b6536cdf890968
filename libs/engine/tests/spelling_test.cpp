// Spelling: the rules on small injected word lists, Hunspell as a second opinion on real text,
// and the spelling and user-dictionary commands.

#include <gtest/gtest.h>

#include <hunspell.h>

#include <algorithm>
#include <cctype>

#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/story.h"
#include "doc/table.h"
#include "doc/text.h"
#include "engine/cmd/spelling.h"
#include "engine/session.h"
#include "fixture.h"
#include "json/utf8.h"
#include "page_fixture.h"

namespace spelling_test {

using namespace brivane;
using namespace brivane::engine;
using namespace brivane::engine::cmd::spelling;
using json::Value;
using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;

const WordList& small() {
    static const WordList LIST({"cat", "eth", "james", "stop", "study", "tea", "ten", "the", "run"});
    return LIST;
}

// Hunspell over one of Debian's dictionaries.
class Hunspell {
public:
    explicit Hunspell(const std::string& name)
        : h_(Hunspell_create(("/usr/share/hunspell/" + name + ".aff").c_str(),
                             ("/usr/share/hunspell/" + name + ".dic").c_str())) {}
    ~Hunspell() { Hunspell_destroy(h_); }
    Hunspell(const Hunspell&) = delete;
    Hunspell& operator=(const Hunspell&) = delete;
    bool spell(const std::string& word) const { return Hunspell_spell(h_, word.c_str()) != 0; }

private:
    Hunhandle* h_;
};

// A document with one story of `text`, the byte range `lang_from`..`lang_to` in `language`.
doc::Document story_doc(std::string_view text, std::size_t lang_from = 0, std::size_t lang_to = 0,
                        const std::string& language = "") {
    doc::Document d = engine::testing::document();
    auto made = d.add_text_frame(doc::SpreadRef::doc(0), {36, 36, 500, 700}, d.layers.front().id, text,
                                 doc::ParaFormat{});
    EXPECT_TRUE(made);
    if (lang_to > lang_from)
        d.story_mut(made->second)->format_chars(lang_from, lang_to,
                                                [&](doc::CharFormat& f) { f.over.mut().language = language; });
    return d;
}

doc::StoryId first_story(const doc::Document& d) { return d.stories.begin()->first; }

TEST(Spelling, KnownByTheRules) {
    const std::vector<std::string> user = {"qwzz", "Capital"};
    struct Case {
        const char* word;
        bool known;
    };
    const Case cases[] = {
        {"cats", true},   {"studies", true},        {"stopped", true},  {"cat's", true},
        {"james’s", true}, {"cat's's", true},      {"running", true},  {"x", true},
        {"qwzz", true},   {"qwzzs", false},         {"capital", false}, {"dogs", false},
        {"stopping", true}, {"teh", false},
    };
    for (const Case& c : cases) EXPECT_EQ(known(small(), user, c.word), c.known) << c.word;
}

TEST(Spelling, Suggestions) {
    // A transposition comes before any substitution: «eth» (swapping the first pair) before «the».
    const std::vector<std::string> teh = suggest("teh", small());
    ASSERT_GE(teh.size(), 2u);
    EXPECT_EQ(teh[0], "eth");
    EXPECT_EQ(teh[1], "the");
    // Every substitution of the first letter is listed; the answer stops at six, in order found.
    std::vector<std::string> many;
    for (char c = 'b'; c <= 'z'; ++c) many.push_back(std::string(1, c) + "aa");
    EXPECT_EQ(suggest("aaa", WordList(many)), (std::vector<std::string>{"baa", "caa", "daa", "eaa", "faa", "gaa"}));
    // No candidate of a word two characters longer than the longest listed word can be listed.
    EXPECT_TRUE(suggest(std::string(100000, 'q'), small()).empty());
    EXPECT_EQ(suggest("studyy", small()), std::vector<std::string>{"study"});
}

TEST(Spelling, WordsAndSkippedRuns) {
    struct Case {
        std::string text;
        std::size_t from, to;  // a run in `language`
        std::string language;
        Ranges words;
    };
    const std::string text = "NASA ABCDEFG don't o’clock dogs' abc123def";
    const Case cases[] = {
        {text, 0, 0, "", {{5, 12}, {13, 18}, {19, 28}, {29, 33}, {35, 38}, {41, 44}}},
        {"cat chat", 4, 8, "French", {}},
        {"cat chat", 4, 8, "fr_FR", {}},
        {"cat chat", 4, 8, "Klingonese", {}},                  // a name that maps to no tag
        {"cat chat", 4, 8, "English: UK", {{4, 8}}},
        {"cat chat", 4, 8, "en-GB", {{4, 8}}},
        {"cat chatte", 4, 6, "French", {}},                   // judged by its first byte
        {"cat chatte", 6, 10, "French", {{4, 10}}},
    };
    for (const Case& c : cases) {
        const doc::Document d = story_doc(c.text, c.from, c.to, c.language);
        EXPECT_EQ(misspellings(d, first_story(d), {}, small()), c.words) << c.text << " " << c.language;
    }
    // One long run of letters costs one lookup and no candidates.
    const doc::Document d = story_doc(std::string(100000, 'q'));
    EXPECT_EQ(misspellings(d, first_story(d), {}), (Ranges{{0, 100000}}));
}

// Words of ordinary English prose: those Hunspell accepts and we flag are listed for review,
// and must stay few.
TEST(Spelling, HunspellSecondOpinion) {
    const std::string prose =
        "It was the best of times, it was the worst of times, it was the age of wisdom, it was the age of "
        "foolishness, it was the epoch of belief, it was the epoch of incredulity, it was the season of Light, "
        "it was the season of Darkness, it was the spring of hope, it was the winter of despair. The printers "
        "arranged the pages carefully, checking every column, heading and caption before the presses started "
        "running. Designers measured margins, adjusted leading, chose typefaces and balanced the white space "
        "between paragraphs. Editors quietly corrected misspelled words, rewrote awkward sentences and "
        "questioned doubtful statements. Readers rarely notice such careful work, but they feel its absence "
        "immediately when a book is badly made.";
    const Hunspell en("en_US");
    const doc::Document d = story_doc(prose);
    std::size_t words = 0;
    std::vector<std::string> review;
    for (std::size_t i = 0; i < prose.size();) {
        std::size_t j = i;
        while (j < prose.size() && std::isalpha(static_cast<unsigned char>(prose[j]))) ++j;
        if (j > i) ++words;
        i = j + 1;
    }
    for (const auto& [start, end] : misspellings(d, first_story(d), {})) {
        const std::string word = prose.substr(start, end - start);
        if (en.spell(word)) review.push_back(word);
    }
    for (const std::string& w : review) std::cout << "flagged, but Hunspell accepts: " << w << "\n";
    EXPECT_LT(review.size() * 20, words) << "more than one word in twenty";
}

// Words only the French dictionary accepts pass in a French run; most fail in an English one.
TEST(Spelling, FrenchWords) {
    const Hunspell en("en_US");
    const Hunspell fr("fr");
    std::string french;
    std::size_t count = 0;
    for (const char* w : {"aujourd'hui", "fenêtre", "château", "bibliothèque", "heureusement", "oiseau",
                          "boulangerie", "chaussure", "grenouille", "parapluie", "mouchoir", "quelqu'un"})
        if (fr.spell(w) && !en.spell(w)) {
            french += french.empty() ? w : std::string(" ") + w;
            ++count;
        }
    ASSERT_GE(count, 8u);
    const doc::Document in_french = story_doc(french, 0, french.size(), "French");
    EXPECT_TRUE(misspellings(in_french, first_story(in_french), {}).empty());
    const doc::Document in_english = story_doc(french);
    EXPECT_GT(misspellings(in_english, first_story(in_english), {}).size() * 2, count);
}

struct SpellingCommands : engine::testing::PageSession {
    doc::StoryId story;
    void SetUp() override {
        s.prefs.smartTextReflow = false;
        doc::Document d = story_doc("Teh cats studies NASA ABCDEFG qwzz");
        story = first_story(d);
        open(std::move(d));
    }
    std::vector<std::string> flagged(const std::string& params) {
        std::vector<std::string> out;
        for (const Value& v : Value::parse(run("spelling.check", params))) out.push_back(v["word"]);
        return out;
    }
};

TEST_F(SpellingCommands, CheckAndUserWords) {
    const Value found = Value::parse(run("spelling.check", fmt::format(R"({{"story": {}}})", story.value)));
    ASSERT_EQ(found.size(), 3u) << found.dump();
    EXPECT_EQ(found[0]["word"], "Teh");
    EXPECT_EQ(found[0]["start"], 0);
    EXPECT_EQ(found[0]["end"], 3);
    EXPECT_EQ(found[0]["story"], story.value);
    const auto& hints = found[0]["suggestions"];
    EXPECT_NE(std::find(hints.begin(), hints.end(), Value("the")), hints.end());
    EXPECT_LE(hints.size(), 6u);
    EXPECT_EQ(found[1]["word"], "ABCDEFG");
    EXPECT_EQ(Value::parse(run("spelling.check", R"({"suggestions": false})"))[0]["suggestions"], Value::array());
    EXPECT_EQ(run("spelling.check", R"({"story": 99999})"), "[]");

    EXPECT_EQ(run("spelling.addWord", R"({"word": "Qwzz"})"), "null");
    EXPECT_EQ(flagged("{}"), (std::vector<std::string>{"Teh", "ABCDEFG"}));
    const std::size_t undo = st->history.undo.size();
    EXPECT_EQ(run("spelling.addWord", R"({"word": "qwzz"})"), "null");
    EXPECT_EQ(run("spelling.words", "{}"), R"(["qwzz"])");
    EXPECT_EQ(undo + 1, st->history.undo.size());

    EXPECT_EQ(run("spelling.setWords", R"({"words": [" Zeta ", "alpha", "zeta", 3, "", "  "]})"), R"({"words":2})");
    EXPECT_EQ(run("spelling.words", "{}"), R"(["alpha","zeta"])");
    EXPECT_EQ(run("spelling.setWords", R"({"words": ["beta"]})"), R"({"words":1})");
    EXPECT_EQ(run("spelling.addWord", R"({"word": "alpha"})"), "null");
    EXPECT_EQ(run("spelling.words", "{}"), R"(["beta","alpha"])");
}

TEST_F(SpellingCommands, Refusals) {
    struct Case {
        const char* id;
        const char* params;
        std::string message;
    };
    const Case cases[] = {
        {"spelling.setWords", R"({"words": "alpha"})", "invalid parameters for `spelling.setWords`: `words` must be a list"},
        {"spelling.addWord", R"({"word": 5})", "invalid parameters for `spelling.addWord`: `word` must be a text"},
        {"spelling.addWord", "{}", "invalid parameters for `spelling.addWord`: missing word"},
        {"spelling.change", R"({"story": -1, "to": "x"})",
         "invalid parameters for `spelling.change`: `story` must be a whole number, 0 or more"},
        {"spelling.change", R"({"to": "x"})", "invalid parameters for `spelling.change`: missing story"},
        {"spelling.change", R"({"story": 99999, "to": "x"})", "no such story s99999"},
    };
    for (const Case& c : cases) EXPECT_EQ(refused(c.id, c.params), c.message) << c.id << " " << c.params;
}

TEST_F(SpellingCommands, Change) {
    struct Case {
        std::uint64_t start, end;
        const char* to;
        const char* text;
    };
    const Case cases[] = {
        {0, 3, "The", "The cats studies NASA ABCDEFG qwzz"},
        {30, 999, "", "Teh cats studies NASA ABCDEFG "},  // `end` past the text
        {4, 0, "big ", "Teh big cats studies NASA ABCDEFG qwzz"},  // `start` after `end` inserts
    };
    for (const Case& c : cases) {
        SetUp();
        // A caret at the end of the text stays inside it, on a character boundary.
        st->selection.text = doc::TextSel{story, 34, 34, std::nullopt, std::nullopt};
        EXPECT_EQ(run("spelling.change", fmt::format(R"({{"story": {}, "start": {}, "end": {}, "to": "{}"}})",
                                                     story.value, c.start, c.end, c.to)),
                  "null");
        const std::string now = d().story(story)->text.str();
        EXPECT_EQ(now, c.text);
        EXPECT_LE(st->selection.text->focus, now.size());
        EXPECT_LE(st->selection.text->anchor, now.size());
    }
}

// The check covers the texts inside a story, its footnotes then its table cells, each word with
// the address `spelling.change` takes back.
TEST_F(SpellingCommands, NotesAndCells) {
    doc::Document d = story_doc("Teh end");
    doc::Story* body = d.story_mut(first_story(d));
    const std::uint64_t note = body->insert_note(7, "a qwzz note", doc::ParaFormat{});
    const std::size_t at = body->text.size();
    body->insert_table(at, doc::Table::from_strings(1, {{"fine", "zzqv"}}, doc::ParaFormat{}, doc::CharFormat{}, 200));
    open(std::move(d));
    const doc::StoryId id = first_story(this->d());
    const Value found = Value::parse(run("spelling.check", R"({"suggestions": false})"));
    ASSERT_EQ(found.size(), 3u) << found.dump();
    EXPECT_EQ(found[0]["word"], "Teh");
    EXPECT_FALSE(found[0].contains("cell"));
    EXPECT_EQ(found[1]["word"], "qwzz");
    EXPECT_EQ(found[1]["cell"], Value::parse(fmt::format(R"({{"table": {}, "row": {}, "col": 0}})",
                                                          doc::FOOTNOTE_TABLE, note)));
    EXPECT_EQ(found[2]["word"], "zzqv");
    EXPECT_EQ(found[2]["cell"], Value::parse(R"({"table": 1, "row": 0, "col": 1})"));

    EXPECT_EQ(run("spelling.change", fmt::format(R"({{"story": {}, "cell": {}, "start": {}, "end": {}, "to": "ok"}})",
                                                 id.value, found[2]["cell"].dump(), found[2]["start"].get<int>(),
                                                 found[2]["end"].get<int>())),
              "null");
    EXPECT_EQ(this->d().text_story(id, doc::CellAddr{1, 0, 1})->text.str(), "ok");
    EXPECT_EQ(refused("spelling.change", fmt::format(R"({{"story": {}, "cell": {{"table": 7, "row": 0, "col": 0}}}})",
                                                     id.value)),
              "invalid parameters for `spelling.change`: no such cell or footnote");
    EXPECT_EQ(refused("spelling.change", fmt::format(R"({{"story": {}, "cell": 3}})", id.value)),
              "invalid parameters for `spelling.change`: `cell` must be a record of named values");
    EXPECT_EQ(Value::parse(run("spelling.check", "{}")).size(), 2u);

    // The word in a footnote is selected where it stands, as the spelling dialog walks to it.
    EXPECT_EQ(run("text.select", fmt::format(R"({{"story": {}, "cell": {}, "anchor": 2, "focus": 6}})", id.value,
                                             found[1]["cell"].dump())),
              "null");
    ASSERT_TRUE(st->selection.text);
    EXPECT_EQ(st->selection.text->cell, doc::CellAddr::footnote(note));
    EXPECT_EQ(st->selection.text->focus, 6u);
}

}  // namespace spelling_test
