#pragma once
// Text-variable values and running headers. A story shows variable i of the document's
// `textVariables` through the mark U+E100 + i; `vars::values` gives each variable's text for one
// page. Running headers take their text from the first or last text in a given paragraph or
// character style on the page, or the last one on an earlier page: `RunningIndex` gathers those
// occurrences for the whole document from compositions, once per document signature.
//
// `vars::place` answers where a byte offset of a composed story lands: the page, and the
// caret's baseline and x plus the frame's bounding-box origin, in tenths of a point.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "compose/composed.h"
#include "doc/vars.h"

namespace brivane::doc {
struct Document;
}

namespace brivane::compose {

class ItemLocations;

// A story's composition on request (the cache's `get` without a page name).
using Compositions = std::function<std::shared_ptr<const ComposedStory>(doc::StoryId)>;

struct RunningIndex {
    struct Texts {
        std::string first;
        std::string last;
        friend bool operator==(const Texts&, const Texts&) = default;
    };
    // (style name, character style) → page index → the first and last occurrence there.
    std::map<std::pair<std::string, bool>, std::map<std::size_t, Texts>> occurrences;

    static RunningIndex build(const doc::Document& document, const Compositions& compositions);
    // The text a running header shows on `page`; "" when the style occurs on no page up to it.
    std::string value(std::string_view style, bool character, doc::Use use, std::size_t page) const;
};

namespace vars {

// Where a byte offset lands: compared by page, then y, then x.
struct Place {
    std::size_t page = 0;
    std::int64_t y = 0;  // tenths of a point
    std::int64_t x = 0;
    friend auto operator<=>(const Place&, const Place&) = default;
};

// One text per entry of the document's `textVariables`, for `page` (none: no page, so running
// headers show only their `before` and `after`).
std::vector<std::string> values(const doc::Document& document, std::optional<std::size_t> page,
                                const RunningIndex* running);

// The text with the private-use marks (U+E000..U+E1FF) dropped and tabs and line separators made
// spaces.
std::string clean(std::string_view text);

// Where byte `byte` of `composed` lands on the document's pages; none without a caret there, or
// for a frame on a parent spread or nowhere.
std::optional<Place> place(const doc::Document& document, const ComposedStory& composed, std::size_t byte);
std::optional<Place> place(const doc::Document& document, const ItemLocations& locations,
                           const ComposedStory& composed, std::size_t byte);

}  // namespace vars

}  // namespace brivane::compose
