/*
 * Finds the page of each text anchor that can be placed and produces the text shown by
 * cross-reference marks. XrefIndex::build fills the map from compositions; texts_in pairs the
 * marks of a span with the story's references, and xref_text expands each one with the page name
 * from that map.
 */
#include "compose/xref.h"

#include "compose/cache.h"
#include "compose/story.h"
#include "doc/document.h"
#include "doc/language.h"
#include "doc/story.h"
#include "doc/xref.h"
#include "json/utf8.h"

namespace brivane::compose {

XrefIndex XrefIndex::build(const doc::Document& d, const Compositions& compositions) {
    XrefIndex index;
    std::optional<ItemLocations> locations;
    for (const auto& [id, story] : d.stories) {
        if (!story || story->anchors.empty()) continue;
        // A story with references of its own would need this very index: composed without one.
        std::shared_ptr<const ComposedStory> composed =
            story->xrefs.empty() ? compositions(id) : std::make_shared<const ComposedStory>(compose_story(d, id));
        if (!composed) continue;
        // Made when the first composed story with anchors turns up, then shared by the rest.
        if (!locations) locations.emplace(d);
        for (const auto& anchor : story->anchors) {
            if (!anchor) continue;
            const std::optional<std::size_t> at = story->anchor_pos(anchor->id);
            if (!at) continue;
            if (auto p = vars::place(d, *locations, *composed, story->past_breaks(*at)))
                index.pages.insert_or_assign(anchor->id, std::pair{p->page, d.page_name(p->page)});
        }
    }
    return index;
}

namespace xref {

std::string_view definition(const doc::Document& d, std::string_view format) {
    for (const auto& f : d.xrefFormats)
        if (f.name == format) return doc::xref::definition_in(f, doc::document_language_tag(d));
    return "<fullPara />";
}

std::string xref_text(const doc::Document& d, const doc::CrossRef& ref, const XrefIndex* index) {
    std::optional<doc::XrefValues> values = d.xref_values(ref.target);
    if (!values) return "??";
    std::string_view page = "?";
    if (index)
        if (auto it = index->pages.find(ref.target); it != index->pages.end()) page = it->second.second;
    values->page_num.assign(page);
    return doc::xref::expand(definition(d, ref.format), *values);
}

std::map<std::size_t, std::string> texts_in(const doc::Document& d, const doc::Story& story, std::size_t start,
                                            std::size_t end, const XrefIndex* index) {
    std::map<std::size_t, std::string> out;
    if (story.xrefs.empty()) return out;
    // Counting the marks before `start` lets a span begin anywhere: after two earlier marks, its
    // first mark takes entry 2.
    std::size_t k = story.marks_before(doc::XREF_MARK, start);
    end = std::min(end, story.text.size());
    // Returning here keeps `end - start` from wrapping below zero.
    if (start >= end) return out;
    const std::string part = story.text.substr(start, end - start);
    for (std::size_t i = 0; i < part.size();) {
        // Taken before decoding moves `i`, so the key is the mark's first byte: with start 40 and
        // i 5 the key is 45, while i moves on to 8.
        const std::size_t at = start + i;
        if (json::utf8::next(part, i) != doc::XREF_MARK) continue;
        if (k < story.xrefs.size() && story.xrefs[k]) out.emplace(at, xref_text(d, *story.xrefs[k], index));
        // Counts a mark whose entry is null as well, or later marks would take the wrong
        // references.
        ++k;
    }
    return out;
}

}  // namespace xref

}  // namespace brivane::compose
