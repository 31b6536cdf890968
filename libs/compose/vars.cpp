/*
 * Works out the text each variable shows on a page and the page a story byte lands on.
 * RunningIndex::build gathers the styled text of the stories, locates it with vars::place, sorts
 * it into reading position and keeps the first and last text per page. vars::values then asks
 * RunningIndex::value for running headers and the document for other variables. The index is a
 * snapshot of the compositions it was built from, and without one a running header shows only its
 * fixed parts.
 */
#include "compose/vars.h"

#include <algorithm>
#include <set>

#include "compose/cache.h"
#include "compose/caret.h"
#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/story.h"
#include "geom/saturate.h"
#include "json/utf8.h"

namespace brivane::compose {

namespace {

constexpr char32_t VARS_FIRST = 0xE100;
constexpr char32_t VARS_LAST = 0xE1FF;

const doc::VarKind::RunningHeader* running_of(const doc::TextVariable& v) {
    return std::get_if<doc::VarKind::RunningHeader>(&v.kind.value);
}

// Whether the story shows a running-header variable.
bool shows_running(const doc::Document& d, const doc::StoryText& story_text) {
    bool shows = false;
    story_text.for_each_view([&](std::string_view text) {  // views hold whole characters
        // Once a match is found the loop ends, and any further views are passed over without
        // decoding.
        for (std::size_t i = 0; i < text.size() && !shows;) {
            const char32_t c = json::utf8::next(text, i);
            if (c < VARS_FIRST || c > VARS_LAST) continue;
            const std::size_t k = c - VARS_FIRST;
            // A mark whose number has no variable counts as no header: with three variables,
            // U+E102 means index 2 and U+E103 is ignored.
            if (k < d.textVariables.size() && running_of(d.textVariables[k])) shows = true;
        }
    });
    return shows;
}

}  // namespace

// A page with its own occurrence obeys `use`; otherwise the last text of the nearest earlier page
// carries over, whichever use is asked. With occurrences on pages 2 and 5, page 4 shows the last
// text of page 2 and page 1 shows nothing.
std::string RunningIndex::value(std::string_view style, bool character, doc::Use use, std::size_t page) const {
    auto it = occurrences.find({std::string(style), character});
    if (it == occurrences.end()) return {};
    const auto& pages = it->second;
    if (auto p = pages.find(page); p != pages.end()) return use == doc::Use::FirstOnPage ? p->second.first : p->second.last;
    auto after = pages.lower_bound(page);
    if (after == pages.begin()) return {};
    return std::prev(after)->second.last;
}

RunningIndex RunningIndex::build(const doc::Document& d, const Compositions& compositions) {
    RunningIndex index;
    std::set<std::string> para_styles;
    std::set<std::string> char_styles;
    for (const auto& v : d.textVariables)
        if (const auto* r = running_of(v)) (r->character ? char_styles : para_styles).insert(r->style);
    // Without running headers, no composition is requested.
    if (para_styles.empty() && char_styles.empty()) return index;

    const ItemLocations locations(d);
    std::map<std::pair<std::string, bool>, std::vector<std::pair<vars::Place, std::string>>> found;
    auto record = [&](const doc::Story& story, const ComposedStory& composed, const std::string& style,
                      bool character, std::size_t start, std::string_view text) {
        // Cleaning comes before the test, so a paragraph of only marks or spaces is not an
        // occurrence and cannot blank a header.
        std::string clean = std::string(json::utf8::trim(vars::clean(text)));
        if (clean.empty()) return;
        // Text that opens with a page break stands where it is set, after the break.
        if (auto at = vars::place(d, locations, composed, story.past_breaks(start)))
            found[{style, character}].emplace_back(*at, std::move(clean));
    };
    for (const auto& [id, story] : d.stories) {
        // The text of a story that shows a running header depends on the index being built here,
        // so it is left out, along with its own styled text.
        if (!story || shows_running(d, story->text)) continue;
        const bool has_para = std::any_of(story->paras.begin(), story->paras.end(),
                                          [&](const doc::ParaFormat& p) { return para_styles.contains(p.style); });
        const bool has_char =
            !char_styles.empty() && std::any_of(story->chars.begin(), story->chars.end(), [&](const doc::CharRun& r) {
                return char_styles.contains(r.format.style);
            });
        if (!has_para && !has_char) continue;
        const auto composed = compositions(id);
        if (!composed) continue;
        if (has_para) {
            const auto ranges = story->para_ranges();
            for (std::size_t i = 0; i < ranges.size() && i < story->paras.size(); ++i) {
                const std::string& style = story->paras[i].style;
                if (!para_styles.contains(style)) continue;
                const auto& r = ranges[i];
                record(*story, *composed, style, false, r.start, story->text.substr(r.start, r.end - r.start));
            }
        }
        if (has_char) {
            std::size_t at = 0;
            for (const auto& run : story->chars) {
                const std::size_t start = std::min(at, story->text.size());
                // The offset advances before the style test, since skipped runs take up text too.
                // Both ends are clamped: in a text of 10 bytes, runs of 4 and 8 cover 0 to 4 and 4
                // to 10.
                at += run.len;
                if (!char_styles.contains(run.format.style)) continue;
                const std::size_t end = std::min(at, story->text.size());
                record(*story, *composed, run.format.style, true, start, story->text.substr(start, end - start));
            }
        }
    }
    for (auto& [key, list] : found) {
        // Sorting by place makes first and last mean position on the page rather than story order;
        // texts at the same place keep the order they were found in.
        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        auto& pages = index.occurrences[key];
        for (auto& [place, text] : list) {
            auto [it, fresh] = pages.try_emplace(place.page);
            // The copy into `first` must precede the move into `last`. A lone text fills both, and
            // each later one on the page replaces only `last`.
            if (fresh) it->second.first = text;
            it->second.last = std::move(text);
        }
    }
    return index;
}

namespace vars {

std::vector<std::string> values(const doc::Document& d, std::optional<std::size_t> page, const RunningIndex* running) {
    std::vector<std::string> out;
    out.reserve(d.textVariables.size());
    for (std::size_t i = 0; i < d.textVariables.size(); ++i) {
        const doc::TextVariable& v = d.textVariables[i];
        if (const auto* r = running_of(v)) {
            std::string text = v.before;
            if (running && page) text += running->value(r->style, r->character, r->use_, *page);
            text += v.after;
            out.push_back(std::move(text));
        } else {
            // A variable without a value still adds an empty string, so that entry i keeps
            // matching mark i.
            out.push_back(d.variable_value(i, page).value_or(std::string()));
        }
    }
    return out;
}

std::string clean(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t at = i;
        const char32_t c = json::utf8::next(text, i);
        // Variable marks fall in this range too, so a variable inside a heading is dropped from
        // the header, not expanded.
        if (c >= 0xE000 && c <= 0xE1FF) continue;
        if (c == U'\t' || c == 0x2028) out += ' ';
        else out.append(text, at, i - at);
    }
    return out;
}

std::optional<Place> place(const doc::Document& d, const ItemLocations& locations, const ComposedStory& composed,
                           std::size_t byte) {
    const std::optional<CaretPos> c = caret(composed, byte);
    if (!c || c->frame >= composed.frames.size()) return std::nullopt;
    const ItemLocations::Place* at = locations.find(composed.frames[c->frame].item);
    if (!at || at->spread.kind != doc::SpreadRef::Kind::Doc) return std::nullopt;
    const doc::Item* item = d.item(composed.frames[c->frame].item);
    if (!item) return std::nullopt;
    const geom::Rect b = item->bounds();
    const doc::Spread& spread = *d.spreads[at->spread.index];
    // The centre of the frame's bounds picks the page within the spread, and the first page stands
    // in when no page is found there.
    std::size_t page = spread.page_at_x((b.x0 + b.x1) * 0.5).value_or(0);
    // Pages of earlier spreads are added to make a document-wide index: after spreads of 1 and 2
    // pages, the second page of the next spread is 1 + 1 + 2 = 4.
    for (std::size_t s = 0; s < at->spread.index; ++s) page += d.spreads[s]->pages.size();
    return Place{page, geom::saturate_cast<std::int64_t>((c->baseline + b.y0) * 10.0),
                 geom::saturate_cast<std::int64_t>((c->x + b.x0) * 10.0)};
}

// Builds the item locations for this one lookup; callers placing many bytes should build them once
// and use the other overload, as RunningIndex::build does.
std::optional<Place> place(const doc::Document& d, const ComposedStory& composed, std::size_t byte) {
    return place(d, ItemLocations(d), composed, byte);
}

}  // namespace vars

}  // namespace brivane::compose
