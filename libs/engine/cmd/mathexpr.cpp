// Maths items: graphic frames whose graphic is an SVG asset the typesetter wrote, placed inline
// at the insertion point or as frames, keeping their expression in their alternative text so
// that `math.insert` with an id can typeset them again.

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "doc/anchored.h"
#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/resources.h"
#include "doc/story.h"
#include "engine/cmd/anchored.h"
#include "engine/cmd/families.h"
#include "engine/cmd/lengths.h"
#include "engine/cmd/object.h"
#include "engine/math.h"
#include "engine/session.h"
#include "geom/shapes.h"

namespace brivane::engine::cmd::mathexpr {

constexpr std::string_view INSERT = "math.insert";

// Adds `svg`, the typeset `latex`, as a new asset and gives the graphic frame showing it with its
// top-left corner at (x, y), not placed anywhere; takes two identifiers (asset, item).
doc::Item math_item(doc::Document& d, std::string_view latex, const math::Svg& svg, doc::LayerId layer, double x,
                    double y) {
    const doc::AssetId asset_id{++d.nextId};
    doc::Asset asset;
    asset.id = asset_id;
    asset.name = "math.svg";
    asset.mime = "image/svg+xml";
    asset.bytes = std::make_shared<const std::vector<std::uint8_t>>(svg.svg.begin(), svg.svg.end());
    d.assets[asset_id] = std::make_shared<doc::Asset>(std::move(asset));

    const doc::ItemId id{++d.nextId};
    doc::Item item = doc::Item::new_(id, layer, doc::Shape::Rectangle,
                                     geom::shapes::rectangle({x, y, x + svg.width, y + svg.height}));
    doc::Graphic g;
    g.asset = asset_id;
    g.size = {svg.width, svg.height};
    g.xf = geom::Affine::translate({x, y});
    g.autoFit = doc::Fitting::None;
    g.fitAlign = 4;
    item.content = g;
    item.altText = std::string(latex);
    item.name = "Math";
    return item;
}

// Typesets the item `id` again. Only a graphic frame or an empty one takes the new graphic (a
// text frame or group would lose its story or members). The new rectangle begins at the old
// bounds' corner taken back into the item's own space, so the item stays where it was however
// it is moved, scaled or turned.
EngineResult<json::Value> retypeset(doc::Document& d, doc::ItemId id, std::string_view latex, const math::Svg& svg,
                                    doc::LayerId layer) {
    const doc::Item* found = d.item(id);
    if (!found) return std::unexpected(bad(INSERT, "no such object"));
    if (!found->content.graphic() && !std::holds_alternative<doc::Content::Unassigned>(found->content.value))
        return std::unexpected(bad(INSERT, "not a graphic frame"));
    const auto at = d.find(id);
    doc::Item probe = *found;
    probe.xf = d.parent_xf(*at) * found->xf;
    const geom::Rect box = probe.bounds();
    auto held = object::path_item(d, id);
    if (!held) return std::unexpected(held.error());
    const geom::Point corner = held->second.apply({box.x0, box.y0});
    doc::Item made = math_item(d, latex, svg, layer, corner.x, corner.y);
    doc::Item* item = d.item_mut(id);
    if (!item) return std::unexpected(bad(INSERT, "no such object"));
    item->path = std::move(made.path);
    item->content = std::move(made.content);
    item->altText = std::move(made.altText);
    return json::Value{{"id", id.value}};
}

namespace {

EngineResult<json::Value> insert_unsaid(Session& session, const json::Value& params) {
    const std::optional<std::string> latex = str_param(params, "latex");
    if (!latex) return std::unexpected(bad(INSERT, "`latex` required"));
    const double size = std::min(400.0, std::max(2.0, number_param(params, "size").value_or(12.0)));
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    auto typeset = math::bounded_svg(*latex, size);
    if (!typeset) return std::unexpected(bad(INSERT, typeset.error()));
    const math::Svg& svg = *typeset;
    const doc::LayerId layer =
        state->active_layer.value_or(state->doc->layers.empty() ? doc::LayerId{} : state->doc->layers.front().id);

    if (const auto id = id_param(params, "id")) {
        return session.edit([&](doc::Document& d, doc::Selection&) {
            return retypeset(d, doc::ItemId{*id}, *latex, svg, layer);
        });
    }
    if (state->selection.text && !state->selection.text->cell) {
        return session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> {
            doc::TextSel& text = *sel.text;
            doc::Item item = math_item(d, *latex, svg, layer, 0.0, 0.0);
            std::uint64_t start = std::min(text.anchor, text.focus);
            if (doc::Story* story = d.story_mut(text.story)) {
                const std::uint64_t len = story->text.size();
                start = std::min(start, len);
                story->delete_(start, std::min(std::max(text.anchor, text.focus), len));
            }
            std::vector<doc::Item> items;
            items.push_back(std::move(item));
            auto pos = anchored::anchor_items(d, text.story, start, std::move(items), doc::AnchorPosition{});
            if (!pos) return std::unexpected(EngineError::from(pos.error()));
            text.anchor = text.focus = *pos;
            return json::Value{{"inline", true}, {"pos", *pos}};
        });
    }
    const doc::SpreadRef spread = spread_param(params, "spread").value_or(doc::SpreadRef::doc(0));
    const std::optional<double> x = number_param(params, "x"), y = number_param(params, "y");
    return session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> {
        const geom::Point corner = media::default_corner(d, spread);
        doc::Item item = math_item(d, *latex, svg, layer, x.value_or(corner.x), y.value_or(corner.y));
        auto placed = d.insert_item(spread, std::move(item));
        if (!placed) return std::unexpected(EngineError::from(placed.error()));
        sel = doc::Selection{};
        sel.items = {*placed};
        return json::Value{{"id", placed->value}};
    });
}

}  // namespace

// The size is kept from 2 to 400 points, and the answer says when it was taken at a bound.
EngineResult<json::Value> insert(Session& session, const json::Value& params) {
    auto out = insert_unsaid(session, params);
    if (out) put_warning(*out, clamp_warning("size", params, 2.0, 400.0));
    return out;
}

EngineResult<json::Value> svg(Session&, const json::Value& params) {
    const std::optional<std::string> latex = str_param(params, "latex");
    if (!latex) return std::unexpected(bad("math.svg", "`latex` required"));
    const auto out = math::bounded_svg(*latex, number_param(params, "size").value_or(12.0));
    if (!out) return std::unexpected(bad("math.svg", out.error()));
    return json::Value{{"svg", out->svg}, {"width", out->width}, {"height", out->height}};
}

Rows specs() {
    return {
        {.id = "math.insert",
         .label = "Insert Math Expression…",
         .menu = {"Type"},
         .params = "{latex: text, size?: points (12), x?: number, y?: number, spread?: n|{kind,index}} — at the text "
                   "insertion point (inline), else as a frame; or {id, latex} to edit one",
         .enabled = has_doc,
         .run = insert,
         .logged = true,
         .edits = true},
        {.id = "math.svg",
         .label = "Math Expression SVG",
         .params = "{latex: text, size?: number} → {svg, width, height} — typeset without placing",
         .enabled = has_doc,
         .run = svg},
    };
}

}  // namespace brivane::engine::cmd::mathexpr
