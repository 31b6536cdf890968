/*
 * Applies a paragraph's desired spacing and its East Asian break rules to its shaped glyphs, in
 * place. A first pass over neighbouring pairs settles hang, the width that counts as a space and
 * the break class; a second changes advances. The order matters: hang and the ideographic space's
 * width are taken from advances not yet scaled.
 */
#include "compose/spacing.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include <unicode/uchar.h>

#include "compose/breaker.h"
#include "compose/shape.h"
#include "doc/attrs/para_attrs.h"
#include "json/utf8.h"

namespace brivane::compose {

namespace {

// Whether the character's UTF-8 text occurs in `set`, a string of characters.
bool member(std::string_view set, char32_t c) {
    if (set.empty()) return false;
    std::string enc;
    json::utf8::append(enc, c);
    // A byte search is enough, since one character's UTF-8 encoding never matches in the middle of
    // another's.
    return set.find(enc) != std::string_view::npos;
}

bool is_numeric(char32_t c) {
    if (c >= U'0' && c <= U'9') return true;
    if (c < 0x80) return false;
    const auto type = u_charType(static_cast<UChar32>(c));
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// Characters that bunri-kinshi keeps together when doubled.
bool is_bunri(char32_t c) { return c == 0x2014 || c == 0x2015 || c == 0x2025 || c == 0x2026 || c == U'-' || c == U'.'; }

}  // namespace

void apply_desired_spacing(std::span<shape::Glyph> glyphs, const doc::ParaProps& para) {
    const doc::Kinsoku* set = para.kinsoku ? &*para.kinsoku : nullptr;
    const bool hanging = set && para.kinsokuHang != doc::KinsokuHang::None;
    // Read once: each flag stored into a glyph could otherwise have changed them.
    const bool ideographic_space = para.treatIdeographicSpaceAsSpace;
    const bool bunri_kinshi = para.bunriKinshi;
    const bool rensuuji = para.rensuuji;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        shape::Glyph& g = glyphs[i];
        if (hanging && member(set->hanging, g.ch)) g.hang = g.advance;
        g.ideographic_space = ideographic_space;
        if (g.ch == 0x3000 && g.ideographic_space)
            g.look = g.look.with([w = g.advance](shape::GlyphLook& l) { l.space_width = w; });
        // The last glyph has no right neighbour, and a break already forbidden is never loosened
        // here.
        if (i + 1 >= glyphs.size() || g.break_class == shape::BREAK_NEVER) continue;
        const shape::Glyph& h = glyphs[i + 1];
        if (set) {
            if (member(set->noEnd, g.ch) || member(set->noStart, h.ch)) {
                g.break_class = shape::BREAK_NEVER;
            } else {
                const std::uint8_t f =
                    g.ch == h.ch && member(set->inseparable, g.ch) ? shape::BREAK_NEVER : shape::BREAK_ALLOWED;
                if (f == shape::BREAK_NEVER || breaker::cjk_pair(g, h, para.koreanCharBreaks)) g.break_class = f;
            }
        }
        // Runs after the kinsoku rules and without a set too, so it can withdraw a break they have
        // just allowed.
        if (g.ch == h.ch && bunri_kinshi && is_bunri(g.ch)) {
            g.break_class = shape::BREAK_NEVER;
        } else if (rensuuji && is_numeric(g.ch) && is_numeric(h.ch)) {
            g.break_class = shape::BREAK_NEVER;
        }
    }

    const double w = para.wordSpaceDesired - 1;
    const double l = para.letterSpaceDesired;
    // The floor keeps a zero or negative scale from collapsing or mirroring glyphs.
    const double s = std::max(para.glyphScaleDesired, 0.01);
    if (std::abs(w) < 1e-9 && std::abs(l) < 1e-9 && std::abs(s - 1) < 1e-9) return;
    for (shape::Glyph& g : glyphs) {
        if (g.look->jidori) continue;
        if (g.ch == U' ' || (g.ch == 0x3000 && g.ideographic_space)) {
            // With a space width of 3 and 120% desired, w is 0.2 and the space grows by 0.6.
            g.advance += g.look->space_width * w;
        } else if (g.ch >= 0x2002 && g.ch <= 0x200A) {
            continue;
        } else if (g.advance > 0) {
            // Letter space is added unscaled: advance 10, space width 3, l 0.1 and s 0.9 give 0.3
            // + 9 = 9.3. Zero-advance glyphs get none.
            g.advance = g.look->space_width * l + g.advance * s;
            g.scale_x *= s;
            g.offset_along *= s;
        }
    }
}

}  // namespace brivane::compose
