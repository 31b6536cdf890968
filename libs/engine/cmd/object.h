#pragma once
// Copying page items between documents (or from an earlier snapshot of the same one): the one
// routine every command that copies items goes through.

#include <map>
#include <optional>
#include <span>
#include <vector>

#include "doc/document.h"
#include "engine/error.h"
#include "geom/path.h"
#include "geom/primitives.h"
#include "json/value.h"

namespace brivane::doc {
struct Item;
}

namespace brivane::engine::cmd::object {

// Source story → the story made for it in the target, for one `duplicate_from` call.
using StoryTable = std::map<doc::StoryId, doc::StoryId>;

// Gives `item` and everything inside it fresh identifiers from `target`'s counter (pre-order: a
// group before its members; a text frame that brings a new story takes N + 1, its story N + 2),
// bringing over the stories and assets they need from `source`.
void renumber(doc::Document& target, const doc::Document& source, doc::Item& item, StoryTable& stories);

// Copies each listed item of `source` (found anywhere, inside groups too; unknown ids skipped)
// onto the spread `at` of `target`, moved by `offset`, keeping only its own transform; the copy
// keeps its layer when `target` has it, else takes the top layer. Gives the copies' ids in the
// order of `ids`. Fails only when `at` names no spread ("no spread {}"); copies made before
// stay in `target`.
EngineResult<std::vector<doc::ItemId>> duplicate_from(doc::Document& target, const doc::Document& source,
                                                      std::span<const doc::ItemId> ids, doc::SpreadRef at,
                                                      geom::Vec2 offset);

// A regular polygon (inset 0) or a star of `sides` points whose bounding box is `rect` exactly.
geom::PathData polygon_in(const geom::Rect& rect, std::uint32_t sides, double inset);

// {p, in?, out?}: none without a point `p`; a handle that is absent or not a point sits on `p`.
// Smooth when either handle lies more than 1e-9 from `p`.
std::optional<geom::Anchor> anchor_from(const json::Value& value);

}  // namespace brivane::engine::cmd::object
