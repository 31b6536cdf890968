// The document's text ranges kept as byte offsets (hyperlink sources, placeholders), kept in
// step with the changes of their stories' text.

#include <algorithm>
#include <limits>
#include <memory>

#include <fmt/format.h>

#include "doc/document.h"
#include "doc/story.h"

namespace brivane::doc {

namespace {

constexpr std::uint64_t RANGE_MAX = std::numeric_limits<std::uint64_t>::max();

std::uint64_t range_add(std::uint64_t x, std::uint64_t n) { return x > RANGE_MAX - n ? RANGE_MAX : x + n; }

// Visits the hyperlink ranges in story `only` as (story, start, end), copying the list only when
// it holds one; `visit` returns whether the range is to stay.
template <class Visit>
void each_hyperlink_range(Document& d, StoryId only, Visit&& visit) {
    const auto& list = d.hyperlinks;
    const bool any = std::ranges::any_of(list, [&](const Hyperlink& h) {
        const auto* t = std::get_if<HyperlinkSource::Text>(&h.source.value);
        return t && t->story == only;
    });
    if (!any) return;
    auto& links = d.hyperlinks.mut();
    std::erase_if(links, [&](Hyperlink& h) {
        auto* t = std::get_if<HyperlinkSource::Text>(&h.source.value);
        return t && t->story == only && !visit(t->story, t->start, t->end);
    });
}

// The same for the placeholders.
template <class Visit>
void each_placeholder_range(Document& d, StoryId only, Visit&& visit) {
    const auto& list = d.dataMerge->placeholders;
    const bool any = std::ranges::any_of(list, [&](const Placeholder& p) {
        const auto* t = std::get_if<PlaceholderAnchor::Text>(&p.anchor.value);
        return t && t->story == only;
    });
    if (!any) return;
    std::erase_if(d.dataMerge.mut().placeholders, [&](Placeholder& p) {
        auto* t = std::get_if<PlaceholderAnchor::Text>(&p.anchor.value);
        return t && t->story == only && !visit(t->story, t->start, t->end);
    });
}

// Both kinds, for the ranges in story `only`.
template <class Visit>
void each_text_range(Document& d, StoryId only, Visit&& visit) {
    each_hyperlink_range(d, only, visit);
    each_placeholder_range(d, only, visit);
}

// Moves [start, end) over the bytes [pos, pos + removed) becoming `inserted` bytes; false when
// the change took every byte of a non-empty range.
bool follow_range(std::uint64_t& start, std::uint64_t& end, std::uint64_t pos, std::uint64_t removed,
                  std::uint64_t inserted) {
    if (start > end) return true;  // unusable as it stands; nothing to follow
    const std::uint64_t past = range_add(pos, removed);
    const bool empty = start == end;
    // An end at or after the change's end moves by the difference; one inside it goes to the
    // change's start (the start of a range) or past the new bytes (the end of a range).
    const auto shifted = [&](std::uint64_t x) { return range_add(x - std::min(x, removed), inserted); };
    std::uint64_t a = start;
    std::uint64_t b = end;
    if (removed == 0) {
        // Typed at a range's start, text goes before it; at its end, after it.
        if (start >= pos) a = range_add(start, inserted);
        if (end > pos || (empty && end >= pos)) b = range_add(end, inserted);
    } else {
        if (start >= past) a = shifted(start);
        else if (start > pos) a = pos;
        if (end >= past) b = shifted(end);
        else if (end > pos) b = range_add(pos, inserted);
        if (empty) b = a;
    }
    start = a;
    end = b;
    return empty || a < b;
}

// Cuts one stored range to `text` (see fit_text_ranges).
void fit_range(const StoryText& text, std::uint64_t& start, std::uint64_t& end) {
    const std::optional<TextRange> r = text_range(text, start, std::max(start, end));
    start = r->start;
    end = start > end ? r->start : r->end;
}

// The sink the stories of one document report to.
class DocumentRanges final : public TextEditSink {
public:
    explicit DocumentRanges(Document& d) : d_(d) {}
    void text_replaced(StoryId story, size_t pos, size_t removed, size_t inserted) override {
        d_.follow_text_edit(story, pos, removed, inserted);
    }

private:
    Document& d_;
};

}  // namespace

void Document::link_story_edits(Story& s) {
    if (!rangeKeeper.sink) rangeKeeper.sink = std::make_shared<DocumentRanges>(*this);
    s.edits.set(rangeKeeper.sink);
}

void Document::follow_text_edit(StoryId story, std::uint64_t pos, std::uint64_t removed, std::uint64_t inserted) {
    if (removed == 0 && inserted == 0) return;
    each_text_range(*this, story, [&](StoryId, std::uint64_t& start, std::uint64_t& end) {
        return follow_range(start, end, pos, removed, inserted);
    });
}

void Document::move_text_ranges(StoryId from, StoryId to, std::uint64_t offset) {
    const auto move = [&](StoryId& story, std::uint64_t& start, std::uint64_t& end) {
        if (story != from) return;
        story = to;
        start = range_add(start, offset);
        end = range_add(end, offset);
    };
    if (std::ranges::any_of(hyperlinks, [&](const Hyperlink& h) {
            const auto* t = std::get_if<HyperlinkSource::Text>(&h.source.value);
            return t && t->story == from;
        })) {
        for (Hyperlink& h : hyperlinks.mut())
            if (auto* t = std::get_if<HyperlinkSource::Text>(&h.source.value)) move(t->story, t->start, t->end);
    }
    if (std::ranges::any_of(dataMerge->placeholders, [&](const Placeholder& p) {
            const auto* t = std::get_if<PlaceholderAnchor::Text>(&p.anchor.value);
            return t && t->story == from;
        })) {
        for (Placeholder& p : dataMerge.mut().placeholders)
            if (auto* t = std::get_if<PlaceholderAnchor::Text>(&p.anchor.value)) move(t->story, t->start, t->end);
    }
}

void Document::fit_text_ranges() {
    if (check_text_ranges()) return;  // nothing to cut: no copy
    for (Hyperlink& h : hyperlinks.mut())
        if (auto* t = std::get_if<HyperlinkSource::Text>(&h.source.value))
            if (const Story* s = story(t->story)) fit_range(s->text, t->start, t->end);
    for (Placeholder& p : dataMerge.mut().placeholders)
        if (auto* t = std::get_if<PlaceholderAnchor::Text>(&p.anchor.value))
            if (const Story* s = story(t->story)) fit_range(s->text, t->start, t->end);
}

DocStatus Document::check_text_ranges() const {
    const auto fits = [&](StoryId id, std::uint64_t start, std::uint64_t end) {
        const Story* s = story(id);
        if (!s) return true;
        const std::uint64_t size = s->text.size();
        return start <= end && end <= size && s->snap(start) == start && s->snap(end) == end;
    };
    const auto fault = [](std::string_view what, std::uint64_t id, StoryId story, std::uint64_t start,
                          std::uint64_t end) {
        return std::unexpected(DocError::message(
            fmt::format("{} {} lies outside the text of story {}: {}..{}", what, id, to_string(story), start, end)));
    };
    for (const Hyperlink& h : hyperlinks)
        if (const auto* t = std::get_if<HyperlinkSource::Text>(&h.source.value); t && !fits(t->story, t->start, t->end))
            return fault("hyperlink", h.id, t->story, t->start, t->end);
    for (const Placeholder& p : dataMerge->placeholders)
        if (const auto* t = std::get_if<PlaceholderAnchor::Text>(&p.anchor.value);
            t && !fits(t->story, t->start, t->end))
            return fault("placeholder", p.id, t->story, t->start, t->end);
    return {};
}

}  // namespace brivane::doc
