// Placed video and sound: the frame `file.place` makes for them, and the two rows that set and
// report their playing options and poster image.

#include <memory>
#include <utility>

#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "engine/cmd/families.h"
#include "engine/cmd/file.h"
#include "engine/session.h"
#include "geom/shapes.h"
#include "images/images.h"
#include "render/placed.h"

namespace brivane::engine::cmd::media {

namespace {

// The graphic of `asset` filling the rectangle (x, y)–(x + w, y + h) of its frame's space.
doc::Graphic graphic_of(doc::AssetId asset, double x, double y, double w, double h) {
    doc::Graphic g;
    g.asset = asset;
    // The graphic's size is the frame's own, so a translation without any scale is enough to fill
    // it.
    g.size = {w, h};
    g.xf = geom::Affine::translate({x, y});
    g.fitAlign = 4;
    g.autoFit = doc::Fitting::None;
    return g;
}

}  // namespace

// Gives the top-left corner inside the margins of page `index`, in spread coordinates. A missing
// spread or one without pages gives (36, 36), and an index past the last page falls back to the
// first page.
geom::Point default_corner(const doc::Document& d, doc::SpreadRef at, std::size_t index) {
    const doc::Spread* spread = d.spread(at);
    if (!spread || spread->pages.empty()) return {36.0, 36.0};
    const doc::Page& page = spread->pages[index < spread->pages.size() ? index : 0];
    // The outside margin lies at the left edge only on a left page; other pages have the inside
    // margin there. A right page at x 600 with an inside margin of 40 gives 640.
    const double margin = page.side == doc::PageSide::Left ? page.margins.outside : page.margins.inside;
    return {page.x + margin, page.margins.top};
}

// Adds the file as an asset and shows it in an existing frame or a new one, all in one edit, so a
// failure after the asset is added drops the asset too.
EngineResult<json::Value> place_media(Session& session, MediaFile file, const std::variant<doc::ItemId, NewFrame>& target) {
    // Only the bytes are moved out of `file`; its name, type and path are still read inside the
    // edit.
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(file.bytes));
    return session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> {
        // The counter holds the last identifier given out, so it is raised before use: from 41 the
        // asset takes 42 and a new frame 43.
        const doc::AssetId asset_id{++d.nextId};
        doc::Asset asset;
        asset.id = asset_id;
        asset.name = file.name;
        asset.mime = file.mime;
        asset.link = file.path;
        asset.bytes = bytes;
        d.assets[asset_id] = std::make_shared<doc::Asset>(std::move(asset));

        doc::ItemId frame;
        if (const doc::ItemId* existing = std::get_if<doc::ItemId>(&target)) {
            doc::Item* item = d.item_mut(*existing);
            if (!item) return std::unexpected(EngineError(doc::DocError(doc::DocError::NoSuchItem{*existing})));
            // The outline's bounds are in the item's own space, before its transform, which is the
            // space the graphic is placed in. An outline from (10, 20) to (110, 70) gives a 100 by
            // 50 graphic moved by (10, 20).
            const geom::Rect box = item->path.bounds().value_or(geom::Rect{});
            item->content = graphic_of(asset_id, box.x0, box.y0, box.width(), box.height());
            item->media = doc::MediaOptions::placed();
            frame = *existing;
        } else {
            const NewFrame& made = std::get<NewFrame>(target);
            const geom::Point corner = default_corner(d, made.spread, made.page);
            // Each coordinate falls back by itself, so giving only x still takes y from the page's
            // margin corner.
            const double x = made.x.value_or(corner.x), y = made.y.value_or(corner.y);
            const doc::ItemId id{++d.nextId};
            doc::Item item = doc::Item::new_(id, made.layer, doc::Shape::Rectangle,
                                             geom::shapes::rectangle({x, y, x + made.width, y + made.height}));
            item.content = graphic_of(asset_id, x, y, made.width, made.height);
            item.media = doc::MediaOptions::placed();
            auto inserted = d.insert_item(made.spread, std::move(item));
            if (!inserted) return std::unexpected(EngineError(inserted.error()));
            frame = id;
        }
        // The new selection replaces the old one whole, a text selection included, and holds just
        // the frame.
        sel = doc::Selection{};
        sel.items = {frame};
        return json::Value{{"id", frame.value}, {"asset", asset_id.value}, {"media", true}};
    });
}

// Sets the playing options and poster of the target items that carry media. The poster file is
// read and checked before the edit opens, so an unreadable one changes nothing.
EngineResult<json::Value> options(Session& session, const json::Value& params) {
    constexpr std::string_view ID = "media.options";
    auto listed = targets(session, params);
    if (!listed) return std::unexpected(listed.error());
    const json::Value* poster = member(params, "poster");
    std::optional<file::Source> still;
    std::optional<images::PixelSize> still_size;
    // An object names a new poster file, and null takes the poster away further down; a missing
    // value or any other kind leaves the posters as they are.
    if (poster && poster->is_object()) {
        auto read = file::read_source(*poster);
        if (!read) return std::unexpected(read.error());
        still_size = render::image_size(read->bytes);
        if (!still_size) return std::unexpected(bad(ID, "the poster isn't a readable image"));
        still = std::move(*read);
    }
    const json::Value* play = member(params, "playOnPageLoad");
    const json::Value* loop = member(params, "loop");
    const json::Value* controls = member(params, "controls");
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        std::optional<doc::AssetId> made;
        // The poster becomes one asset, added once before the loop and shared by the items it is
        // set on.
        if (still) {
            auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(still->bytes));
            made = file::add_image_asset(d, *still, std::move(bytes), still_size->width, still_size->height);
        }
        std::size_t counted = 0;
        for (const doc::ItemId id : *listed) {
            const doc::Item* now = d.item(id);
            // Targets that are gone or carry no media are passed over, so a mixed selection still
            // works.
            if (!now || !now->media) continue;
            doc::MediaOptions& m = *d.item_mut(id)->media;
            if (play && play->is_boolean()) m.playOnPageLoad = play->get<bool>();
            if (loop && loop->is_boolean()) m.loop = loop->get<bool>();
            if (controls && controls->is_boolean()) m.controls = controls->get<bool>();
            if (made) m.poster = made;
            else if (poster && poster->is_null()) m.poster.reset();
            // Counts the items that carry media, whether or not an option was given for them; the
            // edit is refused only when there were none.
            ++counted;
        }
        if (counted == 0) return std::unexpected(bad(ID, "select a video or sound"));
        return json::Value();
    });
}

// Reports one item: the one given by `id`, else the first selected. Both paths that go on have
// checked `state`, so it can be used freely after them.
EngineResult<json::Value> get(Session& session, const json::Value& params) {
    constexpr std::string_view ID = "media.get";
    const DocState* state = session.active_state();
    doc::ItemId id;
    if (auto given = id_param(params, "id")) {
        if (!state) return std::unexpected(EngineError::no_document());
        id = doc::ItemId{*given};
    } else if (state && !state->selection.items.empty()) {
        id = state->selection.items.front();
    } else {
        return std::unexpected(bad(ID, "no selection"));
    }
    const doc::Item* item = state->doc->item(id);
    if (!item) return std::unexpected(bad(ID, "no such object"));
    const doc::Graphic* g = item->content.graphic();
    if (!item->media || !g) return std::unexpected(bad(ID, "not a video or sound"));
    // The asset may be absent from the table; name and kind are then null while the options are
    // still reported.
    const auto found = state->doc->assets.find(g->asset);
    const doc::Asset* asset = found == state->doc->assets.end() ? nullptr : found->second.get();
    json::Value kind = nullptr, name = nullptr;
    if (asset) {
        name = asset->name;
        // The kind comes from the front of the media type, so "video/mp4" gives "video"; a type
        // with neither prefix leaves it null.
        if (asset->mime.starts_with("video/")) kind = "video";
        else if (asset->mime.starts_with("audio/")) kind = "audio";
    }
    const doc::MediaOptions& m = *item->media;
    return json::Value{{"kind", std::move(kind)},
                       {"name", std::move(name)},
                       {"playOnPageLoad", m.playOnPageLoad},
                       {"loop", m.loop},
                       {"controls", m.controls},
                       {"poster", m.poster ? json::Value(m.poster->value) : json::Value(nullptr)}};
}

}  // namespace brivane::engine::cmd::media
