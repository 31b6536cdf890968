#pragma once
// Ruler guides by command: what the guide commands share, also with the liquid-layout guide
// command. A guide is addressed by its spread, its page's index in the spread and its index in
// that page's list; positions are spread coordinates.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "doc/ids.h"
#include "engine/error.h"
#include "json/value.h"

namespace brivane::doc {
struct Document;
}

namespace brivane::engine::cmd::guides {

// The address of one guide.
struct GuideRef {
    doc::SpreadRef spread;
    std::uint64_t page = 0;
    std::uint64_t index = 0;
};

// "page", then "index" (non-negative integers: "missing page", "missing index" for command
// `id`), and "spread" (document spread 0 when absent or unreadable). Nothing is looked up.
EngineResult<GuideRef> guide_ref(const json::Value& params, std::string_view id);

// Whether the guide may be moved or deleted: "no such guide" when the spread, page or guide is
// missing; "the guide or its layer is locked or hidden" when the guide is locked or its layer
// (when the document has it) is locked, hidden or shows no guides.
EngineResult<void> check_editable(const doc::Document& d, const GuideRef& at, std::string_view id);

// The positions of the guides that divide [start, end] into `count` equal cells with `gutter`
// between them, increasing: none for fewer than two cells; both edges of each gutter when the
// gutter is positive, one line between cells otherwise.
std::vector<double> grid_positions(std::uint32_t count, double start, double end, double gutter);

}  // namespace brivane::engine::cmd::guides
