// Making a face, and glyph access: character map, coverage, advances, marks, licence, outlines.

#include "fonts/fontdb.h"
#include "fonts/sfnt.h"

#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cmath>

namespace brivane::fonts {

void HbFaceDeleter::operator()(hb_face_t* f) const noexcept { hb_face_destroy(f); }
void HbFontDeleter::operator()(hb_font_t* f) const noexcept { hb_font_destroy(f); }

namespace {

using sfnt::Bytes;

// The OS/2 fields this reader needs, present when the table is at least 78 bytes long.
struct Os2 {
    // A view of the table, not a copy. The accessors dereference without a check because os2_of
    // refuses tables under 78 bytes, and the last fixed field, at offset 76, ends exactly there.
    Bytes t;
    std::uint16_t weight_class() const { return *sfnt::u16(t, 4); }
    std::uint16_t fs_type() const { return *sfnt::u16(t, 8); }
    std::uint16_t fs_selection() const { return *sfnt::u16(t, 62); }
    double typo_ascender() const { return *sfnt::i16(t, 68); }
    double typo_descender() const { return *sfnt::i16(t, 70); }
    double win_ascent() const { return *sfnt::u16(t, 74); }
    double win_descent() const { return *sfnt::u16(t, 76); }
    // sxHeight and sCapHeight exist from version 2 on (96 bytes).
    std::optional<double> x_height() const {
        // The version is tested before the offset, and a table that claims version 2 but ends too
        // early still gives none.
        if (*sfnt::u16(t, 0) < 2) return std::nullopt;
        auto v = sfnt::i16(t, 86);
        return v ? std::optional<double>(*v) : std::nullopt;
    }
    std::optional<double> cap_height() const {
        if (*sfnt::u16(t, 0) < 2) return std::nullopt;
        auto v = sfnt::i16(t, 88);
        return v ? std::optional<double>(*v) : std::nullopt;
    }
};

std::optional<Os2> os2_of(Bytes data, std::uint32_t index) {
    auto t = sfnt::face_table(data, index, sfnt::tag("OS/2"));
    if (!t || t->size() < 78) return std::nullopt;
    return Os2{*t};
}

// HarfBuzz calls this when the last reference to the blob goes, which frees the FontBytes copy
// made in blob_of.
void release_bytes(void* user_data) { delete static_cast<FontBytes*>(user_data); }

// A blob over the face's bytes that keeps a shared buffer alive as long as HarfBuzz holds it.
hb_blob_t* blob_of(const FontBytes& data) {
    auto bytes = data.bytes();
    // Compiled-in bytes live as long as the program, so this blob needs no owner and no release
    // callback.
    if (data.is_compiled_in()) {
        return hb_blob_create(reinterpret_cast<const char*>(bytes.data()), unsigned(bytes.size()),
                              HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    }
    return hb_blob_create(reinterpret_cast<const char*>(bytes.data()), unsigned(bytes.size()), HB_MEMORY_MODE_READONLY,
                          new FontBytes(data), release_bytes);
}

// The delta for one metric at the font's current variation coordinates, to be added to the default
// value read from the tables.
float mvar(hb_font_t* font, hb_ot_metrics_tag_t tag) { return hb_ot_metrics_get_variation(font, tag); }

hb_draw_funcs_t* flip_pen_funcs();

}  // namespace

// Builds an immutable HarfBuzz face and font over the bytes, then reads metrics, weight and slope
// from the tables. Returns null when the bytes don't parse at this index. The passed parse check
// is what allows the unchecked reads of head and hhea further down.
std::shared_ptr<FontFace> make_face(FontBytes data, FontSource source, std::uint32_t index, std::string family,
                                    std::string style, std::vector<Variation> variations) {
    Bytes bytes = data.bytes();
    // HarfBuzz takes blob lengths as a 32-bit unsigned number, so a larger buffer would be cut
    // short without notice.
    if (bytes.size() > UINT32_MAX || !sfnt::parses(bytes, index)) return nullptr;

    auto face = std::make_shared<FontFace>();
    hb_blob_t* blob = blob_of(data);
    face->shaper_data.reset(hb_face_create(blob, index));
    // The HarfBuzz face holds its own reference to the blob, so this drops only the local one.
    hb_blob_destroy(blob);
    hb_face_make_immutable(face->shaper_data.get());
    face->font_.reset(hb_font_create(face->shaper_data.get()));
    hb_font_t* font = face->font_.get();

    if (!variations.empty()) {
        // The first setting of an axis counts.
        std::vector<hb_variation_t> settings;
        for (const Variation& v : variations) {
            bool seen = std::ranges::any_of(settings, [&](const hb_variation_t& s) { return s.tag == v.tag.u32(); });
            if (!seen) settings.push_back({v.tag.u32(), v.value});
        }
        // Has to come before the font is made immutable, because HarfBuzz ignores changes to an
        // immutable font.
        hb_font_set_variations(font, settings.data(), unsigned(settings.size()));
        unsigned n = 0;
        const int* coords = hb_font_get_var_coords_normalized(font, &n);
        // A non-empty location is the sign, further down, that metric deltas must be applied.
        if (coords) face->location.assign(coords, coords + n);
    }
    // Immutable from here on, so threads can share the font for lookups.
    hb_font_make_immutable(font);

    // Declared attributes and metrics.
    auto dir = *sfnt::directory(bytes, index);
    Bytes head = *sfnt::table(bytes, dir, sfnt::tag("head"));
    Bytes hhea = *sfnt::table(bytes, dir, sfnt::tag("hhea"));
    std::optional<Os2> os2 = os2_of(bytes, index);
    std::uint16_t upem = *sfnt::u16(head, 18);
    std::uint16_t mac_style = *sfnt::u16(head, 44);
    // Keeps a zero from the file out of any later division by the em size.
    face->units_per_em = upem == 0 ? 1 : upem;

    double ascender = 0, descender = 0;  // descender negative for a normal font
    hb_ot_metrics_tag_t asc_tag = HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER;
    hb_ot_metrics_tag_t desc_tag = HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER;
    double hhea_asc = *sfnt::i16(hhea, 4), hhea_desc = *sfnt::i16(hhea, 6);
    // Bit 7 of fsSelection asks for the typographic metrics. Otherwise hhea is used unless both
    // its values are 0, then the typographic pair, and last the Windows pair. Without an OS/2
    // table hhea is used even when it is zero.
    if (os2 && (os2->fs_selection() & 0x80)) {
        ascender = os2->typo_ascender();
        descender = os2->typo_descender();
    } else if (hhea_asc != 0 || hhea_desc != 0 || !os2) {
        ascender = hhea_asc;
        descender = hhea_desc;
    } else if (os2->typo_ascender() != 0 || os2->typo_descender() != 0) {
        ascender = os2->typo_ascender();
        descender = os2->typo_descender();
    } else {
        ascender = os2->win_ascent();
        // The Windows descent is stored positive, so it is negated to match the other sources. The
        // tags change too, so that the deltas come from the same pair of metrics.
        descender = -os2->win_descent();
        asc_tag = HB_OT_METRICS_TAG_HORIZONTAL_CLIPPING_ASCENT;
        desc_tag = HB_OT_METRICS_TAG_HORIZONTAL_CLIPPING_DESCENT;
    }
    if (!face->location.empty()) {
        ascender += mvar(font, asc_tag);
        // The clipping descent is stored positive; its delta applies to that positive value.
        descender +=
            asc_tag == HB_OT_METRICS_TAG_HORIZONTAL_CLIPPING_ASCENT ? -mvar(font, desc_tag) : mvar(font, desc_tag);
    }
    face->ascent = ascender;
    // Stored as a positive distance below the baseline. A Windows descent of 200 with a delta of
    // 10 gives a descender of -210 and a descent of 210.
    face->descent = -descender;

    std::optional<double> cap = os2 ? os2->cap_height() : std::nullopt;
    std::optional<double> xh = os2 ? os2->x_height() : std::nullopt;
    if (cap && !face->location.empty()) *cap += mvar(font, HB_OT_METRICS_TAG_CAP_HEIGHT);
    if (xh && !face->location.empty()) *xh += mvar(font, HB_OT_METRICS_TAG_X_HEIGHT);
    // A missing, zero or negative height is replaced by a share of the ascent: an ascent of 1000
    // gives a cap height of 720 and, on the next line, an x-height of 500.
    face->cap_height = cap && *cap > 0 ? *cap : 0.72 * face->ascent;
    face->x_height = xh && *xh > 0 ? *xh : 0.5 * face->ascent;

    float declared_weight = os2 ? float(os2->weight_class()) : (mac_style & 1) ? 700.f : 400.f;
    // Mask 0x0201 takes bit 0 (italic) and bit 9 (oblique) of fsSelection. Without OS/2, bit 1 of
    // macStyle decides.
    bool declared_italic = os2 ? (os2->fs_selection() & 0x0201) != 0 : (mac_style & 2) != 0;

    // Takes the first setting of an axis, the same one that was handed to HarfBuzz above.
    auto first = [&](Tag t) -> std::optional<float> {
        for (const Variation& v : variations)
            if (v.tag == t) return v.value;
        return std::nullopt;
    };
    // An explicit weight axis wins. A face with other settings is judged by its style name, since
    // the weight in OS/2 describes the file's default instance.
    if (auto w = first("wght")) face->weight = *w;
    else if (!variations.empty()) face->weight = style_weight(style);
    else face->weight = declared_weight;

    // An explicit axis overrides both the tables and the name, so ital = 0 gives upright even for
    // a style called Italic. The sign of slnt doesn't matter: -12 and 12 both count as italic.
    if (auto ital = first("ital")) face->italic = *ital >= 0.5f;
    else if (auto slnt = first("slnt")) face->italic = std::fabs(*slnt) > 0.1f;
    else face->italic = declared_italic || style_italic(style);

    face->glyph_count_ = hb_face_get_glyph_count(face->shaper_data.get());
    face->has_h_metrics_ = sfnt::table(bytes, dir, sfnt::tag("hmtx")).has_value();
    // This and os2_ are views into the font's bytes, which the face keeps through its data member.
    // An absent table becomes an empty view, and the readers test its length.
    face->gdef_ = sfnt::table(bytes, dir, sfnt::tag("GDEF")).value_or(Bytes());
    if (os2) face->os2_ = os2->t;

    // The moves come last because the weight and slope choices above still read style and
    // variations.
    face->source = std::move(source);
    face->family = std::move(family);
    face->style = std::move(style);
    face->style_norm = norm(face->style);
    face->variations = std::move(variations);
    face->data = std::move(data);
    face->index = index;
    face->id = NEXT_ID.fetch_add(1);
    return face;
}

// Gives 0, the missing glyph, for a character that isn't mapped or lies past the end of Unicode.
GlyphId FontFace::glyph_for(char32_t ch) const {
    if (ch > 0x10FFFF) return 0;
    hb_codepoint_t glyph = 0;
    if (!hb_font_get_nominal_glyph(font_.get(), ch, &glyph)) return 0;
    return glyph;
}

// A bitmap of the characters up to U+FFFF, 1024 words of 64 bits, built on first use. U+0041 is
// 65, so it sits in word 1, bit 1. The acquire load pairs with the release store at the end of the
// build, so a thread that sees the pointer also sees the finished bits.
const std::array<std::uint64_t, 1024>& FontFace::coverage_bits() const {
    if (const auto* ready = coverage_ready_.load(std::memory_order_acquire)) return *ready;
    std::call_once(coverage_once_, [this] {
        auto bits = std::make_unique<std::array<std::uint64_t, 1024>>();
        bits->fill(0);
        // The characters `chars` gives below U+10000, looked up in batches rather than one call each.
        hb_set_t* set = hb_set_create();
        hb_face_collect_unicodes(shaper_data.get(), set);
        std::vector<hb_codepoint_t> codes;
        hb_codepoint_t first = HB_SET_VALUE_INVALID, last = HB_SET_VALUE_INVALID;
        while (hb_set_next_range(set, &first, &last) && first < 0x10000)
            for (hb_codepoint_t cp = first; cp <= std::min<hb_codepoint_t>(last, 0xFFFF); ++cp)
                if (cp < 0xD800 || cp >= 0xE000) codes.push_back(cp);
        hb_set_destroy(set);
        std::vector<hb_codepoint_t> glyphs(codes.size());
        // If the third of five codes can't be mapped, done is 2 and at moves to 3, past the
        // failing one. After a full batch at ends one beyond the size, which also ends the loop.
        for (std::size_t at = 0; at < codes.size();) {
            // Stops at the first character it cannot map, which is then passed over.
            const unsigned done = hb_font_get_nominal_glyphs(font_.get(), unsigned(codes.size() - at), &codes[at],
                                                             sizeof(hb_codepoint_t), &glyphs[at], sizeof(hb_codepoint_t));
            for (std::size_t i = at; i < at + done; ++i)
                if (glyphs[i] != 0) (*bits)[codes[i] / 64] |= std::uint64_t(1) << (codes[i] % 64);
            at += done + 1;
        }
        // The bitmap gets its owner before the pointer is published, and it is never replaced
        // afterwards, so returned references last as long as the face.
        coverage_ = std::move(bits);
        coverage_ready_.store(coverage_.get(), std::memory_order_release);
    });
    return *coverage_;
}

// Characters above U+FFFF lie outside the bitmap and cost one HarfBuzz lookup each.
bool FontFace::covers(char32_t ch) const {
    if (ch > 0xFFFF) return glyph_for(ch) != 0;
    return (coverage_bits()[ch / 64] >> (ch % 64)) & 1;
}

double FontFace::advance(GlyphId glyph) const {
    // A glyph out of range, or a font without an hmtx table, gets half an em.
    if (glyph >= glyph_count_ || !has_h_metrics_) return units_per_em / 2;
    return double(hb_font_get_glyph_h_advance(font_.get(), glyph));
}

// Pairs come out in ascending character order, because the set is walked that way. Surrogates and
// characters that map to glyph 0 are left out.
std::vector<std::pair<char32_t, GlyphId>> FontFace::chars() const {
    std::vector<std::pair<char32_t, GlyphId>> out;
    hb_set_t* set = hb_set_create();
    hb_face_collect_unicodes(shaper_data.get(), set);
    hb_codepoint_t cp = HB_SET_VALUE_INVALID;
    while (hb_set_next(set, &cp)) {
        if (cp > 0x10FFFF) break;
        if (cp >= 0xD800 && cp < 0xE000) continue;
        hb_codepoint_t glyph = 0;
        if (hb_font_get_nominal_glyph(font_.get(), cp, &glyph) && glyph != 0)
            out.emplace_back(char32_t(cp), GlyphId(glyph));
    }
    hb_set_destroy(set);
    return out;
}

// Looks the glyph up in the glyph class definition of GDEF, where class 3 means mark. A missing or
// damaged table, an unknown format or an unlisted glyph all give false.
bool FontFace::glyph_is_mark(GlyphId glyph) const {
    Bytes gdef = gdef_;
    if (gdef.size() < 12) return false;
    std::uint16_t off = *sfnt::u16(gdef, 4);
    if (off == 0 || off >= gdef.size()) return false;
    Bytes def = gdef.subspan(off);
    auto format = sfnt::u16(def, 0);
    std::uint16_t cls = 0;
    if (format == 1) {
        auto start = sfnt::u16(def, 2);
        auto count = sfnt::u16(def, 4);
        // The order matters: the subtraction is only reached once glyph is known not to be below
        // start, so it can't wrap.
        if (!start || !count || glyph < *start || glyph - *start >= *count) return false;
        // With start 100, glyph 103 has its class at offset 6 + 2 * 3 = 12. A table that ends
        // before that gives class 0.
        cls = sfnt::u16(def, 6 + 2 * std::uint64_t(glyph - *start)).value_or(0);
    } else if (format == 2) {
        auto count = sfnt::u16(def, 2);
        if (!count) return false;
        // Only the ranges that lie inside the table are searched.
        std::uint64_t n = std::min<std::uint64_t>(*count, (def.size() - 4) / 6);
        std::uint64_t lo = 0, hi = n;
        // Binary search, which relies on the records being sorted by glyph as the format requires.
        // Unsorted records can only lead to a miss or a wrong class, not to a read outside the
        // table.
        while (lo < hi) {
            std::uint64_t mid = lo + (hi - lo) / 2;
            std::uint64_t rec = 4 + 6 * mid;
            std::uint16_t first = *sfnt::u16(def, rec), last = *sfnt::u16(def, rec + 2);
            if (glyph < first) hi = mid;
            else if (glyph > last) lo = mid + 1;
            else {
                cls = *sfnt::u16(def, rec + 4);
                break;
            }
        }
    }
    return cls == 3;
}

// True only when bit 1 of fsType stands alone among bits 1 to 3: 0x0002 is restricted, 0x0006 is
// not, as it also grants a laxer permission. Without an OS/2 table the answer is false.
bool FontFace::restricted_licence() const { return os2_.size() >= 78 && (*sfnt::u16(os2_, 8) & 0x000E) == 0x0002; }

// ---------------------------------------------------------------------------------------------
// Outlines.

void FlipPen::move_to(float x, float y) { path.elements.push_back({PathEl::Kind::MoveTo, {Point{x, -double(y)}}}); }
// Fonts measure y upwards; the negation gives outlines whose y grows downwards. All the pen's
// methods must flip alike or the curves would come apart.
void FlipPen::line_to(float x, float y) { path.elements.push_back({PathEl::Kind::LineTo, {Point{x, -double(y)}}}); }
void FlipPen::quad_to(float x1, float y1, float x, float y) {
    path.elements.push_back({PathEl::Kind::QuadTo, {Point{x1, -double(y1)}, Point{x, -double(y)}}});
}
void FlipPen::curve_to(float x1, float y1, float x2, float y2, float x, float y) {
    path.elements.push_back(
        {PathEl::Kind::CurveTo, {Point{x1, -double(y1)}, Point{x2, -double(y2)}, Point{x, -double(y)}}});
}
void FlipPen::close() { path.elements.push_back({PathEl::Kind::ClosePath, {}}); }

namespace {

// The draw data is the FlipPen that font_outline hands to HarfBuzz; the callbacks below depend on
// that type.
FlipPen& pen(void* data) { return *static_cast<FlipPen*>(data); }

hb_draw_funcs_t* make_flip_pen_funcs() {
    hb_draw_funcs_t* f = hb_draw_funcs_create();
    hb_draw_funcs_set_move_to_func(
        f, [](hb_draw_funcs_t*, void* d, hb_draw_state_t*, float x, float y, void*) { pen(d).move_to(x, y); }, nullptr,
        nullptr);
    hb_draw_funcs_set_line_to_func(
        f, [](hb_draw_funcs_t*, void* d, hb_draw_state_t*, float x, float y, void*) { pen(d).line_to(x, y); }, nullptr,
        nullptr);
    hb_draw_funcs_set_quadratic_to_func(
        f,
        [](hb_draw_funcs_t*, void* d, hb_draw_state_t*, float x1, float y1, float x, float y, void*) {
            pen(d).quad_to(x1, y1, x, y);
        },
        nullptr, nullptr);
    hb_draw_funcs_set_cubic_to_func(
        f,
        [](hb_draw_funcs_t*, void* d, hb_draw_state_t*, float x1, float y1, float x2, float y2, float x, float y,
           void*) { pen(d).curve_to(x1, y1, x2, y2, x, y); },
        nullptr, nullptr);
    hb_draw_funcs_set_close_path_func(
        f, [](hb_draw_funcs_t*, void* d, hb_draw_state_t*, void*) { pen(d).close(); }, nullptr, nullptr);
    // Immutable, so that one table of callbacks can serve all threads.
    hb_draw_funcs_make_immutable(f);
    return f;
}

// Shared by every thread for the whole run.
hb_draw_funcs_t* flip_pen_funcs() {
    // Initialising a local static is thread-safe, so the table is built once. It is never
    // destroyed.
    static hb_draw_funcs_t* funcs = make_flip_pen_funcs();
    return funcs;
}

}  // namespace

// Draws the glyph through the flipping pen in font units, at the face's variation settings. A
// glyph number past the end gives an empty outline.
Outline font_outline(const FontFace& face, GlyphId glyph) {
    Outline out;
    if (glyph >= face.glyph_count_) return out;
    FlipPen sink{out};
    hb_font_get_glyph_shape(face.hb_font(), glyph, flip_pen_funcs(), &sink);
    return out;
}

}  // namespace brivane::fonts
