#pragma once
// The page renderer: a document snapshot rasterised on the CPU into a premultiplied RGBA image.
//
// `Renderer::render` draws a list of spreads, each placed on a shared canvas, through one view
// transform into one image: paper and page shadows, layers from the bottom up, the items of
// parent pages, culling of far-away spreads, and the blend-space pass of documents that blend
// transparency in CMYK. `render_page` renders one page for page images and PNG export.
//
// Rendering never fails: sizes are clamped, unknown spreads skipped, unresolvable colours paint
// nothing. A renderer is used by one thread at a time; its raster context runs its own workers
// during the read-back only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "doc/ids.h"
#include "geom/bezier.h"
#include "geom/primitives.h"
#include "json/fields.h"
#include "render/paint.h"
#include "render/raster.h"
#include "render/text.h"

namespace brivane::doc {
struct Document;
struct Graphic;
struct Item;
}  // namespace brivane::doc
namespace brivane::compose {
class Cache;
struct ComposedStory;
}  // namespace brivane::compose

namespace brivane::render {

// How thoroughly placed images and effects are drawn: flat grey boxes and no effects; effects
// and images at no more than one device pixel per image pixel; everything at the view's
// resolution.
enum class DisplayQuality : std::uint8_t { Fast, Typical, High };
BV_ENUM_NAMES(DisplayQuality, "fast", "typical", "high");

struct RenderOptions {
    std::vector<doc::ItemId> skip_items;                    // not drawn, with everything inside them
    double greek_below = 0;                                 // text greeking threshold in device pixels; 0 never
    std::optional<std::uint8_t> plate;                      // 0 cyan, 1 magenta, 2 yellow, 3 black; none composite
    std::optional<std::array<std::uint8_t, 4>> background;  // R, G, B, A filled before anything
    bool paper = false;
    bool hide_nonprinting = false;
    bool page_shadow = false;
    bool highlight_substituted_fonts = false;
    bool highlight_hj = false;
    bool highlight_keeps = false;
    bool highlight_custom_tracking = false;
    bool show_conditions = false;
    bool show_note_anchors = false;
    bool show_added_text = false;
    bool show_tag_markers = false;
    bool rich_black = false;
    bool overprint_preview = false;
    bool blend_space_preview = false;
    DisplayQuality display_quality = DisplayQuality::High;
};

// One spread to draw and where: spread coordinates to canvas coordinates.
struct Placed {
    doc::SpreadRef spread;
    geom::Affine xf;
};

// A rendered image: premultiplied R, G, B, A bytes, rows of 4 × width bytes from the top.
struct Rendered {
    std::vector<std::uint8_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    // The image as a PNG file (straight alpha); empty, after an error on the `brivane_render`
    // logger, when it cannot be encoded.
    std::vector<std::uint8_t> to_png() const;
    // The same saying its resolution, `ppi` pixels an inch (a pHYs chunk), so that other programs
    // place it at its size.
    std::vector<std::uint8_t> to_png(double ppi) const;
    // The same in its smallest plain form when the image is opaque (a page on its paper): a
    // palette PNG for a page of at most 256 colours, else RGB; `to_png` otherwise.
    std::vector<std::uint8_t> to_compact_png() const;
};

// What every drawing step of one spread reads.
struct DrawEnv {
    const doc::Document& doc;
    const compose::Cache& cache;
    const RenderOptions& opts;
    geom::Affine view;      // spread coordinates to device pixels
    geom::Rect visible;     // the part of the spread that can reach the image
    double pt_per_px = 1;   // canvas points per device pixel
    bool threaded = false;  // the raster context has worker threads
};

// This thread's render settings, set by each render and read by colour conversion and placed
// graphics on the same thread.
extern thread_local std::optional<std::uint8_t> PLATE;
extern thread_local bool RICH_BLACK;
extern thread_local std::vector<std::string> HIDDEN_LAYERS;

// The worker-thread count for new renderers: `BRIVANE_RENDER_THREADS` when its whole value is
// an unsigned 16-bit decimal number (a leading "+" allowed), else one fewer than the processors
// online, at most 8, and 0 when their number is unknown.
std::uint16_t default_threads();
// The same rule over a given variable value and processor count.
std::uint16_t threads_for(const char* variable, std::optional<long> processors);

// The largest side of a render, and the most pixels of a page image.
inline constexpr std::uint32_t MAX_RENDER_SIDE = 65024;
inline constexpr std::uint64_t MAX_PAGE_PIXELS = std::uint64_t(1) << 29;

// Where a page image lies: the page's spread among the document spreads, the page rectangle in
// spread coordinates (grown by the bleed when asked) and the image's pixel size at `scale`.
struct PageFrame {
    std::size_t spread = 0;
    geom::Rect rect;
    std::uint32_t width = 0, height = 0;
};
// None when the page does not exist. Sides are rounded half away from zero, at least 1,
// saturated to 32 bits; nothing here checks the render limits.
std::optional<PageFrame> page_frame(const doc::Document& doc, std::uint64_t page, bool bleed, double scale);

class Renderer {
public:
    Renderer();
    ~Renderer();
    Renderer(Renderer&&) noexcept;
    Renderer& operator=(Renderer&&) noexcept;

    // Worker threads of the raster context; changing it makes a new context at the next render.
    std::uint16_t threads = 0;

    Rendered render(const doc::Document& doc, const compose::Cache& cache, const std::vector<Placed>& placed,
                    std::uint32_t width, std::uint32_t height, const geom::Affine& view, const RenderOptions& opts);

    // Page `page` of the document spreads (counted from 0 over all of them), with its bleed when
    // asked, at `scale` pixels a point, on white. None for a page that does not exist, and for an
    // image beyond the limits (with a warning on the `brivane_render` logger).
    std::optional<Rendered> render_page(const doc::Document& doc, const compose::Cache& cache, std::uint64_t page,
                                        bool bleed, double scale, const RenderOptions& opts);

    // One item and everything inside it, under `parent` (the transform of what holds it).
    void draw_item(raster::Context& ctx, const DrawEnv& env, const doc::Item& item, const geom::Affine& parent,
                   const std::optional<std::string>& page_name);
    // What an item shows, in order: fill, content (placed graphic, text, type on a path),
    // form-field marks, stroke. `path` is the drawn path (item space, corners applied), `xf` the
    // item's full transform.
    void draw_body(raster::Context& ctx, const DrawEnv& env, const doc::Item& item, const geom::BezPath& path,
                   const geom::Affine& xf, const std::optional<std::string>& page_name);
    // An item with transparency effects: its effects around `draw_body`.
    void draw_item_fx(raster::Context& ctx, const DrawEnv& env, const doc::Item& item, const geom::BezPath& path,
                      const geom::Affine& xf, const std::optional<std::string>& page_name);
    // A band of `color` along the inside of the drawn path: everything outside the shape moved
    // by `offset` (spread points) and shrunk by `choke` points, blurred by `sigma` points, seen
    // through the unmoved shape and laid on with `mix` (normal, multiply or screen).
    void inner_edge(raster::Context& ctx, const DrawEnv& env, const geom::Rect& bounds, const geom::BezPath& path,
                    const geom::Affine& xf, DisplayColor color, geom::Vec2 offset, double sigma, double choke,
                    raster::Mix mix);
    // Draws one filtered pass over `area` (spread coordinates) blurred by `sigma` points: straight
    // into `ctx`, or, when its worker threads render the main raster, into a private
    // single-threaded raster laid over it, so that no worker is ever given a filtered layer.
    void fx_pass(raster::Context& ctx, const DrawEnv& env, const geom::Rect& area, double sigma,
                 const std::function<void(raster::Context&, const DrawEnv&)>& draw);
    // A placed graphic of a holder whose full transform is `xf`.
    void draw_graphic(raster::Context& ctx, const DrawEnv& env, const doc::Graphic& graphic, const geom::Affine& xf);
    // The composed content of `frame`, one of `story`'s frames, through `xf` (its text space to
    // the spread): decorations, tables, overlays, glyphs, greeked lines, footnotes, anchored
    // objects.
    void draw_text(raster::Context& ctx, const DrawEnv& env, const std::shared_ptr<const compose::ComposedStory>& story,
                   const compose::FrameText& frame, const geom::Affine& xf);
    // The stroke of an item whose drawn path (item space, corners applied) is `path` and full
    // transform `xf`; the caller has checked that there is a stroke to draw.
    void draw_stroke(raster::Context& ctx, const DrawEnv& env, const doc::Item& item, const geom::BezPath& path,
                     const geom::Affine& xf);

    // Whether the last render reused the raster context of the one before.
    bool reused_context() const { return reused_; }
    const GlyphCache& glyph_cache() const { return glyphs_; }
    GlyphCache& glyph_cache() { return glyphs_; }

    // How deeply item and text drawing may nest (groups, pasted items, cells, notes, anchored
    // objects): far beyond what a readable document nests, short of the stack's end, so that
    // a frame anchored in its own story stops.
    static constexpr std::uint32_t MAX_DRAW_DEPTH = 1024;

private:
    void draw_spread(raster::Context& ctx, const DrawEnv& env, const doc::Document& doc, std::size_t spread_index,
                     bool parent_spread);

    struct DepthGuard {
        explicit DepthGuard(std::uint32_t& d) : depth(++d) {}
        ~DepthGuard() { --depth; }
        std::uint32_t& depth;
    };

    std::unique_ptr<raster::Context> ctx_;
    raster::Resources resources_;
    GlyphCache glyphs_;
    std::map<std::pair<doc::StoryId, std::optional<std::string>>, std::shared_ptr<const compose::ComposedStory>>
        stories_;
    bool reused_ = false;
    std::uint32_t depth_ = 0;
};

}  // namespace brivane::render
