#pragma once
// The selection on the canvas: the selected items' outlines, boxes, handles and marks, the
// ports and thread lines of text frames, the anchors of paths under a path tool, after the text
// selection (text_sel.h); and the frame edge of one item. Also the geometry the selection, the
// text marks and the guides share: where an item's parent space lies on the canvas and its
// outline on the screen. Nothing here changes the document or keeps state between frames; an
// item on a spread the layout does not show has no place on the canvas and is not drawn.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "doc/ids.h"
#include "geom/primitives.h"
#include "ui/kit/painter.h"

namespace brivane::doc {
struct Document;
struct Item;
struct Layer;
}  // namespace brivane::doc
namespace brivane::tools {
struct SpreadSlot;
}
namespace brivane::compose {
class Cache;
}
namespace brivane::ui {
class BrivaneApp;
}

namespace brivane::ui::canvas {

struct Xf;

// The layer colour when no layer matches.
inline constexpr kit::Rgba DEFAULT_LAYER_COLOUR{79, 153, 255, 255};

// The colour of an item's layer, opaque; DEFAULT_LAYER_COLOUR when no layer has the id.
kit::Rgba layer_colour(std::span<const doc::Layer> layers, doc::LayerId id);
// Each channel times `factor`, rounded and held to 0..255 (alpha included).
kit::Rgba scale_colour(kit::Rgba c, double factor);
// An RGB colour at alpha `a`, premultiplied as the painter takes it.
kit::Rgba with_alpha(kit::Rgba c, std::uint8_t a);

// What the frame tells the selection beyond the painter: the painter's clip, the input time in
// seconds (the caret's blink) and the pane drawn.
struct FrameInfo {
    kit::Rect clip{-1e9f, -1e9f, 1e9f, 1e9f};
    double time = 0;
    std::uint8_t pane = 0;
};

// A pane's outlines as screen points: polyline i is points[starts[i]] up to the next start.
// Kept by the caller between calls so that its buffers are reused.
struct Polylines {
    std::vector<kit::Vec2> points;
    std::vector<std::size_t> starts;
    std::size_t size() const { return starts.size(); }
    std::span<const kit::Vec2> operator[](std::size_t i) const {
        const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : points.size();
        return {points.data() + starts[i], end - starts[i]};
    }
    void clear() {
        points.clear();
        starts.clear();
    }
};

// The transform from the parent space of item `id` (its spread, or the inside of its groups) to
// canvas coordinates; none when no spread holds the item or the layout shows no slot for its
// spread.
std::optional<geom::Affine> item_canvas_xf(const doc::Document& doc, std::span<const tools::SpreadSlot> slots,
                                           doc::ItemId id);

// Every item of the document with its transform to the canvas, as `item_canvas_xf` gives it,
// found in one walk over the spreads: a loop over a story's frames that searched the document
// for each frame would cost the square of a long story's frames at every frame drawn.
class ItemPlaces {
public:
    struct Place {
        const doc::Item* item = nullptr;
        std::optional<geom::Affine> to_canvas;  // none when the layout shows no slot for its spread
    };
    ItemPlaces(const doc::Document& doc, std::span<const tools::SpreadSlot> slots);
    // The item `id` names and its transform; null when no spread holds it.
    const Place* find(doc::ItemId id) const;

private:
    std::vector<std::pair<doc::ItemId, Place>> places_;  // by id
};
// The item's outline through its `xf`, `to_canvas` and the screen transform, one polyline per
// subpath (a closed one ends on its first point); polylines under two points are dropped.
void path_screen_into(const doc::Item& item, const Xf& xf, const geom::Affine& to_canvas, Polylines& out);
std::vector<std::vector<kit::Vec2>> path_screen(const doc::Item& item, const Xf& xf, const geom::Affine& to_canvas);
// The canvas point thread lines leave a text frame from (`out`) or enter it by.
std::optional<geom::Point> port_pos(const doc::Document& doc, std::span<const tools::SpreadSlot> slots,
                                    doc::ItemId id, bool out);
std::optional<geom::Point> port_pos(const ItemPlaces& places, doc::ItemId id, bool out);

// The frame edge of one item (groups by their members), with the cross of an empty graphics
// frame; nothing for a hidden item or one on a hidden layer.
void draw_item_edges(kit::Painter& painter, const Xf& xf, std::span<const doc::Layer> layers, const doc::Item& item,
                     const geom::Affine& to_canvas);

// The active document's selection: text selection first, then the items. The screen rectangle
// of the text's frame when there is a text selection, else the union of the drawn items' boxes;
// none when nothing was drawn.
std::optional<kit::Rect> draw_selection(BrivaneApp& app, kit::Painter& painter, const Xf& xf,
                                        const doc::Document& doc, std::span<const tools::SpreadSlot> slots,
                                        const FrameInfo& frame = {});

// The session's composition cache, or an empty one that composes afresh.
const compose::Cache& composition_cache(const BrivaneApp& app);

}  // namespace brivane::ui::canvas
