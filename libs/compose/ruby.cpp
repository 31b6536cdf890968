/*
 * Turns the ruby text and emphasis marks that a line's styles ask for into extra placed glyphs.
 * The walk in annotate joins neighbouring glyphs with equal ruby text into a group, has set shape
 * that text from x 0, then shifts the result over the group. An emphasis mark goes through the
 * same set, after which kenten places it anew by its drawn outline. New glyphs gather in a vector
 * of their own and join the line last, because the walk keeps references into it.
 */
#include "compose/ruby.h"

#include <cstdint>
#include <limits>

#include "compose/glyph_bounds.h"
#include "fonts/shape.h"
#include "json/utf8.h"

namespace brivane::compose::ruby {

using shape::PlacedGlyph;

namespace {

constexpr std::string_view DEFAULT_MARK = "\uFE45";
constexpr std::string_view MISSING_MARK = "\u2022";

char32_t first_char(std::string_view text) {
    std::size_t i = 0;
    return text.empty() ? U' ' : json::utf8::next_or_replacement(text, i);
}

}  // namespace

std::pair<std::vector<PlacedGlyph>, double> set(const PlacedGlyph& templ, std::string_view text, double size,
                                                double base_size, std::vector<std::string>& texts) {
    const fonts::FontFace& face = *templ.face;
    double scale = size / face.units_per_em;
    std::vector<PlacedGlyph> out;
    double pen = 0;
    const auto shaped = fonts::shape_with_context(face, text);
    for (std::size_t i = 0; i < shaped.size(); ++i) {
        const fonts::ShapedGlyph& s = shaped[i];
        PlacedGlyph g{.face = templ.face};
        g.x = pen + s.x_offset * scale;
        // The small text's baseline lies 0.88 of the base size plus 0.2 of its own size above the
        // line's: size 5 over a base of 10 gives y -9.8.
        g.y = -(0.2 * size + 0.88 * base_size) - s.y_offset * scale;
        g.advance = s.x_advance * scale;
        g.scale_x = g.scale_y = scale;
        g.glyph_id = s.glyph_id;
        g.offset = templ.offset;
        g.byte_len = 0;
        // Only the first glyph of a cluster carries its text, which ends at the next greater
        // cluster: clusters 0, 0, 3 in six bytes give 0..3, nothing, 3..6.
        if (i == 0 || shaped[i - 1].cluster != s.cluster) {
            std::size_t to = text.size();
            for (std::size_t k = i + 1; k < shaped.size(); ++k)
                if (shaped[k].cluster > s.cluster) {
                    to = shaped[k].cluster;
                    break;
                }
            g.source = shape::source_of(text, s.cluster, to, &texts);
        }
        g.style = templ.style;
        g.drawn = true;
        g.upright = shape::is_cjk(s.cluster < text.size() ? first_char(text.substr(s.cluster)) : U' ');
        out.push_back(g);
        pen += s.x_advance * scale;
    }
    return {std::move(out), pen};
}

std::vector<PlacedGlyph> kenten(const fonts::ScopedFonts& fonts, const PlacedGlyph& base, std::string_view mark,
                                bool fallback, double base_size, std::vector<std::string>& texts) {
    if (mark.empty()) mark = DEFAULT_MARK;
    double size = 0.5 * base_size;
    PlacedGlyph templ = base;
    std::shared_ptr<fonts::FontFace> other;
    if (fallback && !base.face->covers(first_char(mark)))
        if ((other = fonts.fallback_for(first_char(mark), base.face->id, std::nullopt))) templ.face = fonts::FaceRef::of(other);
    auto [marks, width] = set(templ, mark, size, base_size, texts);
    // Glyph 0 means the face has no glyph for the mark. The bullet is then shaped in the face
    // chosen above, be it the base's or the fallback.
    if (fallback && !marks.empty() && marks.front().glyph_id == 0)
        std::tie(marks, width) = set(templ, MISSING_MARK, size, base_size, texts);
    if (marks.empty()) return marks;

    const fonts::FontFace& face = *marks.front().face;
    double scale = size / face.units_per_em;
    auto box = outline_box(*fonts::FontDb::global().outline(face, marks.front().glyph_id));
    if (box && box->x1 > box->x0) {
        for (PlacedGlyph& g : marks) {
            // Centres the ink, not the advance: base x 100 and advance 10, with ink from 1 to 3
            // after scaling, put the glyph at 103 and its ink at 104..106.
            g.x = base.x + base.advance / 2 - scale * (box->x0 + box->x1) / 2;
            g.y = -0.92 * base_size - scale * box->y1;
        }
    } else {
        // No ink to measure: centred by advance, at the height set gave.
        for (PlacedGlyph& g : marks) g.x += base.x + (base.advance - width) / 2;
    }
    return marks;
}

void annotate(const fonts::ScopedFonts& fonts, std::span<const shape::RunStyle> styles, std::vector<PlacedGlyph>& glyphs,
              bool fallback, std::vector<std::string>& texts) {
    auto style_of = [&](const PlacedGlyph& g) { return g.style < styles.size() ? &styles[g.style] : nullptr; };
    // Runs share their style: each style is asked once per run of it.
    bool any = false;
    std::uint32_t asked = UINT32_MAX;
    for (const PlacedGlyph& g : glyphs) {
        if (g.style == asked) continue;
        asked = g.style;
        if (auto r = style_of(g); r && (r->ruby || r->kenten)) {
            any = true;
            break;
        }
    }
    if (!any) return;

    std::vector<PlacedGlyph> added;
    auto add_marks = [&](const PlacedGlyph& g, const shape::RunStyle& r) {
        auto marks = kenten(fonts, g, r.kenten_char, fallback || r.missing_font, r.size, texts);
        added.insert(added.end(), marks.begin(), marks.end());
    };
    std::size_t n = glyphs.size();
    for (std::size_t c = 0; c < n;) {
        const PlacedGlyph& g = glyphs[c];
        const shape::RunStyle* r = style_of(g);
        if (g.byte_len == 0 || !g.drawn || !r) {
            ++c;
            continue;
        }
        if (r->kenten && g.advance > 0) add_marks(g, *r);
        if (!r->ruby) {
            ++c;
            continue;
        }
        // Texts are compared, not style indexes, so a group may span differently styled glyphs;
        // the ruby's size comes from the first.
        std::size_t end = c + 1;
        for (; end < n; ++end) {
            if (glyphs[end].byte_len == 0) continue;
            const shape::RunStyle* s = style_of(glyphs[end]);
            if (!s || !s->ruby || *s->ruby != *r->ruby) break;
        }
        // Taken as minimum and maximum, so the glyphs need not ascend in x. The glyph at c has
        // bytes, so both get set.
        double lo = std::numeric_limits<double>::max(), hi = -lo;
        for (std::size_t i = c; i < end; ++i) {
            if (glyphs[i].byte_len == 0) continue;
            lo = std::min(lo, glyphs[i].x);
            hi = std::max(hi, glyphs[i].x + glyphs[i].advance);
        }
        auto [ruby, w] = set(g, *r->ruby, 0.5 * r->size, r->size, texts);
        if (w >= hi - lo) {
            for (PlacedGlyph& rg : ruby) rg.x += (lo + hi - w) / 2;
        } else {
            // Narrower ruby gets a full gap between glyphs and half a gap at each end: two glyphs
            // of 5 over 0..20 start at 2.5 and 12.5. The maximum keeps an empty ruby from dividing
            // by zero.
            double gap = (hi - lo - w) / double(std::max<std::size_t>(ruby.size(), 1));
            for (std::size_t k = 0; k < ruby.size(); ++k) ruby[k].x += lo + (double(k) + 0.5) * gap;
        }
        added.insert(added.end(), ruby.begin(), ruby.end());
        // The group's first glyph got its mark above; the jump to `end` would pass over the rest.
        if (r->kenten)
            for (std::size_t i = c + 1; i < end; ++i)
                if (glyphs[i].byte_len != 0 && glyphs[i].advance > 0) add_marks(glyphs[i], *r);
        c = end;
    }
    glyphs.insert(glyphs.end(), added.begin(), added.end());
}

}  // namespace brivane::compose::ruby
