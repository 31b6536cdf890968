#pragma once
// Painting in window points. `Painter` is what panels, icons and the canvas draw with: the
// primitives ImGui's draw lists offer, plus what ImGui 1.86 lacks (concave and even-odd fills,
// dashes, strokes inside a rectangle, soft shadows). Colours come premultiplied, as the theme
// keeps them, and reach ImGui as straight alpha. The composite calls are built from the
// primitives in this base class, so `RecordingPainter` logs what they reduce to and tests can
// check the geometry without a frame.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct ImDrawList;

namespace brivane::ui::kit {

struct Vec2 {
    float x = 0, y = 0;
    bool operator==(const Vec2&) const = default;
};

struct Rect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float width() const { return x1 - x0; }
    float height() const { return y1 - y0; }
    Vec2 centre() const { return {(x0 + x1) / 2, (y0 + y1) / 2}; }
    bool contains(Vec2 p) const { return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1; }
    bool operator==(const Rect&) const = default;
};

// Premultiplied RGBA, 8 bits a channel.
struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Rgba&) const = default;
};

// A soft shadow: a rectangle grown by `spread`, moved by `offset`, fading out over `blur`.
struct Shadow {
    Vec2 offset;
    float blur = 0, spread = 0;
    Rgba colour;
    bool operator==(const Shadow&) const = default;
};

// A premultiplied colour as ImGui's packed straight-alpha colour (IM_COL32 order).
std::uint32_t straight(Rgba premultiplied);

// A vertex of a coloured mesh.
struct Vertex {
    Vec2 at;
    Rgba colour;
    bool operator==(const Vertex&) const = default;
};

struct Segment {
    Vec2 a, b;
    bool operator==(const Segment&) const = default;
};

// A dash pattern in points: `on` drawn, `off` skipped, starting `phase` points into the
// pattern.
struct Dash {
    float on = 4, off = 4, phase = 0;
};

// The drawn pieces of a dashed polyline (closed: back to its first point). The pattern runs on
// across corners; a piece that turns a corner is split there. A pattern without length draws
// the polyline whole.
std::vector<Segment> dash_segments(std::span<const Vec2> polyline, bool closed, Dash dash);

// Triangles of a simple polygon by ear clipping, as indices into `polygon`, in either
// winding; nothing for fewer than three points. A polygon that is not simple still gets
// triangles where ears are found, the rest as a fan, so nothing is lost from view.
std::vector<std::uint32_t> ear_clip(std::span<const Vec2> polygon);

// The area under the even-odd rule of any set of contours (holes, overlaps), as triangles
// (three points each, in order): horizontal slabs between the vertices' heights, spans paired
// left to right. Crossing edges are split at their crossing.
std::vector<Vec2> even_odd_triangles(std::span<const std::vector<Vec2>> contours);

// The rectangle an inside stroke of `width` is drawn along (its centre line).
Rect inside_stroke_rect(Rect r, float width);

// Twice the signed area of a polygon by the shoelace formula; its absolute value halved is the
// area, its sign the winding.
double signed_area2(std::span<const Vec2> polygon);

using TextureId = std::uint64_t;

class Painter {
public:
    virtual ~Painter() = default;

    // Primitives.
    virtual void line(Vec2 a, Vec2 b, float width, Rgba colour) = 0;
    // Many straight pieces of one width and colour at once.
    virtual void segments(std::span<const Segment> pieces, float width, Rgba colour) = 0;
    virtual void rect_fill(Rect r, Rgba colour, float rounding = 0) = 0;
    // A stroke centred on the rectangle's edges.
    virtual void rect_stroke(Rect r, float width, Rgba colour, float rounding = 0) = 0;
    virtual void convex_fill(std::span<const Vec2> polygon, Rgba colour) = 0;
    virtual void polyline(std::span<const Vec2> points, bool closed, float width, Rgba colour) = 0;
    virtual void circle(Vec2 centre, float radius, Rgba colour, bool filled, float width = 1) = 0;
    // Triangles of coloured vertices: three indices each.
    virtual void mesh(std::span<const Vertex> vertices, std::span<const std::uint32_t> indices) = 0;
    // An image on any quad (rotated, sheared): corners and texture coordinates in the same order.
    virtual void image(TextureId texture, const std::array<Vec2, 4>& quad, const std::array<Vec2, 4>& uv,
                       Rgba tint = {}) = 0;
    virtual void text(Vec2 at, Rgba colour, std::string_view text, float size = 0) = 0;
    // Clipping nests; the pushed rectangle is cut by the enclosing one.
    virtual void push_clip(Rect r) = 0;
    virtual void pop_clip() = 0;
    // Whether anything drawn in `r` could be seen through the current clipping; true where the
    // painter keeps no clipping of its own.
    virtual bool visible(Rect) const { return true; }
    // The layer above every window: drag previews, overlays.
    virtual Painter& foreground() = 0;
    virtual float pixels_per_point() const = 0;

    // Composites.
    // One device pixel wide.
    void hairline(Vec2 a, Vec2 b, Rgba colour);
    void dashed(std::span<const Vec2> polyline, bool closed, float width, Rgba colour, Dash dash);
    void dashed_rect(Rect r, float width, Rgba colour, Dash dash);
    // A stroke wholly inside the rectangle.
    void rect_inside(Rect r, float width, Rgba colour, float rounding = 0);
    // Any simple polygon, concave included.
    void fill(std::span<const Vec2> polygon, Rgba colour);
    // Contours under the even-odd rule: holes, several parts.
    void fill_even_odd(std::span<const std::vector<Vec2>> contours, Rgba colour);
    // A soft shadow around `r`: the colour fades to nothing over `blur` points outside it.
    void shadow(Rect r, float blur, Rgba colour, Vec2 offset = {});
};

// Paints into an ImGui draw list (the current window's, or the foreground's).
class DrawListPainter final : public Painter {
public:
    // The current window's list and the foreground list; needs a frame.
    DrawListPainter();
    DrawListPainter(ImDrawList* list, ImDrawList* foreground, float ppp);

    void line(Vec2 a, Vec2 b, float width, Rgba colour) override;
    void segments(std::span<const Segment> pieces, float width, Rgba colour) override;
    void rect_fill(Rect r, Rgba colour, float rounding = 0) override;
    void rect_stroke(Rect r, float width, Rgba colour, float rounding = 0) override;
    void convex_fill(std::span<const Vec2> polygon, Rgba colour) override;
    void polyline(std::span<const Vec2> points, bool closed, float width, Rgba colour) override;
    void circle(Vec2 centre, float radius, Rgba colour, bool filled, float width = 1) override;
    void mesh(std::span<const Vertex> vertices, std::span<const std::uint32_t> indices) override;
    void image(TextureId texture, const std::array<Vec2, 4>& quad, const std::array<Vec2, 4>& uv,
               Rgba tint = {}) override;
    void text(Vec2 at, Rgba colour, std::string_view text, float size = 0) override;
    void push_clip(Rect r) override;
    void pop_clip() override;
    bool visible(Rect r) const override;
    Painter& foreground() override;
    float pixels_per_point() const override { return ppp_; }

private:
    ImDrawList* list_;
    ImDrawList* foreground_list_;
    float ppp_;
    std::vector<DrawListPainter> front_;  // the foreground painter, made on first use
};

// Logs every primitive as a value, for tests.
class RecordingPainter final : public Painter {
public:
    struct Line {
        Vec2 a, b;
        float width;
        Rgba colour;
        bool operator==(const Line&) const = default;
    };
    struct Segments {
        std::vector<Segment> pieces;
        float width;
        Rgba colour;
        bool operator==(const Segments&) const = default;
    };
    struct RectFill {
        Rect r;
        Rgba colour;
        float rounding;
        bool operator==(const RectFill&) const = default;
    };
    struct RectStroke {
        Rect r;
        float width;
        Rgba colour;
        float rounding;
        bool operator==(const RectStroke&) const = default;
    };
    struct ConvexFill {
        std::vector<Vec2> polygon;
        Rgba colour;
        bool operator==(const ConvexFill&) const = default;
    };
    struct Polyline {
        std::vector<Vec2> points;
        bool closed;
        float width;
        Rgba colour;
        bool operator==(const Polyline&) const = default;
    };
    struct Circle {
        Vec2 centre;
        float radius;
        Rgba colour;
        bool filled;
        float width;
        bool operator==(const Circle&) const = default;
    };
    struct Mesh {
        std::vector<Vertex> vertices;
        std::vector<std::uint32_t> indices;
        bool operator==(const Mesh&) const = default;
    };
    struct Image {
        TextureId texture;
        std::array<Vec2, 4> quad, uv;
        Rgba tint;
        bool operator==(const Image&) const = default;
    };
    struct Text {
        Vec2 at;
        Rgba colour;
        std::string text;
        float size;
        bool operator==(const Text&) const = default;
    };
    struct PushClip {
        Rect r;
        bool operator==(const PushClip&) const = default;
    };
    struct PopClip {
        bool operator==(const PopClip&) const = default;
    };
    using Call =
        std::variant<Line, Segments, RectFill, RectStroke, ConvexFill, Polyline, Circle, Mesh, Image, Text, PushClip, PopClip>;

    explicit RecordingPainter(float ppp = 1) : ppp_(ppp) {}

    std::vector<Call> calls;

    void line(Vec2 a, Vec2 b, float width, Rgba colour) override { calls.push_back(Line{a, b, width, colour}); }
    void segments(std::span<const Segment> pieces, float width, Rgba colour) override {
        calls.push_back(Segments{{pieces.begin(), pieces.end()}, width, colour});
    }
    void rect_fill(Rect r, Rgba colour, float rounding = 0) override { calls.push_back(RectFill{r, colour, rounding}); }
    void rect_stroke(Rect r, float width, Rgba colour, float rounding = 0) override {
        calls.push_back(RectStroke{r, width, colour, rounding});
    }
    void convex_fill(std::span<const Vec2> polygon, Rgba colour) override {
        calls.push_back(ConvexFill{{polygon.begin(), polygon.end()}, colour});
    }
    void polyline(std::span<const Vec2> points, bool closed, float width, Rgba colour) override {
        calls.push_back(Polyline{{points.begin(), points.end()}, closed, width, colour});
    }
    void circle(Vec2 centre, float radius, Rgba colour, bool filled, float width = 1) override {
        calls.push_back(Circle{centre, radius, colour, filled, width});
    }
    void mesh(std::span<const Vertex> vertices, std::span<const std::uint32_t> indices) override {
        calls.push_back(Mesh{{vertices.begin(), vertices.end()}, {indices.begin(), indices.end()}});
    }
    void image(TextureId texture, const std::array<Vec2, 4>& quad, const std::array<Vec2, 4>& uv,
               Rgba tint = {}) override {
        calls.push_back(Image{texture, quad, uv, tint});
    }
    void text(Vec2 at, Rgba colour, std::string_view text, float size = 0) override {
        calls.push_back(Text{at, colour, std::string(text), size});
    }
    void push_clip(Rect r) override { calls.push_back(PushClip{r}); }
    void pop_clip() override { calls.push_back(PopClip{}); }
    Painter& foreground() override;
    float pixels_per_point() const override { return ppp_; }

    // What went to the foreground layer; none before the first use.
    const RecordingPainter* front() const { return front_.empty() ? nullptr : &front_.front(); }

private:
    float ppp_;
    std::vector<RecordingPainter> front_;
};

}  // namespace brivane::ui::kit
