#pragma once
// The vector rasteriser: a drawing context over cairo image surfaces.
//
// Drawing calls record a display list on the calling thread; nothing is rasterised until the
// read-back, which replays the list into the caller's buffer: on the calling thread for a
// context without workers, otherwise in horizontal bands on the context's own worker threads,
// each band its own cairo context over its rows of the buffer. Sides above cairo's 32,767
// pixels replay tile by tile. No cairo object ever crosses threads.
//
// Bad input never puts the rasteriser in an error state: an operation with a singular or
// non-finite transform, or a non-finite coordinate, is skipped alone; a negative, non-finite or
// all-zero dash pattern strokes continuous; paths reaching beyond cairo's fixed-point range are
// cut at a guard rectangle well outside the image first.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "geom/bezier.h"
#include "geom/primitives.h"
#include "render/pixmap.h"

namespace brivane::render::raster {

// A colour with straight (not premultiplied) alpha, each channel 0 to 1.
struct Rgba {
    float r = 0, g = 0, b = 0, a = 1;
    bool operator==(const Rgba&) const = default;
};

struct ColorStop {
    float offset = 0;
    Rgba color;
    bool operator==(const ColorStop&) const = default;
};

// Gradients pad: the end colours continue beyond the ends.
struct LinearGradient {
    geom::Point start, end;
    std::vector<ColorStop> stops;
};
// Two circles: the colour at 0 on the first, at 1 on the second.
struct RadialGradient {
    geom::Point start_center;
    double start_radius = 0;
    geom::Point end_center;
    double end_radius = 0;
    std::vector<ColorStop> stops;
};
enum class ImageQuality : std::uint8_t { Nearest, Bilinear, Best };
// An image in paint space: pixel (x, y) covers [x, x + 1) × [y, y + 1); edges pad.
struct ImagePaint {
    std::shared_ptr<const Pixmap> pixmap;
    ImageQuality quality = ImageQuality::Bilinear;
};

enum class FillRule : std::uint8_t { NonZero, EvenOdd };
enum class Cap : std::uint8_t { Butt, Round, Square };
enum class Join : std::uint8_t { Miter, Round, Bevel };

struct StrokeStyle {
    double width = 1;
    double miter_limit = 4;
    Join join = Join::Miter;
    Cap start_cap = Cap::Butt;
    Cap end_cap = Cap::Butt;
    std::vector<double> dashes;  // on, off, on, ... in path units; empty: continuous
    double dash_offset = 0;

    bool operator==(const StrokeStyle&) const = default;
};

// How a layer meets what lies below it: a blend mode composited source-over, or a Porter-Duff
// operator with normal mixing (the two never combine).
enum class Mix : std::uint8_t {
    Normal,
    Multiply,
    Screen,
    Overlay,
    Darken,
    Lighten,
    ColorDodge,
    ColorBurn,
    HardLight,
    SoftLight,
    Difference,
    Exclusion,
    Hue,
    Saturation,
    Color,
    Luminosity,
};
enum class Compose : std::uint8_t {
    SourceOver,
    Clear,
    Copy,
    SourceIn,
    SourceOut,
    SourceAtop,
    DestinationOver,
    DestinationIn,
    DestinationOut,
    DestinationAtop,
    Xor,
    Plus,
};
struct BlendMode {
    Mix mix = Mix::Normal;
    Compose compose = Compose::SourceOver;
    bool operator==(const BlendMode&) const = default;
};

// A layer's filter, applied to the layer's content before it is laid over what is below.
// Gaussian blur: the content blurred. Shadow-only: the content replaced by its alpha, blurred,
// moved by `offset`, in `color` (whose alpha scales it). `sigma` and `offset` are in user units
// under the transform current at the push; outside the layer counts as transparent.
struct Filter {
    enum class Kind : std::uint8_t { Blur, Shadow };
    Kind kind = Kind::Blur;
    double sigma = 0;
    geom::Vec2 offset;
    Rgba color;

    static Filter blur(double sigma) { return {Kind::Blur, sigma, {}, {}}; }
    static Filter shadow(geom::Vec2 offset, double sigma, const Rgba& color) {
        return {Kind::Shadow, sigma, offset, color};
    }
};

// How far a blur of `sigma` device pixels reaches, in pixels.
inline double blur_reach(double sigma) { return 3 * sigma + 2; }

// A Gaussian blur of standard deviation `sigma` pixels over width × height premultiplied 4-byte
// pixels (rows `stride` bytes apart), in place, with nothing beyond the edges. With `alpha_only`
// only the fourth byte of each pixel is blurred. Small sigmas apply the sampled Gaussian directly;
// larger ones three taps about 1.2 sigma apart and three passes of a box with fractional ends,
// whose cost is linear in the pixels whatever sigma is. Only rows and columns within the blur's
// reach of some content are worked on.
void gaussian_blur(std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, std::size_t stride, double sigma,
                   bool alpha_only = false);

// Working memory of read-backs, kept by the caller and lent to each one.
class Resources {
public:
    Resources();
    ~Resources();
    Resources(Resources&&) noexcept;
    Resources& operator=(Resources&&) noexcept;

    struct Scratch;
    Scratch& scratch() { return *scratch_; }

private:
    std::unique_ptr<Scratch> scratch_;
};

// The largest side cairo draws in one piece.
inline constexpr std::uint32_t CAIRO_MAX_SIDE = 32767;
// The most worker threads a context starts, whatever count it is made with.
inline constexpr std::uint32_t MAX_WORKERS = 64;

class Context {
public:
    // A context of width × height pixels (sides of 0 count as 1) with `threads` workers; 0 draws
    // on the calling thread. At most MAX_WORKERS threads start, but `threads()` reports `threads`.
    Context(std::uint16_t width, std::uint16_t height, std::uint16_t threads);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    std::uint16_t width() const;
    std::uint16_t height() const;
    std::uint16_t threads() const;

    // Drops everything recorded; identity transforms, opaque black, non-zero filling, no layers.
    void reset();
    // The same at a new size (sides of 0 count as 1), keeping the room the recording took unless
    // it was large, so that renders of changing sizes (the patches typing draws) do not start
    // their lists afresh.
    void reset(std::uint16_t width, std::uint16_t height);

    void set_transform(const geom::Affine& xf);
    const geom::Affine& transform() const;

    void set_paint(const Rgba& color);
    void set_paint(LinearGradient gradient);
    void set_paint(RadialGradient gradient);
    void set_paint(ImagePaint image);
    // Maps paint space to user space for gradients and images; reset to the identity after use.
    void set_paint_transform(const geom::Affine& xf);
    void reset_paint_transform() { set_paint_transform(geom::Affine::identity()); }

    void set_fill_rule(FillRule rule);

    void fill_path(const geom::BezPath& path);
    void fill_rect(const geom::Rect& rect);
    void stroke_path(const geom::BezPath& path, const StrokeStyle& style);

    // Opens a layer: what is drawn until the matching pop is composed on its own, then laid over
    // what is below with `mode` and `opacity`, inside `clip` (a path under the current transform,
    // non-zero rule) when one is given, after `filter` when one is given. A list holding a filter
    // replays in one band, so that no blur meets a band's edge.
    void push_layer(const geom::BezPath* clip, std::optional<BlendMode> mode, std::optional<float> opacity,
                    const std::optional<Filter>& filter = std::nullopt);
    void pop_layer();
    // Layers pushed and not yet popped.
    std::size_t layer_depth() const;
    // Layers pushed since the context was made or reset.
    std::size_t pushes() const;

    // Ends the recording; drawing may go on afterwards and is replayed too.
    void flush();

    // Replays everything into `buffer`: width × height premultiplied pixels in the rasteriser's
    // order (see Pixmap), rows of 4 × width bytes, zeroed or holding a background by the
    // caller. Throws std::logic_error "some layers haven't been popped yet" when layers are open
    // (a programming error) and std::invalid_argument for a buffer of another size.
    void read_back(Resources& resources, std::span<std::uint8_t> buffer);

    struct List;

private:
    std::uint16_t width_, height_, threads_;
    std::unique_ptr<List> list_;
    struct Workers;
    std::unique_ptr<Workers> workers_;
};

// A layer opened on construction and popped at the end of the scope.
class LayerGuard {
public:
    LayerGuard(Context& ctx, const geom::BezPath* clip, std::optional<BlendMode> mode, std::optional<float> opacity,
               const std::optional<Filter>& filter = std::nullopt)
        : ctx_(ctx) {
        ctx_.push_layer(clip, mode, opacity, filter);
    }
    ~LayerGuard() { ctx_.pop_layer(); }
    LayerGuard(const LayerGuard&) = delete;
    LayerGuard& operator=(const LayerGuard&) = delete;

private:
    Context& ctx_;
};

}  // namespace brivane::render::raster
