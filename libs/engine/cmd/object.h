#pragma once
// The object module's shared operations: copying page items between documents (or from an
// earlier snapshot of the same one), the one routine every command that copies items goes
// through; finding many items in one pass; taking an item off its spread with its text kept;
// the per-item setter frame; and the item-level transforms the transform, panel and liquid
// commands share.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "doc/document.h"
#include "engine/cmd/lengths.h"
#include "engine/error.h"
#include "geom/path.h"
#include "geom/primitives.h"
#include "json/value.h"

namespace brivane::doc {
struct Item;
}

namespace brivane::engine {
class Session;
}

namespace brivane::engine::cmd::object {

// Source story → the story made for it in the target, for one `duplicate_from` call.
using StoryTable = std::map<doc::StoryId, doc::StoryId>;
// Source item → its copy in the target, for callers that need to follow the copies.
using ItemTable = std::map<doc::ItemId, doc::ItemId>;

// The id under which `target` shows asset `id` of `source`, bringing it over when needed: the
// same id when `target` lacks it (the asset is added, shared) or holds the same picture there;
// when `target` holds another picture under that id, an asset of `target` holding the same
// picture, else a copy under a fresh id from `target`'s counter. An id `source` lacks is kept.
doc::AssetId bring_asset(doc::Document& target, const doc::Document& source, doc::AssetId id);

// Gives `item` and everything inside it fresh identifiers from `target`'s counter (pre-order: a
// group before its members; a text frame that brings a new story takes N + 1, its story N + 2),
// bringing over the stories and assets they need from `source` (`bring_asset`): every picture
// and poster, also those anchored in a copied story's text, cells and notes, follows its asset's
// id in `target`. With `items`, each (old, new) pair of identifiers is recorded there.
void renumber(doc::Document& target, const doc::Document& source, doc::Item& item, StoryTable& stories,
              ItemTable* items = nullptr);
// The name a new form field takes when it would bear `wanted`: `wanted` when no field of `d` (nor
// of the item `also`, when given) bears it, else the first free of "{wanted} 2", "{wanted} 3", …
// ("email 2" counts on to "email 3"). `renumber` gives every copied field one, so that a pasted
// or duplicated field never shares its value with the field it was copied from.
std::string free_field_name(const doc::Document& d, std::string_view wanted, const doc::Item* also = nullptr);

// One copy of `found` (an item of `source`) on top of spread `at` of `target`, moved by
// `offset`, renumbered through `stories` (and `items`); the copy keeps its layer when `target`
// has it, else takes the top layer. Fails only when `at` names no spread ("no spread {}").
EngineResult<doc::ItemId> copy_one(doc::Document& target, const doc::Document& source, const doc::Item& found,
                                   doc::SpreadRef at, geom::Vec2 offset, StoryTable& stories,
                                   ItemTable* items = nullptr);
// The same onto `into`, a spread of `target` already open for writing, for callers that copy
// many items onto one spread (each `copy_one` looks the spread up from the list's root and
// copies the path to it); the copy is `into`'s new last item.
const doc::Item& copy_into(doc::Document& target, doc::Spread& into, const doc::Document& source,
                           const doc::Item& found, geom::Vec2 offset, StoryTable& stories, ItemTable* items = nullptr);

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
// A polygon's number of sides kept within 3..100, as new polygons and shape conversions take it.
std::uint32_t clamp_sides(std::uint64_t n);

// {p, in?, out?}: none without a point `p`; a handle that is absent or not a point sits on `p`.
// Smooth when either handle lies more than 1e-9 from `p`.
std::optional<geom::Anchor> anchor_from(const json::Value& value);

// The spread-to-item transform: the inverse of the item's full transform (enclosing groups,
// then its own `xf`). "no such item {}"; without inverse: "the object's transform can't be
// inverted".
EngineResult<geom::Affine> to_inner(const doc::Document& d, doc::ItemId item_id);
// The item for changing and the inverse of its full transform (enclosing groups, then its own
// `xf`), for mapping spread coordinates into its path. "no such item {}"; a transform without
// inverse: "the object's transform can't be inverted".
EngineResult<std::pair<doc::Item*, geom::Affine>> path_item(doc::Document& d, doc::ItemId item_id);

// Where each of a set of items lies in one snapshot, found in one pass over the document (the
// first match, as `Document::find`). Valid until the snapshot's item lists change shape
// (an item inserted, removed or moved); changes inside items keep it valid.
class Locations {
public:
    Locations(const doc::Document& d, std::span<const doc::ItemId> ids);
    const doc::ItemLocation* find(doc::ItemId id) const;

private:
    std::unordered_map<std::uint64_t, doc::ItemLocation> at_;
};

// `ids` less those that no longer name an item of `d`, in one pass over the document.
void drop_missing(const doc::Document& d, std::vector<doc::ItemId>& ids);

// The item at a location (null when the location names none), and the same for changing,
// copying on write the spread, each enclosing group and the item.
const doc::Item* item_at(const doc::Document& d, const doc::ItemLocation& at);
doc::Item* item_mut_at(doc::Document& d, const doc::ItemLocation& at);

// Takes a top-level item out of its spread (document spreads, then parent spreads) and hands it
// back; unlike `Document::remove_item` its text frames stay in their stories, so the caller can
// put it back elsewhere with its text. "no such item {}"; a nested item: "nested items can't be
// detached".
EngineResult<doc::Item> remove_item_keep_story(doc::Document& d, doc::ItemId id);

// The frame of the per-item setters: applies `setter` to every target found (anywhere, inside
// groups too) in one edit, in order; with `deselect` the selection is emptied. {"changed": the
// number of targets, found or not}.
EngineResult<json::Value> set_flag(Session& session, std::span<const doc::ItemId> targets,
                                   const std::function<void(doc::Item&)>& setter, bool deselect);

// Every number the item holds for its geometry (transform, path, gradient vector, picture
// transform, stroke weights, members) is finite, so the file can be read back.
bool finite_item(const doc::Item& item);

// How far from the spread's origin a transform or a gap move may take an object's bounds: the
// geometry bound every command's coordinates and lengths keep to.
inline constexpr double COORDINATE_LIMIT = GEOMETRY_LIMIT;
// `finite_item`, and the item's bounds lie within COORDINATE_LIMIT on both axes.
bool bounded_item(const doc::Item& item);

// Scales one item by `t` (in its container's coordinates): a shape's path (and a picture's
// transform) through xf⁻¹·t·xf, the stroke weight times `w` when `scale_strokes`; a text frame
// or group through its `xf`, stroke weights divided by `w` without `scale_strokes`. Fails when
// the item's transform can't be inverted.
EngineResult<void> scale_item(doc::Item& item, const geom::Affine& t, bool scale_strokes, double w);
// The one way a frame follows a move or size change `m` (its container's coordinates), whatever
// road asks for it (the transform fields, a handle drag, layout adjustment, liquid rules): a group
// through its transform, so its members follow; any other item through its path, its placed
// graphic carried along by `carry_content`. Fails when the item's transform can't be inverted.
// `at` as in `carry_content`.
EngineResult<void> reframe(doc::Item& item, const geom::Affine& m, std::optional<geom::Point> at = std::nullopt);
// Moves the graphic of a frame whose path `a` (item coordinates) has just reshaped from the box
// `before` with the frame: by how the point of `before` at fractions `at` (0..1 across, down)
// moved, or by default, on each axis, the edge that moved least (so a moved frame carries its
// picture and a dragged side crops it); then fitted again when the frame's fitting says so.
void carry_content(doc::Item& item, const geom::Affine& a, const geom::Rect& before,
                   std::optional<geom::Point> at = std::nullopt);
// Multiplies the stroke weight of the item and, for a group, of every member, by `k`.
void scale_weights(doc::Item& item, double k);
// Maps the item's path and its fill's gradient vector through `a`; `xf` and content unchanged.
void bake(doc::Item& item, const geom::Affine& a);
// The union of `Item::bounds` of the listed items that exist (NaN coordinates passed over);
// the zero box when none does.
geom::Rect union_bounds(const doc::Document& d, std::span<const doc::ItemId> ids);
// Turns every existing target by the linear transform `a` about the centre of their union
// bounds; locked items too. `id` names the command for the range error.
EngineResult<json::Value> apply_about_center(doc::Document& d, std::span<const doc::ItemId> targets,
                                             const geom::Affine& a, std::string_view id);

// The rectangle `object.align` lines its targets up on: by `to` the page under the centre of the
// targets' union ("page"), its margins ("margins"), the spread ("spread"), the key object
// ("keyObject", when it names an item) or the union itself. None when no target names an item
// or the first one names none.
std::optional<geom::Rect> align_reference(const doc::Document& d, std::span<const doc::ItemId> ids,
                                          std::string_view to, std::optional<doc::ItemId> key);

// Sizes a text frame, the last of its story's thread, to its text by its `autoSize`, the
// column and row of its `autoSizeRef` staying in place: "heightOnly" the height that holds the
// text; "widthOnly" the width of its widest line set unbroken (plus the insets), the height kept;
// "heightAndWidth" that width, then that height; "heightAndWidthProportionally" the least size of
// the frame's proportions that holds the text. Widths stay between the insets plus one point and
// the pasteboard's width. False when the frame already has its size or is not one this sizes
// (off, not rectangular, on a path, vertical, without text of its own, or with text no size
// holds).
bool fit_frame_to_text(doc::Document& d, doc::ItemId frame);
// `fit_frame_to_text` for the last frame of each story that differs from `before` (of every
// story without it) when that frame is sized by its text; true when a frame changed.
bool fit_sized_frames(doc::Document& d, const doc::Document* before);

}  // namespace brivane::engine::cmd::object
