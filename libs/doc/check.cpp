// The whole-document integrity check.

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "doc/cjk.h"
#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/story.h"
#include "doc/styles/styles.h"

namespace brivane::doc {

namespace {

DocError failure(std::string text) { return DocError::message(std::move(text)); }

// Calls visit(top-level item) for every top-level item of the document spreads, then of the
// parent spreads, in list order; stops at the first error visit returns.
template <class F>
DocStatus each_top_level(const Document& d, F&& visit) {
    for (const auto* list : {&d.spreads, &d.parents})
        for (const Shared<Spread>& s : *list)
            for (const Shared<Item>& top : s->items)
                if (auto st = visit(*top); !st) return st;
    return {};
}

}  // namespace

// Returns the first failure found. The order matters: by_id must hold the items of all spreads and
// parents before the story loop looks frames up in it.
DocStatus Document::check() const {
    if (styles)
        if (auto err = check_cjk_settings(styles->compositeFonts, styles->mojikumiTables))
            return std::unexpected(failure(err->message()));

    // Unique item ids; the first item of each id, in lookup order, for the thread tests.
    std::unordered_map<std::uint64_t, const Item*> by_id;
    std::uint64_t greatest = 0;
    auto unique = each_top_level(*this, [&](const Item& top) -> DocStatus {
        std::optional<ItemId> duplicate;
        top.walk([&](const Item& i) {
            // emplace keeps the item already stored under an id, so by_id still names the first
            // one. The walk carries on after a duplicate, and the last one met under this
            // top-level item is reported.
            if (!by_id.emplace(i.id.value, &i).second) duplicate = i.id;
            greatest = std::max(greatest, i.id.value);
        });
        if (duplicate) return std::unexpected(failure(fmt::format("duplicate item id {}", to_string(*duplicate))));
        return {};
    });
    if (!unique) return unique;

    for (const auto& [key, s] : stories) {
        // Must come before the calls through s below, which would dereference a null handle.
        if (!s) return std::unexpected(DocError(DocError::NoSuchStory{key}));
        if (auto st = s->check(); !st) return std::unexpected(failure(st.error()));
        if (s->id != key)
            return std::unexpected(failure(fmt::format("story key {} != id {}", to_string(key), to_string(s->id))));
        for (ItemId f : s->frames) {
            auto it = by_id.find(f.value);
            if (it == by_id.end()) return std::unexpected(DocError(DocError::NoSuchItem{f}));
            const TextFrame* t = it->second->content.text();
            // Thread and frame must agree: a listed item passes only if it is a text frame naming
            // this story. t is null for other content, which the message shows as None.
            if (t && t->story == key) continue;
            return std::unexpected(failure(fmt::format("frame {} in story {} points at {}", to_string(f),
                                                       to_string(key),
                                                       t ? fmt::format("Some({})", debug_string(t->story)) : "None")));
        }
    }

    // The reverse direction, which the loop above cannot see because it visits listed frames only.
    // If frame 7 names a story whose frames are just {5}, that loop passes and this one fails. A
    // frame whose story is not found fails too.
    auto listed = each_top_level(*this, [&](const Item& top) -> DocStatus {
        std::optional<ItemId> offender;
        top.walk([&](const Item& i) {
            const TextFrame* t = i.content.text();
            if (!t) return;
            const Story* s = story(t->story);
            if (!s || std::ranges::find(s->frames, i.id) == s->frames.end()) offender = i.id;
        });
        if (offender)
            return std::unexpected(failure(fmt::format("text frame {} not in its story's thread", to_string(*offender))));
        return {};
    });
    if (!listed) return listed;

    // Equality passes: with a greatest id of 9, a nextId of 9 is accepted and 8 is refused. A
    // document without items skips this test but not the upper limit.
    if (!by_id.empty() && nextId < greatest) return std::unexpected(failure("next_id behind existing ids"));
    if (nextId > MAX_NEXT_ID) return std::unexpected(failure(fmt::format("next_id {} out of range", nextId)));
    return check_text_ranges();
}

}  // namespace brivane::doc
