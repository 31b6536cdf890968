#pragma once
// The Info panel: the place, size and paints of the selection (else of the frame that holds the
// caret) in the document's unit, or, with neither, the document's page, story and item counts;
// and always the time of the canvas's last render. Read-only: it runs no command and keeps nothing between frames.

#include <cstdint>
#include <string>

namespace brivane::doc {
struct Document;
}
namespace brivane::ui {
class BrivaneApp;
}

namespace brivane::ui::panels::properties {

// What the counts line counts: pages of the document spreads, stories, and the items of the
// document spreads in pre-order (a group and each of its members).
struct DocCounts {
    std::uint64_t pages = 0, stories = 0, items = 0;
    bool operator==(const DocCounts&) const = default;
};
DocCounts doc_counts(const doc::Document& document);

void info_panel(BrivaneApp& app);

}  // namespace brivane::ui::panels::properties
