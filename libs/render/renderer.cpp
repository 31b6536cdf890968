/*
 * Records a document snapshot into a raster context, replays it into pixels, and encodes those as
 * PNG. `render` sets the thread's colour settings first, has `draw_spread` record each spread in
 * view, then reads back, swaps red and blue, and runs the CMYK proof pass over the finished
 * pixels. `render_page` takes its rectangle and pixel size from `page_frame` and calls `render`
 * with a single placement. The context, glyph cache and read-back memory live on in the `Renderer`
 * from one render to the next.
 */
#include "render/renderer.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "color/cms.h"
#include "color/proof.h"
#include "color/swatch.h"
#include "doc/document.h"
#include "doc/item/item.h"
#include "geom/corners.h"
#include "geom/saturate.h"
#include "images/png_out.h"
#include "json/log.h"
#include "render/paint.h"
#include "render/proof.h"

namespace brivane::render {

using geom::Affine;
using geom::Point;
using geom::Rect;

// Thread-local, so a raster worker would see its own default values: colours that depend on these
// must be resolved while recording, on the thread that called `render`. The values stay set after
// a render returns.
thread_local std::optional<std::uint8_t> PLATE;
thread_local bool RICH_BLACK = false;
thread_local std::vector<std::string> HIDDEN_LAYERS;

namespace {

std::shared_ptr<spdlog::logger> logger() { return json::module_logger("brivane_render"); }

// The page extent of a spread: from its leftmost page edge to its rightmost, from 0 to its
// tallest page; the zero box without pages.
Rect page_extent(const doc::Spread& spread) {
    if (spread.pages.empty()) return {};
    // Seeded from the first page, not from zero, so that a spread starting at x = 100 does not
    // stretch back to 0. Pages 612 wide at x 0 and 612, of heights 792 and 800, give x 0 to 1224
    // and y 0 to 800.
    Rect r{spread.pages[0].x, 0, spread.pages[0].x + spread.pages[0].width, spread.pages[0].height};
    for (const doc::Page& p : spread.pages) {
        r.x0 = std::min(r.x0, p.x);
        r.x1 = std::max(r.x1, p.x + p.width);
        r.y1 = std::max(r.y1, p.height);
    }
    return r;
}

bool contains(const std::vector<doc::ItemId>& list, doc::ItemId id) {
    return std::find(list.begin(), list.end(), id) != list.end();
}

const doc::SpreadList& spread_list(const doc::Document& doc, doc::SpreadRef ref) {
    return ref.kind == doc::SpreadRef::Kind::Doc ? doc.spreads : doc.parents;
}

}  // namespace

// ---- threads

std::uint16_t threads_for(const char* variable, std::optional<long> processors) {
    // "+4" and "4" give 4, and "0" gives 0; no cap of 8 applies here. "", "-1", "4 " and "70000"
    // fail the parse, leave unread characters or overflow 16 bits, and fall through to the
    // processor count.
    if (variable) {
        std::string_view v(variable);
        if (v.starts_with('+')) v.remove_prefix(1);
        std::uint16_t n = 0;
        const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
        if (!v.empty() && ec == std::errc() && end == v.data() + v.size()) return n;
    }
    if (!processors || *processors < 1) return 0;
    // One processor gives 0 workers, 6 give 5, and 32 give 8.
    return std::uint16_t(std::min<long>(*processors - 1, 8));
}

std::uint16_t default_threads() {
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return threads_for(std::getenv("BRIVANE_RENDER_THREADS"), online > 0 ? std::optional<long>(online) : std::nullopt);
}

// ---- the renderer

Renderer::Renderer() : threads(default_threads()) {}
Renderer::~Renderer() = default;
Renderer::Renderer(Renderer&&) noexcept = default;
Renderer& Renderer::operator=(Renderer&&) noexcept = default;

Rendered Renderer::render(const doc::Document& doc, const compose::Cache& cache, const std::vector<Placed>& placed,
                          std::uint32_t width, std::uint32_t height, const Affine& view, const RenderOptions& opts) {
    // Clamping crops rather than scales, because the view is left as it is. The limit of 65024
    // also keeps both sides within 16 bits.
    const auto w = std::uint16_t(std::clamp<std::uint32_t>(width, 1, MAX_RENDER_SIDE));
    const auto h = std::uint16_t(std::clamp<std::uint32_t>(height, 1, MAX_RENDER_SIDE));

    // The context leaves the member until the render has succeeded. If anything throws, it is
    // destroyed with its half-made recording, and the next render makes a new one.
    std::unique_ptr<raster::Context> ctx = std::move(ctx_);
    // True only for the same size and thread count; a context that is kept but resized counts as
    // not reused.
    reused_ = ctx && ctx->width() == w && ctx->height() == h && ctx->threads() == threads;
    // A context of another size keeps its workers and its list's room.
    if (reused_) ctx->reset();
    else if (ctx && ctx->threads() == threads) ctx->reset(w, h);
    else ctx = std::make_unique<raster::Context>(w, h, threads);

    RICH_BLACK = opts.rich_black;
    PLATE = opts.plate;
    // The keys hold a story id but nothing that identifies the document, so entries must not
    // outlive one render. Clearing here as well as at the end covers an earlier render that threw.
    stories_.clear();
    ++glyphs_.stamp;

    // Filled under the identity, so it covers the whole image whatever the view. Without a
    // background, untouched pixels stay transparent.
    if (const auto& bg = opts.background) {
        ctx->set_transform(Affine::identity());
        set_paint(*ctx, DisplayColor::fixed((*bg)[0], (*bg)[1], (*bg)[2], (*bg)[3]));
        ctx->fill_rect({0, 0, double(w), double(h)});
    }

    const double det = view.determinant();
    // The root of the determinant is the view's mean scale: a scale of 2 has determinant 4 and
    // gives 0.5 points a pixel. The floor avoids dividing by zero under a flattening view.
    const double pt_per_px = 1.0 / std::max(std::sqrt(std::abs(det)), 1e-12);
    const auto inverse_view = view.inverse();
    const Rect canvas = inverse_view ? inverse_view->transform_rect_bbox({0, 0, double(w), double(h)}) : Rect{};

    std::vector<Affine> views(placed.size());  // each spread's view, for the blend-space pass
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const Placed& p = placed[i];
        const auto& list = spread_list(doc, p.spread);
        // A view without an inverse skips every spread, leaving just the background.
        if (p.spread.index >= list.size() || !inverse_view) continue;
        const doc::Spread& spread = *list[p.spread.index];
        const auto inverse_xf = p.xf.inverse();
        if (!inverse_xf) continue;  // a placement that flattens the spread shows nothing
        const Rect visible = inverse_xf->transform_rect_bbox(canvas);
        const Rect extent = page_extent(spread);
        // Culling works on the page extent plus 2000 units on each side, not on item bounds, so an
        // item further out does not keep its spread in view. With pages ending at x = 612, a
        // visible area starting at 2612 is skipped.
        if (!(extent.x0 - 2000 < visible.x1 && -2000 < visible.y1 && extent.x1 + 2000 > visible.x0 &&
              extent.y1 + 2000 > visible.y0)) {
            continue;
        }
        views[i] = view * p.xf;
        const DrawEnv env{doc, cache, opts, views[i], visible, pt_per_px, ctx->threads() != 0};
        draw_spread(*ctx, env, doc, std::size_t(p.spread.index), p.spread.kind == doc::SpreadRef::Kind::Parent);
    }

    ctx->flush();
    Rendered out;
    out.width = w;
    out.height = h;
    // The replay draws over what the buffer holds, so it must start zeroed and have exactly this
    // size. `read_back` throws if a layer is still open, so every push made while drawing needs
    // its pop.
    out.pixels.assign(std::size_t(w) * h * 4, 0);
    ctx->read_back(resources_, out.pixels);
    raster::swap_red_blue(out.pixels);

    if (!placed.empty() && opts.blend_space_preview && doc.settings->blendSpace == doc::BlendSpace::Cmyk && !PLATE) {
        std::shared_ptr<const color::ProofLut> lut;
        for (std::size_t i = 0; i < placed.size(); ++i) {
            const auto& list = spread_list(doc, placed[i].spread);
            if (placed[i].spread.index >= list.size()) continue;
            const doc::Spread& spread = *list[placed[i].spread.index];
            // One visible item with transparency is enough to proof the spread's whole page
            // extent, not just that item's box.
            const bool transparent = std::any_of(spread.items.begin(), spread.items.end(), [](const auto& item) {
                return !item->hidden && item->involves_transparency();
            });
            if (!transparent) continue;
            // Fetched when the first spread needs it, then shared by the rest.
            if (!lut) {
                color::ProofSetup setup;
                setup.target.kind = color::ProofTarget::Kind::WorkingCmyk;
                setup.intent = color::Intent::RelativeColorimetric;
                setup.simulatePaper = false;
                lut = color::cms::active()->proof_lut(setup);
            }
            const Affine v = view * placed[i].xf;
            const Rect box = v.transform_rect_bbox(page_extent(spread));
            proof_region(out, *lut, box);
        }
    }

    ctx_ = std::move(ctx);
    stories_.clear();
    return out;
}

void Renderer::draw_spread(raster::Context& ctx, const DrawEnv& env, const doc::Document& doc, std::size_t index,
                           bool parent_spread) {
    const doc::Spread& spread = *(parent_spread ? doc.parents : doc.spreads)[index];

    if (env.opts.paper) {
        const color::Color paper = color::swatch::resolve(doc.swatches, doc::SWATCH_PAPER, 1.0f).value_or(color::Color::rgb(1, 1, 1));
        ctx.set_transform(env.view);
        if (env.opts.page_shadow) {
            // Drawn before the paper, which then covers all but a strip along the right and bottom
            // edges. The strip is 3 pixels wide at any zoom of the view: at 2 pixels a point, d is
            // 1.5.
            set_paint(ctx, DisplayColor::fixed(0, 0, 0, 90));
            const double d = 3 * env.pt_per_px;
            for (const doc::Page& p : spread.pages) ctx.fill_rect({p.x + d, d, p.x + p.width + d, p.height + d});
        }
        set_paint(ctx, color_of(paper, 1.0f));
        // Pages of equal height are painted as one rectangle, which also covers any gap between
        // them. Heights of 792 and 800 need separate fills, or 8 points of paper would show below
        // the shorter page.
        bool uneven = false;
        for (std::size_t i = 1; i < spread.pages.size(); ++i) {
            if (!(spread.pages[i].height == spread.pages[i - 1].height)) uneven = true;  // NaN counts as uneven
        }
        if (uneven) {
            for (const doc::Page& p : spread.pages) ctx.fill_rect({p.x, 0, p.x + p.width, p.height});
        } else {
            ctx.fill_rect(page_extent(spread));
        }
    }

    // The global index of the spread's first page, for page names.
    std::uint64_t first_page = 0;
    if (!parent_spread) {
        // With spreads of 1, 2 and 2 pages, the spread at index 2 starts at page 3, counted from
        // 0.
        for (std::size_t i = 0; i < index; ++i) first_page += doc.spreads[i]->pages.size();
    }

    // Walked backwards because the last layer in the list is the bottom one. Within a layer,
    // parent items go first and so lie under the spread's own items. An item whose layer is not in
    // the list is never drawn.
    for (auto layer = doc.layers.rbegin(); layer != doc.layers.rend(); ++layer) {
        if (!layer->visible || (env.opts.hide_nonprinting && !layer->printable)) continue;
        if (!parent_spread) {
            for (std::size_t k = 0; k < spread.pages.size(); ++k) {
                const doc::Page& page = spread.pages[k];
                if (!page.showParentItems || !page.parent) continue;
                const auto parent = std::find_if(doc.parents.begin(), doc.parents.end(),
                                                 [&](const auto& s) { return s->id == *page.parent; });
                if (parent == doc.parents.end()) continue;
                const doc::Spread& ps = **parent;
                const std::size_t count = ps.pages.size();
                if (count == 0) continue;
                // A left page takes the first parent page, any other side the last. A right page
                // at x = 0 whose parent pages start at 0 and 612 uses the second one, with a shift
                // of -612.
                const std::size_t used = count < 2 || page.side == doc::PageSide::Left ? 0 : count - 1;
                const double dx = page.x - ps.pages[used].x;
                const std::optional<std::string> name = doc.page_name(first_page + k);
                for (const auto& item : ps.items) {
                    if (item->layer != layer->id || contains(page.overridden, item->id)) continue;
                    const Rect b = item->bounds();
                    // The centre of its bounds decides which parent page an item belongs to, so
                    // one crossing the spine is not drawn for both: bounds from 500 to 800 count
                    // as lying at 650.
                    const auto own = ps.page_at_x((b.x0 + b.x1) * 0.5);
                    if (count <= 1 || own == used) draw_item(ctx, env, *item, Affine::translate({dx, 0}), name);
                }
            }
        }
        for (const auto& item : spread.items) {
            if (item->layer == layer->id) draw_item(ctx, env, *item, Affine::identity(), std::nullopt);
        }
    }
}

// ---- page images

std::optional<PageFrame> page_frame(const doc::Document& doc, std::uint64_t page, bool bleed, double scale) {
    std::uint64_t before = 0;
    for (std::size_t i = 0; i < doc.spreads.size(); ++i) {
        const auto& pages = doc.spreads[i]->pages;
        // Also steps over spreads without pages. Page 3 in spreads of 1, 2 and 2 pages passes two
        // spreads, leaving `before` at 3, and is the third spread's first page.
        if (page >= before + pages.size()) {
            before += pages.size();
            continue;
        }
        const doc::Page& p = pages[page - before];
        Rect r{p.x, 0, p.x + p.width, p.height};
        if (bleed) {
            // Bound by position, so these names must follow the field order of the bleed setting.
            const auto& [top, bottom, inside, outside] = doc.settings->bleed;
            r.y0 -= top;
            r.y1 += bottom;
            // The inside edge is the right one on a left page and the left one on any other.
            if (p.side == doc::PageSide::Left) r.x0 -= outside, r.x1 += inside;
            else r.x0 -= inside, r.x1 += outside;
        }
        const auto side = [&](double length) {
            return geom::saturate_cast<std::uint32_t>(std::max(std::round(length * scale), 1.0));
        };
        return PageFrame{i, r, side(r.width()), side(r.height())};
    }
    return std::nullopt;
}

std::optional<Rendered> Renderer::render_page(const doc::Document& doc, const compose::Cache& cache,
                                              std::uint64_t page, bool bleed, double scale, const RenderOptions& opts) {
    const auto frame = page_frame(doc, page, bleed, scale);
    if (!frame) return std::nullopt;
    const std::uint32_t w = frame->width, h = frame->height;
    // Checked here because `render` would silently crop an oversized page. An image of 30000 ×
    // 20000 passes the side limit but exceeds the 536,870,912 pixels allowed.
    if (w > MAX_RENDER_SIDE || h > MAX_RENDER_SIDE || std::uint64_t(w) * h > MAX_PAGE_PIXELS) {
        logger()->warn(fmt::format("page {} at {} px/pt would be {}×{} pixels: too large to render", page, scale, w, h));
        return std::nullopt;
    }
    const Rect& r = frame->rect;
    // Moves the rectangle's top left corner to pixel (0, 0): at scale 2, a page starting at x =
    // 612 gets an offset of -1224.
    const Affine view{scale, 0, 0, scale, -scale * r.x0, -scale * r.y0};
    RenderOptions o = opts;
    o.background = std::array<std::uint8_t, 4>{255, 255, 255, 255};
    // The whole spread is drawn, and the image's edges cut off its other pages.
    return render(doc, cache, {Placed{doc::SpreadRef::doc(frame->spread), Affine::identity()}}, w, h, view, o);
}

std::vector<std::uint8_t> Rendered::to_png() const {
    std::uint64_t bytes = 0;
    if (__builtin_mul_overflow(std::uint64_t(width), std::uint64_t(height), &bytes) ||
        __builtin_mul_overflow(bytes, std::uint64_t(4), &bytes) || bytes > SIZE_MAX) {
        logger()->error(fmt::format("PNG encode: {}×{} image is too large", width, height));
        return {};
    }
    // A pixel buffer of the wrong length is cut, or padded with transparent pixels, to match the
    // stated size.
    std::vector<std::uint8_t> straight(pixels.begin(), pixels.begin() + std::min<std::size_t>(pixels.size(), bytes));
    straight.resize(bytes, 0);
    for (std::size_t i = 0; i + 3 < straight.size(); i += 4) {
        const unsigned a = straight[i + 3];
        if (a == 0 || a == 255) continue;
        // Divides the alpha back out, rounding to nearest: 64 at alpha 128 gives (16320 + 64) /
        // 128 = 128. The cap holds a channel larger than its alpha at 255 instead of letting it
        // wrap.
        for (int c = 0; c < 3; ++c) straight[i + c] = std::uint8_t(std::min(255u, (straight[i + c] * 255u + a / 2) / a));
    }
    auto png = ::brivane::images::encode_png_or_error(straight, width, height);
    if (!png) {
        logger()->error(fmt::format("PNG encode: {}", png.error()));
        return {};
    }
    return std::move(*png);
}

std::vector<std::uint8_t> Rendered::to_png(double ppi) const {
    std::vector<std::uint8_t> png = to_png();
    // After the signature and the IHDR chunk (8 + 25 bytes), before any other.
    constexpr std::size_t AFTER_HEADER = 33;
    // An empty result from a failed encode passes through here too, and a zero, negative, NaN or
    // infinite `ppi` leaves the image without a resolution.
    if (png.size() < AFTER_HEADER || !(ppi > 0) || !std::isfinite(ppi)) return png;
    // 300 pixels an inch become 11811 a metre. The cap at 1e6 keeps the result within 32 bits.
    const auto per_metre = static_cast<std::uint32_t>(std::lround(std::min(ppi, 1e6) / 0.0254));
    // Four bytes of length (9, the data alone), four of type, nine of data and four of checksum.
    // The loop below writes the same density for both axes, high byte first.
    std::uint8_t chunk[21] = {0, 0, 0, 9, 'p', 'H', 'Y', 's'};
    for (int k = 0; k < 2; ++k)
        for (int b = 0; b < 4; ++b) chunk[8 + 4 * k + b] = static_cast<std::uint8_t>(per_metre >> (24 - 8 * b));
    chunk[16] = 1;  // the unit is the metre
    std::uint32_t crc = 0xFFFFFFFFu;
    // The checksum covers type and data, bytes 4 to 16, but not the length, so it must come after
    // the density and unit are filled in.
    for (std::size_t i = 4; i < 17; ++i) {
        crc ^= chunk[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xFFFFFFFFu;
    for (int b = 0; b < 4; ++b) chunk[17 + b] = static_cast<std::uint8_t>(crc >> (24 - 8 * b));
    png.insert(png.begin() + AFTER_HEADER, std::begin(chunk), std::end(chunk));
    return png;
}

std::vector<std::uint8_t> Rendered::to_compact_png() const {
    const std::uint64_t bytes = std::uint64_t(width) * height * 4;
    if (bytes != pixels.size()) return to_png();
    // A single pixel that is not opaque sends the whole image to `to_png`, since the compact path
    // passes the bytes on without dividing out alpha.
    for (std::size_t i = 3; i < pixels.size(); i += 4)
        if (pixels[i] != 255) return to_png();
    // Opaque: premultiplied and straight colours are the same.
    auto png = ::brivane::images::encode_png_compact(pixels, width, height);
    if (!png) {
        logger()->error(fmt::format("PNG encode: {}", png.error()));
        return {};
    }
    return std::move(*png);
}

}  // namespace brivane::render
