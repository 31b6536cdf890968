// The spelling family: misspelled words and their corrections, the user dictionary (the
// document's `userWords`), and the hyphenation exceptions of the document, words it hyphenates
// only at their tildes ("ex~am~ple") or never (a word without a tilde).

#include "engine/cmd/spelling.h"

#include <algorithm>
#include <array>
#include <expected>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "compose/hyphen/dict.h"
#include "doc/attrs/lang.h"
#include "doc/document.h"
#include "doc/notes.h"
#include "doc/selection.h"
#include "doc/table.h"
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "doc/text.h"
#include "engine/cmd/families.h"
#include "engine/cmd/text.h"
#include "engine/session.h"
#include "json/utf8.h"

namespace brivane::engine::cmd::spelling {

// Finds misspelled words in a document's English text, proposes corrections, and edits the
// document's user words and hyphenation exceptions. `check` and `unchecked` walk the same texts
// through `each_text`, and `skipped_runs` divides the text between them by language. For `check`,
// `misspellings` cuts out the words, `known` judges each one in lower case, and `suggest` tries
// spellings one edit away. Handlers that write read their parameters first and then change the
// document inside `session.edit`, and `specs` binds every handler to its command id. Text
// positions are byte offsets within one text, be it a story's own, a footnote's or a cell's.
WordList::WordList(const compose::Dictionary& dictionary) : dictionary_(&dictionary) {
    // `longest_` is measured in bytes. `suggest` compares it with a count of characters, which is
    // never larger than the byte length, so its early exit cannot drop a word that could match.
    for (std::size_t i = 0; i < dictionary.size(); ++i) longest_ = std::max(longest_, dictionary.word(i).size());
}

// `contains` needs `words_` sorted for its binary search, and `std::unique` drops only
// neighbouring duplicates, so the sort has to come first.
WordList::WordList(std::vector<std::string> words) : words_(std::move(words)) {
    std::ranges::sort(words_);
    words_.erase(std::unique(words_.begin(), words_.end()), words_.end());
    for (const std::string& w : words_) longest_ = std::max(longest_, w.size());
}

// Built on the first call and shared from then on. The list keeps only the address of its
// dictionary, which therefore has to outlive it.
const WordList& WordList::en_us() {
    static const WordList LIST(compose::Dictionary::en_us());
    return LIST;
}

// A list has one source: the dictionary when the pointer is set, else the sorted `words_`. No case
// folding happens here, so callers pass words already lower-cased.
bool WordList::contains(std::string_view word) const {
    if (dictionary_) return dictionary_->find(word).has_value();
    return std::ranges::binary_search(words_, word, std::less<>{});
}

namespace {

constexpr std::string_view RIGHT_QUOTE = "\u2019";

// (suffix, replacements) in the order they are tried.
struct SuffixRule {
    std::string_view suffix;
    // Only the first `count` entries are tried. An empty text within `count` is a real
    // replacement, the bare stem; beyond it, it is just filler.
    std::array<std::string_view, 2> replacements;
    std::size_t count;
};
// `known` tries every rule whose suffix fits until one gives a listed word, so "tries" meets "ies"
// (giving "try"), then "es" and "s". The order affects how soon a match is found, not the answer.
constexpr std::array<SuffixRule, 9> SUFFIX_RULES{{
    {"ies", {"y", ""}, 1},
    {"es", {"", "e"}, 2},
    {"s", {"", ""}, 1},
    {"ed", {"", "e"}, 2},
    {"ing", {"", "e"}, 2},
    {"ly", {"", ""}, 1},
    {"er", {"", "e"}, 2},
    {"est", {"", "e"}, 2},
    {"ness", {"", ""}, 1},
}};

// The start of the character before byte `end`.
std::size_t char_start_before(std::string_view s, std::size_t end) {
    // UTF-8 continuation bytes have the form 10xxxxxx. The loop steps back over them until `i` is
    // just after the lead byte, so for a two-byte character ending at 2 it stops at 1 and the
    // result is 0.
    std::size_t i = end;
    while (i > 0 && (static_cast<unsigned char>(s[i - 1]) & 0xC0) == 0x80) --i;
    return i > 0 ? i - 1 : 0;
}

// Whether the stem ends with the same character twice.
bool doubled_end(std::string_view stem) {
    // For "runn" `last` is 3 and `before` is 2, and the two slices "n" and "n" match. Slices are
    // compared rather than single bytes so that a doubled accented letter counts too.
    const std::size_t last = char_start_before(stem, stem.size());
    // The stem is empty or a single character, so there is nothing before it to compare.
    if (last == 0) return false;
    const std::size_t before = char_start_before(stem, last);
    return stem.substr(before, last - before) == stem.substr(last);
}

bool is_apostrophe(char32_t c) { return c == U'\'' || c == 0x2019; }

// A name that neither starts with "English" nor yields a language tag counts as not English, so
// its text is left unchecked instead of being reported word by word.
bool english(std::string_view language) {
    if (language.starts_with("English")) return true;
    const auto tag = doc::language_tag(language);
    return tag && doc::language_subtag(*tag) == "en";
}

// The byte ranges of the story's runs that are not English, in text order; with `languages`,
// the language names of those runs as well.
std::vector<std::pair<std::size_t, std::size_t>> skipped_runs(const doc::Document& d, const doc::Story& story,
                                                              std::set<std::string>* languages = nullptr) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    const std::size_t last_para = story.paras.empty() ? 0 : story.paras.size() - 1;
    // `para` is the number of newlines before `counted_to`. Both only move forward, so the text is
    // scanned once for all runs together; this relies on the runs coming in text order.
    std::size_t counted_to = 0, para = 0;
    // The paragraph whose properties `base` holds. Runs in the same paragraph reuse them instead
    // of resolving the style again.
    std::optional<std::size_t> resolved_para;
    doc::CharProps base;
    for (const doc::RunSpan run : story.runs()) {
        const std::size_t at = text::limit_offset(story.text, run.start);
        if (at > counted_to) {
            // The paragraph index is the number of newlines before the run: in "ab\ncd" a run
            // starting at 3 has one before it and belongs to paragraph 1. A run is judged once, by
            // the paragraph it starts in.
            para += static_cast<std::size_t>(std::count(story.text.begin() + static_cast<std::ptrdiff_t>(counted_to),
                                                        story.text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
            counted_to = at;
        }
        // Keeps the index inside `paras` when the text has more newlines than the paragraph list
        // accounts for.
        const std::size_t k = std::min(para, last_para);
        // An empty optional differs from every index, so the first run always resolves its
        // paragraph. With no paragraphs at all, `base` keeps its default properties.
        if (resolved_para != k && !story.paras.empty()) {
            base = d.styles->resolve_para(story.paras[k]).chars;
            resolved_para = k;
        }
        // The run's own format is applied over the paragraph's, so a foreign phrase inside an
        // English paragraph is skipped by itself.
        const std::string language = d.styles->resolve_char(base, *run.format).language;
        if (!english(language)) {
            out.emplace_back(run.start, run.end);
            if (languages) languages->insert(language);
        }
    }
    return out;
}

// The words of `text` from `start` to `end`: runs of letters.
std::size_t words_in(std::string_view text, std::size_t start, std::size_t end) {
    std::size_t words = 0;
    bool in_word = false;
    // `next` moves `i` past the character it returns, which is why the loop has no step. A range
    // that starts inside a word counts the rest of it as a word.
    for (std::size_t i = start; i < std::min(end, text.size());) {
        const bool letter = doc::text::is_letter(json::utf8::next(text, i));
        if (letter && !in_word) ++words;
        in_word = letter;
    }
    return words;
}


EngineError no_such_story(doc::StoryId story) {
    return EngineError::from(doc::DocError(doc::DocError::NoSuchStory{story}));
}

// A text selection in the story, limited to its new text on a character boundary.
void keep_selection(doc::Selection& sel, const doc::Story& story) {
    // Offsets of a selection in a cell or footnote refer to another text and must not be cut to
    // this one's length.
    if (!sel.text || sel.text->cell || sel.text->story != story.id) return;
    sel.text->anchor = text::limit_offset(story.text, sel.text->anchor);
    sel.text->focus = text::limit_offset(story.text, sel.text->focus);
}

// A text's address inside its story, as `spelling.check` answers it and `spelling.change` reads it.
json::Value cell_value(const doc::CellAddr& cell) {
    json::Value out = json::Value::object();
    out["table"] = cell.table;
    out["row"] = cell.row;
    out["col"] = cell.col;
    return out;
}

// `cell` of the params: {table, row, col} of non-negative integers (none when absent or null).
std::expected<std::optional<doc::CellAddr>, EngineError> cell_param(const json::Value& params) {
    // There are three outcomes: an error for an incomplete address, an empty optional for the
    // story's own text, and an address. Callers therefore test the result first and the optional
    // inside it second.
    const json::Value* cell = member(params, "cell");
    if (!cell || cell->is_null()) return std::nullopt;
    const auto table = id_param(*cell, "table");
    const auto row = id_param(*cell, "row");
    const auto col = id_param(*cell, "col");
    if (!table || !row || !col)
        return std::unexpected(bad("spelling.change", "`cell` names a table, a row and a column"));
    return doc::CellAddr{*table, *row, *col};
}

// Every text of a story in reading order: its own, its footnotes in note order, then the cells of
// its tables (by table id, row by row). A check of the document covers them all.
void each_text(const doc::Story& story,
               const std::function<void(const doc::Story&, const std::optional<doc::CellAddr>&)>& visit) {
    // An empty address marks the story's own text. Footnotes get an address of the same type as
    // cells, so one `cell` parameter covers both.
    visit(story, std::nullopt);
    for (const auto& note : story.notes)
        if (note) visit(note->text, doc::CellAddr::footnote(note->id));
    for (const auto& [tid, table] : story.tables) {
        if (!table) continue;
        const std::size_t cols = table->columns.size();
        // Cells lie row by row in one list: with 3 columns, cell 7 is row 2, column 1. The test on
        // `cols` keeps a table without columns from dividing by zero.
        for (std::size_t k = 0; cols > 0 && k < table->cells.size(); ++k)
            visit(table->cells[k].text, doc::CellAddr{tid, k / cols, k % cols});
    }
}

// How many words Check Spelling leaves unchecked, and why: text in languages it has no
// dictionary for (it checks English only).
EngineResult<json::Value> unchecked(Session& session, const json::Value& params) {
    const DocState* s = session.active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    const doc::Document& d = *s->doc;
    // A missing or ill-typed id means all stories. An id that names no story is not an error; the
    // count is then simply 0.
    const auto only = id_param(params, "story");
    std::size_t words = 0;
    // A set, so each language is listed once and in sorted order however many runs use it.
    std::set<std::string> languages;
    for (const auto& [id, story] : d.stories) {
        if (!story || (only && id.value != *only)) continue;
        each_text(*story, [&](const doc::Story& text, const std::optional<doc::CellAddr>&) {
            const std::string flat = text.text.str();
            for (const auto& [start, end] : skipped_runs(d, text, &languages)) words += words_in(flat, start, end);
        });
    }
    json::Value names = json::Value::array();
    for (const std::string& name : languages) names.push_back(name);
    json::Value out = json::Value::object();
    out["words"] = words;
    out["languages"] = std::move(names);
    // Depends on the word count alone. A run in another language that holds only digits adds its
    // language to the list but leaves the reason empty.
    out["reason"] = words == 0 ? std::string() : std::string("there is no dictionary for that language");
    return out;
}

EngineResult<json::Value> check(Session& session, const json::Value& params) {
    const DocState* s = session.active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    const doc::Document& d = *s->doc;
    const auto only = id_param(params, "story");
    const json::Value* wanted = member(params, "suggestions");
    // Suggestions are on unless the parameter is a real `false`; a value of another type counts as
    // missing. Turning them off spares the many lookups `suggest` makes for each word.
    const bool suggestions = wanted && wanted->is_boolean() ? wanted->get<bool>() : true;
    json::Value out = json::Value::array();
    for (const auto& [id, story] : d.stories) {
        if (only && id.value != *only) continue;
        if (!story) continue;
        each_text(*story, [&](const doc::Story& text, const std::optional<doc::CellAddr>& cell) {
            for (const auto& [start, end] : misspellings(d, text, d.userWords)) {
                // The word is answered as written, while the suggestions are made from its
                // lower-case form and so come back in lower case.
                const std::string word = text.text.substr(start, end - start);
                json::Value v = json::Value::object();
                v["story"] = id.value;
                if (cell) v["cell"] = cell_value(*cell);
                // The range is half-open, `end` being the byte after the word. `change` takes the
                // same story, cell, start and end, but each change can shift the ranges that
                // follow it in that text.
                v["start"] = start;
                v["end"] = end;
                v["word"] = word;
                json::Value list = json::Value::array();
                if (suggestions)
                    for (std::string& c : suggest(doc::text::lower(word))) list.push_back(std::move(c));
                v["suggestions"] = std::move(list);
                out.push_back(std::move(v));
            }
        });
    }
    return out;
}

EngineResult<json::Value> set_words(Session& session, const json::Value& params) {
    const json::Value* words = member(params, "words");
    if (!words || !words->is_array()) return std::unexpected(bad("spelling.setWords", "`words` required"));
    std::vector<std::string> list;
    for (const json::Value& v : *words) {
        // Members that are not strings, or are blank after trimming, are dropped without an error.
        // An empty array is valid and clears the dictionary.
        if (!v.is_string()) continue;
        const std::string_view trimmed = json::utf8::trim(v.get_ref<const std::string&>());
        if (!trimmed.empty()) list.push_back(doc::text::lower(trimmed));
    }
    // Sorting after lower-casing brings "Foo" and "foo" together as equal neighbours, so one of
    // them remains. The answer counts the words kept, not the words sent.
    std::ranges::sort(list);
    list.erase(std::unique(list.begin(), list.end()), list.end());
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        d.userWords = list;
        json::Value out = json::Value::object();
        out["words"] = list.size();
        return out;
    });
}

EngineResult<json::Value> words(Session& session, const json::Value&) {
    const DocState* s = session.active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    json::Value out = json::Value::array();
    for (const std::string& w : s->doc->userWords) out.push_back(w);
    return out;
}

EngineResult<json::Value> add_word(Session& session, const json::Value& params) {
    const auto word = str_param(params, "word");
    if (!word) return std::unexpected(bad("spelling.addWord", "missing word"));
    // `known` looks for the lower-cased word among the user words byte for byte, so an entry with
    // capitals would never match.
    const std::string lowered = doc::text::lower(*word);
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        // New words go at the end, so the list need not be sorted and is searched linearly. Adding
        // a word twice succeeds and leaves one entry.
        if (std::ranges::find(d.userWords, lowered) == d.userWords.end()) d.userWords.push_back(lowered);
        return json::Value(nullptr);
    });
}

// Replaces start..end of a story directly (no change tracking); a reversed range inserts at start.
EngineResult<json::Value> change(Session& session, const json::Value& params) {
    const auto id = id_param(params, "story");
    if (!id) return std::unexpected(bad("spelling.change", "missing story"));
    // Missing offsets count as 0, so with neither given the text goes in at the very start. A
    // missing `to` is empty and deletes the range.
    const std::uint64_t start = id_param(params, "start").value_or(0);
    const std::uint64_t end = id_param(params, "end").value_or(0);
    const std::string to = str_param(params, "to").value_or("");
    const auto cell = cell_param(params);
    if (!cell) return std::unexpected(cell.error());
    return session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> {
        // Tested separately so that an unknown story gets its own error, not the one for a missing
        // cell or footnote.
        if (!d.story(doc::StoryId{*id})) return std::unexpected(no_such_story(doc::StoryId{*id}));
        // A footnote's or cell's text, when `cell` names one.
        doc::Story* story = d.text_story_mut(doc::StoryId{*id}, *cell);
        if (!story) return std::unexpected(bad("spelling.change", "no such cell or footnote"));
        const std::size_t s = text::limit_offset(story->text, start);
        // Both ends are first limited to the text. A start of 9 with an end of 4 then gives the
        // empty range 9..9, so nothing is removed.
        const std::size_t e = std::max(s, text::limit_offset(story->text, end));
        story->replace(s, e, to);
        // The replacement may have shortened the text, so a selection in it could end beyond the
        // new end or inside a character. Offsets are limited, not moved along with the text.
        if (!*cell) keep_selection(sel, *story);
        else if (sel.text && sel.text->story.value == *id && sel.text->cell == *cell) {
            sel.text->anchor = text::limit_offset(story->text, sel.text->anchor);
            sel.text->focus = text::limit_offset(story->text, sel.text->focus);
        }
        return json::Value(nullptr);
    });
}

// An entry's key, and a word's: without its tildes, lower-cased.
std::string exception_key(std::string_view word) {
    // "Ex~am~ple" and "example" both give "example", so entries for one word match wherever their
    // tildes stand. Going byte by byte is sound because '~' never occurs inside a multi-byte UTF-8
    // character.
    std::string bare;
    bare.reserve(word.size());
    for (const char c : word)
        if (c != '~') bare.push_back(c);
    return doc::text::lower(bare);
}

void remove_key(std::vector<std::string>& list, const std::string& key) {
    std::erase_if(list, [&](const std::string& entry) { return exception_key(entry) == key; });
}

EngineResult<json::Value> add_exception(Session& session, const json::Value& params) {
    const std::string word(json::utf8::trim(str_param(params, "word").value_or("")));
    const std::string key = exception_key(word);
    // Tests the key rather than the word, so a word made only of tildes is refused as well.
    if (key.empty()) return std::unexpected(bad("hyphenation.addException", "missing word"));
    if (!json::utf8::valid(word)) return std::unexpected(bad("hyphenation.addException", "word is not valid UTF-8"));
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        // Removing before appending makes a new entry replace the old one: adding "ex~ample" and
        // then "ex~am~ple" leaves only the second. The entry keeps its tildes and capitals; only
        // the comparison ignores them.
        remove_key(d.hyphenationExceptions.mut(), key);
        d.hyphenationExceptions.push_back(word);
        return json::Value(nullptr);
    });
}

EngineResult<json::Value> remove_exception(Session& session, const json::Value& params) {
    // A missing word gives an empty key, which no entry stored by `add_exception` can have.
    // Removing a word that is not listed still succeeds.
    const std::string key = exception_key(str_param(params, "word").value_or(""));
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        remove_key(d.hyphenationExceptions.mut(), key);
        return json::Value(nullptr);
    });
}

EngineResult<json::Value> list_exceptions(Session& session, const json::Value&) {
    const DocState* s = session.active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    json::Value out = json::Value::array();
    for (const std::string& entry : s->doc->hyphenationExceptions) out.push_back(entry);
    return out;
}

}  // namespace

std::vector<std::pair<std::size_t, std::size_t>> misspellings(const doc::Document& d, doc::StoryId id,
                                                              std::span<const std::string> user_words,
                                                              const WordList& list) {
    // An unknown story gives an empty result, the same as a story without mistakes.
    const doc::Story* story = d.story(id);
    if (!story) return {};
    return misspellings(d, *story, user_words, list);
}

std::vector<std::pair<std::size_t, std::size_t>> misspellings(const doc::Document& d, const doc::Story& story,
                                                              std::span<const std::string> user_words,
                                                              const WordList& list) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    const std::vector<std::pair<std::size_t, std::size_t>> skipped = skipped_runs(d, story);
    // Words and skipped ranges both come in text order, so one cursor that only moves forward
    // serves the whole text.
    auto next_skip = skipped.begin();
    const std::string flat = story.text.str();
    const std::string_view text = flat;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = i;
        const char32_t first = json::utf8::next(text, i);
        if (!doc::text::is_letter(first)) continue;
        // The word: letters, and an apostrophe followed by a letter.
        std::size_t end = i, chars = 1;
        bool capitals = doc::text::is_uppercase(first);
        while (end < text.size()) {
            std::size_t after = end;
            const char32_t c = json::utf8::next(text, after);
            if (is_apostrophe(c)) {
                // An apostrophe belongs to the word only when a letter follows. "don't" stays
                // whole, while "dogs'" ends before its apostrophe, because `end` has not moved
                // past it yet.
                std::size_t beyond = after;
                if (after >= text.size() || !doc::text::is_letter(json::utf8::next(text, beyond))) break;
            } else if (!doc::text::is_letter(c)) {
                break;
            }
            capitals = capitals && doc::text::is_uppercase(c);
            ++chars;
            end = after;
        }
        i = end;
        // Words of up to five characters in capitals are taken for abbreviations: "NASA" is passed
        // over, "LETTER" with six is checked.
        if (capitals && chars < 6) continue;
        while (next_skip != skipped.end() && next_skip->second <= start) ++next_skip;
        // The word's first byte decides. A word that starts in a skipped run is left out whole,
        // even if it continues into English text.
        if (next_skip != skipped.end() && next_skip->first <= start) continue;
        if (!known(list, user_words, doc::text::lower(text.substr(start, end - start)))) out.emplace_back(start, end);
    }
    return out;
}

bool known(const WordList& list, std::span<const std::string> user_words, std::string_view word) {
    // The size is in bytes, so this accepts a single ASCII letter; a lone accented letter takes
    // two bytes and goes on to the lookups.
    if (word.size() <= 1 || list.contains(word)) return true;
    // User words must match the whole word. Suffixes are stripped only for the word list, so
    // adding "foo" does not cover "foos" or "foo's".
    if (std::ranges::find(user_words, word) != user_words.end()) return true;
    std::string_view base = word;
    while (base.ends_with("'s")) base.remove_suffix(2);
    const std::string typographic = std::string(RIGHT_QUOTE) + "s";
    while (base.ends_with(typographic)) base.remove_suffix(typographic.size());
    if (list.contains(base)) return true;
    std::string candidate;
    for (const SuffixRule& rule : SUFFIX_RULES) {
        if (!base.ends_with(rule.suffix)) continue;
        const std::string_view stem = base.substr(0, base.size() - rule.suffix.size());
        // "making" leaves the stem "mak" and is tried as "mak" and then "make". Only one suffix is
        // removed, so "teachings" needs "teaching" or another direct candidate in the list.
        for (std::size_t r = 0; r < rule.count; ++r) {
            candidate.assign(stem);
            candidate += rule.replacements[r];
            // Without the minimum of two bytes, a word such as "bs" could pass on its
            // single-letter stem.
            if (candidate.size() >= 2 && list.contains(candidate)) return true;
            // Undoes a doubled last letter: "running" leaves "runn", which is looked up as "run".
            if (stem.size() > 2 && doubled_end(stem) && list.contains(stem.substr(0, char_start_before(stem, stem.size()))))
                return true;
        }
    }
    return false;
}

// Candidates come in a fixed order: swapped neighbours, one letter replaced, one removed, one
// added. The first six listed ones are kept, so this order is also the ranking.
std::vector<std::string> suggest(std::string_view word, const WordList& list) {
    constexpr std::size_t MOST = 6;
    std::vector<std::string> out;
    // The byte offset of every character, and the end.
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < word.size();) {
        at.push_back(i);
        json::utf8::next(word, i);
    }
    const std::size_t n = at.size();
    // The extra entry makes `piece(k, n)` reach the end of the word. `n` is taken before it and
    // stays the number of characters, so edits never split a multi-byte one.
    at.push_back(word.size());
    // Every candidate has at least n − 1 characters, so none can be listed.
    if (n > list.longest() + 1) return out;
    std::string c;
    const auto offer = [&]() {
        // Replacing a letter by itself gives the word back, and removing either letter of a pair
        // gives the same text twice; both are filtered out. The size test comes first, so no
        // lookups are made once six are found.
        if (out.size() < MOST && c != word && std::ranges::find(out, c) == out.end() && list.contains(c)) out.push_back(c);
    };
    const auto piece = [&](std::size_t from, std::size_t to) { return word.substr(at[from], at[to] - at[from]); };
    // Written as `k + 1 < n` because `n - 1` would wrap around for an empty word. For "teh", k = 1
    // gives "t" + "h" + "e".
    for (std::size_t k = 0; k + 1 < n; ++k) {
        c.assign(piece(0, k));
        c += piece(k + 1, k + 2);
        c += piece(k, k + 1);
        c += piece(k + 2, n);
        offer();
    }
    // Only a to z are tried here and when adding, so a missing accented letter is never proposed.
    // A five-letter word makes 4 + 130 + 5 + 156 = 295 candidates in all.
    for (std::size_t k = 0; k < n; ++k)
        for (char letter = 'a'; letter <= 'z'; ++letter) {
            c.assign(piece(0, k));
            c += letter;
            c += piece(k + 1, n);
            offer();
        }
    for (std::size_t k = 0; k < n; ++k) {
        c.assign(piece(0, k));
        c += piece(k + 1, n);
        offer();
    }
    // `k` runs up to `n` so that a letter can also go after the last one: "hous" with k = 4 gives
    // "house".
    for (std::size_t k = 0; k <= n; ++k)
        for (char letter = 'a'; letter <= 'z'; ++letter) {
            c.assign(piece(0, k));
            c += letter;
            c += piece(k, n);
            offer();
        }
    return out;
}

// The family's rows in table order.
Rows specs() {
    // Rows that call `session.edit` are marked both `logged` and `edits`; the four that only read
    // set neither. Designated initialisers have to follow the member order of `CommandSpec`, and
    // an id must stay unique because the lookup returns the first match.
    return {
        {.shortcut = "Cmd+I",
         .id = "spelling.check",
         .label = "Check Spelling…",
         .menu = {"Edit", "Spelling"},
         .params = "{story?: id, suggestions?: true} → [{story, cell?, start, end, word, suggestions}] (cell: a "
                   "footnote's or table cell's text of the story)",
         .enabled = has_doc,
         .run = check},
        {.id = "spelling.unchecked",
         .label = "Words Not Checked",
         .params = "{story?: id} → {words, languages: [names], reason} — the words Check Spelling leaves unchecked: "
                   "text in a language it has no dictionary for",
         .enabled = has_doc,
         .run = unchecked},
        {.id = "hyphenation.addException",
         .label = "Add Hyphenation Exception",
         .menu = {"Edit", "Spelling", "User Dictionary"},
         .params = "{word: \"ex~am~ple\" (breaks only at ~) or a word with no ~ (never hyphenated)}",
         .enabled = has_doc,
         .run = add_exception,
         .logged = true,
         .edits = true},
        {.id = "hyphenation.removeException",
         .label = "Remove Hyphenation Exception",
         .params = "{word: text} (with or without ~)",
         .enabled = has_doc,
         .run = remove_exception,
         .logged = true,
         .edits = true},
        {.id = "hyphenation.list",
         .label = "Hyphenation Exceptions",
         .params = "{} → [word]",
         .enabled = has_doc,
         .run = list_exceptions},
        {.id = "spelling.setWords",
         .label = "User Dictionary",
         .params = "{words: [word]} — replace the document's user dictionary",
         .enabled = has_doc,
         .run = set_words,
         .logged = true,
         .edits = true},
        {.id = "spelling.words",
         .label = "User Dictionary Words",
         .params = "{} → [word]",
         .enabled = has_doc,
         .run = words},
        {.id = "spelling.addWord",
         .label = "Add to Dictionary",
         .menu = {"Edit", "Spelling"},
         .params = "{word: text}",
         .enabled = has_doc,
         .run = add_word,
         .logged = true,
         .edits = true},
        {.id = "spelling.change",
         .label = "Change",
         .params = "{story: id, cell?: {table, row, col}, start: index, end: index, to: text}",
         .enabled = has_doc,
         .run = change,
         .logged = true,
         .edits = true},
    };
}

}  // namespace brivane::engine::cmd::spelling
