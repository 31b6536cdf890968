// Parent item overrides by command: copying the parent items of a page onto it, deleting the
// copies, and detaching them into ordinary items.

#include "engine/cmd/overrides.h"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "engine/cmd/families.h"
#include "engine/cmd/layout.h"
#include "engine/cmd/object.h"
#include "engine/session.h"

namespace brivane::engine::cmd::overrides {

namespace {

// Copies a parent spread's items onto a document page as items that remember their source, then
// deletes those copies or cuts the tie. Each command settles its page through page_param first and
// does its work inside one session.edit. Two records carry the state: a copy's `overrides` names
// its parent item, and the page's `overridden` lists the parent items already taken.
// override_items writes both, remove_overrides deletes the copies and empties the list, and
// detach_all resets only `overrides`.
constexpr std::string_view OVERRIDE = "layout.overrideParentItems";
constexpr std::string_view REMOVE = "layout.removeOverrides";
constexpr std::string_view DETACH = "layout.detachAll";

const doc::Spread* parent_spread(const doc::Document& d, doc::SpreadId id) {
    for (const doc::Shared<doc::Spread>& s : d.parents)
        if (s->id == id) return s.get();
    return nullptr;
}

}  // namespace

EngineResult<std::uint64_t> page_param(const Session& session, const json::Value& params, std::string_view id) {
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    const doc::Document& d = *state->doc;
    std::uint64_t page = 0;
    if (auto given = id_param(params, "page")) {
        page = *given;
    } else if (!state->selection.items.empty()) {
        page = d.page_of_item(state->selection.items.front()).value_or(0);
    }
    // Covers every source of the number, the fallback 0 included, because the edits below
    // dereference locate_page without a test. With 4 pages, 3 passes and 4 is refused.
    if (page >= layout::page_total(d)) return std::unexpected(bad(id, said("no page {}", page)));
    return page;
}

std::optional<std::pair<std::vector<doc::ItemId>, geom::Vec2>> parent_items(const doc::Document& d,
                                                                            std::uint64_t page) {
    const auto at = layout::locate_page(d, page);
    if (!at) return std::nullopt;
    const doc::Page& p = d.spreads[at->spread]->pages[at->page];
    if (!p.parent) return std::nullopt;
    const doc::Spread* parent = parent_spread(d, *p.parent);
    if (!parent || parent->pages.empty()) return std::nullopt;
    const bool several = parent->pages.size() >= 2;
    const std::size_t chosen = several && p.side == doc::PageSide::Left ? 0 : parent->pages.size() - 1;
    // Horizontal only. With parent pages at x 0 and 600, a right page at 600 gets 600 - 600 = 0,
    // while a right page standing alone at 0 gets 0 - 600 = -600.
    const geom::Vec2 offset{p.x - parent->pages[chosen].x, 0.0};
    std::vector<doc::ItemId> items;
    for (const doc::Shared<doc::Item>& item : parent->items) {
        if (several) {
            // The middle of the item decides, so an item across the fold goes to one page only:
            // bounds from 500 to 800 have their middle at 650, on the second of two pages 600
            // wide.
            const geom::Rect b = item->bounds();
            if (parent->page_at_x((b.x0 + b.x1) / 2) != chosen) continue;
        }
        items.push_back(item->id);
    }
    return std::pair{std::move(items), offset};
}

std::vector<doc::ItemId> overriding(const doc::Document& d, std::uint64_t page, const doc::Spread& spread) {
    std::vector<doc::ItemId> out;
    for (const doc::Shared<doc::Item>& item : spread.items)
        if (item->overrides && d.page_of_item(item->id) == page) out.push_back(item->id);
    return out;
}

EngineResult<json::Value> override_items(Session& session, const json::Value& params) {
    auto page = page_param(session, params, OVERRIDE);
    if (!page) return std::unexpected(page.error());
    // Stays unset when `ids` is absent or not an array, which takes every parent item; an empty
    // array is a filter that lets nothing through.
    std::optional<std::vector<std::uint64_t>> filter;
    if (params.is_object())
        if (auto it = params.find("ids"); it != params.end() && it->is_array()) filter = index_list(*it);

    return session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> {
        auto found = parent_items(d, *page);
        if (!found) return std::unexpected(bad(OVERRIDE, "the page has no parent"));
        const layout::PageAt at = *layout::locate_page(d, *page);
        const std::vector<doc::ItemId>& taken = d.spreads[at.spread]->pages[at.page].overridden;
        std::vector<doc::ItemId> candidates;
        for (doc::ItemId id : found->first) {
            if (filter && std::ranges::find(*filter, id.value) == filter->end()) continue;
            // Makes a repeated command add only what is not yet taken, and keeps the append below
            // from listing a parent item again.
            if (std::ranges::find(taken, id) != taken.end()) continue;
            candidates.push_back(id);
        }
        json::Value ids = json::Value::array();
        if (candidates.empty()) return json::Value{{"ids", std::move(ids)}};

        // The duplicates are read from the state before the loop, while `d` gains items as it
        // runs.
        const doc::Document source = d.clone();
        std::vector<doc::ItemId> copies;
        for (doc::ItemId candidate : candidates) {
            // One at a time, so that the first id returned can be tied to this candidate.
            const doc::ItemId one[] = {candidate};
            auto made = object::duplicate_from(d, source, one, doc::SpreadRef::doc(at.spread), found->second);
            if (!made) return std::unexpected(made.error());
            if (made->empty()) continue;
            d.item_mut(made->front())->overrides = candidate;
            copies.push_back(made->front());
            ids.push_back(made->front().value);
        }
        std::vector<doc::ItemId>& overridden = doc::make_mut(d.spreads.mut(at.spread)).pages[at.page].overridden;
        overridden.insert(overridden.end(), candidates.begin(), candidates.end());
        sel = doc::Selection{};
        sel.items = std::move(copies);
        return json::Value{{"ids", std::move(ids)}};
    });
}

EngineResult<json::Value> remove_overrides(Session& session, const json::Value& params) {
    auto page = page_param(session, params, REMOVE);
    if (!page) return std::unexpected(page.error());
    return session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> {
        const layout::PageAt at = *layout::locate_page(d, *page);
        // Listed before anything is removed, since removal changes the spread being walked; the
        // list also prunes the selection afterwards.
        const std::vector<doc::ItemId> copies = overriding(d, *page, *d.spreads[at.spread]);
        for (doc::ItemId id : copies)
            if (auto removed = d.remove_item(id); !removed) return std::unexpected(EngineError::from(removed.error()));
        // Emptied whole, so entries whose copy was detached or moved to another page go too, and
        // override_items can copy those parent items again.
        doc::make_mut(d.spreads.mut(at.spread)).pages[at.page].overridden.clear();
        std::erase_if(sel.items, [&](doc::ItemId id) { return std::ranges::find(copies, id) != copies.end(); });
        return json::Value{{"removed", copies.size()}};
    });
}

EngineResult<json::Value> detach_all(Session& session, const json::Value& params) {
    auto page = page_param(session, params, DETACH);
    if (!page) return std::unexpected(page.error());
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        const layout::PageAt at = *layout::locate_page(d, *page);
        const std::vector<doc::ItemId> copies = overriding(d, *page, *d.spreads[at.spread]);
        // The page's `overridden` is left alone, so override_items goes on skipping these parent
        // items until remove_overrides clears the list.
        for (doc::ItemId id : copies)
            if (doc::Item* item = d.item_mut(id)) item->overrides.reset();
        return json::Value{{"detached", copies.size()}};
    });
}

}  // namespace brivane::engine::cmd::overrides
