/*
 * Works out where glyphs sit in vertical text from the raw font tables and hands the answers to
 * HarfBuzz. The em box tries its sources in turn and is cached in the face; VMetrics takes its top
 * as the last resort for origins and keeps views into the face's bytes. VerticalFuncs converts
 * those metrics to engine integers, and the HarfBuzz callbacks reach it through their data
 * pointer. The face must therefore outlive both objects, and a VerticalFuncs must outlive any
 * shaping with its font.
 */
#include "fonts/vertical.h"

#include "fonts/fontdb.h"
#include "fonts/sfnt.h"

#include <hb.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace brivane::fonts::vertical {

namespace {

// The base coordinate at `index` of a base values table, when present.
std::optional<double> base_coord(Bytes values, std::optional<std::size_t> index) {
    if (!index) return std::nullopt;
    // The count sits at byte 2 and the 16-bit offsets start at byte 4; an offset of 0 means no
    // coordinate. The value itself follows a two-byte format field, hence the + 2 below.
    auto count = sfnt::u16(values, 2);
    if (!count || *index >= *count) return std::nullopt;
    auto off = sfnt::u16(values, 4 + 2 * std::uint64_t(*index));
    if (!off || *off == 0) return std::nullopt;
    auto coord = sfnt::i16(values, std::uint64_t(*off) + 2);
    if (!coord) return std::nullopt;
    return double(*coord);
}

// Lower ranks are tried first. Other scripts share rank 3, so a stable sort leaves them in table
// order.
int script_rank(std::uint32_t tag) {
    if (tag == sfnt::tag("hani")) return 0;
    if (tag == sfnt::tag("kana")) return 1;
    if (tag == sfnt::tag("DFLT")) return 2;
    return 3;
}

// Offsets count from the start of the table that holds them, and 0 stands for absent. The size
// check has to precede subspan, whose behaviour is undefined past the end.
std::optional<Bytes> from(Bytes b, std::optional<std::uint16_t> off) {
    if (!off || *off == 0 || *off > b.size()) return std::nullopt;
    return b.subspan(*off);
}

}  // namespace

std::optional<std::pair<double, double>> base_em_box(Bytes base, double u) {
    if (base.size() < 8) return std::nullopt;
    auto axis = from(base, sfnt::u16(base, 4));
    if (!axis) return std::nullopt;
    auto tags = from(*axis, sfnt::u16(*axis, 0));
    auto scripts = from(*axis, sfnt::u16(*axis, 2));
    if (!tags || !scripts) return std::nullopt;

    auto tag_count = sfnt::u16(*tags, 0);
    if (!tag_count) return std::nullopt;
    std::optional<std::size_t> ideo, idtp;
    // A tag's position in this list is also the index of its coordinate in each script's values,
    // so the index is what gets kept; the first of duplicate tags wins.
    for (std::size_t i = 0; i < *tag_count; ++i) {
        auto t = sfnt::u32(*tags, 2 + 4 * std::uint64_t(i));
        if (!t) return std::nullopt;
        if (*t == sfnt::tag("ideo") && !ideo) ideo = i;
        if (*t == sfnt::tag("idtp") && !idtp) idtp = i;
    }
    if (!ideo && !idtp) return std::nullopt;

    auto script_count = sfnt::u16(*scripts, 0);
    // Checks the whole array of 6-byte records once, which is what permits the unchecked
    // dereferences when the records are copied below.
    if (!script_count || !sfnt::slice(*scripts, 2, 6 * std::uint64_t(*script_count))) return std::nullopt;
    struct Record {
        std::uint32_t tag;
        std::uint16_t offset;
    };
    std::vector<Record> records;
    for (std::uint64_t i = 0; i < *script_count; ++i)
        records.push_back({*sfnt::u32(*scripts, 2 + 6 * i), *sfnt::u16(*scripts, 6 + 6 * i)});
    std::ranges::stable_sort(records, {}, [](const Record& r) { return script_rank(r.tag); });

    for (const Record& r : records) {
        auto script = from(*scripts, r.offset);
        if (!script) continue;
        auto values = from(*script, sfnt::u16(*script, 0));
        if (!values) continue;
        auto bottom = base_coord(*values, ideo);
        auto top = base_coord(*values, idtp);
        // When both edges exist but the top is not above the bottom, the script is skipped whole;
        // neither edge is reused with an em added.
        if (top && bottom) {
            if (*top > *bottom) return std::pair(*top, *bottom);
            continue;
        }
        if (top) return std::pair(*top, *top - u);
        if (bottom) return std::pair(*bottom + u, *bottom);
    }
    return std::nullopt;
}

std::pair<double, double> em_box(const FontFace& face) {
    const double u = face.units_per_em;
    if (auto font = sfnt::open(face.data.bytes(), face.index)) {
        if (auto base = font->table(sfnt::tag("BASE"))) {
            if (auto box = base_em_box(*base, u)) return *box;
        }
        if (auto os2 = font->table(sfnt::tag("OS/2")); os2 && os2->size() >= 78) {
            double a = *sfnt::i16(*os2, 68), d = *sfnt::i16(*os2, 70);
            double h = a - d;
            if (h > 0) {
                // Centres one em on the span. For 1100 and -400 with u = 1000, h is 1500, so the
                // top is 1100 - 250 = 850 and the bottom -150.
                double top = a - (h - u) / 2;
                return {top, top - u};
            }
        }
    }
    // The face's descent counts downward as a positive number, so it is added here where the
    // signed OS/2 value was subtracted. NaN fails h > 0, and infinity needs the second test.
    double h = face.ascent + face.descent;
    if (h > 0 && std::isfinite(h)) {
        double top = face.ascent - (h - u) / 2;
        return {top, top - u};
    }
    return {0.88 * u, -0.12 * u};
}

VMetrics::VMetrics(const FontFace& face) : face_(face), units_per_em_(face.units_per_em), em_top_(face.em_box().first) {
    auto font = sfnt::open(face.data.bytes(), face.index);
    if (!font) return;
    opened_ = true;
    auto vhea = font->table(sfnt::tag("vhea"));
    auto vmtx = font->table(sfnt::tag("vmtx"));
    if (vhea && vhea->size() >= 36 && vmtx) {
        vmtx_ = vmtx;
        long_metrics_ = *sfnt::u16(*vhea, 34);
        // A table too short for its long records is read as the trailing array alone.
        if (vmtx->size() < 4 * std::uint64_t(long_metrics_)) long_metrics_ = 0;
    }
    // The 8 bytes cover the default and the record count, which origin dereferences unchecked.
    if (auto vorg = font->table(sfnt::tag("VORG")); vorg && vorg->size() >= 8) vorg_ = vorg;
}

double VMetrics::origin(GlyphId glyph) const {
    // Once a VORG table is accepted it settles the answer: a glyph without a record gets the
    // table's default, and vmtx is not consulted.
    if (vorg_) {
        Bytes v = *vorg_;
        double fallback = *sfnt::i16(v, 4);
        std::uint64_t n = *sfnt::u16(v, 6);
        if (n == 0 || v.size() < 8 + 4 * n) return fallback;
        // Binary search over [lo, hi), which relies on records sorted by glyph; disorder can only
        // miss a record and give the default. The 32-bit glyph is compared unnarrowed, so ids
        // above 65535 match nothing.
        std::uint64_t lo = 0, hi = n;
        while (lo < hi) {
            std::uint64_t mid = lo + (hi - lo) / 2;
            std::uint16_t g = *sfnt::u16(v, 8 + 4 * mid);
            if (g == glyph) return *sfnt::i16(v, 10 + 4 * mid);
            if (g < glyph) lo = mid + 1;
            else hi = mid;
        }
        return fallback;
    }
    if (!vmtx_ || !opened_) return em_top_;
    std::optional<std::int16_t> tsb;
    // Long records are an advance and a bearing of two bytes each; later glyphs have a bearing
    // alone. With 4 long records, glyph 10 is at 16 + 2 * 6 = 28.
    if (glyph < long_metrics_) tsb = sfnt::i16(*vmtx_, 4 * std::uint64_t(glyph) + 2);
    else tsb = sfnt::i16(*vmtx_, 4 * std::uint64_t(long_metrics_) + 2 * (std::uint64_t(glyph) - long_metrics_));
    if (!tsb) return em_top_;
    hb_glyph_extents_t ext{};
    // HarfBuzz heights are normally negative with y up, so the test is for nonzero. A blank glyph
    // has no top to add the bearing to and takes the em top.
    bool has_box = hb_font_get_glyph_extents(face_.hb_font(), glyph, &ext) && (ext.width != 0 || ext.height != 0);
    if (!has_box || long_metrics_ == 0) return em_top_;
    return double(*tsb) + double(ext.y_bearing);
}

double VMetrics::advance(GlyphId glyph) const {
    // Returning on a zero count also keeps long_metrics_ - 1u from wrapping. The constructor has
    // checked that the long records fit, so the read below can be dereferenced.
    if (!vmtx_ || long_metrics_ == 0) return units_per_em_;
    std::uint64_t rec = glyph < long_metrics_ ? glyph : long_metrics_ - 1u;
    return *sfnt::u16(*vmtx_, 4 * rec);
}

std::int32_t engine_units(double v) {
    // NaN would fail both range tests and reach the cast, which is undefined for it as for values
    // outside the range; hence this check and the clamping come first.
    if (std::isnan(v)) return 0;
    double r = std::round(v);
    if (r <= double(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
    if (r >= double(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
    return std::int32_t(r);
}

namespace {

const VerticalFuncs& self(void* data) { return *static_cast<const VerticalFuncs*>(data); }

hb_font_funcs_t* make_vertical_funcs() {
    hb_font_funcs_t* f = hb_font_funcs_create();
    hb_font_funcs_set_glyph_v_advance_func(
        f, [](hb_font_t*, void* d, hb_codepoint_t g, void*) -> hb_position_t { return self(d).v_advance(g); },
        nullptr, nullptr);
    hb_font_funcs_set_glyph_v_advances_func(
        f,
        [](hb_font_t*, void* d, unsigned count, const hb_codepoint_t* glyphs, unsigned glyph_stride,
           hb_position_t* advances, unsigned advance_stride, void*) {
            for (unsigned i = 0; i < count; ++i) {
                *advances = self(d).v_advance(*glyphs);
                // Strides are in bytes and may exceed the element size, so both pointers step
                // through char pointers.
                glyphs = reinterpret_cast<const hb_codepoint_t*>(reinterpret_cast<const char*>(glyphs) + glyph_stride);
                advances = reinterpret_cast<hb_position_t*>(reinterpret_cast<char*>(advances) + advance_stride);
            }
        },
        nullptr, nullptr);
    hb_font_funcs_set_glyph_v_origin_func(
        f,
        [](hb_font_t*, void* d, hb_codepoint_t g, hb_position_t* x, hb_position_t* y, void*) -> hb_bool_t {
            auto [ox, oy] = self(d).origin(g);
            *x = ox;
            *y = oy;
            return true;
        },
        nullptr, nullptr);
    hb_font_funcs_make_immutable(f);
    return f;
}

// Shared by every run for the whole process.
hb_font_funcs_t* vertical_funcs() {
    // Initialised once even with concurrent first calls, and deliberately kept without a matching
    // destroy.
    static hb_font_funcs_t* const funcs = make_vertical_funcs();
    return funcs;
}

}  // namespace

VerticalFuncs::VerticalFuncs(const FontFace& face) : metrics(face), face_(face) {
    font_ = hb_font_create_sub_font(face.hb_font());
    // The callbacks receive this object's address, which is why it cannot be copied. The functions
    // must be set before the font becomes immutable, since HarfBuzz ignores the call afterwards.
    hb_font_set_funcs(font_, vertical_funcs(), this, nullptr);
    hb_font_make_immutable(font_);
}

VerticalFuncs::~VerticalFuncs() { hb_font_destroy(font_); }

std::pair<std::int32_t, std::int32_t> VerticalFuncs::origin(GlyphId glyph) const {
    // Halving comes before rounding: an advance of 1001 gives 500.5 and then 501.
    return {engine_units(face_.advance(glyph) / 2), engine_units(metrics.origin(glyph))};
}

std::int32_t VerticalFuncs::v_advance(GlyphId glyph) const { return engine_units(-metrics.advance(glyph)); }

}  // namespace brivane::fonts::vertical

namespace brivane::fonts {

std::pair<double, double> FontFace::em_box() const {
    // Concurrent first callers wait for one computation. vertical::em_box must not call this
    // method on the same face, or it would wait on its own flag.
    std::call_once(em_box_once_, [this] { em_box_cache_ = vertical::em_box(*this); });
    return em_box_cache_;
}

}  // namespace brivane::fonts
