// Paragraph shaping: pieces of one set of attributes, hidden text, note marks and tate-chu-yoko
// groups (declared in shape.h).

#include "compose/shape.h"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "compose/overlay.h"
#include "doc/attrs/char_attrs.h"
#include "doc/attrs/lang.h"
#include "doc/cjk.h"
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "json/utf8.h"

namespace brivane::compose::shape {

namespace {

// A stretch of the paragraph with one set of resolved attributes.
struct Piece {
    // Byte offsets into the whole story text, not into the paragraph.
    std::size_t start;
    std::size_t end;
    doc::CharProps props;
    // Points into the story's own run, so the story must stay unchanged while pieces are in use.
    const doc::CharFormat* format;
    const doc::CharProps* base;  // the paragraph's attributes under the piece's overlay
};

// A tracked deletion hides text whatever its conditions. Conditional text goes only when all its
// conditions are hidden: with A and B set and only A hidden, it stays.
bool is_hidden(const doc::CharProps& p, const SubstCtx& subst) {
    if (p.change == doc::ChangeMark::Deleted) return true;
    // `all_of` is true for an empty list, so without this test text with no conditions would be
    // hidden.
    if (p.conditions.empty() || subst.hidden_conditions.empty()) return false;
    return std::all_of(p.conditions.begin(), p.conditions.end(), [&](const std::string& c) {
        return std::find(subst.hidden_conditions.begin(), subst.hidden_conditions.end(), c) !=
               subst.hidden_conditions.end();
    });
}

// One zero-advance glyph per character but "\n": the face's space standing for hidden text, which
// keeps its character for the bidirectional text and takes no room.
void hidden_glyphs(const fonts::ScopedFonts& fonts, std::string_view text, const Piece& piece,
                   const ShapeMetrics& metrics, std::uint32_t style, std::vector<Glyph>& out) {
    // One glyph is built as a template; the loop gives each copy its own character and byte range.
    Glyph g = control_glyph(fonts.face(piece.props.fontFamily, piece.props.fontStyle), piece.props, metrics, style,
                            piece.start, 0x2060);
    // Vertical measures are cleared as well, so hidden text in a large size carries no height of
    // its own.
    g.look = g.look.with([](GlyphLook& l) { l.ascent = l.descent = l.leading = l.cap_height = l.x_height = 0; });
    for (std::size_t i = piece.start; i < piece.end;) {
        std::size_t at = i;
        char32_t c = json::utf8::next_or_replacement(text, i);
        if (c == U'\n') continue;
        g.text_ch = c;
        g.byte_pos = at;
        g.byte_len = i - at;
        out.push_back(g);
    }
}

// Lays out each group of consecutive tate-chu-yoko glyphs across one em of the vertical line.
void set_tate_chu_yoko(std::vector<Glyph>& glyphs) {
    // Two glyphs of size 12 and advance 6 give em 12 and total 12. They start across the line at
    // -6 and 0, centred on it, and each advances 6 along it, so the group takes one em.
    for (std::size_t i = 0; i < glyphs.size();) {
        if (!glyphs[i].has_tcy) {
            ++i;
            continue;
        }
        std::size_t end = i;
        double em = 0, total = 0;
        // The group lasts until the first unmarked glyph, so marked glyphs from different pieces
        // share one em, that of the largest size.
        for (; end < glyphs.size() && glyphs[end].has_tcy; ++end) {
            em = std::max(em, glyphs[end].look->size);
            total += glyphs[end].advance;
        }
        double n = double(end - i);
        double r = -total / 2;
        for (std::size_t k = 0; i + k < end; ++k) {
            Glyph& g = glyphs[i + k];
            // The pen has moved k * em / n by glyph k; taking that off again puts every glyph of
            // the group at the same height, half an em in. The glyph's own offset must be read
            // here, before it is cleared below.
            g.tcy = Tcy{em / 2 - double(k) * em / n + g.look->tcy_offset.y, r + g.offset_along + g.look->tcy_offset.x, em};
            r += g.advance;
            g.advance = em / n;
            g.offset_along = 0;
        }
        i = end;
    }
}

}  // namespace

ShapedPara shape_para(const fonts::ScopedFonts& fonts, const doc::Styles& styles, const doc::Story& story,
                      std::size_t start, std::size_t end, const doc::CharProps& base, const ShapeMetrics& metrics,
                      const SubstCtx& subst, StyleTable& table, std::span<const doc::NestedStyle> nested,
                      std::span<const doc::GrepStyle> grep, std::span<const Overlay> extra) {
    // Joins the text for this call only; the view handed on stays valid because the string
    // outlives the call.
    const std::string text = story.text.str();
    return shape_para(fonts, styles, story, text, start, end, base, metrics, subst, table, nested, grep, extra);
}

// Works in two passes. The runs are first cut into pieces wherever formatting, an overlay or a
// composite font entry changes, then the pieces are shaped in text order, so glyphs are appended
// in text order too.
ShapedPara shape_para(const fonts::ScopedFonts& fonts, const doc::Styles& styles, const doc::Story& story,
                      std::string_view text, std::size_t start, std::size_t end, const doc::CharProps& base,
                      const ShapeMetrics& metrics, const SubstCtx& subst, StyleTable& table,
                      std::span<const doc::NestedStyle> nested, std::span<const doc::GrepStyle> grep,
                      std::span<const Overlay> extra) {
    if (start > end || end > text.size() || json::utf8::char_start(text, start) != start ||
        json::utf8::char_start(text, end) != end)
        throw BoundaryError(fmt::format("paragraph {}..{} is off the character boundaries of the text", start, end));
    ShapedPara out;
    out.start = start;
    out.end = end;
    out.glyphs = reuse_glyphs(end - start);

    // The caller's overlays go first. `base_under` searches from the back, so nested and GREP
    // styles win over them where they overlap.
    std::vector<Overlay> over(extra.begin(), extra.end());
    if (!nested.empty() || !grep.empty()) {
        auto made = overlays(text, start, end, nested, grep);
        over.insert(over.end(), std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
    }

    // Each overlay style resolved over the paragraph's attributes once (a map keeps the values
    // where they are, for the pieces that point at them).
    std::map<std::string_view, doc::CharProps> overlay_bases;
    // Testing the first byte is enough, since runs are cut at the overlay boundaries and a piece
    // lies wholly inside or outside each overlay. The map's keys view the names held in `over`,
    // which must not change from here on.
    auto base_under = [&](std::size_t s) -> const doc::CharProps* {
        for (std::size_t i = over.size(); i-- > 0;) {
            if (over[i].start <= s && s < over[i].end) {
                auto [it, fresh] = overlay_bases.try_emplace(over[i].style);
                if (fresh) {
                    doc::CharFormat f;
                    f.style = over[i].style;
                    it->second = styles.resolve_char(base, f);
                }
                return &it->second;
            }
        }
        return &base;
    };

    std::vector<Piece> pieces;
    auto add_piece = [&](std::size_t s, std::size_t e, const doc::CharFormat& format) {
        if (s >= e) return;
        if (json::utf8::char_start(text, s) != s || json::utf8::char_start(text, e) != e)
            throw BoundaryError(fmt::format("run boundary {}..{} is off the character boundaries of the text", s, e));
        const doc::CharProps* piece_base = base_under(s);
        // The run's format is resolved on top of the overlay's attributes, not beneath them.
        doc::CharProps props = styles.resolve_char(*piece_base, format);
        if (const doc::CompositeFont* font = doc::find_composite_font(styles.compositeFonts, props.fontFamily)) {
            // The parts are offsets within the piece's text, hence the added `s`. Each part gets
            // its entry's attributes, while format and base stay those of the whole piece.
            for (const doc::CompositeFontSegment& part : doc::split_by_entry(*font, text.substr(s, e - s)))
                pieces.push_back({s + part.start, s + part.end, composite_props(fonts, props, part.entry), &format,
                                  piece_base});
        } else {
            pieces.push_back({s, e, std::move(props), &format, piece_base});
        }
    };
    std::size_t r = 0;
    for (const doc::CharRun& run : story.chars) {
        // Runs store lengths only, so `r` tracks where the next one begins. With runs of 5 and 10
        // bytes and the paragraph [3, 12), the clamped ranges are [3, 5) and [5, 12).
        std::size_t s = std::max(r, start), e = std::min(r + run.len, end);
        r += run.len;
        if (s >= e) {
            if (r >= end) break;
            continue;
        }
        if (over.empty()) {
            add_piece(s, e, run.format);
            continue;
        }
        // A run [0, 10) under an overlay [3, 6) gives the cuts 0, 3, 6, 10 and so three pieces.
        // Sorting is needed because overlays may overlap and come in no fixed order.
        std::vector<std::size_t> cuts{s, e};
        for (const Overlay& o : over) {
            if (o.start > s && o.start < e) cuts.push_back(o.start);
            if (o.end > s && o.end < e) cuts.push_back(o.end);
        }
        std::sort(cuts.begin(), cuts.end());
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
        for (std::size_t i = 0; i + 1 < cuts.size(); ++i) add_piece(cuts[i], cuts[i + 1], run.format);
    }

    for (const Piece& piece : pieces) {
        std::uint32_t style = table.intern(fonts, piece.props);
        ShapeMetrics m = metrics;
        // The missing font flag is read from the table entry, so the style must be interned first.
        m.fallback = metrics.fallback || table.styles[style].missing_font;
        // Tested before the search for note marks, so a mark in hidden text becomes a zero-width
        // glyph like the rest and shows no label.
        if (is_hidden(piece.props, subst)) {
            hidden_glyphs(fonts, text, piece, metrics, style, out.glyphs);
            continue;
        }
        std::string_view body = text.substr(piece.start, piece.end - piece.start);
        // Pieces without a footnote mark (U+E00A) or an endnote mark (U+E00F) are shaped in one
        // call.
        if (body.find("\uE00A") == std::string_view::npos && body.find("\uE00F") == std::string_view::npos) {
            shape_run(fonts, text, piece.start, piece.end, piece.props, m, style, subst, out.glyphs, table.texts);
            continue;
        }
        // Note reference marks take formats of their own.
        doc::CharFormat foot = *piece.format;
        // The reference style replaces the character style the run names, but the run's overrides
        // stay, apart from the position set next.
        if (subst.note_ref_style) foot.style = *subst.note_ref_style;
        foot.over.mut().position = subst.note_ref_position;
        doc::CharFormat endnote = *piece.format;
        // Endnote marks are superscript whatever the footnote options say.
        endnote.over.mut().position = doc::Position::Superscript;
        // Both are resolved from the piece's base, so an overlay covering the mark still applies
        // beneath its own format.
        const doc::CharProps foot_props = styles.resolve_char(*piece.base, foot);
        const doc::CharProps end_props = styles.resolve_char(*piece.base, endnote);
        std::uint32_t foot_style = table.intern(fonts, foot_props);
        std::uint32_t end_style = table.intern(fonts, end_props);
        // `from` is the start of the text not yet shaped. In "ab", a three-byte mark and "cd", the
        // calls cover [0, 2), [2, 5) and, after the loop, [5, 7).
        std::size_t from = piece.start;
        for (std::size_t i = piece.start; i < piece.end;) {
            std::size_t at = i;
            char32_t c = json::utf8::next_or_replacement(text, i);
            if (c != 0xE00A && c != 0xE00F) continue;
            if (from < at) shape_run(fonts, text, from, at, piece.props, m, style, subst, out.glyphs, table.texts);
            bool foot_mark = c == 0xE00A;
            std::uint32_t mark_style = foot_mark ? foot_style : end_style;
            // A mark's style may name another font than the text around it, so its fallback flag
            // is worked out separately.
            ShapeMetrics mm = metrics;
            mm.fallback = metrics.fallback || table.styles[mark_style].missing_font;
            shape_run(fonts, text, at, i, foot_mark ? foot_props : end_props, mm, mark_style, subst, out.glyphs, table.texts);
            from = i;
        }
        if (from < piece.end) shape_run(fonts, text, from, piece.end, piece.props, m, style, subst, out.glyphs, table.texts);
    }

    // Only set_tate_chu_yoko gives a glyph a placement; outside a vertical story the few glyphs
    // marked tate-chu-yoko are plain ones (the rest are left untouched: most paragraphs have none).
    if (subst.vertical) set_tate_chu_yoko(out.glyphs);
    else
        for (Glyph& g : out.glyphs)
            if (g.has_tcy) {
                g.has_tcy = false;
                g.tcy = {};
            }
    return out;
}

}  // namespace brivane::compose::shape
