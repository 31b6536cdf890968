#pragma once
// Spelling: the words of a story that neither the compiled-in English word list nor the
// document's user dictionary knows, and corrections for them. Only English runs are looked up.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/ids.h"

namespace brivane::compose {
class Dictionary;
}

namespace brivane::doc {
struct Document;
struct Story;
}

namespace brivane::engine::cmd::spelling {

// A word list: lower-case words sorted in byte order; every lookup is a binary search. Either the
// compiled-in hyphenation word list, never copied, or a list of one's own (tests inject small ones).
class WordList {
public:
    // The compiled-in US English list, built on first use.
    static const WordList& en_us();
    explicit WordList(const compose::Dictionary& dictionary);
    // `words` sorted and made unique here.
    explicit WordList(std::vector<std::string> words);

    bool contains(std::string_view word) const;
    // The byte length of the longest word.
    std::size_t longest() const { return longest_; }

private:
    const compose::Dictionary* dictionary_ = nullptr;
    std::vector<std::string> words_;
    std::size_t longest_ = 0;
};

// The byte ranges [start, end) of the story's misspelled words in text order; none for a story
// the document lacks.
std::vector<std::pair<std::size_t, std::size_t>> misspellings(const doc::Document& document, doc::StoryId story,
                                                              std::span<const std::string> user_words,
                                                              const WordList& list = WordList::en_us());
// The same for one text: a story, or the text of one of its footnotes or table cells.
std::vector<std::pair<std::size_t, std::size_t>> misspellings(const doc::Document& document, const doc::Story& text,
                                                              std::span<const std::string> user_words,
                                                              const WordList& list = WordList::en_us());

// Whether a lower-cased word is spelled correctly: the list, the user words, then the possessive
// and suffix rules over the list alone.
bool known(const WordList& list, std::span<const std::string> user_words, std::string_view word);

// At most 6 corrections of a lower-cased word: transpositions, substitutions, deletions, then
// insertions, each in the list, in the order found.
std::vector<std::string> suggest(std::string_view word, const WordList& list = WordList::en_us());

}  // namespace brivane::engine::cmd::spelling
