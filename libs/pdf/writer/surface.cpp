#include "pdf/writer/surface.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "color/blend.h"
#include "pdf/writer/document.h"
#include "pdf/writer/syntax.h"

// g++ 12 at -O2 reports moves of a PDF object (a std::variant) inside growing arrays as reads of
// uninitialised memory; the objects are always initialised. The warning is off in this file only.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace brivane::pdf::writer {

using namespace std::string_view_literals;

// ---------------------------------------------------------------------------------------------
// Paths

namespace {

// The box around the points; none when a coordinate is not finite.
std::optional<geom::Rect> bounds_of(const std::vector<PointF>& points) {
    geom::Rect r{points[0].x, points[0].y, points[0].x, points[0].y};
    for (const auto& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
        r = r.union_pt({p.x, p.y});
    }
    return r;
}

}  // namespace

std::optional<Path> Path::rect(float x0, float y0, float x1, float y1) {
    PathBuilder b;
    b.move_to({x0, y0});
    b.line_to({x1, y0});
    b.line_to({x1, y1});
    b.line_to({x0, y1});
    b.close();
    return b.finish();
}

void PathBuilder::move_to(PointF p) {
    if (!path_.verbs_.empty() && path_.verbs_.back() == Path::Verb::Move) {
        path_.points_.back() = p;
    } else {
        path_.verbs_.push_back(Path::Verb::Move);
        path_.points_.push_back(p);
    }
    last_move_ = p;
    need_move_ = false;
}

void PathBuilder::start_segment() {
    if (need_move_) move_to(last_move_);
}

void PathBuilder::line_to(PointF p) {
    start_segment();
    path_.verbs_.push_back(Path::Verb::Line);
    path_.points_.push_back(p);
}

void PathBuilder::quad_to(PointF c, PointF p) {
    start_segment();
    path_.verbs_.push_back(Path::Verb::Quad);
    path_.points_.insert(path_.points_.end(), {c, p});
}

void PathBuilder::cubic_to(PointF c1, PointF c2, PointF p) {
    start_segment();
    path_.verbs_.push_back(Path::Verb::Cubic);
    path_.points_.insert(path_.points_.end(), {c1, c2, p});
}

void PathBuilder::close() {
    if (path_.verbs_.empty() || path_.verbs_.back() == Path::Verb::Close) return;
    path_.verbs_.push_back(Path::Verb::Close);
    need_move_ = true;
}

std::optional<Path> PathBuilder::finish() {
    Path out = std::move(path_);
    path_ = Path{};
    need_move_ = true;
    last_move_ = {};
    if (out.verbs_.size() < 2 || out.points_.empty()) return std::nullopt;
    const auto bounds = bounds_of(out.points_);
    if (!bounds) return std::nullopt;
    out.bounds_ = *bounds;
    return out;
}

// ---------------------------------------------------------------------------------------------
// The surface

namespace {

enum Category : std::size_t { GS, CS, PAT, SH, XOBJ, FONT, CATEGORIES };
constexpr std::array<std::string_view, CATEGORIES> CATEGORY_KEY = {"ExtGState", "ColorSpace", "Pattern",
                                                                   "Shading",   "XObject",    "Font"};
constexpr std::array<char, CATEGORIES> CATEGORY_PREFIX = {'G', 'C', 'P', 'S', 'X', 'F'};

// The size of the content stream written last (by any thread), as the room a new page's
// starts with; at most `MAX_CONTENT_ROOM`, so that one huge page does not make every page after
// it take as much.
constexpr std::size_t MAX_CONTENT_ROOM = std::size_t(1) << 20;
std::atomic<std::size_t> CONTENT_BYTES{0};

// One content stream being written: the page's, or a group's form XObject.
struct Frame {
    enum class Kind : std::uint8_t { Page, Opacity, Blend, Isolated, Mask };
    Kind kind = Kind::Page;
    std::string content;
    std::array<std::set<std::uint32_t>, CATEGORIES> used;
    geom::Affine base;  // frame space to page space
    geom::Rect bbox;    // frame space
    Ref form;           // the form XObject's number (groups)
    float opacity = 1;
    std::string_view blend;
    int marked = 0;  // open marked-content sections
};

struct State {
    geom::Affine ctm;  // user space to page space (y down)
    geom::Rect clip;   // bounds of the clip in page space
    bool hidden = false;
    bool wrote_q = false;
    bool frame = false;  // the push opened a frame
};

// A drawing's number past what a PDF carries (a dash of 1e308 pt, a shape scaled out of sight) is
// written as the largest one a reader takes, so the export goes on and draws what it can: a large
// whole number is written as digits, which readers take for an integer, and integers stop at
// 2^31, so the largest is the last single-precision value below it. Only NaN, which stands for
// no number, is refused.
bool put_real(std::string& out, double v) {
    if (std::isnan(v)) return false;
    constexpr double MOST = 2147483520.0;  // 2^31 − 128
    return append_real(out, static_cast<float>(std::clamp(v, -MOST, MOST)));
}

void put_name(std::string& out, Category c, Ref r) {
    out.push_back('/');
    out.push_back(CATEGORY_PREFIX[c]);
    append_int(out, r.num);
}

Dict resources_of(const Frame& f) {
    Dict d;
    for (std::size_t c = 0; c < CATEGORIES; ++c) {
        if (f.used[c].empty()) continue;
        Dict entries;
        for (auto num : f.used[c]) entries.set(fmt::format("{}{}", CATEGORY_PREFIX[c], num), Ref{num});
        d.set(CATEGORY_KEY[c], std::move(entries));
    }
    return d;
}

bool invertible(const geom::Affine& a) { return a.is_finite() && a.inverse().has_value(); }

}  // namespace

struct Surface::Impl {
    Resources& res;
    Document& doc;
    Ref page;
    bool invisible_text = false;  // `text` writes render mode 3, neither filled nor stroked
    std::vector<Frame> frames;
    std::vector<State> states;  // states[0] is the page itself, never popped
    std::size_t floor = 1;      // pops below this belong to an enclosing mask drawing
    std::optional<FillStyle> fill;
    std::optional<StrokeStyle> stroke;
    std::uint32_t next_mcid = 0;
    bool finished = false;
    std::vector<Ref> parts;  // the page's content streams already written (`cut`)
    std::string num;         // scratch

    // One content stream of the page; compressed on another thread while drawing goes on.
    Ref content_stream(std::string content) {
        CONTENT_BYTES.store(std::min(content.size(), MAX_CONTENT_ROOM), std::memory_order_relaxed);
        if (Speculation* ahead = speculation()) {
            // Drawn ahead: compressed here, numbered and written when the page is settled.
            if (!doc.settings().compress) {
                ahead->streams.push_back(std::move(content));
            } else if (auto packed = Document::pack(content, doc.settings().level)) {
                ahead->streams.push_back(std::move(*packed));
            } else {
                ahead->unsettled = true;
            }
            return Ref{0};
        }
        return doc.settings().compress ? doc.add_stream_soon(Dict{}, std::move(content))
                                       : doc.add_stream(Dict{}, content, false);
    }

    std::vector<FontSet::Stretch> stretches;  // scratch of `text`
    std::vector<std::uint32_t> variants;     // scratch of `text`: by glyph, the font variant it is written in

    Impl(Resources& r, Ref p, float w, float h) : res(r), doc(r.document()), page(p) {
        Frame f;
        f.base = geom::Affine(1, 0, 0, -1, 0, h);
        f.bbox = {0, 0, w, h};
        std::string& o = f.content;
        // Room for as much as the last stream written, and a little more: the page's text is
        // appended a line at a time, and a string doubled again and again copies it each time.
        const std::size_t last = CONTENT_BYTES.load(std::memory_order_relaxed);
        o.reserve(last + last / 8);
        o += "1 0 0 -1 0 "sv;
        if (!append_real(o, h)) doc.fail("the page height cannot be written");
        o += " cm\n"sv;
        frames.push_back(std::move(f));
        states.push_back(State{geom::Affine::identity(), geom::Rect{0, 0, w, h}});
    }

    std::string& out() { return frames.back().content; }
    const State& cur() const { return states.back(); }

    void use(Category c, Ref r) {
        frames.back().used[c].insert(r.num);
        put_name(out(), c, r);
    }

    void write_real(double v) {
        if (!put_real(out(), v)) {
            doc.fail("a drawing holds a number PDF cannot write");
            out().push_back('0');
        }
    }

    void write_point(PointF p) {
        write_real(p.x);
        out().push_back(' ');
        write_real(p.y);
    }

    void write_path(const Path& path) {
        const auto& pts = path.points();
        std::size_t i = 0;
        PointF current, start;
        for (auto v : path.verbs()) {
            switch (v) {
                case Path::Verb::Move:
                    current = start = pts[i++];
                    write_point(current);
                    out() += " m\n"sv;
                    break;
                case Path::Verb::Line:
                    current = pts[i++];
                    write_point(current);
                    out() += " l\n"sv;
                    break;
                case Path::Verb::Quad: {
                    // The cubic of the same curve: controls two thirds of the way to the quad's.
                    const PointF c = pts[i], p = pts[i + 1];
                    i += 2;
                    const PointF c1{current.x + 2.0f / 3.0f * (c.x - current.x),
                                    current.y + 2.0f / 3.0f * (c.y - current.y)};
                    const PointF c2{p.x + 2.0f / 3.0f * (c.x - p.x), p.y + 2.0f / 3.0f * (c.y - p.y)};
                    write_point(c1), out().push_back(' '), write_point(c2), out().push_back(' '), write_point(p);
                    out() += " c\n"sv;
                    current = p;
                    break;
                }
                case Path::Verb::Cubic:
                    write_point(pts[i]), out().push_back(' '), write_point(pts[i + 1]), out().push_back(' ');
                    write_point(pts[i + 2]);
                    out() += " c\n"sv;
                    current = pts[i + 2];
                    i += 3;
                    break;
                case Path::Verb::Close:
                    out() += "h\n"sv;
                    current = start;
                    break;
            }
        }
    }

    // The box of the current clip in the space of a frame opened now.
    geom::Rect frame_bbox() const {
        const auto inv = cur().ctm.inverse();
        return inv ? inv->transform_rect_bbox(cur().clip) : cur().clip;
    }

    // Pattern space (the current user space) to the frame's default space.
    std::array<float, 6> pattern_matrix() const {
        const auto inv = frames.back().base.inverse().value_or(geom::Affine::identity());
        const auto m = (inv * cur().ctm).as_coeffs();
        return {float(m[0]), float(m[1]), float(m[2]), float(m[3]), float(m[4]), float(m[5])};
    }

    // Sets the colour or pattern of a paint; false when it paints nothing.
    bool set_paint(const Paint& paint, bool stroking) {
        if (const auto* c = std::get_if<PdfColor>(&paint)) {
            if (const auto* d = std::get_if<DeviceColor>(c)) {
                if (d->space == DeviceColor::Space::Rgb && res.document().settings().pdfx4) {
                    // RGB through the file's sRGB space rather than device RGB.
                    const Object space = res.document().rgb_space();
                    if (const Ref* srgb = space.get<Ref>()) {
                        use(CS, *srgb);
                        out() += stroking ? " CS " : " cs ";
                        append_components(out(), *d);
                        out() += stroking ? " SCN\n" : " scn\n";
                        return true;
                    }
                }
                append_components(out(), *d);
                static constexpr std::string_view OPS[2][3] = {{" rg\n", " g\n", " k\n"}, {" RG\n", " G\n", " K\n"}};
                out() += OPS[stroking][static_cast<int>(d->space)];
                return true;
            }
            const auto& s = std::get<SeparationColor>(*c);
            use(CS, res.separation(s));
            out() += stroking ? " CS " : " cs ";
            write_real(s.tint / 255.0f);
            out() += stroking ? " SCN\n" : " scn\n";
            return true;
        }
        const auto shading = res.shading(paint, false);
        if (!shading) return false;
        out() += stroking ? "/Pattern CS " : "/Pattern cs ";
        use(PAT, res.pattern(*shading, pattern_matrix()));
        out() += stroking ? " SCN\n" : " scn\n";
        return true;
    }

    // The soft mask of a translucent gradient's opacities over `bbox` (user space).
    std::optional<Ref> opacity_mask(const Paint& paint, const geom::Rect& bbox) {
        const auto shading = res.shading(paint, true);
        if (!shading) return std::nullopt;
        Dict d{{"Type", name("XObject")},
               {"Subtype", name("Form")},
               {"BBox", rect_array(bbox.x0, bbox.y0, bbox.x1, bbox.y1)},
               {"Group", transparency_group(false, GroupSpace::DeviceGray)},
               {"Resources", Dict{{"Shading", Dict{{fmt::format("S{}", shading->num), *shading}}}}}};
        const std::string content = fmt::format("/S{} sh", shading->num);
        return res.document().add_stream(std::move(d), content, false);
    }

    void write_stroke_state(const StrokeStyle& s) {
        write_real(s.width);
        out() += " w\n"sv;
        if (s.cap != LineCap::Butt) out() += s.cap == LineCap::Round ? "1 J\n" : "2 J\n";
        if (s.join != LineJoin::Miter) out() += s.join == LineJoin::Round ? "1 j\n" : "2 j\n";
        if (s.miter_limit != 10.0f) {
            write_real(std::max(1.0f, s.miter_limit));
            out() += " M\n"sv;
        }
        // PDF readers refuse a dash of no length (or a negative one): it draws solid. A viewer
        // drawing a pattern of microscopic dashes never finishes, so a dash or gap is at least
        // MIN_DASH long (zero stays: a dot under a round cap) and a pattern shorter in all than
        // MIN_DASH_TOTAL draws solid.
        constexpr float MIN_DASH = 0.01f;
        constexpr float MIN_DASH_TOTAL = 0.1f;
        const auto raised = [&](float v) { return v > 0 ? std::max(v, MIN_DASH) : v; };
        float total = 0;
        if (s.dash)
            for (float v : s.dash->array) total += raised(v);
        const bool dashed = s.dash &&
                            std::any_of(s.dash->array.begin(), s.dash->array.end(), [](float v) { return v > 0; }) &&
                            std::none_of(s.dash->array.begin(), s.dash->array.end(), [](float v) { return v < 0; }) &&
                            total >= MIN_DASH_TOTAL;
        if (dashed) {
            out().push_back('[');
            for (std::size_t i = 0; i < s.dash->array.size(); ++i) {
                if (i) out().push_back(' ');
                write_real(raised(s.dash->array[i]));
            }
            out() += "] "sv;
            write_real(s.dash->phase);
            out() += " d\n"sv;
        }
    }

    void text(PointF start, std::span<const GlyphRecord> glyphs, const Font& font, std::string_view text, float size,
              std::optional<std::string_view> actual);

    void paint(const Path& path, const FillStyle* f, const StrokeStyle* s) {
        std::optional<Ref> mask;
        if (f && translucent(f->paint)) mask = opacity_mask(f->paint, path.bounds());
        if (s && translucent(s->paint)) {
            const double grow = double(s->width) * std::max(1.0f, s->miter_limit) + 1.0;
            mask = opacity_mask(s->paint, path.bounds().inflate(grow, grow));
        }
        const float fo = f ? f->opacity : 1.0f;
        const float so = s ? s->opacity : 1.0f;
        const bool fop = f && f->overprint, sop = s && s->overprint;
        out() += "q\n"sv;
        if (fo < 1.0f || so < 1.0f || mask || fop || sop) {
            use(GS, res.ext_gstate(fo, so, "", mask, fop, sop));
            out() += " gs\n"sv;
        }
        if (f && !set_paint(f->paint, false)) f = nullptr;
        if (s && !set_paint(s->paint, true)) s = nullptr;
        if (s) write_stroke_state(*s);
        if (f || s) {
            write_path(path);
            const bool even_odd = f && f->rule == FillRule::EvenOdd;
            if (f && s) out() += even_odd ? "B*\n" : "B\n";
            else if (f) out() += even_odd ? "f*\n" : "f\n";
            else out() += "S\n"sv;
        }
        out() += "Q\n"sv;
    }

    void push_state(State s) { states.push_back(s); }

    void open_frame(Frame::Kind kind, float opacity, std::string_view blend) {
        State s = cur();
        s.wrote_q = false;
        s.frame = false;
        if (s.hidden) return push_state(s);
        Frame f;
        f.kind = kind;
        f.base = cur().ctm;
        f.bbox = frame_bbox();
        f.form = doc.reserve();
        f.opacity = opacity;
        f.blend = blend;
        frames.push_back(std::move(f));
        s.frame = true;
        push_state(s);
    }

    void close_marked(Frame& f) {
        for (; f.marked > 0; --f.marked) f.content += "EMC\n"sv;
    }

    // Writes the innermost frame as a form XObject and returns its number.
    Ref close_frame() {
        Frame f = std::move(frames.back());
        frames.pop_back();
        close_marked(f);
        const bool mask = f.kind == Frame::Kind::Mask;
        Dict d{{"Type", name("XObject")},
               {"Subtype", name("Form")},
               {"BBox", rect_array(f.bbox.x0, f.bbox.y0, f.bbox.x1, f.bbox.y1)},
               {"Group", transparency_group(f.kind == Frame::Kind::Isolated,
                                            mask ? GroupSpace::DeviceGray : GroupSpace::DeviceRGB)},
               {"Resources", resources_of(f)}};
        doc.put_stream(f.form, std::move(d), f.content, doc.settings().compress);
        if (f.kind == Frame::Kind::Mask) return f.form;
        switch (f.kind) {
            case Frame::Kind::Opacity:
                out() += "q\n"sv;
                use(GS, res.ext_gstate(f.opacity, f.opacity, "", std::nullopt));
                out() += " gs\n"sv;
                break;
            case Frame::Kind::Blend:
                out() += "q\n"sv;
                use(GS, res.ext_gstate(1, 1, f.blend, std::nullopt));
                out() += " gs\n"sv;
                break;
            default: break;
        }
        use(XOBJ, f.form);
        out() += " Do\n"sv;
        if (f.kind != Frame::Kind::Isolated) out() += "Q\n"sv;
        return f.form;
    }

    void pop() {
        if (states.size() <= floor) return;
        const State s = states.back();
        states.pop_back();
        if (s.frame) close_frame();
        if (s.wrote_q) out() += "Q\n"sv;
    }
};

namespace {

// One TJ array: glyph codes in literal strings, adjustments between them, gathered in a small
// buffer of the caller's and appended to the content a piece at a time. The buffer lies outside
// the object, so that the object's count and flags stay in registers while bytes are stored.
class TjArray {
public:
    static constexpr std::size_t ROOM = 512;
    TjArray(std::string& out, char* buf) : out_(out), buf_(buf) {}

    void glyph(std::uint32_t id) {
        room(6);
        // Through a local pointer: the count is not read back after each byte stored.
        char* p = buf_ + n_;
        if (!open_) *p++ = '[', open_ = true;
        if (!in_string_) *p++ = '(', in_string_ = true;
        const auto high = static_cast<char>(id >> 8), low = static_cast<char>(id & 0xFF);
        if (!SPECIAL[static_cast<unsigned char>(high)] && !SPECIAL[static_cast<unsigned char>(low)]) {
            *p++ = high;  // as nearly every code is: its two bytes as they are
            *p++ = low;
        } else {
            p = put(p, high);
            p = put(p, low);
        }
        n_ = static_cast<std::size_t>(p - buf_);
    }

    // An adjustment of `units` × 10^-`decimals` (0 to 2) thousandths of an em: positive moves
    // the next glyph left.
    void adjust(std::int64_t units, int decimals) {
        room(32);
        if (!open_) buf_[n_++] = '[', open_ = true;
        else buf_[n_++] = in_string_ ? ')' : ' ';
        in_string_ = false;
        if (units < 0) buf_[n_++] = '-', units = -units;
        if (decimals == 0) {  // the usual case, text under 20 pt: whole thousandths
            n_ = static_cast<std::size_t>(whole(buf_ + n_, units) - buf_);
            return;
        }
        static constexpr std::int64_t POW[] = {1, 10, 100};
        n_ = static_cast<std::size_t>(whole(buf_ + n_, units / POW[decimals]) - buf_);
        std::int64_t frac = units % POW[decimals];
        if (frac == 0) return;
        buf_[n_++] = '.';
        for (int d = decimals - 1; d >= 0; --d) {
            buf_[n_++] = static_cast<char>('0' + frac / POW[d]);
            frac %= POW[d];
            if (frac == 0) break;
        }
    }

    // Closes the array with "]TJ" when anything was added.
    void flush() {
        if (open_) {
            room(5);
            if (in_string_) buf_[n_++] = ')';
            std::memcpy(buf_ + n_, "]TJ\n", 4);
            n_ += 4;
            open_ = in_string_ = false;
        }
        spill();
    }

private:
    // The digits of `v` (not negative) at `p`; the end. Adjustments are nearly always under a
    // thousand thousandths of an em, written here without a call.
    char* whole(char* p, std::int64_t v) {
        if (v < 10) {
            *p++ = static_cast<char>('0' + v);
        } else if (v < 100) {
            *p++ = static_cast<char>('0' + v / 10);
            *p++ = static_cast<char>('0' + v % 10);
        } else if (v < 1000) {
            *p++ = static_cast<char>('0' + v / 100);
            *p++ = static_cast<char>('0' + v / 10 % 10);
            *p++ = static_cast<char>('0' + v % 10);
        } else {
            p = std::to_chars(p, buf_ + ROOM, v).ptr;
        }
        return p;
    }
    // The bytes a literal string escapes.
    static constexpr auto SPECIAL = [] {
        std::array<bool, 256> special{};
        for (const unsigned char c : {'\\', '(', ')', '\r'}) special[c] = true;
        return special;
    }();
    static char* put(char* p, char c) {
        if (c == '\\' || c == '(' || c == ')') *p++ = '\\', *p++ = c;
        else if (c == '\r') *p++ = '\\', *p++ = 'r';
        else *p++ = c;
        return p;
    }
    void room(std::size_t n) {
        if (n_ + n > ROOM) spill();
    }
    void spill() {
        out_.append(buf_, n_);
        n_ = 0;
    }

    std::string& out_;
    char* buf_;
    std::size_t n_ = 0;
    bool open_ = false;
    bool in_string_ = false;
};

}  // namespace

void Surface::Impl::text(PointF start, std::span<const GlyphRecord> glyphs, const Font& font, std::string_view text,
                         float size, std::optional<std::string_view> actual) {
    if (cur().hidden || glyphs.empty()) return;
    const FillStyle* f = fill ? &*fill : nullptr;
    const StrokeStyle* s = stroke ? &*stroke : nullptr;
    if (invisible_text) f = nullptr, s = nullptr;
    else if (!f && !s) return;
    if (!std::isfinite(size) || !std::isfinite(start.x) || !std::isfinite(start.y))
        return doc.fail("a drawing holds a number PDF cannot write");
    FontSet& fonts = doc.fonts();

    // The font variant of each glyph, and the stretches of clusters (neighbours with one range)
    // whose text the variants' ToUnicode maps do not say.
    variants.resize(glyphs.size());
    fonts.note_run(font, glyphs, text, stretches, variants);

    const float fo = f ? f->opacity : 1.0f;
    const float so = s ? s->opacity : 1.0f;
    const bool fop = f && f->overprint, sop = s && s->overprint;
    out() += "q\n"sv;
    if (fo < 1.0f || so < 1.0f || fop || sop) {
        use(GS, res.ext_gstate(fo, so, "", std::nullopt, fop, sop));
        out() += " gs\n"sv;
    }
    if (f && !set_paint(f->paint, false)) f = nullptr;
    if (s && !set_paint(s->paint, true)) s = nullptr;
    if (s) write_stroke_state(*s);
    if (!f && !s && !invisible_text) {
        out() += "Q\n"sv;
        return;
    }
    out() += "BT\n"sv;
    std::uint32_t variant = variants.front();
    auto select_font = [&] {
        use(FONT, fonts.use(font, variant));
        out().push_back(' ');
        write_real(size);
        out() += " Tf\n"sv;
    };
    select_font();
    if (invisible_text) out() += "3 Tr\n"sv;
    else if (!f) out() += "1 Tr\n"sv;
    else if (s) out() += "2 Tr\n"sv;
    // The text matrix undoes the page's flip, so that glyphs stand upright in y-down space.
    out() += "1 0 0 -1 "sv;
    write_point(start);
    out() += " Tm\n"sv;

    if (actual) {
        out() += "/Span<</ActualText"sv;
        append_utf16_hex(out(), *actual, true);
        out() += ">>BDC\n"sv;
    }
    // Adjustments are whole multiples of 1, 0.1 or 0.01 thousandths of an em, so that a glyph lands
    // within 0.01 pt of its composed position (the error never accumulates: `at` follows the
    // position written) and equal spaces are written alike.
    const double em = std::abs(size);
    const int decimals = em <= 20 ? 0 : em <= 200 ? 1 : 2;
    const double scale = decimals == 0 ? 1.0 : decimals == 1 ? 10.0 : 100.0;  // per thousandth of an em
    char tj_buf[TjArray::ROOM];
    TjArray tj(out(), tj_buf);
    double pen = 0;  // where the next glyph's origin belongs, thousandths of an em from `start`
    double at = 0;   // where the text position is
    float rise = 0;
    const std::uint32_t glyph_count = font.glyph_count();
    // Held here: the bytes stored into the array could otherwise be any of them, read again.
    const GlyphRecord* const records = glyphs.data();
    const std::uint32_t* const variant_of = variants.data();
    const float* const widths = font.kept_widths();
    const auto glyph = [&](std::size_t i) {
        const GlyphRecord& g = records[i];
        const float r = g.y_offset * size;
        if (std::isfinite(r) && r != rise) [[unlikely]] {
            tj.flush();
            rise = r;
            write_real(rise);
            out() += " Ts\n"sv;
        }
        const double target = pen + double(g.x_offset) * 1000.0;
        const double steps = (target - at) * scale;
        if (std::abs(steps) >= 0.5 && std::abs(steps) < 1e15) {
            const auto units = static_cast<std::int64_t>(steps + (steps < 0 ? -0.5 : 0.5));  // to nearest
            tj.adjust(-units, decimals);
            // Whole thousandths (text up to 20 pt) need no division: the same value, sooner.
            at += decimals == 0 ? static_cast<double>(units) : static_cast<double>(units) / scale;
        }
        if (g.id < glyph_count) {
            if (variant_of[i] != variant) [[unlikely]] {
                tj.flush();
                variant = variant_of[i];
                select_font();
            }
            tj.glyph(g.id);
            float w = widths[g.id];
            if (std::isnan(w)) [[unlikely]]
                w = font.width(g.id);
            at += w;
        }
        if (std::isfinite(g.x_advance)) pen += double(g.x_advance) * 1000.0;
    };
    // Each stretch the maps do not say carries its text as actual text, unless the whole run does.
    const std::size_t spans = actual ? 0 : stretches.size();
    std::size_t next = 0;  // the next stretch to open or close
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        if (next < spans && i == stretches[next].first) [[unlikely]] {
            tj.flush();
            out() += "/Span<</ActualText"sv;
            append_utf16_hex(out(), stretches[next].text, true);
            out() += ">>BDC\n"sv;
        }
        glyph(i);
        if (next < spans && i + 1 == stretches[next].last) [[unlikely]] {
            tj.flush();
            out() += "EMC\n"sv;
            ++next;
        }
    }
    tj.flush();
    if (actual) out() += "EMC\n"sv;
    out() += "ET\nQ\n"sv;
}

Surface::Surface(Resources& resources, Ref page, float width, float height)
    : impl_(std::make_unique<Impl>(resources, page, width, height)) {}

Surface::~Surface() = default;

void Surface::push_transform(const geom::Affine& t) {
    auto& m = *impl_;
    State s = m.cur();
    s.frame = false;
    s.wrote_q = false;
    const auto ctm = s.ctm * t;
    if (s.hidden || !invertible(t) || !invertible(ctm)) {
        s.hidden = true;
        return m.push_state(s);
    }
    m.out() += "q\n"sv;
    for (double v : t.as_coeffs()) {
        m.write_real(v);
        m.out().push_back(' ');
    }
    m.out() += "cm\n"sv;
    s.ctm = ctm;
    s.wrote_q = true;
    m.push_state(s);
}

void Surface::push_clip(const Path& path, FillRule rule) {
    auto& m = *impl_;
    State s = m.cur();
    s.frame = false;
    s.wrote_q = false;
    if (!s.hidden) {
        m.out() += "q\n"sv;
        m.write_path(path);
        m.out() += rule == FillRule::EvenOdd ? "W* n\n" : "W n\n";
        s.clip = s.clip.intersect(s.ctm.transform_rect_bbox(path.bounds()));
        s.wrote_q = true;
    }
    m.push_state(s);
}

void Surface::push_opacity(float opacity) {
    if (!(opacity >= 0.0f)) opacity = 1.0f;
    impl_->open_frame(Frame::Kind::Opacity, std::min(opacity, 1.0f), {});
}

void Surface::push_blend_mode(color::BlendMode mode) {
    impl_->open_frame(Frame::Kind::Blend, 1.0f, color::to_string(mode));
}

void Surface::push_isolated() { impl_->open_frame(Frame::Kind::Isolated, 1.0f, {}); }

void Surface::push_luminosity_mask(const std::function<void(Surface&)>& draw_mask) {
    auto& m = *impl_;
    State s = m.cur();
    s.frame = false;
    s.wrote_q = false;
    if (s.hidden) return m.push_state(s);

    m.open_frame(Frame::Kind::Mask, 1.0f, {});
    const std::size_t floor = m.floor;
    m.floor = m.states.size();
    auto fill = std::exchange(m.fill, std::nullopt);
    auto stroke = std::exchange(m.stroke, std::nullopt);
    draw_mask(*this);
    while (m.states.size() > m.floor) m.pop();
    m.fill = std::move(fill);
    m.stroke = std::move(stroke);
    m.floor = floor;
    m.states.pop_back();
    const Ref form = m.close_frame();

    m.out() += "q\n"sv;
    m.use(GS, m.res.ext_gstate(1, 1, "", form));
    m.out() += " gs\n"sv;
    s.wrote_q = true;
    m.push_state(s);
}

void Surface::pop() { impl_->pop(); }

std::size_t Surface::depth() const { return impl_->states.size() - 1; }

void Surface::set_fill(FillStyle fill) { impl_->fill = std::move(fill); }
void Surface::clear_fill() { impl_->fill.reset(); }
void Surface::set_stroke(StrokeStyle stroke) { impl_->stroke = std::move(stroke); }
void Surface::clear_stroke() { impl_->stroke.reset(); }

void Surface::draw_path(const Path& path) {
    auto& m = *impl_;
    if (m.cur().hidden || path.verbs().empty()) return;
    const FillStyle* f = m.fill ? &*m.fill : nullptr;
    const StrokeStyle* s = m.stroke ? &*m.stroke : nullptr;
    if (!f && !s) return;
    // One graphics state holds one soft mask: a translucent gradient paints on its own.
    if (f && s && (translucent(f->paint) || translucent(s->paint))) {
        m.paint(path, f, nullptr);
        m.paint(path, nullptr, s);
        return;
    }
    m.paint(path, f, s);
}

void Surface::draw_glyphs(PointF start, std::span<const GlyphRecord> glyphs, const Font& font, std::string_view text,
                          float size, std::optional<std::string_view> actual) {
    impl_->text(start, glyphs, font, text, size, actual);
}

void Surface::draw_invisible_glyphs(PointF start, std::span<const GlyphRecord> glyphs, const Font& font,
                                    std::string_view text, float size) {
    impl_->invisible_text = true;
    impl_->text(start, glyphs, font, text, size, std::nullopt);
    impl_->invisible_text = false;
}

void Surface::draw_xobject(Ref xobject, const geom::Affine& transform) {
    auto& m = *impl_;
    if (m.cur().hidden || !invertible(transform) || !invertible(m.cur().ctm * transform)) return;
    m.out() += "q\n"sv;
    for (double v : transform.as_coeffs()) {
        m.write_real(v);
        m.out().push_back(' ');
    }
    m.out() += "cm\n"sv;
    m.use(XOBJ, xobject);
    m.out() += " Do\nQ\n"sv;
}

void Surface::begin_artifact() {
    impl_->out() += "/Artifact BMC\n"sv;
    ++impl_->frames.back().marked;
}

void Surface::begin_page_artifact() {
    impl_->out() += "/Artifact<</Type/Page>>BDC\n"sv;
    ++impl_->frames.back().marked;
}

MarkedId Surface::begin_span() {
    auto& m = *impl_;
    const std::uint32_t id = m.next_mcid++;
    m.out() += "/Span<</MCID "sv;
    append_int(m.out(), id);
    m.out() += ">>BDC\n"sv;
    ++m.frames.back().marked;
    MarkedId r{m.page, std::nullopt, id};
    if (m.frames.size() > 1) r.form = m.frames.back().form;
    return r;
}

void Surface::begin_actual_text(std::string_view text) {
    auto& m = *impl_;
    m.out() += "/Span<</ActualText"sv;
    append_utf16_hex(m.out(), text, true);
    m.out() += ">>BDC\n"sv;
    ++m.frames.back().marked;
}

void Surface::end_marked() {
    auto& f = impl_->frames.back();
    if (f.marked == 0) return;
    --f.marked;
    f.content += "EMC\n"sv;
}

void Surface::finish(Page& page) {
    auto& m = *impl_;
    if (m.finished) return m.doc.fail("the page is already finished");
    m.finished = true;
    m.floor = 1;
    while (m.states.size() > 1) m.pop();
    Frame& f = m.frames.front();
    m.close_marked(f);
    page.resources = resources_of(f);
    if (m.parts.empty()) {
        page.contents = m.content_stream(std::move(f.content));
        return;
    }
    if (!f.content.empty()) m.parts.push_back(m.content_stream(std::move(f.content)));
    Array parts;
    parts.reserve(m.parts.size());
    for (Ref r : m.parts) parts.push_back(r);
    page.contents = std::move(parts);
}

void Surface::cut() {
    auto& m = *impl_;
    if (m.finished || m.frames.size() != 1 || m.frames.front().marked > 0) return;
    std::string& content = m.frames.front().content;
    if (content.empty()) return;
    m.parts.push_back(m.content_stream(std::move(content)));
    content.clear();
}

}  // namespace brivane::pdf::writer
