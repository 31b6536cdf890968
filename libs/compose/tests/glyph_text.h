#pragma once
// Synthetic paragraphs for the spacing, hyphenation and breaking tests: one glyph per character
// of a text, with fixed advances and the compiled-in serif face (for the hyphen's width).

#include <string>
#include <string_view>
#include <vector>

#include "compose/shape.h"
#include "faces.h"
#include "fonts/fontdb.h"
#include "json/utf8.h"

namespace brivane::compose::testing {

inline fonts::FaceRef serif() { return fonts::FaceRef::of(compose_test::serif()); }

struct GlyphText {
    double letter = 5;  // advance of every glyph but spaces
    double space = 2.5;  // advance and space width of U+0020
    double size = 10;
};

// One glyph per character.
inline std::vector<shape::Glyph> glyphs_of(std::string_view text, GlyphText m = {}) {
    std::vector<shape::Glyph> out;
    const fonts::FaceRef face = serif();
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t at = i;
        const char32_t c = json::utf8::next(text, i);
        shape::Glyph g{.face = face};
        g.byte_pos = at;
        g.byte_len = i - at;
        g.ch = g.text_ch = c;
        g.look = g.look.with([&](auto& l) { l.size = m.size; });
        g.scale_x = m.size / face->units_per_em;
        g.look = g.look.with([&](auto& l) { l.scale_y = g.scale_x; });
        g.look = g.look.with([&](auto& l) { l.space_width = m.space; });
        g.advance = c == U' ' ? m.space : (c == 0x00AD || c == 0x2028) ? 0 : m.letter;
        out.push_back(g);
    }
    return out;
}

// The hyphen width the breakers use for glyphs of `glyphs_of`.
inline double hyphen_width(GlyphText m = {}) {
    const fonts::FaceRef face = serif();
    return face->advance(face->glyph_for(U'-')) * m.size / face->units_per_em;
}

}  // namespace brivane::compose::testing
