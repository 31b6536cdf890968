#pragma once
// Hyphenation points of a shaped paragraph: after which glyphs a line may end with an automatic
// hyphen. US English only; words in text of another language get none. For each word the
// document's exceptions are asked first, then the compiled-in word list (the word, then a few of
// its stems), then the patterns, last a few vowel-consonant rules. Automatic results are filtered
// by the paragraph's settings and kept per settings and per word for the life of the process.
//
// Nothing here fails: a word whose glyphs do not map onto valid text is skipped, and a break that
// falls inside a ligature or cluster is dropped.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/hyphenation.h"

namespace brivane::doc {
struct ParaProps;
}

namespace brivane::compose {

namespace shape {
struct Glyph;
}

// Break positions of a word: counts of characters (scalar values) from its start, ascending and
// strictly inside it.
using BreakPositions = std::vector<std::size_t>;

// The word-level hyphenation settings of a paragraph; 0 for the two letter counts means 1, and a
// minimum word below 3 means 2.
struct HyphenSettings {
    std::size_t min_word = 5;
    std::size_t after_first = 2;
    std::size_t before_last = 2;
    bool capitalized = true;

    static HyphenSettings of(const doc::ParaProps& para);
    friend bool operator==(const HyphenSettings&, const HyphenSettings&) = default;
};

// A half-open byte range of the story text.
using TextRange = std::pair<std::size_t, std::size_t>;

// One flag per glyph: 1 when a hyphenated line break may follow the glyph. `text` is the story
// text the glyphs' byte positions index; `foreign` the byte ranges of text in a language other
// than English. The memo is one process-wide table per settings (compose/word_memo.h): words met
// before are read from it without a lock, new words are worked out here and added after.
std::vector<std::uint8_t> hyphenation_points(std::string_view text, std::span<const shape::Glyph> glyphs,
                                             const doc::ParaProps& para, const doc::HyphenationExceptionMap& exceptions,
                                             std::span<const TextRange> foreign);

// Empties the process-wide memo of `hyphenation_points` (benchmarks measure cold runs).
void clear_hyphenation_memo();

// The automatic break positions of one word (UTF-8), filtered by `settings`.
BreakPositions hyphen_points(std::string_view word, const HyphenSettings& settings);

// The unfiltered candidates of a word, found letter segment by letter segment; never next to an
// apostrophe.
BreakPositions word_breaks(std::string_view word);

// The candidates of one lower-cased segment (apostrophes as U+0027): the word list, its stems,
// the patterns, then the vowel-consonant rules.
BreakPositions core_breaks(std::u32string_view segment);

}  // namespace brivane::compose
