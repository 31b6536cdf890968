#pragma once
// Text commands shared with other families.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "doc/document.h"
#include "doc/selection.h"

namespace brivane::engine {
class Session;
}

namespace brivane::engine::cmd::text {

// One piece of text a formatting command acts on: a byte range of a story's own text, of one of
// its footnotes or of a cell of one of its tables (`cell` as in `doc::TextSel`).
struct FormatTarget {
    doc::StoryId story;
    std::optional<doc::CellAddr> cell;
    std::uint64_t start = 0;
    std::uint64_t end = 0;  // start <= end; equal for a caret
    bool operator==(const FormatTarget&) const = default;
};

// What the active document's selection designates, in order: the cells of a cell selection
// (each owning cell once, its whole text), else the stories of the selected text frames (each
// story once; members of selected groups are not looked at), else the text selection. Empty
// without an active document; never fails.
std::vector<FormatTarget> format_targets(const Session& session);

// Makes the listed stories vertical or horizontal; a story that changes raises its revision,
// unknown ids are skipped.
void set_story_direction(doc::Document& document, std::span<const doc::StoryId> stories, bool vertical);

}  // namespace brivane::engine::cmd::text
