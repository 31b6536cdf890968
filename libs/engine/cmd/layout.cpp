// Page, spread and parent commands, and sections: the rows of the `layout` family. The page
// arithmetic is the document's own (doc/build.cpp); the handlers read their parameters, pick
// the defaults and run the operation inside `Session::edit`, so that a refusal changes nothing.
// The layer rows (layers.cpp), margins and columns (margins.cpp), document setup and page size
// (setup.cpp) join the list in `specs`.

#include "engine/cmd/layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "engine/cmd/families.h"
#include "engine/cmd/layout_rows.h"
#include "engine/cmd/lengths.h"
#include "engine/cmd/object.h"
#include "engine/session.h"
#include "json/record.h"
#include "json/utf8.h"
#include "json/write.h"
#include "pdf/options.h"

namespace brivane::engine::cmd::layout {

namespace {

// Each handler follows one path: it reads its JSON parameters, mostly outside the edit, settles
// defaults against the active document, and makes its change in a lambda given to `Session::edit`,
// whose JSON value is the command's answer. Showing the parents is the exception, as it writes to
// the open document's state directly. Pages are addressed by one running index across all spreads,
// and the public helpers below turn it into a spread and page position and back. Inserting pages
// and setting a section also test the finished document's page numbers against the stored 32-bit
// width. Separate geometry helpers find free room for a frame on a page. `specs` ties the handlers
// to their command ids and appends the rows built elsewhere.
constexpr std::string_view INSERT = "layout.pages.insert";
constexpr std::string_view ROTATE = "layout.rotateSpreadView";
constexpr std::string_view DELETE = "layout.pages.delete";
constexpr std::string_view MOVE = "layout.pages.move";
constexpr std::string_view DUPLICATE = "layout.pages.duplicateSpread";
constexpr std::string_view APPLY = "layout.pages.applyParent";
constexpr std::string_view NEW_PARENT = "layout.parents.new";
constexpr std::string_view EDIT_PARENTS = "layout.parents.edit";
constexpr std::string_view TO_SPREAD = "layout.pages.toSpread";
constexpr std::string_view SHUFFLE = "layout.spreadShuffle";
constexpr std::string_view SECTION = "layout.section";

// Pages one insertion adds at most.
constexpr std::uint64_t MAX_INSERT = 9999;

// Null means the key is absent or `params` is no object. A key holding JSON null gives a pointer
// to that null, so callers can tell "not given" from "given as null". The pointer refers into
// `params` and must not outlive it.
const json::Value* member(const json::Value& params, std::string_view key) {
    if (!params.is_object()) return nullptr;
    auto it = params.find(key);
    return it == params.end() ? nullptr : &*it;
}

// The three forms of page address. A 0-based page index and a spread index read like any
// count; a 1-based page number too, its caller deciding what 0 means.
std::optional<std::uint64_t> page_index(const json::Value& params, std::string_view key) {
    return id_param(params, key);
}
std::optional<std::uint64_t> page_number(const json::Value& params, std::string_view key) {
    return id_param(params, key);
}
std::optional<std::uint64_t> spread_index(const json::Value& params, std::string_view key) {
    return id_param(params, key);
}

EngineError doc_error(const doc::DocError& e) { return EngineError::from(e); }

// Neither index is checked. `at` has to come from a lookup on the same document with no page
// change in between.
const doc::Page& page_at(const doc::Document& d, PageAt at) { return d.spreads[at.spread]->pages[at.page]; }

// ---- pages

EngineResult<json::Value> insert_pages(Session& session, const json::Value& params) {
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    const doc::Document& current = *state->doc;
    const std::uint64_t total = page_total(current);
    // A missing or unreadable count is 1. A 0 is raised to 1 and 20000 is cut to 9999; the warning
    // put on the answer after the edit reports the cut.
    const std::uint64_t count = std::clamp<std::uint64_t>(id_param(params, "count").value_or(1), 1, MAX_INSERT);
    std::optional<std::uint64_t> after = page_index(params, "after");
    // Without `after` the pages go behind the last one. In a document with no pages `after` stays
    // empty, since `total - 1` would wrap.
    if (!after && total > 0) after = total - 1;
    std::optional<doc::SpreadId> first_parent;
    if (!current.parents.empty()) first_parent = current.parents.front()->id;
    // The cases differ: `parent` left out takes the first parent spread, while an explicit null,
    // "[None]" or a text that matches no parent gives pages without one.
    const std::optional<doc::SpreadId> parent = parent_ref(current.parents, member(params, "parent")).or_default(first_parent);

    auto done = session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        auto made = d.insert_pages(after, count, parent);
        if (!made) return std::unexpected(doc_error(made.error()));
        // Tested on the finished result, because where the pages land decides which section's
        // numbering run they lengthen. The error leaves the edit as a refusal, so the inserted
        // pages do not stay.
        if (!numbering_fits(d)) return std::unexpected(bad(INSERT, std::string(NUMBERING_LIMIT)));
        return json::Value{{"pages", made->size()}, {"total", page_total(d)}};
    });
    // A count of 0 is one page, one past the most pages at once is that most; the answer says so.
    if (done) put_warning(*done, clamp_warning("count", params, 1.0, double(MAX_INSERT)));
    return done;
}

// Positions past the end don't fail the command. They are listed in a warning, and the rest of the
// list goes to the document's own deletion.
EngineResult<json::Value> delete_pages(Session& session, const json::Value& params) {
    const json::Value* list = member(params, "pages");
    const std::vector<std::uint64_t> pages = list ? index_list(*list) : std::vector<std::uint64_t>{};
    // Pages past the last are left out, and the answer says which (numbered from 1).
    const DocState* state = session.active_state();
    // With no open document the total is 0, and the `state` test in the early return below keeps
    // that case from being answered there; it goes on to `session.edit`.
    const std::uint64_t total = state ? page_total(*state->doc) : 0;
    // With ten pages and the list [2, 11, 12], `beyond` becomes "12, 13" and `some_there` is true,
    // so the edit runs and its answer carries the warning. With [11, 12] alone the warning is
    // returned without an edit.
    std::string beyond;
    bool some_there = false;
    for (const std::uint64_t p : pages)
        if (p < total) some_there = true;
        else beyond += (beyond.empty() ? "" : ", ") + std::to_string(p + 1);
    // One value serves both exits: it stays null when every listed page exists and holds the
    // warning otherwise.
    json::Value answer(nullptr);
    if (!beyond.empty()) put_warning(answer, std::optional(said("no page {} in the document: nothing deleted there", beyond)));
    // Only such pages, fewer than the document has: nothing to delete, and no undo step for it.
    if (state && !some_there && !pages.empty() && pages.size() < total) return answer;
    // The selection loses what went with the pages as every command's does, once it has run.
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        // Nothing to delete leaves the spreads as they are (no regrouping).
        if (pages.empty() && page_total(d) > 0) return json::Value(nullptr);
        // The list is passed whole, positions past the end included. A list at least as long as
        // the document also gets here when none of its pages exist, so the document's operation
        // decides about it.
        if (auto done = d.delete_pages(pages); !done) return std::unexpected(doc_error(done.error()));
        return answer;
    });
}

// The pages a move takes, under "from": an index, a list of indices, or a text of page positions
// from 1 as the print and export ranges read them ("4-5,8").
EngineResult<std::vector<std::uint64_t>> pages_to_move(const json::Value& params, std::uint64_t total) {
    // The forms are tried in turn: text, list, single index. A blank text or an empty list is not
    // an error by itself; it falls through to the index form and is refused as missing if that
    // reads nothing.
    const json::Value* v = member(params, "from");
    if (v && v->is_string() && !json::utf8::is_blank(v->get_ref<const std::string&>())) {
        // The total bounds the ranges, which is why the caller needs the page count before the
        // edit begins. The positions returned are handed on unchanged, in the order listed, just
        // as the indices of the other forms are.
        auto listed = pdf::parse_page_range(v->get_ref<const std::string&>(), total);
        if (!listed) return std::unexpected(bad(MOVE, listed.error().message()));
        return std::vector<std::uint64_t>(listed->begin(), listed->end());
    }
    if (v && v->is_array() && !v->empty()) {
        std::vector<std::uint64_t> listed = index_list(*v);
        // One bad element refuses the whole list, so a move is not carried out for part of it. In
        // [1, -2] the -2 is reported; 2.0 is refused as well, because a float is not an integer to
        // the JSON library even when it is whole.
        for (const json::Value& e : *v)
            if (!e.is_number_unsigned() && !(e.is_number_integer() && e.get<std::int64_t>() >= 0))
                return std::unexpected(bad(MOVE, said("bad page {}", json::to_compact(e))));
        return listed;
    }
    if (const auto from = page_index(params, "from")) return std::vector<std::uint64_t>{*from};
    return std::unexpected(bad(MOVE, "missing from"));
}

EngineResult<json::Value> move_page(Session& session, const json::Value& params) {
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    // Read against the active document before the edit, so that a bad `from` or a missing `to` is
    // refused without starting one.
    auto pages = pages_to_move(params, page_total(*state->doc));
    if (!pages) return std::unexpected(std::move(pages.error()));
    const auto to = page_index(params, "to");
    if (!to) return std::unexpected(bad(MOVE, "missing to"));
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        auto done = d.move_pages(*pages, *to);
        if (!done) return std::unexpected(doc_error(done.error()));
        // When the move leaves the order as it was, the answer is null instead of the lists below.
        if (!done->changed) return json::Value(nullptr);
        // Three lists go back to the caller: `now` holds the document's `pages` result, `was` its
        // earlier positions, and `overhanging` the ids of the items it reports as such.
        json::Value now = json::Value::array(), overhanging = json::Value::array();
        for (const std::uint64_t i : done->pages) now.push_back(i);
        for (const doc::ItemId id : done->overhanging) overhanging.push_back(id.value);
        json::Value was = json::Value::array();
        for (const std::uint64_t i : done->was) was.push_back(i);
        return json::Value{{"pages", std::move(now)}, {"was", std::move(was)}, {"overhanging", std::move(overhanging)}};
    });
}

// A copy of parent spread `index` as a new parent spread after the others, under the next free
// prefix and the same name, its items copied onto it.
EngineResult<json::Value> duplicate_parent(Session& session, std::uint64_t index) {
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        if (index >= d.parents.size()) return std::unexpected(bad(DUPLICATE, "no such spread"));
        // `from` and `first` are used only up to the `add_parent` call, which lengthens the list
        // they point into. After it the source is read again from the clone.
        const doc::Spread& from = *d.parents[static_cast<std::size_t>(index)];
        if (from.pages.empty()) return std::unexpected(bad(DUPLICATE, "no such spread"));
        const doc::Page& first = from.pages.front();
        const std::string prefix = d.next_parent_prefix();
        auto id = d.add_parent(prefix, from.parent ? from.parent->name : std::string("Parent"), first.columns.count,
                               first.columns.gutter, first.margins);
        if (!id) return std::unexpected(doc_error(id.error()));
        // The new spread takes the source's pages as they are (sizes, sides, guides), each under
        // an identifier of its own.
        const doc::Document source = d.clone();
        // The clone is taken after the new parent was added, so `index` still names the source
        // spread in it. Reading from the clone also keeps the source steady while `d` is written
        // to.
        const doc::Spread& original = *source.parents[static_cast<std::size_t>(index)];
        // Relies on `add_parent` having put its spread last in the list; the `SpreadRef::parent`
        // used for the items below relies on the same.
        doc::Spread& made = doc::make_mut(d.parents.mut(d.parents.size() - 1));
        std::vector<doc::PageId> ids;
        // The identifiers `add_parent` gave its pages are saved here, because the next step
        // overwrites those pages with the source's, identifiers included.
        for (const doc::Page& p : made.pages) ids.push_back(p.id);
        made.pages = original.pages;
        // Saved identifiers are used first and further ones are drawn from the document's counter.
        // If `add_parent` made two pages and the source has three, pages 0 and 1 get the saved
        // ones and page 2 a newly taken one. Without this two spreads would hold pages with the
        // same identifier.
        for (std::size_t k = 0; k < made.pages.size(); ++k)
            made.pages[k].id = k < ids.size() ? ids[k] : doc::PageId(doc::take_ids(d.nextId));
        // `add_parent` isn't told what the source is based on, so that link is carried over by
        // hand.
        if (original.parent) made.parent->basedOn = original.parent->basedOn;
        std::vector<doc::ItemId> items;
        for (const doc::Shared<doc::Item>& item : original.items) items.push_back(item->id);
        // The offset is zero because the new pages are copies of the source's, so an item's
        // coordinates mean the same place on both spreads.
        if (auto copies = object::duplicate_from(d, source, items, doc::SpreadRef::parent(d.parents.size() - 1),
                                                 {0.0, 0.0});
            !copies)
            return std::unexpected(copies.error());
        return json::Value{{"prefix", prefix}};
    });
}

EngineResult<json::Value> duplicate_spread(Session& session, const json::Value& params) {
    // A parent spread ({"kind": "parent", "index"}) is copied as a new parent spread.
    if (const auto ref = spread_param(params, "spread"); ref && ref->kind == doc::SpreadRef::Kind::Parent)
        return duplicate_parent(session, ref->index);
    // Without a readable index the first spread is duplicated.
    const std::uint64_t index = spread_index(params, "spread").value_or(0);
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        if (index >= d.spreads.size()) return std::unexpected(bad(DUPLICATE, "no such spread"));
        const auto s = static_cast<std::size_t>(index);
        // `k` is the document index of the spread's first page and `n` its page count; the lookups
        // below are built on these two. They are taken before the insertion, and they stay right
        // afterwards because the new pages go in behind the spread's own.
        const std::uint64_t k = first_page_of(d, s);
        const std::uint64_t n = d.spreads[s]->pages.size();
        // One parent serves all the new pages: that of the spread's first page.
        const std::optional<doc::SpreadId> parent = n ? d.spreads[s]->pages.front().parent : std::nullopt;
        // Each item with the page of the spread it lies on, noted before the pages change.
        struct Noted {
            doc::ItemId id;
            std::optional<std::size_t> page;
        };
        // Kept as ids and page positions rather than references, since the insertion may regroup
        // pages and items into other spreads.
        std::vector<Noted> noted;
        for (const doc::Shared<doc::Item>& item : d.spreads[s]->items)
            noted.push_back({item->id, d.spreads[s]->page_of(*item)});

        // The new pages follow the spread's last page. For a spread holding pages 2 and 3, `k` is
        // 2 and `n` is 2: the insertion goes after index 3 and the copies are pages 4 and 5. The
        // `n > 0` test keeps `k + n - 1` from wrapping when both are 0.
        if (n > 0)
            if (auto made = d.insert_pages(k + n - 1, n, parent); !made)
                return std::unexpected(doc_error(made.error()));
        const std::optional<PageAt> target = locate_page(d, k + n);
        if (!target) return std::unexpected(bad(DUPLICATE, "insert failed"));

        // Each copy goes to the new page matching its own, as far from that page's left edge as
        // the item is from its page's. Repagination may put the new pages beside the spread's own
        // pages in one spread, so each copy moves by its pages' difference, whichever spread
        // holds them.
        const doc::Document source = d.clone();
        // Each item is copied by itself because its target spread and offset may differ from its
        // neighbour's. An item that lies on no page goes to the spread of the first new page,
        // without a shift.
        for (const Noted& item : noted) {
            doc::SpreadRef at = doc::SpreadRef::doc(target->spread);
            geom::Vec2 offset{0.0, 0.0};
            if (item.page) {
                // For an item on the second page of the spread in the example above, `*item.page`
                // is 1, so `fresh` is page 5 and `old` is page 3. Both are looked up after the
                // insertion, so the difference of their `x` is the shift in the present layout.
                // Only `x` differs; the height on the page is kept.
                const auto fresh = locate_page(d, k + n + *item.page);
                const auto old = locate_page(d, k + *item.page);
                if (fresh && old) {
                    at = doc::SpreadRef::doc(fresh->spread);
                    offset.x = page_at(d, *fresh).x - page_at(d, *old).x;
                }
            }
            const doc::ItemId one[] = {item.id};
            if (auto copies = object::duplicate_from(d, source, one, at, offset); !copies)
                return std::unexpected(copies.error());
        }
        return json::Value(nullptr);
    });
}

EngineResult<json::Value> apply_parent(Session& session, const json::Value& params) {
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    const json::Value* list = member(params, "pages");
    const std::vector<std::uint64_t> pages = list ? index_list(*list) : std::vector<std::uint64_t>{};
    // Here the default is no parent, so leaving `parent` out has the same effect as null: the
    // pages lose theirs. That differs from inserting pages, where the first parent is the default.
    const std::optional<doc::SpreadId> parent =
        parent_ref(state->doc->parents, member(params, "parent")).or_default(std::nullopt);
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        if (auto done = d.apply_parent(pages, parent); !done) return std::unexpected(doc_error(done.error()));
        return json::Value(nullptr);
    });
}

// ---- parent spreads

EngineResult<json::Value> new_parent(Session& session, const json::Value& params) {
    const std::optional<std::string> prefix = str_param(params, "prefix");
    const std::string name = str_param(params, "name").value_or("Parent");
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        // A given prefix goes to `add_parent` as it is, and whether it is acceptable is decided
        // there. The answer returns the prefix used, which the caller can't know when it was
        // chosen here.
        const std::string used = prefix ? *prefix : d.next_parent_prefix();
        // These values count only when the document has no page at all; otherwise the loop
        // replaces them with those of the first page found.
        doc::Margins margins{36.0, 36.0, 36.0, 36.0};
        std::uint32_t columns = 1;
        double gutter = 12.0;
        // Spreads without pages are passed over, since `front()` on an empty list is undefined.
        for (const doc::Shared<doc::Spread>& spread : d.spreads) {
            if (spread->pages.empty()) continue;
            const doc::Page& first = spread->pages.front();
            margins = first.margins;
            columns = first.columns.count;
            gutter = first.columns.gutter;
            break;
        }
        auto id = d.add_parent(used, name, columns, gutter, margins);
        if (!id) return std::unexpected(doc_error(id.error()));
        return json::Value{{"id", id->value}, {"prefix", used}};
    });
}

// Shows or hides the parent spreads on the canvas: a state of the open document, not an edit.
EngineResult<json::Value> edit_parents(Session& session, const json::Value& params) {
    DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    const json::Value* on = member(params, "on");
    // A boolean sets the state; a missing or non-boolean `on` flips it.
    state->show_parents = on && on->is_boolean() ? on->get<bool>() : !state->show_parents;
    // The selection is emptied on each call, even when the state was already the one asked for.
    state->selection = doc::Selection{};
    state->bump();
    return json::Value(nullptr);
}

// ---- spreads

EngineResult<json::Value> page_to_spread(Session& session, const json::Value& params) {
    const auto page = page_number(params, "page");
    // The page is counted from 1 and the spread from 0. Page 0 is refused here because `*page - 1`
    // below would wrap to a huge index.
    if (!page || *page == 0) return std::unexpected(bad(TO_SPREAD, "missing page"));
    const auto spread = spread_index(params, "spread");
    if (!spread) return std::unexpected(bad(TO_SPREAD, "missing spread"));
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        if (auto done = d.page_to_spread(*page - 1, *spread); !done) return std::unexpected(doc_error(done.error()));
        // The number of spreads is read after the move, which can change it.
        return json::Value{{"spreads", d.spreads.size()}};
    });
}

EngineResult<json::Value> spread_shuffle(Session& session, const json::Value& params) {
    const std::uint64_t index = spread_index(params, "spread").value_or(0);
    const bool allow = bool_or(params, "allow", true);
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        if (index >= d.spreads.size()) return std::unexpected(bad(SHUFFLE, "no such spread"));
        // The flag is set before `repaginate` so that the regrouping sees it. Turning it off
        // leaves the pages grouped as they are. If the repagination is refused, the error ends the
        // edit and the flag change goes with it.
        doc::make_mut(d.spreads.mut(static_cast<std::size_t>(index))).allowShuffle = allow;
        if (allow)
            if (auto done = d.repaginate(); !done) return std::unexpected(doc_error(done.error()));
        return json::Value(nullptr);
    });
}

// Any integer that fits a signed 64-bit value; otherwise a quarter turn clockwise.
std::int64_t angle_param(const json::Value& params) {
    const json::Value* v = member(params, "angle");
    if (!v) return 90;
    // Unsigned values come first because the JSON library counts them as integers too, and reading
    // one above the signed maximum as signed would wrap to a negative angle. Such a value gives 90
    // instead.
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        return u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ? static_cast<std::int64_t>(u)
                                                                                          : 90;
    }
    if (v->is_number_integer()) return v->get<std::int64_t>();
    // Floats end here as well, so 180.0 turns by 90 and not by 180.
    return 90;
}

EngineResult<json::Value> rotate_spread_view(Session& session, const json::Value& params) {
    const std::uint64_t index = spread_index(params, "spread").value_or(0);
    const std::int64_t angle = angle_param(params);
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        if (index >= d.spreads.size()) return std::unexpected(bad(ROTATE, "no such spread"));
        const auto s = static_cast<std::size_t>(index);
        if (d.spreads[s]->pages.empty()) return std::unexpected(bad(ROTATE, "empty spread"));
        // The turn of a whole spread is kept on its first page, which is why an empty spread was
        // refused above.
        doc::Page& first = doc::make_mut(d.spreads.mut(s)).pages.front();
        if (angle == 0) {
            first.viewRotation = 0;
        } else {
            // Quarter turns rounded toward minus infinity, added in two's complement and kept
            // in 0..3.
            std::int64_t q = angle / 90;
            // Division truncates toward zero, so a negative angle with a remainder needs one more
            // step down. -45 gives 0 and becomes -1, a full quarter turn back; -90 is already -1
            // and stays; 45 gives 0 and turns nothing.
            if (angle % 90 != 0 && angle < 0) --q;
            // Adding as unsigned keeps extreme angles from overflowing a signed value, and the
            // wrap is harmless because 2^64 is a multiple of 4. From rotation 0 a `q` of -1 gives
            // 3, reported as 270 degrees.
            first.viewRotation = static_cast<std::uint8_t>((static_cast<std::uint64_t>(q) + first.viewRotation) & 3u);
        }
        return json::Value{{"rotation", first.viewRotation * 90}};
    });
}

// ---- sections

constexpr std::string_view START_NUMBER_RANGE = "`startNumber` must be a whole number from 1 to 4294967295, or null";

// Sets, edits or removes the section that starts at a page. The page is checked against the
// document before the edit, as `page - 1` must be a valid index for all that follows.
EngineResult<json::Value> section(Session& session, const json::Value& params) {
    const auto page = page_number(params, "page");
    if (!page) return std::unexpected(bad(SECTION, "missing page"));
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    if (*page == 0 || *page > page_total(*state->doc)) return std::unexpected(bad(SECTION, said("no page {}", *page)));
    const std::uint64_t p = *page - 1;
    const json::Value* remove = member(params, "remove");
    // Only a literal true removes; any other value is taken as a request to set the section.
    const bool removing = remove && remove->is_boolean() && remove->get<bool>();

    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        const auto starts_here = [&](const doc::Section& s) { return s.start == p; };
        // The first page's section is edited in place and never removed; any other is replaced.
        if (p != 0) {
            // Erasing before the lookup below is what makes this a replacement: nothing is found
            // then, and fields not given fall back to a new section's defaults.
            std::erase_if(d.sections.mut(), starts_here);
            if (removing) return json::Value(nullptr);
        }
        doc::Section next;
        next.start = p;
        // Finds something only for the first page, whose section is thus copied and changed just
        // in the fields given. A `remove` for that page has no effect of its own, and the call
        // goes on as an edit.
        if (auto it = std::ranges::find_if(d.sections, starts_here); it != d.sections.end()) next = *it;

        // Leaving the key out differs from null: left out, the copied number of the first page's
        // section is kept; null clears it.
        if (member(params, "startNumber")) {
            // A whole number is a page number (0 counting as 1; past the stored width the largest
            // one rather than a wrapped one); anything else but null (a negative or fractional
            // number, a float past the last page number, a string) is refused rather than
            // dropped, which would continue the numbering unasked. Null continues it.
            constexpr double LAST = std::numeric_limits<std::uint32_t>::max();
            const json::Value& given = *member(params, "startNumber");
            if (!given.is_null() && !given.is_number()) return std::unexpected(bad(SECTION, std::string(START_NUMBER_RANGE)));
            // 2.5 fails the `floor` test and -1 the sign test. An integer 5000000000 is over
            // `LAST` but readable by `id_param`, so it passes and is clamped to 4294967295 below.
            // That number fits on the document's last page; with one more page in the same run
            // `numbering_fits` refuses it at the end.
            if (auto v = number_param(params, "startNumber");
                (given.is_number() && !v) || (v && (*v < 0 || *v != std::floor(*v) || (*v > LAST && !id_param(params, "startNumber")))))
                return std::unexpected(bad(SECTION, std::string(START_NUMBER_RANGE)));
            // Cleared first, so that null leaves the field empty, which means the numbering runs
            // on from the page before.
            next.startNumber.reset();
            if (auto n = id_param(params, "startNumber"))
                next.startNumber = static_cast<std::uint32_t>(
                    std::clamp<std::uint64_t>(*n, 1, std::numeric_limits<std::uint32_t>::max()));
        }
        if (const json::Value* v = member(params, "style")) {
            // An unknown style refuses the whole command instead of keeping the earlier style.
            auto style = json::from_value<doc::NumberStyle>(*v);
            if (!style) return std::unexpected(bad(SECTION, style.error().message()));
            next.style = *style;
        }
        if (auto prefix = str_param(params, "prefix")) next.prefix = std::move(*prefix);
        if (const json::Value* v = member(params, "includePrefix"); v && v->is_boolean())
            next.includePrefix = v->get<bool>();
        if (auto marker = str_param(params, "marker")) next.marker = std::move(*marker);

        // Needed for the first page, whose old section is still in the list; for other pages it
        // has already gone. This keeps one section per starting page.
        std::erase_if(d.sections.mut(), starts_here);
        d.sections.push_back(std::move(next));
        // The list stays ordered by starting page after each change made here.
        std::ranges::stable_sort(d.sections.mut(), {}, &doc::Section::start);
        if (!numbering_fits(d)) return std::unexpected(bad(SECTION, std::string(NUMBERING_LIMIT)));

        // All names are returned, not just this page's, because a section changes the names of the
        // pages after it too.
        json::Value names = json::Value::array();
        const std::uint64_t total = page_total(d);
        for (std::uint64_t i = 0; i < total; ++i) names.push_back(d.page_name(i));
        return json::Value{{"names", std::move(names)}};
    });
}

}  // namespace

// There are three outcomes. A missing value or one that is neither text nor null asks for the
// caller's default; null, "[None]" or a text matching nothing means no parent; a match gives the
// parent spread's id.
ParentRef parent_ref(const doc::SpreadList& parents, const json::Value* value) {
    if (!value) return {true, std::nullopt};
    if (value->is_null()) return {};
    if (!value->is_string()) return {true, std::nullopt};
    const auto& text = value->get_ref<const std::string&>();
    if (text == "[None]" || parents.empty()) return {};
    for (const doc::Shared<doc::Spread>& spread : parents) {
        if (!spread->parent) continue;
        const doc::ParentInfo& info = *spread->parent;
        // A parent with prefix A and name Parent answers to "A" and to "A-Parent". The comparison
        // is exact, case included, and the first match in list order wins.
        if (info.prefix == text || fmt::format("{}-{}", info.prefix, info.name) == text) return {false, spread->id};
    }
    return {};
}

// Counts document spreads only; the pages of parent spreads are not part of it.
std::uint64_t page_total(const doc::Document& d) {
    std::uint64_t n = 0;
    for (const doc::Shared<doc::Spread>& s : d.spreads) n += s->pages.size();
    return n;
}

// Returns by how much the highest page number passes the 32-bit limit, or 0 if all fit. With five
// pages and a section at index 3 numbered from 4294967295, the first run ends at 3 and the second
// at 4294967296, so the result is 1.
std::uint64_t numbering_excess(const doc::Document& d) {
    constexpr std::uint64_t LIMIT = std::numeric_limits<std::uint32_t>::max();
    const std::uint64_t total = page_total(d);
    std::vector<const doc::Section*> by_start;
    for (const doc::Section& s : d.sections) by_start.push_back(&s);
    // Sorts pointers, leaving the document's own list alone. The sort has to be stable, or the
    // rule below for sections sharing a start would pick an arbitrary one.
    std::ranges::stable_sort(by_start, {}, &doc::Section::start);
    // Counted wide, run by run: `next` is the number the page at `at` gets.
    std::uint64_t next = 1;
    std::uint64_t at = 0;
    std::uint64_t excess = 0;
    const auto run_ends = [&](std::uint64_t last) { excess = std::max(excess, last > LIMIT ? last - LIMIT : 0); };
    for (std::size_t i = 0; i < by_start.size(); ++i) {
        const doc::Section& s = *by_start[i];
        // A section starting past the last page numbers nothing, and in sorted order neither do
        // those after it.
        if (s.start >= total) break;
        // Of sections starting on the same page the last in list order numbers it.
        if (i + 1 < by_start.size() && by_start[i + 1]->start == s.start) continue;
        // Closes the run before this section. It covers the pages from `at` up to but not
        // including `s.start`, so the highest number in it is `next + (s.start - at) - 1`.
        if (s.start > at) {
            const std::uint64_t last = next + (s.start - at) - 1;
            run_ends(last);
            next = last + 1;
        }
        at = s.start;
        // Without a start number of its own the section keeps `next`, so the count goes on from
        // the run before.
        if (s.startNumber) next = *s.startNumber;
        else if (s.start == 0) next = 1;
    }
    // The last run reaches to the end of the document. The test fails only when there are no
    // pages, since `at` is otherwise below `total`.
    if (total > at) run_ends(next + (total - at) - 1);
    return excess;
}

bool numbering_fits(const doc::Document& d) { return numbering_excess(d) == 0; }

// Takes off each spread's page count until the rest falls inside one. With spreads of 1, 2 and 2
// pages, index 4 becomes 3, then 1, giving page 1 of spread 2. Empty spreads are stepped over, and
// an index past the end gives nothing.
std::optional<PageAt> locate_page(const doc::Document& d, std::uint64_t index) {
    std::size_t s = 0;
    for (const doc::Shared<doc::Spread>& spread : d.spreads) {
        const std::size_t n = spread->pages.size();
        if (index < n) return PageAt{s, static_cast<std::size_t>(index)};
        index -= n;
        ++s;
    }
    return std::nullopt;
}

// Entry `i` equals what `locate_page` gives for index `i`; building the table once spares a caller
// that needs many pages a walk for each.
std::vector<PageAt> page_places(const doc::Document& d) {
    std::vector<PageAt> places;
    std::size_t s = 0;
    for (const doc::Shared<doc::Spread>& spread : d.spreads) {
        for (std::size_t p = 0; p < spread->pages.size(); ++p) places.push_back(PageAt{s, p});
        ++s;
    }
    return places;
}

// The counterpart of `locate_page` for a spread's first page: with spreads of 1, 2 and 2 pages,
// spread 2 starts at index 3. A spread index past the end gives the total page count.
std::uint64_t first_page_of(const doc::Document& d, std::size_t spread) {
    std::uint64_t n = 0;
    for (std::size_t s = 0; s < spread && s < d.spreads.size(); ++s) n += d.spreads[s]->pages.size();
    return n;
}

namespace {

// Whether two rectangles share more than an edge.
bool overlap(const geom::Rect& a, const geom::Rect& b) {
    // The comparisons are strict, so a frame ending at 10 and another starting at 10 don't
    // overlap. The search for room depends on this, as it places frames edge to edge.
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// The bounds of the shown top-level frames of the spread that reach into `area`.
std::vector<geom::Rect> obstacles(const doc::Document& d, std::size_t spread, const geom::Rect& area) {
    std::vector<geom::Rect> out;
    if (spread >= d.spreads.size()) return out;
    for (const auto& item : d.spreads[spread]->items) {
        if (!item || item->hidden) continue;
        const geom::Rect b = item->bounds();
        // Bounds that aren't finite are left out, because their edges become candidate coordinates
        // in the search below.
        if (b.is_finite() && overlap(b, area)) out.push_back(b);
    }
    return out;
}

bool clear_of(const geom::Rect& r, std::span<const geom::Rect> others) {
    return std::ranges::none_of(others, [&](const geom::Rect& o) { return overlap(r, o); });
}

}  // namespace

// Ids come back in the order of the spread's item list. Hidden items are left out, and touching
// edges don't count as being under the box.
std::vector<doc::ItemId> frames_under(const doc::Document& d, std::size_t spread, const geom::Rect& box) {
    std::vector<doc::ItemId> out;
    if (spread >= d.spreads.size()) return out;
    for (const auto& item : d.spreads[spread]->items)
        if (item && !item->hidden && overlap(item->bounds(), box)) out.push_back(item->id);
    return out;
}

std::optional<geom::Rect> room_on_page(const doc::Document& d, const PageAt& at, const geom::Rect& want,
                                       bool resizable) {
    // Both indices are checked, so a stale position gives no result instead of an access out of
    // range.
    if (at.spread >= d.spreads.size() || at.page >= d.spreads[at.spread]->pages.size()) return std::nullopt;
    const doc::Page& page = d.spreads[at.spread]->pages[at.page];
    const geom::Rect m = page.margin_rect();
    // Page coordinates are the spread's: `x` is offset by the page's place in the spread and `y`
    // starts at 0. Frames of the whole spread are therefore tested, and those on a facing page
    // drop out by not reaching this sheet.
    const geom::Rect sheet{page.x, 0, page.x + page.width, page.height};
    const std::vector<geom::Rect> others = obstacles(d, at.spread, sheet);
    // The wanted rectangle is kept whenever it overlaps no obstacle; the margins play no part in
    // this test.
    if (clear_of(want, others)) return want;
    // Edges that bound a free area: the margins' and the frames' within them.
    std::vector<double> xs{m.x0, m.x1}, ys{m.y0, m.y1};
    for (const geom::Rect& o : others) {
        for (double x : {o.x0, o.x1})
            if (x > m.x0 && x < m.x1) xs.push_back(x);
        for (double y : {o.y0, o.y1})
            if (y > m.y0 && y < m.y1) ys.push_back(y);
    }
    std::ranges::sort(xs);
    std::ranges::sort(ys);
    // A crowded page is searched by full-width bands alone, so that the search stays small.
    constexpr std::size_t MAX_EDGES = 26;
    // The search below pairs every two vertical edges with every two horizontal ones. 26 edges
    // make 325 pairs, so the caps hold it to 325 times 325 rectangles, each tested against the
    // obstacles.
    if (xs.size() > MAX_EDGES) xs = {m.x0, m.x1};
    // The edges are sorted, so the cut keeps the 26 smallest, and bands further along are not
    // tried.
    if (ys.size() > MAX_EDGES) ys.resize(MAX_EDGES);
    if (resizable) {
        // Finds the largest free rectangle whose sides lie on the collected edges. Its size comes
        // from the free space and not from `want`.
        std::optional<geom::Rect> best;
        for (std::size_t a = 0; a < xs.size(); ++a)
            for (std::size_t b = a + 1; b < xs.size(); ++b)
                for (std::size_t c = 0; c < ys.size(); ++c)
                    for (std::size_t e = c + 1; e < ys.size(); ++e) {
                        const geom::Rect r{xs[a], ys[c], xs[b], ys[e]};
                        // Slivers are ruled out: with a margin area of 300 by 400 a rectangle must
                        // be at least 100 wide and 100 high. This also drops the zero-size ones
                        // that repeated edges produce.
                        if (r.width() < m.width() / 3 || r.height() < m.height() / 4) continue;
                        // Comparing areas comes before the obstacle test because it is cheaper. On
                        // equal areas the one found first stays.
                        if (best && r.width() * r.height() <= best->width() * best->height()) continue;
                        if (clear_of(r, others)) best = r;
                    }
        return best;
    }
    // A frame of its own size: at the margins' corner or beside a frame, the nearest to `want`.
    const double w = want.width(), h = want.height();
    // A frame that fits between the margins in both directions must stay there; one too large in
    // either direction may use the whole sheet.
    const geom::Rect inside = w <= m.width() && h <= m.height() ? m : sheet;
    // Candidate corners are the wanted one, the area's own, and the right and lower edges of the
    // frames, in all combinations. A frame is thus moved to start where another ends.
    std::vector<double> left{want.x0, inside.x0}, top{want.y0, inside.y0};
    for (const geom::Rect& o : others) {
        left.push_back(o.x1);
        top.push_back(o.y1);
    }
    std::optional<geom::Rect> best;
    double nearest = INFINITY;
    for (double x : left)
        for (double y : top) {
            const geom::Rect r{x, y, x + w, y + h};
            if (r.x0 < inside.x0 || r.y0 < inside.y0 || r.x1 > inside.x1 || r.y1 > inside.y1) continue;
            const double dist = std::hypot(x - want.x0, y - want.y0);
            // Say a 100 by 50 frame is wanted at (40, 40), with margins starting at 36 and an
            // obstacle from (36, 36) to (200, 100). (40, 100) lies 60 away, (36, 100) slightly
            // more and (200, 40) 160, so the frame goes straight below the obstacle. On equal
            // distance the first candidate tried stays.
            if (dist < nearest && clear_of(r, others)) {
                nearest = dist;
                best = r;
            }
        }
    return best;
}

// `.edits` has to agree with what the handler does: the rows whose handlers go through
// `Session::edit` set it, and the one for showing parents, which changes only the view state,
// leaves it out. The `.params` text states the accepted ranges and defaults, so a change in a
// handler's reading of its parameters needs one there too.
Rows specs() {
    Rows rows = {
        {.shortcut = "Cmd+Shift+P",
         .id = INSERT,
         .label = "Insert Pages…",
         .menu = {"Layout", "Pages"},
         .params = "{count?: 1 (whole, clamped to 1–9999, and the answer says so), after?: index (default: "
                   "last), parent?: \"A\"|null}",
         .enabled = has_doc,
         .run = insert_pages,
         .logged = true,
         .edits = true},
        {.id = ROTATE,
         .label = "Rotate Spread",
         .params = "{spread?: index (0), angle?: -360–360 (whole degrees, clockwise; default 90, 0 clears the turn)} — turn one "
                   "spread on screen (output is unaffected)",
         .enabled = has_doc,
         .run = rotate_spread_view,
         .logged = true,
         .edits = true},
        {.id = DELETE,
         .label = "Delete Pages",
         .menu = {"Layout", "Pages"},
         .params = "{pages: [index]}",
         .enabled = has_doc,
         .run = delete_pages,
         .logged = true,
         .edits = true},
        {.id = MOVE,
         .label = "Move Pages…",
         .menu = {"Layout", "Pages"},
         .params = "{from: index|[index]|text (a page index, several, or page positions from 1 as \"4-5,8\"), to: index (where the first of them ends)}",
         .enabled = has_doc,
         .run = move_page,
         .logged = true,
         .edits = true},
        {.id = DUPLICATE,
         .label = "Duplicate Spread",
         .menu = {"Layout", "Pages"},
         .params = "{spread: n|{kind,index}} — a parent spread is copied as a new parent",
         .enabled = has_doc,
         .run = duplicate_spread,
         .logged = true,
         .edits = true},
        {.id = APPLY,
         .label = "Apply Parent to Pages…",
         .menu = {"Layout", "Pages"},
         .params = "{pages: [index], parent: \"A\"|null}",
         .enabled = has_doc,
         .run = apply_parent,
         .logged = true,
         .edits = true},
        {.id = NEW_PARENT,
         .label = "New Parent…",
         .menu = {"Layout", "Pages"},
         .params = "{prefix?: text, name?: \"Parent\"}",
         .enabled = has_doc,
         .run = new_parent,
         .logged = true,
         .edits = true},
        {.id = EDIT_PARENTS,
         .label = "Edit Parents",
         .params = "{on: bool} — show parent spreads on the canvas",
         .enabled = has_doc,
         .run = edit_parents,
         .logged = true},
        margins_and_columns_row(),
        document_setup_row(),
        {.id = TO_SPREAD,
         .label = "Add Page to Spread",
         .menu = {"Layout", "Pages"},
         .params = "{page (1-based), spread (0-based)} — the page joins that spread (up to 10 pages; the spread "
                   "stops shuffling)",
         .enabled = has_doc,
         .run = page_to_spread,
         .logged = true,
         .edits = true},
        {.id = SHUFFLE,
         .label = "Allow Selected Spread to Shuffle",
         .menu = {"Layout", "Pages"},
         .params = "{spread (0-based), allow: bool} — off keeps the spread's pages together when pages are added "
                   "or removed",
         .enabled = has_doc,
         .run = spread_shuffle,
         .logged = true,
         .edits = true},
        page_size_row(),
        {.id = SECTION,
         .label = "Numbering & Section Options…",
         .menu = {"Layout"},
         .params = "{page (1-based; starts a section there), startNumber?: 1–4294967295 (whole: the number of its first "
                   "page) | null (continue the numbering), style?: "
                   "arabic|upperRoman|lowerRoman|upperLetters|lowerLetters, prefix?: text, includePrefix?: bool, marker?: "
                   "text, remove?: bool}",
         .enabled = has_doc,
         .run = section,
         .logged = true,
         .edits = true},
    };
    // The rows are moved out of the list returned for this loop, which nothing else uses, and
    // follow all the others in order.
    for (CommandSpec& row : layer_rows()) rows.push_back(std::move(row));
    return rows;
}

}  // namespace brivane::engine::cmd::layout
