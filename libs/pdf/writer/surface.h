#pragma once
// The drawing surface of one page: paths of single-precision points, filled and stroked with
// the paints of paint.h, under a stack of transforms, clips, opacity and blend groups,
// isolated groups and luminosity masks, with tagged (marked-content) sections.
//
// Coordinates run y-down from the media box's top left: the content stream opens with one
// flipping `cm`. Every push writes `q` (or opens a form XObject for a group) and its pop the
// matching `Q`; `finish` pops what is still pushed, so the stream always balances. Groups are
// form XObjects carrying the exact transparency-group bytes of object.h, with a /BBox from the
// current clip; opacity and blend modes go through one ExtGState per distinct set of values.
//
// Fill and stroke are set before a draw and cleared after it; a draw with neither does nothing.
// A dash without a positive length (or with a negative one) draws solid. A transform that is
// not finite or not invertible hides what is drawn under it (nothing is written until it is
// popped); a value PDF cannot write records an error in the document.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "geom/primitives.h"
#include "pdf/writer/font.h"
#include "pdf/writer/object.h"
#include "pdf/writer/paint.h"

namespace brivane::color {
enum class BlendMode;
}

namespace brivane::pdf::writer {

struct Page;

enum class FillRule : std::uint8_t { NonZero, EvenOdd };
enum class LineCap : std::uint8_t { Butt, Round, Square };
enum class LineJoin : std::uint8_t { Miter, Round, Bevel };

// A path: moves, lines, quadratic and cubic curves, closes. Quadratics are written as the
// cubics of the same curve (PDF has none).
class Path {
public:
    enum class Verb : std::uint8_t { Move, Line, Quad, Cubic, Close };

    const std::vector<Verb>& verbs() const { return verbs_; }
    const std::vector<PointF>& points() const { return points_; }
    // The box around every point, control points included.
    geom::Rect bounds() const { return bounds_; }

    // The closed rectangle (x0, y0) (x1, y0) (x1, y1) (x0, y1); none when not finite.
    static std::optional<Path> rect(float x0, float y0, float x1, float y1);

private:
    friend class PathBuilder;
    std::vector<Verb> verbs_;
    std::vector<PointF> points_;
    geom::Rect bounds_;
};

// Builds a path the way drawing code hands elements over: a move directly after a move
// replaces it, a close after a close is dropped, and a line or curve after a close (or at the
// very start) begins at the last move point (the origin when there is none).
class PathBuilder {
public:
    void move_to(PointF p);
    void line_to(PointF p);
    void quad_to(PointF c, PointF p);
    void cubic_to(PointF c1, PointF c2, PointF p);
    void close();
    // The path; none for fewer than two elements or bounds that are not finite.
    std::optional<Path> finish();

private:
    void start_segment();
    Path path_;
    PointF last_move_;
    bool need_move_ = true;
};

struct Dash {
    std::vector<float> array;
    float phase = 0;
    bool operator==(const Dash&) const = default;
};

struct FillStyle {
    Paint paint;
    float opacity = 1;
    FillRule rule = FillRule::NonZero;
    bool overprint = false;  // the paint overprints the inks under it
};

struct StrokeStyle {
    Paint paint;
    float width = 1;
    float miter_limit = 4;
    LineCap cap = LineCap::Butt;
    LineJoin join = LineJoin::Miter;
    float opacity = 1;
    std::optional<Dash> dash;
    bool overprint = false;
};

// Where a tagged span's content lies: its marked-content identifier on the page, and the form
// XObject holding it when it was drawn inside a group.
struct MarkedId {
    Ref page;
    std::optional<Ref> form;
    std::uint32_t mcid = 0;
    bool operator==(const MarkedId&) const = default;
};

class Surface {
public:
    // A page of `width` × `height` points that will be written under `page`.
    Surface(Resources& resources, Ref page, float width, float height);
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    void push_transform(const geom::Affine& transform);
    void push_clip(const Path& path, FillRule rule = FillRule::NonZero);
    void push_opacity(float opacity);
    void push_blend_mode(color::BlendMode mode);
    void push_isolated();
    // What `draw_mask` draws becomes a luminosity soft mask over everything drawn until the pop.
    void push_luminosity_mask(const std::function<void(Surface&)>& draw_mask);
    void pop();
    // How many pushes are open.
    std::size_t depth() const;

    void set_fill(FillStyle fill);
    void clear_fill();
    void set_stroke(StrokeStyle stroke);
    void clear_stroke();
    void draw_path(const Path& path);
    // Draws glyphs of `font` at `size` points, the first glyph's origin at `start` on the
    // baseline, with the fill and stroke set: filled, stroked or both (text render modes 0, 1
    // and 2; a gradient fills without its opacity mask). Each glyph's range is a byte range of
    // `text`; the glyphs go out as two-byte codes positioned by TJ adjustments where their
    // advances differ from the font's, in whole steps that keep each glyph within 0.01 pt of its
    // place. Each glyph is written in the variant of the font whose ToUnicode map says its own
    // part of its text (font.h); a stretch of clusters whose glyphs' parts, in order, do not say
    // their text (marks drawn before their letter, a glyph standing for no character of its
    // own) carries its text as actual text; with `actual` the whole run carries that text
    // instead (a right-to-left run, said in the order its glyphs stand). A glyph past the font's glyphs keeps its
    // advance and draws nothing.
    void draw_glyphs(PointF start, std::span<const GlyphRecord> glyphs, const Font& font, std::string_view text,
                     float size, std::optional<std::string_view> actual = std::nullopt);
    // The same glyphs as invisible text (render mode 3), whatever fill and stroke are set: what
    // text extraction and search read where the drawing shows the glyphs otherwise (as outlines).
    void draw_invisible_glyphs(PointF start, std::span<const GlyphRecord> glyphs, const Font& font,
                               std::string_view text, float size);
    // Paints an image or form XObject under `transform` (from the XObject's space: the unit
    // square of an image, the form's own space, into user space), in its own q ... Q.
    void draw_xobject(Ref xobject, const geom::Affine& transform);

    // Marked content: "/Artifact BMC", "/Artifact<</Type/Page>>BDC", "/Span<</MCID n>>BDC";
    // `end_marked` closes the innermost open one (none open: nothing).
    void begin_artifact();
    void begin_page_artifact();
    MarkedId begin_span();
    // "/Span<</ActualText (text)>>BDC": what the content up to its `end_marked` stands for.
    void begin_actual_text(std::string_view text);
    void end_marked();

    // Ends the page's current content stream here and begins the next one: the page's content
    // becomes an array of streams, each compressed on its own. Flate spends more per byte on
    // one long stream than on several short ones, so a sheet holding several pages writes one
    // stream per page. Inside a group (a form XObject being written) or an open marked-content
    // section nothing happens: those stay within one stream.
    void cut();

    // Pops every push, writes the content stream and sets the page's /Resources and /Contents.
    void finish(Page& page);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace brivane::pdf::writer
