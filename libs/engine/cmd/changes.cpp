#include "engine/cmd/changes.h"

#include <algorithm>
#include <ranges>
#include <utility>
#include <vector>

#include "doc/story.h"

namespace brivane::engine::cmd::changes {

std::size_t mark_deleted(doc::Story& story, std::size_t start, std::size_t end) {
    if (start >= end) return start;
    std::vector<std::pair<std::size_t, std::size_t>> inserted;
    for (const doc::RunSpan run : story.runs()) {
        if (run.format->over->change != doc::ChangeMark::Inserted) continue;
        const std::size_t s = std::max(run.start, start);
        const std::size_t e = std::min(run.end, end);
        if (s < e) inserted.emplace_back(s, e);
    }
    for (const auto& [s, e] : std::views::reverse(inserted)) {
        story.delete_(s, e);
        end -= e - s;
    }
    if (start < end)
        story.format_chars(start, end, [](doc::CharFormat& f) { f.over.mut().change = doc::ChangeMark::Deleted; });
    return end;
}

}  // namespace brivane::engine::cmd::changes
