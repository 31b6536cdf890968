// Clipping paths traced from placed graphics: each target's image is decoded, sampled into a mask
// and traced before the edit; the edit only puts the traced outlines in place of the frames'
// paths, so a failure anywhere leaves the document as it was.

#include "engine/cmd/object_clip.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/item/item.h"
#include "engine/cmd/object.h"
#include "engine/cmd/object_handlers.h"
#include "engine/cmd/spec.h"
#include "engine/session.h"
#include "geom/trace.h"
#include "images/images.h"
#include "render/placed.h"

namespace brivane::engine::cmd::object {

ClipMask clip_mask(const render::raster::Pixmap& pixmap, ClipType type, double threshold) {
    const std::uint32_t pw = pixmap.width(), ph = pixmap.height();
    ClipMask mask;
    mask.factor = std::max(1.0, double(std::max(pw, ph)) / CLIP_MASK_SIDE);
    // The quotient of a side by the factor may land a hair above a whole number (1001 / 2.5025);
    // that hair is not a cell.
    const auto cells_along = [&](std::uint32_t side) {
        const double n = std::ceil(double(side) / mask.factor - 1e-9);
        return std::uint32_t(std::clamp(n, 1.0, double(side)));
    };
    mask.columns = cells_along(pw);
    mask.rows = cells_along(ph);
    mask.cells.assign(std::size_t(mask.columns) * mask.rows, 0);
    std::vector<std::uint32_t> xs(mask.columns);
    for (std::uint32_t c = 0; c < mask.columns; ++c) xs[c] = std::min(std::uint32_t(double(c) * mask.factor), pw - 1);
    for (std::uint32_t r = 0; r < mask.rows; ++r) {
        const std::uint32_t y = std::min(std::uint32_t(double(r) * mask.factor), ph - 1);
        std::uint8_t* out = &mask.cells[std::size_t(r) * mask.columns];
        for (std::uint32_t c = 0; c < mask.columns; ++c) {
            const auto p = pixmap.pixel(xs[c], y);
            if (type == ClipType::alpha) {
                out[c] = p.a > threshold;
            } else {
                // The pixel's luminance laid over white (its components are premultiplied), in
                // thousandths so that a grey of 230 weighs exactly 230.
                const int v = (255 - p.a) * 1000 + 299 * p.r + 587 * p.g + 114 * p.b;
                out[c] = v < (255.0 - threshold) * 1000;
            }
        }
    }
    return mask;
}

namespace object_clip {

constexpr std::string_view ID = "object.clippingPath";

// One decoded and traced image: its mask's size and contours in cell units.
struct Traced {
    std::uint32_t columns = 0;
    std::uint32_t rows = 0;
    std::vector<geom::trace::Polygon> contours;
};

// The image's mask traced, or none when the bytes give no image (or one too large to decode).
// The pixmap lives only until it is sampled.
std::optional<Traced> trace_asset(const doc::Asset& asset, ClipType type, double threshold, double tolerance) {
    const auto bytes = asset.data();
    // A decompression bomb is known by its header before anything is decoded.
    if (auto size = images::pixel_size(bytes); size && std::uint64_t(size->width) * size->height > CLIP_MAX_PIXELS)
        return std::nullopt;
    ClipMask mask;
    {
        auto pixmap = render::decode_pixmap_page(bytes, asset.page);
        if (!pixmap) return std::nullopt;
        mask = clip_mask(*pixmap, type, threshold);
    }
    Traced out{mask.columns, mask.rows, {}};
    out.contours = geom::trace::trace(mask.cells, int(mask.columns), int(mask.rows), tolerance / mask.factor, 4.0);
    return out;
}

// The contours in the frame's own coordinates: cells scaled to the graphic's size, then placed by
// its transform; one closed subpath of corner anchors each.
geom::PathData outline(const Traced& traced, const doc::Graphic& g) {
    const double sx = g.size[0] / traced.columns, sy = g.size[1] / traced.rows;
    geom::PathData path;
    for (const geom::trace::Polygon& contour : traced.contours) {
        geom::SubPath sub;
        sub.closed = true;
        for (const geom::Point& p : contour)
            sub.anchors.push_back(geom::Anchor::corner(g.xf.apply({p.x * sx, p.y * sy})));
        path.subpaths.push_back(std::move(sub));
    }
    return path;
}

}  // namespace object_clip

Result clipping_path(Session& session, const json::Value& params) {
    using object_clip::ID;
    auto listed = targets(session, params);
    if (!listed) return std::unexpected(listed.error());
    ClipType type = ClipType::alpha;
    if (auto word = str_param(params, "type")) {
        if (*word == "edges") {
            type = ClipType::edges;
        } else if (*word != "alpha") {
            return std::unexpected(bad(ID, said("unknown type `{}` (alpha, edges)", *word)));
        }
    }
    const double threshold = std::clamp(number_param(params, "threshold").value_or(25.0), 0.0, 255.0);
    const double tolerance = std::max(number_param(params, "tolerance").value_or(2.0), 0.1);
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    const doc::Document& now = *state->doc;

    // Each asset is decoded and traced once, however many targets show it.
    std::map<doc::AssetId, std::optional<object_clip::Traced>> traced;
    std::vector<std::pair<doc::ItemId, geom::PathData>> pending;
    for (const doc::ItemId target : *listed) {
        const doc::Item* item = now.item(target);
        const doc::Graphic* g = item ? item->content.graphic() : nullptr;
        if (!g) continue;
        auto asset = now.assets.find(g->asset);
        if (asset == now.assets.end() || !asset->second) continue;
        auto [at, fresh] = traced.try_emplace(g->asset);
        if (fresh) at->second = object_clip::trace_asset(*asset->second, type, threshold, tolerance);
        if (!at->second) continue;
        if (at->second->contours.empty())
            return std::unexpected(bad(ID, "nothing to trace (the image is empty at this threshold)"));
        pending.emplace_back(target, object_clip::outline(*at->second, *g));
    }
    if (pending.empty()) return std::unexpected(bad(ID, "select a frame with a placed graphic"));

    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        for (auto& [id, path] : pending) {
            doc::Item* item = d.item_mut(id);
            if (!item) continue;
            item->path = path;
            item->shape = doc::Shape::Path;
            item->corners = geom::corners::CornerOptions{};
            if (doc::Graphic* g = item->content.graphic()) g->autoFit = doc::Fitting::None;
            if (!finite_item(*item)) return std::unexpected(out_of_range(ID));
        }
        return json::Value{{"changed", pending.size()}};
    });
}

}  // namespace brivane::engine::cmd::object
