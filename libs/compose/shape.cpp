#include "compose/shape.h"

#include <cmath>

#include "doc/attrs/char_attrs.h"

namespace brivane::compose::shape {

bool is_drawn(char32_t ch) {
    switch (ch) {
        case U'\t':
        case U'\n':
        case U'\u00AD':
        case U'\u2028':
        case U'\u2060':
        case U'\uE009':
            return false;
        default:
            return !(ch >= U'\uE002' && ch <= U'\uE006');
    }
}

PlacedGlyph place(const Glyph& g, double x, double advance, double scale_x) {
    PlacedGlyph p{.tcy = g.tcy, .face = g.face};
    p.x = x;
    p.y = g.offset_across - g.baseline_shift;
    p.advance = advance;
    p.scale_x = scale_x;
    p.scale_y = g.scale_y;
    p.byte_pos = g.byte_pos;
    p.byte_len = g.byte_len;
    p.glyph_id = g.glyph_id;
    p.style = g.style;
    p.drawn = is_drawn(g.ch);
    p.upright = g.upright;
    p.rtl = g.rtl;
    return p;
}

RunStyle RunStyle::from(const doc::CharProps& p, bool missing_font) {
    RunStyle s;
    s.fill = p.fill;
    s.fill_tint = p.fillTint;
    s.stroke = p.stroke;
    s.stroke_tint = p.strokeTint;
    s.stroke_weight = p.strokeWeight;
    s.underline = p.underline;
    s.underline_offset = p.underlineOffset.value_or(0.12 * p.size);
    s.underline_weight = p.underlineWeight.value_or(p.size / 14);
    bool own_underline = !p.underlineColor.empty();
    s.underline_color = own_underline ? p.underlineColor : p.fill;
    s.underline_tint = own_underline ? p.underlineTint : p.fillTint;
    s.strikethrough = p.strikethrough;
    s.strike_offset = p.strikethroughOffset ? -*p.strikethroughOffset : -0.3 * p.size;
    s.strike_weight = p.strikethroughWeight.value_or(p.size / 14);
    bool own_strike = !p.strikethroughColor.empty();
    s.strike_color = own_strike ? p.strikethroughColor : p.fill;
    s.strike_tint = own_strike ? p.strikethroughTint : p.fillTint;
    s.skew = p.skew;
    s.size = p.size;
    s.missing_font = missing_font;
    s.custom_spacing = std::abs(p.tracking) > 1e-9 || p.kerning.kind == doc::Kerning::Kind::Manual;
    s.inserted = p.change == doc::ChangeMark::Inserted;
    s.kenten = p.kenten;
    s.kenten_char = p.kentenCharacter;
    if (!p.conditions.empty()) s.condition = p.conditions.front();
    if (!p.xmlTag.empty()) s.xml_tag = p.xmlTag;
    if (!p.ruby.empty()) s.ruby = p.ruby;
    return s;
}

bool StyleTable::missing_font(std::string_view family, const fonts::ScopedFonts& fonts) {
    if (family.empty()) return false;
    auto [it, fresh] = missing_families.try_emplace(std::string(family), false);
    if (fresh) it->second = !fonts.has_family(family);
    return it->second;
}

std::uint32_t StyleTable::intern(RunStyle style) {
    for (std::size_t i = 0; i < styles.size(); ++i)
        if (styles[i] == style) return static_cast<std::uint32_t>(i);
    styles.push_back(std::move(style));
    return static_cast<std::uint32_t>(styles.size() - 1);
}

}  // namespace brivane::compose::shape
