#include "compose/bidi.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <utility>

#include <unicode/uchar.h>

#include "fonts/vertical.h"
#include "json/utf8.h"

namespace brivane::compose {

namespace shape {

std::optional<geom::Affine> PlacedGlyph::vertical_xf(double baseline, const Tcy* group) const {
    if (!group && !upright) return std::nullopt;
    const fonts::FontFace& f = *face;
    auto [top, bottom] = f.em_box();
    double c_em = (top + bottom) / 2 / f.units_per_em;
    double cx = 0, cy = 0, shift = 0;
    if (group) {
        cx = x + group->along;
        cy = baseline + y - c_em * group->em;
        shift = group->along + group->across;
    } else {
        double half = f.advance(glyph_id) * 0.5 * scale_x;
        double v = fonts::vertical::VMetrics(f).origin(glyph_id) * scale_y;
        double h = c_em * f.units_per_em * scale_y;
        cx = x + (v - h + half) * 0.5;
        cy = baseline + y + (half - h - v) * 0.5;
    }
    // A shift along x by `shift`, then the rotation by −90° about (cx, cy).
    const double cos = std::cos(-std::numbers::pi / 2), sin = std::sin(-std::numbers::pi / 2);
    double px = shift - cx, py = -cy;
    return geom::Affine(cos, sin, -sin, cos, cx + px * cos - py * sin, cy + px * sin + py * cos);
}

}  // namespace shape

namespace bidi {

using shape::Glyph;

namespace {

enum Direction : std::uint8_t { DEFAULT = 0, LEFT_TO_RIGHT = 1, RIGHT_TO_LEFT = 2 };  // doc::CharacterDirection

bool on_boundary(std::string_view text, std::size_t at) {
    return at <= text.size() && json::utf8::char_start(text, at) == at;
}

std::size_t utf8_length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

}  // namespace

namespace {

// How a glyph's text enters the paragraph's text.
enum class Said : std::uint8_t {
    Byte,   // one ASCII byte ending on a character boundary, as nearly every glyph
    Bytes,  // its cluster's bytes as the story holds them
    Char,   // its character (hidden text, a substituted digit, a mark)
};

Said said_as(const Glyph& g, std::string_view text) {
    const std::size_t to = g.byte_pos + g.byte_len;
    if (g.byte_len == 1 && g.text_ch == g.ch && to <= text.size() &&
        static_cast<unsigned char>(text[g.byte_pos]) < 0x80 &&
        (to == text.size() || (static_cast<unsigned char>(text[to]) & 0xC0) != 0x80))
        return Said::Byte;
    if (g.byte_len > 0 && g.text_ch == g.ch && to >= g.byte_pos && on_boundary(text, g.byte_pos) &&
        on_boundary(text, to))
        return Said::Bytes;
    return Said::Char;
}

// Sets every glyph's `bidi_start` and `bidi_end` to what `say` gives for it (it says the glyph
// and returns where its text starts and ends, or nothing to stop); glyphs continuing a cluster
// share the cluster's range. False when `say` stopped.
template <class Say>
bool set_ranges(std::span<Glyph> glyphs, Say&& say) {
    bool in_cluster = false;  // the glyph before began (or continued) a cluster with bytes
    std::size_t last_pos = 0, last_start = 0, last_end = 0;
    for (Glyph& g : glyphs) {
        if (in_cluster && g.byte_len == 0 && g.byte_pos == last_pos) {
            g.bidi_start = last_start;
            g.bidi_end = last_end;
            continue;
        }
        in_cluster = false;
        const std::optional<std::pair<std::size_t, std::size_t>> range = say(g);
        if (!range) return false;
        g.bidi_start = range->first;
        g.bidi_end = range->second;
        if (g.byte_len > 0) {
            in_cluster = true;
            last_pos = g.byte_pos;
            last_start = range->first;
            last_end = range->second;
        }
    }
    return true;
}

}  // namespace

std::string paragraph_text(std::span<Glyph> glyphs, std::string_view text) {
    // Written through a pointer into room made ahead, a byte a glyph as most glyphs take, and
    // grown when a cluster or a mark needs more: a call for each byte costs more than the byte.
    std::string out(glyphs.size() + 16, '\0');
    char* p = out.data();
    char* end = p + out.size();
    const auto put = [&](std::string_view bytes) {
        if (std::size_t(end - p) < bytes.size()) {
            const std::size_t at = std::size_t(p - out.data());
            out.resize(std::max(out.size() * 2, at + bytes.size()));
            p = out.data() + at;
            end = out.data() + out.size();
        }
        std::memcpy(p, bytes.data(), bytes.size());
        p += bytes.size();
    };
    const auto put_char = [&](char32_t c) {
        std::string bytes;
        json::utf8::append(bytes, c);
        put(bytes);
    };
    const auto at = [&] { return std::size_t(p - out.data()); };
    std::uint8_t d = DEFAULT;
    set_ranges(glyphs, [&](const Glyph& g) -> std::optional<std::pair<std::size_t, std::size_t>> {
        if (g.look->direction != d) {
            if (d != DEFAULT) put_char(0x202C);
            if (g.look->direction == LEFT_TO_RIGHT) put_char(0x202D);
            if (g.look->direction == RIGHT_TO_LEFT) put_char(0x202E);
            d = g.look->direction;
        }
        const std::size_t start = at();
        switch (said_as(g, text)) {
            case Said::Byte:
                if (p == end) put(text.substr(g.byte_pos, 1));
                else *p++ = text[g.byte_pos];
                break;
            case Said::Bytes: put(text.substr(g.byte_pos, g.byte_len)); break;
            case Said::Char: put_char(g.text_ch); break;
        }
        return std::pair{start, at()};
    });
    if (d != DEFAULT) put_char(0x202C);
    out.resize(at());
    return out;
}

std::optional<std::size_t> plain_ranges(std::span<Glyph> glyphs, std::string_view text) {
    // The walk of `paragraph_text`, counting the bytes it would write in place of writing them.
    std::size_t at = 0;
    const bool plain = set_ranges(glyphs, [&](const Glyph& g) -> std::optional<std::pair<std::size_t, std::size_t>> {
        if (g.look->direction != DEFAULT) return std::nullopt;
        const std::size_t start = at;
        switch (said_as(g, text)) {
            case Said::Byte: at += 1; break;
            case Said::Bytes:
                for (char c : text.substr(g.byte_pos, g.byte_len))
                    if (static_cast<unsigned char>(c) >= 0xD6) return std::nullopt;
                at += g.byte_len;
                break;
            case Said::Char:
                if (g.text_ch >= 0x580) return std::nullopt;  // its first byte is 0xD6 or more
                at += utf8_length(g.text_ch);
                break;
        }
        return std::pair{start, at};
    });
    if (!plain) return std::nullopt;
    return at;
}

void resolve_mirroring(std::span<Glyph> glyphs, std::span<const std::uint8_t> levels) {
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        Glyph& g = glyphs[i];
        if (utf8_length(g.text_ch) != g.byte_len) continue;
        if (i + 1 < glyphs.size() && glyphs[i + 1].byte_pos == g.byte_pos) continue;
        bool rtl = false;
        if (g.bidi_start < levels.size()) {
            rtl = levels[g.bidi_start] % 2 == 1;
            if (rtl == g.rtl) continue;
        } else if (!g.rtl) {
            continue;
        }
        auto mirrored = static_cast<char32_t>(u_charMirror(UChar32(g.text_ch)));
        if (mirrored == g.text_ch) continue;
        const fonts::FontFace& face = *g.face;
        fonts::GlyphId id = face.glyph_for(rtl ? mirrored : g.text_ch);
        if (id == 0) continue;
        g.advance += (face.advance(id) - face.advance(g.glyph_id)) * g.scale_x;
        g.glyph_id = id;
        g.rtl = rtl;
    }
}

std::vector<std::pair<std::uint32_t, double>> tab_leader(std::string_view leader, const Glyph& tab) {
    std::vector<std::pair<std::uint32_t, double>> out;
    const fonts::FontFace& face = *tab.face;
    for (std::size_t i = 0; i < leader.size();) {
        fonts::GlyphId id = face.glyph_for(json::utf8::next_or_replacement(leader, i));
        out.emplace_back(id, face.advance(id) * tab.scale_x);
    }
    return out;
}

std::vector<std::size_t> word_spaces(std::span<const Glyph> line, std::size_t first) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char32_t c = line[i].ch;
        bool space = c == U' ' || (c >= 0x2002 && c <= 0x200A) || (c == 0x3000 && line[i].ideographic_space);
        if (space && !line[i].look->no_break) out.push_back(first + i);
    }
    return out;
}

std::vector<std::size_t> spacing_points(std::span<const Glyph> line, std::size_t first, std::size_t count) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < std::min(count, line.size()); ++i)
        if (!line[i].look->jidori || line[i].break_class != shape::BREAK_NEVER) out.push_back(first + i);
    return out;
}

std::vector<std::pair<std::size_t, double>> amounts(std::span<const std::size_t> indices, double amount) {
    std::vector<std::pair<std::size_t, double>> out;
    out.reserve(indices.size());
    for (std::size_t i : indices) out.emplace_back(i, amount);
    return out;
}

}  // namespace bidi

}  // namespace brivane::compose
