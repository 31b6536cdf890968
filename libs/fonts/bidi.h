#pragma once
// Direction runs: text cut into the runs one shaping call takes, each of one direction and one
// script, in text order (not reordered for display).
//
// Levels follow the Unicode Bidirectional Algorithm without its line rules (L1 to L4), each
// paragraph taking its direction from its first strong character; scripts follow the Script
// property, with Common, Inherited and Unknown characters taking the script before them. The text
// is UTF-8; a byte that is not part of a valid sequence counts as one U+FFFD.
//
// The levels are ICU's. ICU 72 departs from Unicode 15's conformance data on 24 of its lines (19
// with explicit embeddings or overrides, 5 with paired brackets followed by combining marks, such
// as U+0661 ( U+0662 ) U+0331); those lines get ICU's levels. The fonts tests pin that set.

#include <cstddef>
#include <string_view>
#include <vector>

#include "fonts/tag.h"

namespace brivane::fonts {

struct DirectionRun {
    std::size_t start = 0;  // byte range [start, end) of the text, on character boundaries
    std::size_t end = 0;
    bool right_to_left = false;
    Tag script;  // ISO 15924 code, such as "Latn", "Hebr" or "Zyyy" (Common)
    friend bool operator==(const DirectionRun&, const DirectionRun&) = default;
};

// The maximal runs of one direction and script; none for an empty text. The runs tile the text.
std::vector<DirectionRun> direction_runs(std::string_view text);

}  // namespace brivane::fonts
