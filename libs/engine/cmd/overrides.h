#pragma once
// Parent item overrides: a document page takes editable copies of the items its parent spread
// shows on it, deletes them again or cuts them loose. The command handlers are declared in
// cmd/families.h; these are the routines they share.
//
// A copy is an item of the page's spread whose `overrides` names the parent item; it belongs to
// the page it lies on (`Document::page_of_item`), so a copy moved to another page no longer
// counts as this page's.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/ids.h"
#include "engine/error.h"
#include "geom/primitives.h"
#include "json/value.h"

namespace brivane::doc {
struct Document;
struct Spread;
}  // namespace brivane::doc

namespace brivane::engine {
class Session;
}

namespace brivane::engine::cmd::overrides {

// The page a command works on: "page" when it is a non-negative integer, else the page of the
// first selected item, else 0. `NoDocument` without an active document; BadParams (`id`,
// "no page {}") at or beyond the page total.
EngineResult<std::uint64_t> page_param(const Session& session, const json::Value& params, std::string_view id);

// The parent items that show on the page, in the parent spread's order, and the offset that
// carries the parent page onto the page. A left page takes the first page of a parent of two
// or more pages, any other page its last; a one-page parent gives all its items. None when the
// page does not exist, has no parent, or its parent is gone or has no pages.
std::optional<std::pair<std::vector<doc::ItemId>, geom::Vec2>> parent_items(const doc::Document& d,
                                                                            std::uint64_t page);

// The copies that belong to the page: the top-level items of its spread `spread`, in order,
// that override a parent item and lie on the page.
std::vector<doc::ItemId> overriding(const doc::Document& d, std::uint64_t page, const doc::Spread& spread);

}  // namespace brivane::engine::cmd::overrides
