#pragma once
// Pages added at the end of a document run after run, as a data merge adds each record's pages:
// every `append` gives the document, its identifiers included, exactly what
// `Document::insert_pages(last page, count, parent)` would, but lays out again only the spreads
// the run can change. The spreads the previous regrouping formed and nothing changed since stay
// as they are, and the new identifiers that regrouping would give them are written by `finish`;
// until then their identifiers are stale, so a caller reads no spread identifier in between.
// A spread changed meanwhile is seen by its record's identity (the appender holds the spreads it
// formed, so that a change copies them), and a change of the page settings or the sections, a
// spread kept together or one without pages makes the next run regroup every spread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "doc/document.h"

namespace brivane::doc {

class PageAppender {
public:
    explicit PageAppender(Document& document) : d_(document) {}
    PageAppender(const PageAppender&) = delete;
    PageAppender& operator=(const PageAppender&) = delete;
    ~PageAppender() { finish(); }

    // `count` new pages after the last page, applying `parent`; their identifiers in order.
    // Fails as `insert_pages` does, changing nothing.
    [[nodiscard]] DocResult<std::vector<PageId>> append(std::uint64_t count, std::optional<SpreadId> parent);
    // Writes the identifiers still owed to the spreads kept as they were. Appending may go on.
    void finish();

private:
    struct Layout {
        bool facing = false;
        bool rtl = false;
        std::uint32_t first = 1;
        bool operator==(const Layout&) const = default;
    };

    Document& d_;
    std::vector<Shared<Spread>> formed_;  // the spreads as the last regrouping left them
    std::vector<std::uint64_t> ends_;     // pages up to and including each of them
    Layout layout_;
    bool simple_ = false;         // formed_ holds no spread kept together and none without pages
    std::uint64_t base_ = 0;      // the counter before the identifiers still owed
    std::size_t owed_ = 0;        // the first spreads, whose identifiers are base_ + 1, + 2, …
};

}  // namespace brivane::doc
