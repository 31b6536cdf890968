#pragma once
// Character-style overlays: the byte ranges of a paragraph that its nested styles and GREP styles
// format, without any run of the story being formatted. Paragraph shaping cuts the character runs
// at their boundaries and applies the last overlay covering each piece.
//
// GREP patterns come from documents: they run through `regex::cached` (refused constructs count
// as invalid, searches are bounded). An invalid pattern, or a search that hits a limit, ends that
// style's overlays in the paragraph and nothing else.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "doc/attrs/para_records.h"

namespace brivane::compose {

// A character style over a byte range [start, end) of the story text.
struct Overlay {
    std::size_t start = 0;
    std::size_t end = 0;
    std::string style;
    friend bool operator==(const Overlay&, const Overlay&) = default;
};

// The overlays of the paragraph [start, end) of `text` (trailing "\n" left out): the nested styles'
// in order, then every GREP style's non-empty matches, style by style and in text order. Throws
// `shape::BoundaryError` when the range is off the text's character boundaries.
std::vector<Overlay> overlays(std::string_view text, std::size_t start, std::size_t end,
                              std::span<const doc::NestedStyle> nested, std::span<const doc::GrepStyle> grep);

}  // namespace brivane::compose
