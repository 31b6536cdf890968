// The export commands' rows, the PDF export parameters, atomic writing of exports, and the PDF
// export: flattening, rasterised placed pages and soft effects on an export copy, the writer,
// then the incremental updates for the blend space, viewer settings, timings and transitions;
// the booklet and text exports, the EPUB and HTML exports (pictures of marked items, the cover
// and the page images they need), and the one way every export hands back its output.

#include "engine/cmd/export.h"
#include "engine/said_value.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "compose/cache.h"
#include "compose/composed.h"
#include "doc/item/item.h"
#include "doc/item/label.h"
#include "doc/page.h"
#include "doc/story.h"
#include "engine/cmd/families.h"
#include "engine/cmd/file.h"
#include "engine/cmd/preflight.h"
#include "engine/cmd/text.h"
#include "engine/session.h"
#include "epub/package.h"
#include "format/package.h"
#include "geom/shapes.h"
#include "json/utf8.h"
#include "json/write.h"
#include "pdf/export.h"
#include "pdf/imposition.h"
#include "pdf/transitions.h"
#include "render/pdf_pages.h"
#include "render/plates.h"
#include "render/placed.h"
#include "render/renderer.h"
#include "textimport/export.h"
#include "textimport/tagged.h"

namespace brivane::engine::cmd::export_ {

namespace {

// Each id serves both as its row's `id` in `specs` and as the command named in errors. `options`,
// `read_pages` and `flatten_ppi` name `EXPORT_PDF` whoever calls them.
constexpr std::string_view EXPORT_PDF = "file.exportPdf";
constexpr std::string_view PRINT_BOOKLET = "file.printBooklet";
constexpr std::string_view EXPORT_TEXT = "file.exportText";
constexpr std::string_view EXPORT_EPUB = "file.exportEpub";
constexpr std::string_view EXPORT_FIXED_EPUB = "file.exportFixedEpub";
constexpr std::string_view EXPORT_HTML = "file.exportHtml";

// Warnings made from templates, as a result gives them beside their texts: {key, args} each.
json::Value reasons_value(const std::vector<Said>& reasons) {
    json::Value out = json::Value::array();
    for (const Said& r : reasons) out.push_back(said_value(r));
    return out;
}

// The result of an EPUB or HTML export before its output: `warnings` when the writer left
// something out, and only then, so a faithful export reads as before.
// Those with values in them also as their templates, in `warningReasons`, for the interface to
// translate.
json::Value with_warnings(const std::vector<pkg::Warning>& warnings) {
    json::Value out = json::Value::object();
    if (warnings.empty()) return out;
    json::Value texts = json::Value::array();
    std::vector<Said> reasons;
    for (const pkg::Warning& w : warnings) {
        texts.push_back(w.text());
        // Warnings without values appear in `warnings` alone, so `warningReasons` can be the
        // shorter list. The two must not be matched up by index.
        if (!w.args.empty()) reasons.emplace_back(w.key, w.args);
    }
    out["warnings"] = std::move(texts);
    if (!reasons.empty()) out["warningReasons"] = reasons_value(reasons);
    return out;
}


// Pixel budgets of the images made for an export.
constexpr std::uint64_t MAX_FLATTEN_PIXELS = 80'000'000;
// `alone` checks this budget through `raster_size`. At 300 ppi a 612 × 792 pt item takes 2550 ×
// 3300 pixels, about 8.4 million, and a square one fits up to about 1859 pt a side.
constexpr std::uint64_t MAX_EFFECT_PIXELS = 60'000'000;
constexpr double EFFECT_PPI = 300.0;
// Pictures of marked items, the cover and the pages of an EPUB: 2 pixels a point.
constexpr double EPUB_PPI = 144.0;
// The longer side of a placed page in pixels is its points × 300 / 72, held between the two bounds
// below. The upper one is reached at 1920 pt and the lower one at about 15 pt.
constexpr double PLACED_PPI = 300.0;
constexpr double MIN_PLACED_SIDE = 64.0;
constexpr double MAX_PLACED_SIDE = 8000.0;

// None for a missing value, a string such as "3" or a number that is not finite, so callers can
// put their default in with `value_or`.
std::optional<double> number(const json::Value* v) {
    if (!v || !v->is_number()) return std::nullopt;
    const double d = v->get<double>();
    return std::isfinite(d) ? std::optional(d) : std::nullopt;
}

// A page number 1..count as its 0-based position.
std::optional<std::size_t> page_number(const json::Value& v, std::uint64_t count) {
    std::uint64_t n = 0;
    // The JSON library keeps unsigned and signed integers as separate kinds, so both are read. A
    // negative number is turned away before the cast, which would wrap it into a huge one, and a
    // fraction or 2.0 is no page number at all.
    if (v.is_number_unsigned()) n = v.get<std::uint64_t>();
    else if (v.is_number_integer() && v.get<std::int64_t>() >= 0) n = static_cast<std::uint64_t>(v.get<std::int64_t>());
    else return std::nullopt;
    // With 5 pages, 1 gives 0 and 5 gives 4, while 0 and 6 give none. With no pages every number
    // is refused.
    if (n < 1 || n > count) return std::nullopt;
    return static_cast<std::size_t>(n - 1);
}

// Two kinds of emptiness are told apart here: an error stops the export, while a success holding
// no list means that `pages` was not given. Positions in the list are 0-based.
EngineResult<std::optional<std::vector<std::size_t>>> read_pages(const json::Value* v, std::uint64_t count) {
    if (!v || v->is_null()) return std::nullopt;
    // Fractions count as numbers here too, so 2.5 enters this branch and is then refused by
    // `page_number` with the value named in the error.
    if (v->is_number()) {
        if (auto n = page_number(*v, count)) return std::vector<std::size_t>{*n};
        return std::unexpected(bad(EXPORT_PDF, said("bad page {}", json::to_compact(*v))));
    }
    if (v->is_string()) {
        auto list = pdf::parse_page_range(v->get_ref<const std::string&>(), count);
        if (!list) return std::unexpected(bad(EXPORT_PDF, list.error().message()));
        return std::move(*list);
    }
    if (v->is_array()) {
        std::vector<std::size_t> out;
        // The order and any repeats are kept: [3, 1, 3] becomes 2, 0, 2. One bad entry fails the
        // whole list, and an empty array gives an empty list, which differs from leaving `pages`
        // out.
        for (const json::Value& e : *v) {
            auto n = page_number(e, count);
            if (!n) return std::unexpected(bad(EXPORT_PDF, said("bad page {}", json::to_compact(e))));
            out.push_back(*n);
        }
        return out;
    }
    return std::unexpected(bad(EXPORT_PDF, said("bad `pages`: {}", json::to_compact(*v))));
}

// Strict on purpose of type: a missing value, 1 or "true" all count as false.
bool is_true(const json::Value* v) { return v && v->is_boolean() && v->get<bool>(); }

// ---- images in the export copy

doc::LayerId first_layer(const doc::Document& d) { return d.layers.empty() ? doc::LayerId{} : d.layers.front().id; }

// A PNG asset under a fresh identifier; its name from `name` and that identifier.
doc::AssetId add_png(doc::Document& d, std::vector<std::uint8_t> png, std::uint32_t width, std::uint32_t height,
                     const std::function<std::string(doc::AssetId)>& name) {
    // The counter is raised before it is read, and `image_item` draws on the same counter, so
    // assets and items added to one working copy never share a number.
    const doc::AssetId id{++d.nextId};
    auto asset = std::make_shared<doc::Asset>();
    asset->id = id;
    asset->name = name(id);
    asset->mime = "image/png";
    asset->pixels = std::array<std::uint32_t, 2>{width, height};
    asset->page = 0;
    // The bytes are held as shared constant data, so whoever holds the asset can share them
    // without copying. Callers check that the PNG is not empty before they come here.
    asset->bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(png));
    d.assets[id] = std::move(asset);
    return id;
}

// An image item covering `rect` (its container's coordinates), showing the asset of
// `width` × `height` pixels through `content`.
doc::Item image_item(doc::Document& d, doc::LayerId layer, const geom::Rect& rect, doc::AssetId asset,
                     std::uint32_t width, std::uint32_t height, const geom::Affine& content) {
    doc::Item item =
        doc::Item::new_(doc::ItemId{++d.nextId}, layer, doc::Shape::Rectangle, geom::shapes::rectangle(rect));
    doc::Graphic g;
    g.asset = asset;
    // The graphic's size is in pixels, not points, so `content` has to carry pixel coordinates to
    // the container's. `onto` builds such a transform, and `replace_by_picture` builds its own.
    g.size = {static_cast<double>(width), static_cast<double>(height)};
    g.xf = content;
    item.content = std::move(g);
    return item;
}

// The pixels onto `rect`.
geom::Affine onto(const geom::Rect& rect, std::uint32_t width, std::uint32_t height) {
    // Scales first, then moves. For a rectangle from (10, 20) to (110, 70) and 200 × 100 pixels
    // both scales are 0.5, and the pixel corner (200, 100) lands on (110, 70). Neither pixel side
    // may be zero.
    return geom::Affine::translate({rect.x0, rect.y0}) *
           geom::Affine::scale_non_uniform(rect.width() / width, rect.height() / height);
}

// How far beyond its bounds an item's shadow, glow and stroke may draw, plus `extra`.
double margin(const doc::Item& item, double extra) {
    // Shadow and glow both start at the item's edge, so the larger reach counts and not their sum;
    // the stroke and `extra` are added on top. A shadow of size 5 at distance 7 reaches 8 + 7 + 1
    // = 16, and with a 1 pt stroke and 2 extra the margin is 19.
    double reach = 0.0;
    const doc::Effects& fx = item.effects;
    if (fx.dropShadow.on)
        reach = std::max(0.0, std::abs(fx.dropShadow.size) * 1.6 + std::abs(fx.dropShadow.distance) + 1.0);
    if (fx.outerGlow.on) reach = std::max(reach, std::abs(fx.outerGlow.size) * 1.6 + 1.0);
    const doc::Stroke& s = item.stroke;
    const bool arrows = s.start != doc::Arrowhead::None || s.end != doc::Arrowhead::None;
    // Arrowheads are wider than the line, so the reach is 5.5 times the weight, with the weight
    // taken as at least 0.5. A 1 pt line gives 5.5 and a 0.25 pt line gives 2.75.
    const double stroke = arrows ? std::max(s.weight, 0.5) * 5.5 : s.weight;
    return reach + stroke + extra;
}

// The raster size of `rect` at `scale`, each side 1 to 2^32 − 1; none when the rectangle is not
// finite or the raster would hold more than `budget` pixels.
std::optional<std::pair<std::uint32_t, std::uint32_t>> raster_size(const geom::Rect& rect, double scale,
                                                                   std::uint64_t budget) {
    // The callers take a missing size as "leave this item as it is", so an oversized or endless
    // item is passed over instead of stopping the export.
    if (!rect.is_finite()) return std::nullopt;
    auto side = [&](double length) -> std::optional<std::uint32_t> {
        // Rounded up so that the last partial pixel is covered: 100.2 pt at 300 ppi is 417.5
        // pixels and becomes 418. The raster can therefore reach a little past the rectangle's
        // right and bottom edges.
        const double px = std::ceil(length * scale);
        if (!std::isfinite(px)) return std::nullopt;
        // Clamped before the cast, since converting a double outside the integer's range is
        // undefined. A side of zero length, as a straight line has, becomes one pixel.
        return static_cast<std::uint32_t>(std::clamp(px, 1.0, 4294967295.0));
    };
    auto w = side(rect.width());
    auto h = side(rect.height());
    if (!w || !h) return std::nullopt;
    // Both sides are widened to 64 bits before multiplying. The largest possible product, (2^32 −
    // 1)², still fits, so the budget test cannot be fooled by wrapping.
    if (std::uint64_t(*w) * std::uint64_t(*h) > budget) return std::nullopt;
    return std::pair{*w, *h};
}

// True for a frame whose story is threaded through at least two frames. Taking such a frame out
// would move its text into the others, so `flatten_items` lays the picture above it and the two
// `rasterize_…` tests leave it out.
bool multi_frame_text(const doc::Document& d, const doc::Item& item) {
    const doc::TextFrame* frame = item.content.text();
    if (!frame) return false;
    const doc::Story* story = d.story(frame->story);
    return story && story->frames.size() >= 2;
}

// Some page of the spread shows the items of a parent spread that holds transparency.
bool shows_transparent_parent(const doc::Document& d, const doc::Spread& spread) {
    // `flatten_items` looks only at the spread's own items and would miss transparency that comes
    // from a parent. `flatten` asks this first and, when it holds, turns the pages into images as
    // a whole.
    for (const doc::Page& page : spread.pages) {
        // A page that hides its parent items, or has no parent, draws nothing from a parent spread
        // and so cannot bring transparency in.
        if (!page.showParentItems || !page.parent) continue;
        for (const auto& parent : d.parents) {
            if (!parent || parent->id != *page.parent) continue;
            for (const auto& item : parent->items)
                if (item && item->involves_transparency()) return true;
        }
    }
    return false;
}

// An item inside a group is not found. Positions are looked up again in each document because the
// working copy can differ from the source: a picture inserted by `flatten_items` shifts every item
// after it.
std::optional<std::size_t> top_level_index(const doc::Spread& spread, doc::ItemId id) {
    for (std::size_t i = 0; i < spread.items.size(); ++i)
        if (spread.items[i] && spread.items[i]->id == id) return i;
    return std::nullopt;
}

render::Rendered render_rect(render::Renderer& renderer, const doc::Document& d, const compose::Cache& cache,
                             std::size_t spread, const geom::Rect& rect, double scale, std::uint32_t width,
                             std::uint32_t height, bool paper) {
    render::RenderOptions opts;
    opts.paper = paper;
    // The rectangle's corner is moved to the origin, then scaled to pixels. With x0 = 100 and a
    // scale of 2, the point x = 103 falls on pixel column 6.
    const geom::Affine view = geom::Affine::scale(scale) * geom::Affine::translate({-rect.x0, -rect.y0});
    return renderer.render(d, cache, {render::Placed{doc::SpreadRef::doc(spread), geom::Affine()}}, width, height, view,
                           opts);
}

// The whole-spread case of flattening: every page as one image; false (and nothing changed)
// when a page cannot be rendered.
bool flatten_pages(doc::Document& work, const doc::Document& source, const compose::Cache& cache,
                   render::Renderer& renderer, std::size_t spread, std::uint64_t first_page, double scale,
                   std::uint64_t& regions) {
    // Works in two passes: every page is rendered from `source` before `work` is touched. That
    // order is what lets a failure on the last page leave the working copy unchanged.
    const doc::Spread& from = *source.spreads[spread];
    render::RenderOptions opts;
    opts.paper = true;
    std::vector<render::Rendered> images;
    for (std::size_t p = 0; p < from.pages.size(); ++p) {
        // The renderer counts pages through the whole document, from 0, so the page's place in the
        // spread is added to the spread's first page.
        auto image = renderer.render_page(source, cache, first_page + p, false, scale, opts);
        if (!image) return false;
        images.push_back(std::move(*image));
    }
    doc::Spread& to = doc::make_mut(work.spreads.mut(spread));
    to.items.clear();
    // The images already show the parent items, and leaving them on would draw them a second time
    // with their transparency still live.
    for (doc::Page& page : to.pages) page.showParentItems = false;
    // One image stands for items from several layers, so no single item's layer fits and all the
    // images go on the first layer.
    const doc::LayerId layer = first_layer(work);
    for (std::size_t p = 0; p < images.size(); ++p) {
        const doc::Page& page = to.pages[p];
        // Pages lie side by side in the spread's coordinates: each starts at its own `x`, and all
        // of them at y = 0.
        const geom::Rect rect{page.x, 0.0, page.x + page.width, page.height};
        const render::Rendered& image = images[p];
        auto png = image.to_png();
        if (png.empty()) continue;
        const doc::AssetId asset = add_png(work, std::move(png), image.width, image.height,
                                           [](doc::AssetId id) { return fmt::format("flattened-{}.png", id.value); });
        to.items.push_back(std::make_shared<doc::Item>(
            image_item(work, layer, rect, asset, image.width, image.height, onto(rect, image.width, image.height))));
        ++regions;
    }
    return true;
}

void flatten_items(doc::Document& work, const DocPtr& source, const compose::Cache& cache, render::Renderer& renderer,
                   std::size_t spread, double scale, std::uint64_t& regions) {
    // Items are read from `source` and pictures are written to `work`, so a picture made for one
    // item is never drawn again into the picture of the item above it.
    const doc::Spread& from = *source->spreads[spread];
    for (std::size_t i = 0; i < from.items.size(); ++i) {
        if (!from.items[i]) continue;
        const doc::Item& item = *from.items[i];
        if (item.hidden || !item.involves_transparency()) continue;
        // One point more than the effects reach keeps soft edges from being cut at the picture's
        // border.
        const double m = margin(item, 1.0);
        const geom::Rect rect = item.bounds().inflate(m, m);
        auto size = raster_size(rect, scale, MAX_FLATTEN_PIXELS);
        if (!size) continue;
        // The item with everything beneath it.
        doc::Document beneath = source->clone();
        // Cutting the list after position i drops everything above the item. Paper is drawn as
        // well, so the picture is a finished composite that needs nothing from beneath it.
        doc::make_mut(beneath.spreads.mut(spread)).items.resize(i + 1);
        const render::Rendered image =
            render_rect(renderer, beneath, cache, spread, rect, scale, size->first, size->second, true);
        auto png = image.to_png();
        if (png.empty()) continue;
        // The position in `work` may have moved on from i. If a picture was inserted after item 1,
        // the item at 2 in the source now stands at 3.
        auto at = top_level_index(*work.spreads[spread], item.id);
        if (!at) continue;
        const doc::AssetId asset = add_png(work, std::move(png), image.width, image.height,
                                           [](doc::AssetId id) { return fmt::format("flattened-{}.png", id.value); });
        auto picture = std::make_shared<doc::Item>(image_item(work, item.layer, rect, asset, image.width, image.height,
                                                              onto(rect, image.width, image.height)));
        // Either way the stacking order holds, because the picture takes the item's own place or
        // the one directly above it.
        auto& items = doc::make_mut(work.spreads.mut(spread)).items;
        // A frame whose story runs on stays beneath its picture, so the story keeps its flow.
        if (multi_frame_text(work, *items[*at]))
            items.insert(items.begin() + static_cast<std::ptrdiff_t>(*at) + 1, std::move(picture));
        else items[*at] = std::move(picture);
        ++regions;
    }
}

bool has_soft_effects(const doc::Item& item) {
    // Knockout counts only on a group. The plain feather has no switch and is on whenever its
    // amount is above zero, unlike the other effects, which carry an `on` flag.
    const doc::Effects& fx = item.effects;
    return (item.knockout && item.content.group()) || fx.dropShadow.on || fx.innerShadow.on || fx.outerGlow.on ||
           fx.innerGlow.on || fx.bevel.on || fx.satin.on || fx.directionalFeather.on || fx.feather > 0.0;
}

bool starts_with_pdf(std::span<const std::uint8_t> data) {
    // The length is tested first, so data shorter than four bytes answers false without being read
    // past its end.
    return data.size() >= 4 && std::memcmp(data.data(), "%PDF", 4) == 0;
}

}  // namespace

// Gives the upper limit for the page numbers accepted by `options`. Empty spread slots add
// nothing, and `flatten` and the fixed-layout export pass over them in the same way, so page
// positions agree.
std::uint64_t page_count(const doc::Document& d) {
    std::uint64_t n = 0;
    for (const auto& spread : d.spreads)
        if (spread) n += spread->pages.size();
    return n;
}

// ---- parameters

EngineResult<pdf::PdfOptions> options(const json::Value& params, std::uint64_t count) {
    pdf::PdfOptions out;
    // Without a parameter object the writer's own defaults stand, and nothing below is read.
    if (!params.is_object()) return out;
    auto pages = read_pages(member(params, "pages"), count);
    if (!pages) return std::unexpected(pages.error());
    out.pages = std::move(*pages);
    out.spreads = bool_or(params, "spreads", false);
    out.bleed = bool_or(params, "bleed", false);
    // `true` turns on all three kinds and leaves weight and offset at the defaults of the options.
    // An object turns on only what it names: {crop: true} gives crop marks alone, 0.25 wide and
    // offset by 6.
    if (const json::Value* marks = member(params, "marks")) {
        if (is_true(marks)) {
            out.marks.crop = out.marks.bleed = out.marks.page_info = true;
        } else if (marks->is_object()) {
            out.marks.crop = is_true(member(*marks, "crop"));
            out.marks.bleed = is_true(member(*marks, "bleed"));
            out.marks.page_info = is_true(member(*marks, "pageInfo"));
            out.marks.weight = number(member(*marks, "weight")).value_or(0.25);
            out.marks.offset = number(member(*marks, "offset")).value_or(6.0);
        }
    }
    if (auto standard = str_param(params, "standard")) {
        // An unknown standard is an error rather than a fall back to plain PDF, so nobody receives
        // a file that lacks the conformance they asked for.
        auto parsed = pdf::standard::parse(*standard);
        if (!parsed) return std::unexpected(bad(EXPORT_PDF, said("unknown standard `{}` (none, x4, a2b)", *standard)));
        out.standard = *parsed;
    }
    out.compress_images = bool_or(params, "compressImages", false);
    out.title = str_param(params, "title");
    out.author = str_param(params, "author");
    out.tagged = bool_or(params, "tagged", false);
    out.media = bool_or(params, "media", false);
    out.compress_streams = true;
    return out;
}

// A success without a number means no flattening; that is the answer for a missing value, null and
// false. `true` and "high" both give 300 ppi.
EngineResult<std::optional<double>> flatten_ppi(const json::Value& params) {
    const json::Value* v = member(params, "flatten");
    if (!v || v->is_null() || (v->is_boolean() && !v->get<bool>())) return std::nullopt;
    if (v->is_boolean()) return 300.0;
    if (v->is_string()) {
        const auto& s = v->get_ref<const std::string&>();
        if (s == "high") return 300.0;
        if (s == "medium") return 150.0;
        if (s == "low") return 72.0;
    }
    // A string other than the three names also arrives here, where `number` gives none for it, so
    // it ends in the error below. A number outside the range, such as 20, is refused and not
    // clamped.
    if (auto n = number(v); n && *n >= 36.0 && *n <= 1200.0) return *n;
    return std::unexpected(bad(EXPORT_PDF, "`flatten`: high|medium|low or 36–1200 ppi"));
}

// ---- shared readers

EngineResult<void> write_file(const std::string& path, std::span<const std::uint8_t> bytes) {
    // The document files' writer keeps links, modes and groups as the user set them up.
    if (auto written = format::write_file(path, bytes); !written)
        return std::unexpected(EngineError::doc(written.error().message()));
    return {};
}

// Prefers the cache that the session shares. Otherwise an empty one is made in `own`, which the
// caller must keep alive as long as it uses the returned reference.
const compose::Cache& session_cache(const Session& session, std::unique_ptr<compose::Cache>& own) {
    if (const compose::Cache* shared = session.cache ? session.cache->shared_cache() : nullptr) return *shared;
    own = std::make_unique<compose::Cache>();
    return *own;
}

// Takes the object number after the first "/Kids[" in the bytes: "/Kids[3 0 R 5 0 R]" gives 3.
// `export_pdf` uses it as the target of the opening view.
std::optional<std::uint64_t> first_page_ref(std::span<const std::uint8_t> pdf_bytes) {
    const std::string_view text(reinterpret_cast<const char*>(pdf_bytes.data()), pdf_bytes.size());
    constexpr std::string_view KIDS = "/Kids[";
    const std::size_t at = text.find(KIDS);
    if (at == std::string_view::npos) return std::nullopt;
    std::size_t i = at + KIDS.size();
    std::size_t begin = i;
    while (i < text.size()) {
        // Reading a character moves the index it is given, so a trial copy is moved, and `i`
        // follows only when the character was white space.
        std::size_t next = i;
        if (!json::utf8::is_white_space(json::utf8::next_or_replacement(text, next))) break;
        i = begin = next;
    }
    std::size_t end = begin;
    while (end < text.size()) {
        std::size_t next = end;
        if (json::utf8::is_white_space(json::utf8::next_or_replacement(text, next))) break;
        end = next;
    }
    std::string_view piece = text.substr(begin, end - begin);
    // A leading plus sign is accepted, so "+12" reads as 12. Anything else that is not a digit
    // makes the result none.
    if (piece.starts_with('+')) piece.remove_prefix(1);
    if (piece.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (const char c : piece) {
        if (c < '0' || c > '9') return std::nullopt;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tests for overflow before multiplying. With n = 1844674407370955161 a next digit of 5
        // just fits in 64 bits, while a 6 is refused.
        if (n > (UINT64_MAX - digit) / 10) return std::nullopt;
        n = n * 10 + digit;
    }
    return n;
}

namespace {

// Appends the composed line's text without private-use marks and a "\n", unless it is blank;
// `prefix` (a note's number) goes before the first line written.
void line_text(std::string_view text, const compose::FrameLines& lines, const compose::Line& line, std::string& out,
               std::string& prefix) {
    // The line's offsets come from the composed text. Holding both within `text`, and the end at
    // or after the start, keeps `substr` from throwing and gives an empty piece at worst.
    const std::size_t a = std::min(lines.first_byte(line), text.size());
    const std::size_t b = std::max(a, std::min(lines.end_byte(line), text.size()));
    const std::string_view piece = text.substr(a, b - a);
    std::string kept;
    bool blank = true;
    // The loop has no step of its own because decoding a character moves `i` past it.
    for (std::size_t i = 0; i < piece.size();) {
        const std::size_t from = i;
        const char32_t c = json::utf8::next_or_replacement(piece, i);
        // Skipped before the blank test, so a line that holds nothing but such marks counts as
        // blank and writes nothing.
        if (c >= 0xE000 && c <= 0xF8FF) continue;
        // The original bytes are copied, not the decoded character, so a malformed sequence passes
        // through as it stood in the story.
        kept.append(piece.substr(from, i - from));
        if (!json::utf8::is_white_space(c)) blank = false;
    }
    // Returning before the prefix is used leaves a note's number waiting for the first line that
    // has visible text.
    if (blank) return;
    while (!kept.empty() && kept.back() == '\n') kept.pop_back();
    out += prefix;
    prefix.clear();
    out += kept;
    out += '\n';
}

// The text of a virtual frame's story (a cell's, a note's), with the tables and notes inside it.
void nested_text(const std::shared_ptr<const compose::ComposedStory>& composed,
                 const std::shared_ptr<const std::string>& text, std::string& out, std::string prefix, int depth);

// How deeply cells and notes are followed into one another: deeper than any table a person makes.
constexpr int MAX_NESTING = 8;

// One frame's lines in placement order, each table's cells after its placeholder line, then the
// frame's footnotes with their numbers.
void frame_text(const compose::FrameText& frame, std::string_view text, std::string& out, std::string& prefix,
                int depth) {
    // Calls `nested_text` for cells and notes, which calls back here one level deeper. At the
    // depth limit a frame still gives its own lines but no longer enters its tables and notes, so
    // the recursion ends.
    for (std::size_t i = 0; i < frame.lines.size(); ++i) {
        line_text(text, frame.lines, frame.lines[i], out, prefix);
        if (depth >= MAX_NESTING) continue;
        // `table.line` is the index of the line that holds the table. A cell marked `repeated` is
        // passed over, so its text is not written again.
        for (const compose::TableFrag& table : frame.tables)
            if (table.line == i)
                for (const compose::PlacedCell& cell : table.cells)
                    if (!cell.repeated) nested_text(cell.composed, cell.text, out, {}, depth + 1);
    }
    if (depth >= MAX_NESTING) return;
    // A note labelled 1 starts with "1 " before its first line with text. A note without a label
    // gets no prefix, not even the space.
    for (const compose::PlacedNote& note : frame.notes)
        nested_text(note.composed, note.text, out, note.label.empty() ? std::string() : note.label + " ", depth + 1);
}

void nested_text(const std::shared_ptr<const compose::ComposedStory>& composed,
                 const std::shared_ptr<const std::string>& text, std::string& out, std::string prefix, int depth) {
    // The prefix is taken by value and then shared by all the frames, so the number is written
    // once even when the first frame is blank.
    if (!composed || !text) return;
    for (const compose::FrameText& frame : composed->frames) frame_text(frame, *text, out, prefix, depth);
}

}  // namespace

std::string page_text(const doc::Document& document, const compose::Cache& cache, std::uint64_t page) {
    std::string out;
    // The text follows the order of the document's stories and not the position of frames on the
    // page. A threaded story gives each page only the part that its frames there hold.
    for (const auto& [id, story] : document.stories) {
        if (!story) continue;
        const auto composed = cache.get(document, id);
        if (!composed) continue;
        // The composed lines hold byte offsets into this flat text, so it must come from the same
        // document that the cache was asked about.
        const std::string flat = story->text.str();
        for (const compose::FrameText& frame : composed->frames) {
            if (document.page_of_item(frame.item) != page) continue;
            // Body text has no number before it, but `frame_text` takes the prefix by reference
            // and so needs a variable.
            std::string none;
            frame_text(frame, flat, out, none, 0);
        }
    }
    return out;
}

// ---- preparations

Prepared flatten(const DocPtr& document, const compose::Cache& cache, double ppi) {
    // There are 72 points to the inch, so 300 ppi gives about 4.17 pixels a point and 72 ppi gives
    // exactly one.
    const double scale = ppi / 72.0;
    // All changes go into this copy. `document` stays as it was and remains the source of every
    // render below.
    doc::Document work = document->clone();
    render::Renderer renderer;
    renderer.threads = render::default_threads();
    Prepared out;
    std::uint64_t first_page = 0;
    for (std::size_t s = 0; s < document->spreads.size(); ++s) {
        if (!document->spreads[s]) continue;
        const doc::Spread& spread = *document->spreads[s];
        // Two ways to flatten: whole pages when transparency comes in through a parent spread,
        // otherwise only the items that involve it, which leaves the rest of the spread as live
        // text and vectors.
        if (shows_transparent_parent(*document, spread)) {
            if (!flatten_pages(work, *document, cache, renderer, s, first_page, scale, out.images)) {
                Said skipped =
                    said("transparency flattening skipped on spread {} (a page is too large to render)", s + 1);
                out.warnings.push_back(skipped.text());
                out.reasons.push_back(std::move(skipped));
            }
        } else {
            flatten_items(work, document, cache, renderer, s, scale, out.images);
        }
        // Counted on even when the spread was skipped, because the position belongs to the
        // document. Spreads of 1, 2 and 2 pages start at 0, 1 and 3.
        first_page += spread.pages.size();
    }
    out.doc = std::make_shared<const doc::Document>(std::move(work));
    return out;
}

Prepared rasterize_placed_pdfs(const DocPtr& document) {
    // Starts as the unchanged document, so when nothing qualifies the caller gets the same pointer
    // back and no copy is made.
    Prepared out{document, 0, {}, {}};
    std::vector<doc::ItemId> found;
    for (const doc::ItemId id : document->all_items()) {
        const doc::Item* item = document->item(id);
        // Only graphics with layers switched off need this. Whether the asset really is a PDF is
        // tested in the loop below, by its first bytes.
        if (item && item->content.graphic() && !item->pdfHiddenLayers.empty()) found.push_back(id);
    }
    if (found.empty()) return out;
    doc::Document work = document->clone();
    for (const doc::ItemId id : found) {
        const doc::Item& item = *work.item(id);
        const doc::Graphic& g = *item.content.graphic();
        auto asset = work.assets.find(g.asset);
        if (asset == work.assets.end() || !asset->second || !starts_with_pdf(asset->second->data())) continue;
        // A 612 × 792 page gives 792 × 300 / 72 = 3300 pixels for its longer side.
        const double longer = std::max(g.size[0], g.size[1]) * PLACED_PPI / 72.0;
        if (!std::isfinite(longer)) continue;  // no size to draw it at: it stays as placed
        // A 10 pt graphic would come to about 42 pixels and is raised to 64, while one of 2400 pt
        // would come to 10000 and is held at 8000.
        const double bound = std::clamp(longer, MIN_PLACED_SIDE, MAX_PLACED_SIDE);
        // Holding the asset by its own pointer keeps its data and name usable while `add_png` puts
        // a new entry into the same table.
        const std::shared_ptr<const doc::Asset> placed = asset->second;
        auto png =
            render::pdf_page_png(placed->data(), placed->page, static_cast<std::uint32_t>(bound), item.pdfHiddenLayers);
        if (!png || png->empty()) continue;
        auto size = render::image_size(*png);
        if (!size) continue;
        // The new name is the placed one with an ending added, so "logo.pdf" becomes
        // "logo.pdf.png".
        const doc::AssetId made = add_png(work, std::move(*png), size->width, size->height,
                                          [&](doc::AssetId) { return fmt::format("{}.png", placed->name); });
        // Only the asset is swapped. The graphic keeps its size and transform, and the item its
        // frame and effects, so the picture sits exactly where the PDF was placed.
        work.item_mut(id)->content.graphic()->asset = made;
        ++out.images;
    }
    out.doc = std::make_shared<const doc::Document>(std::move(work));
    return out;
}

// The test that `separate_effects` hands to `qualifying`. Threaded frames are left out even when
// they have effects, since a picture in their place would break the story's flow.
bool rasterize_effects(const doc::Document& document, const doc::Item& item) {
    return has_soft_effects(item) && !multi_frame_text(document, item);
}

namespace {

// A raster with the spread area it was drawn for. Its top left pixel lies on the rectangle's
// corner, but its far edges can pass the rectangle by less than a pixel, so its true extent is
// pixels divided by scale.
struct Raster {
    geom::Rect rect;
    render::Rendered image;
};

// The item drawn alone, with its effects, over its bounds grown by its effects' reach: nothing
// beneath it, no parent items, no paper. `change` alters the item drawn. None when the raster
// is too large or the bounds are not finite.
std::optional<Raster> alone(render::Renderer& renderer, const doc::Document& document, const compose::Cache& cache,
                            std::size_t s, std::size_t at, double scale,
                            const std::function<void(doc::Item&)>& change = {}) {
    const doc::Item& item = *document.spreads[s]->items[at];
    // Taken from the unchanged item even when `change` alters what is drawn. All renders of one
    // item at one scale therefore share the same rectangle and size, which lets `coverage` compare
    // them pixel by pixel.
    const double m = margin(item, 2.0);
    const geom::Rect rect = item.bounds().inflate(m, m);
    auto size = raster_size(rect, scale, MAX_EFFECT_PIXELS);
    if (!size) return std::nullopt;
    doc::Document copy = document.clone();
    doc::Spread& spread = doc::make_mut(copy.spreads.mut(s));
    if (change) {
        // The change is made on a copy of the item, as the original is still shared with the
        // document being read.
        auto changed = std::make_shared<doc::Item>(item);
        change(*changed);
        spread.items = {std::move(changed)};
    } else {
        spread.items = {document.spreads[s]->items[at]};
    }
    // Parent items would leave their own alpha in the raster, which would then be taken for part
    // of the item or its effect.
    for (doc::Page& page : spread.pages) page.showParentItems = false;
    return Raster{rect, render_rect(renderer, copy, cache, s, rect, scale, size->first, size->second, false)};
}

// Replaces the item by a picture of it; the asset made, or none.
std::optional<doc::AssetId> replace_by_picture(doc::Document& work, std::size_t s, const doc::Item& item,
                                               const Raster& raster, double ppi) {
    // Both ways to fail come before the asset is added, so a failure leaves `work` without a stray
    // asset and with the item still in place.
    auto png = raster.image.to_png();
    if (png.empty()) return std::nullopt;
    auto in_work = top_level_index(*work.spreads[s], item.id);
    if (!in_work) return std::nullopt;
    const render::Rendered& image = raster.image;
    const doc::AssetId asset = add_png(work, std::move(png), image.width, image.height,
                                       [](doc::AssetId a) { return fmt::format("effects-{}.png", a.value); });
    // Scaled by the resolution and not stretched to the rectangle, so pixels keep their true size.
    // At 300 ppi a 100.2 pt wide item has 418 pixels, which cover 100.32 pt.
    const geom::Affine content =
        geom::Affine::translate({raster.rect.x0, raster.rect.y0}) * geom::Affine::scale(72.0 / ppi);
    doc::Item picture = image_item(work, item.layer, raster.rect, asset, image.width, image.height, content);
    // The picture is a new item, so the alternative text and export options must be carried over
    // or they would be lost from the output.
    picture.altText = item.altText;
    picture.exportOptions = item.exportOptions;
    doc::make_mut(work.spreads.mut(s)).items[*in_work] = std::make_shared<doc::Item>(std::move(picture));
    return asset;
}

// The candidates of `rasterize_where`: (spread, item) in spread order, then list order.
std::vector<std::pair<std::size_t, doc::ItemId>> qualifying(const doc::Document& document, Qualifies qualifies) {
    // Only items standing directly on a spread are tried; one inside a group is not looked at by
    // itself. Identifiers are returned instead of positions, so they still hold once a working
    // copy has been changed.
    std::vector<std::pair<std::size_t, doc::ItemId>> found;
    for (std::size_t s = 0; s < document.spreads.size(); ++s) {
        if (!document.spreads[s]) continue;
        for (const auto& item : document.spreads[s]->items)
            if (item && !item->hidden && qualifies(document, *item)) found.emplace_back(s, item->id);
    }
    return found;
}

// Effects the writer can paint as inks through masks while the item keeps its own: every soft
// effect of an item that is not a group (a group's members draw no effects of their own).
bool masks_serve(const doc::Item& item) { return !item.content.group(); }
// The coverage of an effect alone: what the item with the effect covers beyond what it covers
// without it, where the item leaves room (a ≥ b, with = b + e × (1 − b)).
std::vector<std::uint8_t> coverage(const render::Rendered& with, const render::Rendered& without) {
    const std::size_t n = std::size_t(with.width) * with.height;
    std::vector<std::uint8_t> out(n, 0);
    // Rasters that cannot be compared give a mask of zeros, which adds nothing to the page.
    if (without.width != with.width || without.height != with.height || with.pixels.size() != n * 4 ||
        without.pixels.size() != n * 4)
        return out;
    for (std::size_t i = 0; i < n; ++i) {
        const int a = with.pixels[i * 4 + 3];
        const int b = without.pixels[i * 4 + 3];
        // Where the item is already opaque there is no room for the effect, and the division below
        // would be by zero. Where nothing was added the mask stays at zero.
        if (b >= 255 || a <= b) continue;
        // Solves the formula above for e, rounding to the nearest step. With a = 200 and b = 100
        // this is (100 × 255 + 77) / 155 = 165, and 100 + 165 × 155 / 255 leads back to 200.
        out[i] = static_cast<std::uint8_t>(std::min(255, ((a - b) * 255 + (255 - b) / 2) / (255 - b)));
    }
    return out;
}

// The raster in CMYK through the working CMYK profile, its alpha kept apart.
pdf::CmykRaster in_cmyk(const render::Rendered& image) {
    const std::size_t n = std::size_t(image.width) * image.height;
    auto cmyk = std::make_shared<std::vector<std::uint8_t>>(n * 4, 0);
    auto alpha = std::make_shared<std::vector<std::uint8_t>>(n, 0);
    // The second test stops at the end of the pixel data, so a short buffer leaves the remaining
    // pixels clear.
    for (std::size_t i = 0; i < n && i * 4 + 3 < image.pixels.size(); ++i) {
        const std::uint8_t* p = &image.pixels[i * 4];
        (*alpha)[i] = p[3];
        // A clear pixel keeps zero ink, and skipping it avoids dividing by an alpha of zero.
        if (p[3] == 0) continue;
        const float a = p[3] / 255.0f;
        // The raster's colours are multiplied by their alpha, so they are divided by it before the
        // profile is applied. A red of 64 at an alpha of 128 is a true red of 0.5.
        const color::Cmyk4 c = render::cmyk_lut::cmyk_lut(p[0] / 255.0f / a, p[1] / 255.0f / a, p[2] / 255.0f / a);
        for (std::size_t k = 0; k < 4; ++k)
            (*cmyk)[i * 4 + k] = static_cast<std::uint8_t>(std::lround(std::clamp(c[k], 0.0f, 1.0f) * 255.0f));
    }
    return pdf::CmykRaster{image.width, image.height, std::move(cmyk), std::move(alpha)};
}

}  // namespace

Prepared rasterize_where(const DocPtr& document, const compose::Cache& cache, Qualifies qualifies, double ppi) {
    Prepared out{document, 0, {}, {}};
    const auto found = qualifying(*document, qualifies);
    if (found.empty()) return out;
    const double scale = ppi / 72.0;
    doc::Document work = document->clone();
    render::Renderer renderer;
    renderer.threads = render::default_threads();
    for (const auto& [s, id] : found) {
        // The position is looked up in `document`, which every picture is drawn from, so
        // replacements already made in `work` do not show up in later pictures.
        auto at = top_level_index(*document->spreads[s], id);
        if (!at) continue;
        const auto raster = alone(renderer, *document, cache, s, *at, scale);
        // An item that could not be drawn or encoded stays live in the copy and is not counted.
        if (raster && replace_by_picture(work, s, *document->spreads[s]->items[*at], *raster, ppi)) ++out.images;
    }
    out.doc = std::make_shared<const doc::Document>(std::move(work));
    return out;
}

namespace {

// The item with every effect off, opaque and unblended: the writer gives each effect its own
// opacity and blend mode, and the item its own.
void plain(doc::Item& it) {
    it.opacity = 1.0f;
    it.blend = color::BlendMode::Normal;
    it.effects = doc::Effects{};
}

// Nothing of the item but its path: an effect drawn on it alone leaves its coverage in the
// raster's alpha.
void ghost(doc::Item& it) {
    // Callers turn on what they want after this call, because `plain` has just cleared every
    // effect.
    plain(it);
    it.fill.swatch = doc::SWATCH_NONE;
    it.stroke.swatch = doc::SWATCH_NONE;
    it.content = doc::Content{};
}

// The alpha of a raster, one byte a pixel.
std::vector<std::uint8_t> alpha_of(const render::Rendered& image) {
    const std::size_t n = std::size_t(image.width) * image.height;
    std::vector<std::uint8_t> out(n, 0);
    // Pixels missing from the raster's data stay at zero, as in `in_cmyk`.
    for (std::size_t i = 0; i < n && i * 4 + 3 < image.pixels.size(); ++i) out[i] = image.pixels[i * 4 + 3];
    return out;
}

// The item's soft effects as masks for the writer, in the order the screen draws them: the glow
// and the shadow beneath the item, its feathers as the mask it is shown through, then its inner
// shadow, inner glow, satin and bevel over it, each in its colour, opacity and blend mode.
std::vector<pdf::EffectMask> masks_of(render::Renderer& renderer, const doc::Document& document,
                                      const compose::Cache& cache, std::size_t s, std::size_t at, double scale) {
    const doc::Item& item = *document.spreads[s]->items[at];
    const doc::Effects& fx = item.effects;
    std::vector<pdf::EffectMask> masks;
    const auto add = [&](const Raster& r, std::vector<std::uint8_t> coverage, const std::string& swatch,
                         float opacity, pdf::EffectPlace place, color::BlendMode blend) {
        // The far edges are worked out from the pixel counts, not from the rectangle, so each mask
        // pixel keeps its true size on the page. 418 pixels at 300 ppi end 100.32 pt after the
        // start.
        masks.push_back(pdf::EffectMask{swatch, opacity, r.rect.x0, r.rect.y0, r.rect.x0 + r.image.width / scale,
                                        r.rect.y0 + r.image.height / scale, r.image.width, r.image.height,
                                        std::make_shared<const std::vector<std::uint8_t>>(std::move(coverage)), place,
                                        blend});
    };
    // Every call draws the item afresh with one change, so an item with several effects costs
    // several renders, each of them over the same area.
    const auto render = [&](auto&& change) { return alone(renderer, document, cache, s, at, scale, change); };

    if (fx.outerGlow.on || fx.dropShadow.on) {
        // Drawn as their own coverage at full strength, over what the item covers alone.
        const auto without = render(plain);
        // These effects are drawn with the item present, so the item's own coverage must be taken
        // away again. If either render is missing, the effect gets no mask.
        const auto beneath = [&](const std::string& swatch, float opacity, auto&& turn_on) {
            const auto with = render([&](doc::Item& it) {
                plain(it);
                turn_on(it);
            });
            if (without && with)
                add(*with, coverage(with->image, without->image), swatch, opacity, pdf::EffectPlace::Beneath,
                    color::BlendMode::Normal);
        };
        // The glow beneath the shadow, as the screen draws them.
        if (fx.outerGlow.on)
            beneath(fx.outerGlow.color, fx.outerGlow.opacity, [&](doc::Item& it) {
                it.effects.outerGlow = fx.outerGlow;
                // The effect is drawn at full strength because its real opacity goes to the writer
                // with the mask. Drawn at 0.5 here it would be weakened twice, to 0.25. The other
                // effects below follow the same rule.
                it.effects.outerGlow.opacity = 1.0f;
            });
        if (fx.dropShadow.on)
            beneath(fx.dropShadow.color, fx.dropShadow.opacity, [&](doc::Item& it) {
                it.effects.dropShadow = fx.dropShadow;
                it.effects.dropShadow.opacity = 1.0f;
            });
    }

    if (fx.feather > 0.0 || fx.directionalFeather.on) {
        // The feathers of a solid body of the item's path and stroke.
        const auto body = render([&](doc::Item& it) {
            // The solid black that follows makes the raster's alpha show nothing but the feathered
            // shape; the item's own colours and content would let their transparency into the
            // mask.
            ghost(it);
            it.fill.swatch = doc::SWATCH_BLACK;
            // A body stroke is drawn only when the item has one, so that the feather starts from
            // the item's real outer edge.
            if (item.stroke.swatch != doc::SWATCH_NONE) it.stroke.swatch = doc::SWATCH_BLACK;
            it.effects.feather = fx.feather;
            it.effects.directionalFeather = fx.directionalFeather;
        });
        if (body) add(*body, alpha_of(body->image), {}, 1.0f, pdf::EffectPlace::Body, color::BlendMode::Normal);
    }

    // The ghost paints nothing by itself, so the raster's alpha already is the effect's coverage,
    // and no second render has to be subtracted as for the effects beneath.
    const auto inside = [&](const std::string& swatch, float opacity, color::BlendMode blend, auto&& turn_on) {
        const auto drawn = render([&](doc::Item& it) {
            ghost(it);
            turn_on(it.effects);
        });
        if (drawn) add(*drawn, alpha_of(drawn->image), swatch, opacity, pdf::EffectPlace::Inside, blend);
    };
    if (fx.innerShadow.on)
        inside(fx.innerShadow.color, fx.innerShadow.opacity, color::BlendMode::Multiply, [&](doc::Effects& e) {
            e.innerShadow = fx.innerShadow;
            e.innerShadow.opacity = 1.0f;
        });
    if (fx.innerGlow.on)
        inside(fx.innerGlow.color, fx.innerGlow.opacity, color::BlendMode::Screen, [&](doc::Effects& e) {
            e.innerGlow = fx.innerGlow;
            e.innerGlow.opacity = 1.0f;
        });
    if (fx.satin.on)
        inside(fx.satin.color, fx.satin.opacity, color::BlendMode::Multiply, [&](doc::Effects& e) {
            e.satin = fx.satin;
            e.satin.opacity = 1.0f;
        });
    if (fx.bevel.on) {
        // A bevel has two colours with their own opacity and blend mode, so it becomes two masks.
        // Each is drawn with the other half's opacity at zero to keep highlight and shadow apart.
        inside(fx.bevel.highlight, fx.bevel.highlightOpacity, color::BlendMode::Screen, [&](doc::Effects& e) {
            e.bevel = fx.bevel;
            e.bevel.highlightOpacity = 1.0f;
            e.bevel.shadowOpacity = 0.0f;
        });
        inside(fx.bevel.shadow, fx.bevel.shadowOpacity, color::BlendMode::Multiply, [&](doc::Effects& e) {
            e.bevel = fx.bevel;
            e.bevel.highlightOpacity = 0.0f;
            e.bevel.shadowOpacity = 1.0f;
        });
    }
    return masks;
}

}  // namespace

// Splits the items between two routes. Those that masks serve stay live, with their masks in
// `settings` under the item's id, and groups become pictures in the returned document. The writer
// must therefore be given these settings and this document together.
Prepared separate_effects(const DocPtr& document, const compose::Cache& cache, pdf::PdfOptions& settings,
                          bool cmyk) {
    Prepared out{document, 0, {}, {}};
    const auto found = qualifying(*document, rasterize_effects);
    if (found.empty()) return out;
    const double scale = EFFECT_PPI / 72.0;
    doc::Document work = document->clone();
    render::Renderer renderer;
    renderer.threads = render::default_threads();
    std::vector<std::string> names;
    for (const auto& [s, id] : found) {
        auto at = top_level_index(*document->spreads[s], id);
        if (!at) continue;
        const doc::Item& item = *document->spreads[s]->items[*at];
        if (masks_serve(item)) {
            auto masks = masks_of(renderer, *document, cache, s, *at, scale);
            // When no mask could be drawn there is no entry for the item, and it stays in the
            // document unchanged.
            if (!masks.empty()) settings.effect_masks[id.value] = std::move(masks);
            continue;
        }
        const auto raster = alone(renderer, *document, cache, s, *at, scale);
        if (!raster) continue;
        const auto asset = replace_by_picture(work, s, item, *raster, EFFECT_PPI);
        if (!asset) continue;
        // Keyed by the new asset, so the writer can find the CMYK form of the picture. The RGB
        // picture stays in the document beside it.
        if (cmyk) settings.cmyk_rasters[asset->value] = in_cmyk(raster->image);
        // Described from the original document, since in `work` a picture has already taken the
        // item's place.
        names.push_back(doc::item_on_page(*document, item));
        ++out.images;
    }
    // Names only the objects that became images. Items served by masks keep their live content and
    // are not reported.
    if (!names.empty()) {
        Said w = said("{} object(s) with soft effects (inner shadows and glows, feathers, bevels, satin) or knockout "
                      "groups exported as images: {}",
                      names.size(), fmt::format("{}", fmt::join(names, ", ")));
        out.warnings.push_back(w.text());
        out.reasons.push_back(std::move(w));
    }
    out.doc = std::make_shared<const doc::Document>(std::move(work));
    return out;
}

Prepared prepare_pages(const DocPtr& document, const compose::Cache& cache, pdf::PdfOptions& settings) {
    // Placed PDFs come first because the effects step draws from the document this returns, so a
    // group that holds such a PDF is pictured with the hidden layers off. Item ids do not change
    // here, so the masks still match.
    const Prepared placed = rasterize_placed_pdfs(document);
    Prepared effects = separate_effects(
        placed.doc, cache, settings, pdf::transitions::blends_in_cmyk(settings.standard, placed.doc->settings->blendSpace));
    // The total covers both steps, while the warning below counts the placed PDFs alone.
    effects.images += placed.images;
    if (placed.images > 0) {
        Said w = said("{} placed PDF(s) with hidden layers exported as images", placed.images);
        effects.warnings.push_back(w.text());
        effects.reasons.push_back(std::move(w));
    }
    return effects;
}

// With `always` the `warnings` list is written even when it is empty, so a reader can rely on the
// key.
void put_warnings(json::Value& out, const pdf::ExportReport& report, const Prepared& drawn, bool always) {
    std::vector<std::string> warnings = report.warnings;
    std::vector<Said> reasons;
    // The report's reasons add only templates, as their texts are already in `report.warnings`.
    // Those from the preparation bring both text and template.
    for (const pdf::Warning& w : report.reasons) reasons.emplace_back(w.key, w.args);
    for (const Said& w : drawn.reasons) {
        warnings.push_back(w.text());
        reasons.push_back(w);
    }
    if (always || !warnings.empty()) out["warnings"] = warnings;
    if (!reasons.empty()) out["warningReasons"] = reasons_value(reasons);
}

// ---- the command

EngineResult<json::Value> export_pdf(Session& session, const json::Value& params) {
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    // Holding the pointer keeps this version of the document for the whole export.
    const DocPtr snapshot = state->doc;
    auto settings = options(params, page_count(*snapshot));
    if (!settings) return std::unexpected(settings.error());
    auto ppi = flatten_ppi(params);
    if (!ppi) return std::unexpected(ppi.error());

    // Declared ahead of the reference taken from it, so a cache made for this export lives until
    // the function returns.
    std::unique_ptr<compose::Cache> own;
    const compose::Cache* cache = &session_cache(session, own);

    DocPtr current = snapshot;
    std::optional<Prepared> flattened;
    // The inner optional decides: no flattening leaves `current` as the snapshot. Flattening must
    // come before `prepare_pages`, as an item replaced by its flattened picture has no effects
    // left that would need masks.
    if (*ppi) {
        flattened = flatten(current, *cache, **ppi);
        current = flattened->doc;
    }
    const Prepared drawn = prepare_pages(current, *cache, *settings);
    current = drawn.doc;

    // `current` and `settings` belong together from here on, since the masks and CMYK rasters
    // refer to ids in this very document.
    auto report = pdf::export_pdf_with_report(current, *cache, *settings);
    if (!report) return std::unexpected(EngineError::doc(report.error().message()));
    pdf::Bytes file = std::move(report->bytes);
    std::vector<std::string> warnings = std::move(report->warnings);
    // One entry for each sheet of the PDF, giving the spread it shows. The transparency flags,
    // page timings and transitions below are all lists in this sheet order.
    const std::vector<std::size_t> sheet_spread = pdf::sheet_spreads(*current, *settings);
    const doc::Document& d = *current;

    // Pages that show transparency blend in the document's space.
    std::vector<bool> flagged;
    for (const std::size_t s : sheet_spread) {
        const bool transparent =
            s < d.spreads.size() && d.spreads[s] && std::ranges::any_of(d.spreads[s]->items, [](const auto& item) {
                return item && item->involves_transparency();
            });
        flagged.push_back(transparent);
    }
    // This and the updates below each take the finished file and give back a new one. When one
    // fails, the file from the step before is kept and a warning added, so the export still
    // succeeds.
    if (std::ranges::find(flagged, true) != flagged.end()) {
        const bool cmyk = pdf::transitions::blends_in_cmyk(settings->standard, d.settings->blendSpace);
        if (auto updated = pdf::transitions::add_blend_space(file, flagged, cmyk)) file = std::move(*updated);
        else warnings.emplace_back("the transparency blend space couldn't be set");
    }

    if (params.is_object() && !params.empty()) {
        std::string entries;
        // A PDF has a single page mode, so full screen wins when the bookmarks panel is asked for
        // as well.
        if (is_true(member(params, "fullScreen"))) entries += "/PageMode/FullScreen";
        else if (is_true(member(params, "bookmarksPanel"))) entries += "/PageMode/UseOutlines";
        if (auto layout = str_param(params, "pageLayout")) {
            static constexpr std::pair<std::string_view, std::string_view> LAYOUTS[] = {
                {"single", "/PageLayout/SinglePage"},
                {"continuous", "/PageLayout/OneColumn"},
                {"twoUp", "/PageLayout/TwoPageLeft"},
                {"twoUpCover", "/PageLayout/TwoPageRight"},
                {"twoUpContinuous", "/PageLayout/TwoColumnRight"}};
            auto it = std::ranges::find(LAYOUTS, *layout, &std::pair<std::string_view, std::string_view>::first);
            // Nothing has been delivered yet at this point, so a bad layout or view ends in an
            // error without a file being written.
            if (it == std::end(LAYOUTS))
                return std::unexpected(bad(EXPORT_PDF, said("unknown pageLayout `{}`", *layout)));
            entries += it->second;
        }
        if (auto view = str_param(params, "view")) {
            std::string_view dest;
            if (*view == "fitPage") dest = "/Fit";
            else if (*view == "fitWidth") dest = "/FitH null";
            else if (*view == "actual") dest = "/XYZ null null 1";
            else return std::unexpected(bad(EXPORT_PDF, said("unknown view `{}` (fitPage, fitWidth, actual)", *view)));
            // With first page object 3 and "fitPage" the entry reads /OpenAction[3 0 R/Fit]. When
            // no page object is found, the entry is left out and the others are still added.
            if (auto first = first_page_ref(file)) entries += fmt::format("/OpenAction[{} 0 R{}]", *first, dest);
        }
        if (!entries.empty()) {
            if (auto updated = pdf::transitions::add_catalog_entries(file, entries)) file = std::move(*updated);
            else warnings.emplace_back("the PDF view options couldn't be set");
        }

        // Zero, negative and non-numeric values set no timing. A value of 5 puts "/Dur 5.00" on
        // every sheet.
        if (auto seconds = number(member(params, "advanceSeconds")); seconds && *seconds > 0.0) {
            pdf::transitions::PageEntries timings(sheet_spread.size(), fmt::format("/Dur {:.2f}", *seconds));
            if (auto updated = pdf::transitions::add_page_entries(file, timings)) file = std::move(*updated);
            else warnings.emplace_back("page timings couldn't be set");
        }
    }

    std::vector<std::optional<doc::PageTransition>> transitions;
    for (const std::size_t s : sheet_spread) {
        const doc::Spread* spread = s < d.spreads.size() ? d.spreads[s].get() : nullptr;
        // A sheet can show several pages but has one transition, so the spread's first page
        // decides.
        transitions.push_back(spread && !spread->pages.empty() ? spread->pages.front().transition : std::nullopt);
    }
    if (std::ranges::any_of(transitions, [](const auto& t) { return t.has_value(); })) {
        if (auto updated = pdf::transitions::add_transitions(file, transitions)) file = std::move(*updated);
        else warnings.emplace_back("page transitions couldn't be added to this PDF");
    }

    // The warnings with values in them, also as their templates, for the interface to translate.
    std::vector<Said> reasons;
    // The texts of these were taken from the report above, so only the templates are added. `warn`
    // adds both forms for the warnings that this export makes itself.
    for (pdf::Warning& w : report->reasons) reasons.emplace_back(std::move(w.key), std::move(w.args));
    const auto warn = [&](Said w) {
        warnings.push_back(w.text());
        reasons.push_back(std::move(w));
    };
    for (const Said& w : drawn.reasons) warn(w);
    if (flattened) {
        // Reported only when something was turned into an image, so asking for flattening on an
        // opaque document adds no warning.
        if (flattened->images > 0) warn(said("transparency flattened: {} region(s) rasterised", flattened->images));
        for (Said& w : flattened->reasons) warn(std::move(w));
    }

    json::Value out = json::Value::object();
    out["pages"] = report->pages;
    out["warnings"] = warnings;
    if (!reasons.empty()) out["warningReasons"] = reasons_value(reasons);
    return deliver(params, file, std::move(out), Inline::Base64);
}

// The test that `export_epub` hands to `rasterize_where`. A mark on a frame of a threaded story
// has no effect, for the reason given at `multi_frame_text`.
bool rasterize_marked(const doc::Document& document, const doc::Item& item) {
    return item.exportOptions.rasterize && !multi_frame_text(document, item);
}

EngineResult<json::Value> export_epub(Session& session, const json::Value& params) {
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    const DocPtr snapshot = state->doc;
    std::unique_ptr<compose::Cache> own;
    const compose::Cache& cache = session_cache(session, own);

    const bool fixed = bool_or(params, "fixedLayout", false);
    epub::EpubOptions options;
    options.language = str_param(params, "language");
    options.title = str_param(params, "title");
    options.author = str_param(params, "author");
    render::RenderOptions paper;
    paper.paper = true;

    if (!fixed) {
        // Only the reflowable book needs this step. The fixed layout below draws whole pages as
        // images, marked items included.
        const Prepared marked = rasterize_where(snapshot, cache, rasterize_marked, EPUB_PPI);
        if (bool_or(params, "cover", false)) {
            render::Renderer renderer;
            renderer.threads = render::default_threads();
            // The cover is drawn from the snapshot, so it shows the page as laid out. If it cannot
            // be rendered or encoded the book is made without one.
            if (auto cover = renderer.render_page(*snapshot, cache, 0, false, EPUB_PPI / 72.0, paper)) {
                if (auto png = cover->to_png(); !png.empty()) options.cover = std::move(png);
            }
        }
        std::vector<pkg::Warning> warnings;
        auto book = epub::export_epub(*marked.doc, options, nullptr, &warnings);
        if (!book) return std::unexpected(EngineError::doc(book.error()));
        return deliver(params, *book, with_warnings(warnings), Inline::Base64);
    }

    // Every page of the document spreads in order; one that cannot be rendered is left out. Each
    // page is drawn, encoded and handed on (to the file, or to the answer's bytes) before the
    // next, so a long book never holds more than one page image.
    std::vector<std::pair<double, double>> sizes;
    // Built in document order without empty spreads, so an index into this list is also the page
    // index that the renderer and `page_text` take.
    for (const auto& spread : snapshot->spreads)
        if (spread)
            for (const doc::Page& page : spread->pages) sizes.emplace_back(page.width, page.height);
    render::Renderer renderer;
    renderer.threads = render::default_threads();
    epub::FixedEpubStream book(*snapshot, options);
    epub::Bytes pending;
    std::uint64_t next_page = 0;
    bool finished = false;
    // The next bytes of the book in `pending`: a page's entries, then the closing ones, then none.
    const auto make = [&]() -> std::expected<void, std::string> {
        pending.clear();
        // Pages that give no image are passed over inside this loop. Returning with nothing in
        // `pending` would look like the end of the book and cut it short.
        while (next_page < sizes.size()) {
            const std::uint64_t index = next_page++;
            std::vector<std::uint8_t> png;
            if (auto image = renderer.render_page(*snapshot, cache, index, false, EPUB_PPI / 72.0, paper))
                png = image->to_compact_png();
            if (png.empty()) continue;
            const auto [width, height] = sizes[index];
            return book.page({std::move(png), page_text(*snapshot, cache, index), width, height}, pending);
        }
        // The closing entries are made once. Any later call leaves `pending` empty, which is how
        // both consumers below learn that the book is complete.
        if (finished) return {};
        finished = true;
        return book.finish(pending);
    };
    json::Value out = json::Value::object();
    if (auto path = str_param(params, "path")) {
        std::uint64_t total = 0;
        std::array<std::span<const std::uint8_t>, 1> piece;
        auto written = format::write_file_made(
            *path, [&]() -> std::expected<std::span<const std::span<const std::uint8_t>>, std::string> {
                if (auto made = make(); !made) return std::unexpected(made.error());
                total += pending.size();
                // The piece is only a view of `pending`, so it holds until the next call of `make`
                // clears that buffer.
                piece[0] = pending;
                return std::span<const std::span<const std::uint8_t>>(piece.data(), pending.empty() ? 0 : 1);
            });
        if (!written) return std::unexpected(EngineError::doc(written.error().message()));
        // Replaces the whole result object, so it must come before the other keys are set. It also
        // has to wait until the book is finished, as pages can still add warnings.
        out = with_warnings(book.reasons());
        out["pages"] = book.pages();
        out["bytes"] = total;
        out["path"] = *path;
        return out;
    }
    epub::Bytes whole;
    // Runs until a call gives no bytes. A book of three drawable pages takes five calls: three
    // pages, the closing entries and the empty one.
    do {
        if (auto made = make(); !made) return std::unexpected(EngineError::doc(made.error()));
        whole.insert(whole.end(), pending.begin(), pending.end());
    } while (!pending.empty());
    out = with_warnings(book.reasons());
    out["pages"] = book.pages();
    return deliver(params, whole, std::move(out), Inline::Base64);
}

// `file.exportFixedEpub`: `file.exportEpub` with `fixedLayout` set, whatever was given.
EngineResult<json::Value> export_fixed_epub(Session& session, const json::Value& params) {
    return export_epub(session, with_param(params, "fixedLayout", true));
}

EngineResult<json::Value> export_html(Session& session, const json::Value& params) {
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    epub::HtmlOptions options;
    options.title = str_param(params, "title");
    options.language = str_param(params, "language");
    std::vector<pkg::Warning> warnings;
    // Written straight from the document, with no compose cache or renderer involved. The page
    // must stay alive until `deliver` has used the byte view made of it below.
    const std::string page = epub::export_html(*state->doc, options, nullptr, &warnings);
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(page.data()), page.size());
    return deliver(params, bytes, with_warnings(warnings), Inline::Text);
}

// Every export but the fixed-layout book written to a path ends here. With a path the bytes go to
// the file and the result names it, otherwise they travel in the result as base64 or text; a
// failed write returns the error alone.
EngineResult<json::Value> deliver(const json::Value& params, std::span<const std::uint8_t> bytes, json::Value result,
                                  Inline form) {
    result["bytes"] = bytes.size();
    if (auto path = str_param(params, "path")) {
        if (auto written = write_file(*path, bytes); !written) return std::unexpected(written.error());
        result["path"] = *path;
    } else if (form == Inline::Base64) {
        result["base64"] = file::base64_encode(bytes);
    } else {
        result["text"] = std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    return result;
}

std::optional<std::string> has_story_target(const Session& session) {
    // No value means the command is enabled, and a text is the reason shown when it is not. With
    // null parameters only the session can supply the story, just as when the command is run from
    // the menu.
    if (text::story_of(session, json::Value())) return std::nullopt;
    return "edit text or select a text frame";
}

EngineResult<json::Value> print_booklet(Session& session, const json::Value& params) {
    pdf::BookletOptions booklet;
    // Without a type the default of the booklet options stands. "twoUp" is accepted as a short
    // form, and any other name is refused before the document is looked at.
    if (auto type = str_param(params, "type")) {
        if (*type == "saddleStitch") booklet.imposition = pdf::BookletKind::SaddleStitch;
        else if (*type == "twoUpConsecutive" || *type == "twoUp") booklet.imposition = pdf::BookletKind::TwoUpConsecutive;
        else
            return std::unexpected(
                bad(PRINT_BOOKLET, said("unknown type `{}` (saddleStitch, twoUpConsecutive)", *type)));
    }
    booklet.space_between = number_param(params, "spaceBetween").value_or(0.0);
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    std::unique_ptr<compose::Cache> own;
    const compose::Cache& cache = session_cache(session, own);
    // `prepare_pages` stores the effect masks in these options, so the booklet has to carry them
    // along. Exporting the prepared document without them would lose the effects that were given
    // to masks.
    auto drawing = std::make_shared<pdf::PdfOptions>();
    const Prepared drawn = prepare_pages(state->doc, cache, *drawing);
    booklet.drawing = std::move(drawing);
    auto report = pdf::export_booklet(drawn.doc, cache, booklet);
    if (!report) return std::unexpected(EngineError::doc(report.error().message()));
    json::Value out = json::Value::object();
    out["sheets"] = report->pages;
    put_warnings(out, *report, drawn, true);
    return deliver(params, report->bytes, std::move(out), Inline::Base64);
}

EngineResult<json::Value> export_text(Session& session, const json::Value& params) {
    const auto id = text::story_of(session, params);
    if (!id) return std::unexpected(bad(EXPORT_TEXT, "edit text or select a text frame"));
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    const doc::Document& d = *state->doc;
    const doc::Story* story = d.story(*id);
    if (!story) return std::unexpected(bad(EXPORT_TEXT, said("no story {}", id->value)));
    enum class Format { Txt, Rtf, Tagged };
    Format format = Format::Txt;
    // A named format wins over the path. Only without one does the ending count, in any letter
    // case: "notes.RTF" gives RTF, while any other path, or none, gives plain text.
    if (auto name = str_param(params, "format")) {
        if (*name == "txt" || *name == "text") format = Format::Txt;
        else if (*name == "rtf") format = Format::Rtf;
        else if (*name == "tagged") format = Format::Tagged;
        else return std::unexpected(bad(EXPORT_TEXT, said("unknown format `{}` (txt, rtf, tagged)", *name)));
    } else if (auto path = str_param(params, "path"); path && json::utf8::ends_with_ascii_nocase(*path, ".rtf")) {
        format = Format::Rtf;
    }
    std::string text;
    std::vector<std::string> warnings;
    switch (format) {
        case Format::Txt: text = textimport::export_::plain_text(*story); break;
        // The only writer of the three that is given the warnings list, so the result has
        // `warnings` for RTF alone.
        case Format::Rtf: text = textimport::export_::rtf(d, *story, warnings); break;
        case Format::Tagged: text = textimport::tagged::tagged_text(d, *story); break;
    }
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    json::Value out = json::Value::object();
    if (!warnings.empty()) out["warnings"] = warnings;
    return deliver(params, bytes, std::move(out), Inline::Text);
}

namespace {

// `Export` answering with what preflight finds.
template <EngineResult<json::Value> (*Export)(Session&, const json::Value&)>
EngineResult<json::Value> checked(Session& session, const json::Value& params) {
    // Preflight findings are added only to a result that succeeded, and after the output has been
    // delivered. They inform the caller and cannot stop an export; an error passes through
    // unchanged.
    auto out = Export(session, params);
    if (out) preflight::add_to_export(session, *out);
    return out;
}

}  // namespace

Rows specs() {
    // The rows run their exports through `checked`, except the text export, which takes a single
    // story and is enabled by a story target instead of an open document. The functions still test
    // for a document themselves.
    return {
        {.id = EXPORT_PDF,
         .label = "Export PDF…",
         .menu = {"File"},
         .params = "{path?: text, pages?: text|n|[…] (1-based positions, \"1-3,5\" or [1,3]; default all), flatten?: "
                   "high|medium|low or 36–1200 (ppi; Transparency Flattener: spreads with transparency are "
                   "rasterised), spreads?: bool, fullScreen?: bool, bookmarksPanel?: bool, pageLayout?: "
                   "single|continuous|twoUp|twoUpCover|twoUpContinuous, view?: fitPage|fitWidth|actual, "
                   "advanceSeconds?: number (interactive PDF), bleed?: bool (document bleed), marks?: bool|{crop?, "
                   "bleed?, pageInfo?, weight?, offset?}, standard?: \"none\"|\"x4\"|\"a2b\", compressImages?: bool, "
                   "tagged?: bool (structure tree: stories as paragraphs, figures with alt text), media?: bool "
                   "(interactive: embed placed video and sound), title?: text, author?: text} → {path, bytes, pages, "
                   "warnings} (no path: {base64, …})",
         .enabled = has_doc,
         .run = checked<export_pdf>,
         .logged = true},
        {.id = EXPORT_EPUB,
         .label = "Export EPUB (Reflowable)…",
         .menu = {"File"},
         .params = "{path?: text, title?: text, author?: text, language?: text (the text's own when absent), cover?: bool (the first page as "
                   "the cover image), fixedLayout?: bool (pre-paginated: each page as an image with its text)} → "
                   "{path, bytes} (no path: {base64, bytes})",
         .enabled = has_doc,
         .run = checked<export_epub>,
         .logged = true},
        {.id = EXPORT_FIXED_EPUB,
         .label = "Export EPUB (Fixed Layout)…",
         .menu = {"File"},
         .params = "{path?: text, title?: text, author?: text, language?: text} — pre-paginated EPUB → {path, bytes} "
                   "(no path: {base64, bytes})",
         .enabled = has_doc,
         .run = checked<export_fixed_epub>,
         .logged = true},
        {.id = PRINT_BOOKLET,
         .label = "Print Booklet…",
         .menu = {"File"},
         .params = "{path?: text, type?: saddleStitch|twoUpConsecutive, spaceBetween? (pt)} — printer spreads as PDF "
                   "(pages imposed in booklet order) → {path, bytes, sheets} (no path: {base64, …})",
         .enabled = has_doc,
         .run = checked<print_booklet>,
         .logged = true},
        {.id = EXPORT_HTML,
         .label = "Export HTML…",
         .menu = {"File"},
         .params = "{path?: text, title?: text, language?: text} — one self-contained page (styles inline, images "
                   "embedded), stories and graphics in reading order → {path, bytes} (no path: {text, bytes})",
         .enabled = has_doc,
         .run = checked<export_html>,
         .logged = true},
        {.id = EXPORT_TEXT,
         .label = "Export Text…",
         .menu = {"File"},
         .params = "{path?: text, format?: \"txt\"|\"rtf\"|\"tagged\" (Tagged Text; default from the path, else "
                   "txt), story?: id, frame?: id} — the story being edited or of the selected frame → {path, bytes} "
                   "(no path: {text, bytes})",
         .enabled = has_story_target,
         .run = export_text,
         .logged = true},
    };
}

}  // namespace brivane::engine::cmd::export_
