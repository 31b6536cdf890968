#include "compose/finish.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include "compose/bidi.h"
#include "compose/ruby.h"
#include "doc/attrs/para_attrs.h"
#include "json/utf8.h"

namespace brivane::compose {

namespace {

using shape::Glyph;
using shape::PlacedGlyph;

constexpr double FIT = FIT_TOLERANCE;  // a tab stop must lie this far past the tab
constexpr double EPS = EDGE_TOLERANCE;
constexpr double TINY = 0.000000001;  // a sum of capacities that counts as none
constexpr double DEFAULT_TAB_STEP = 36;
constexpr char32_t TAB = U'\t';
constexpr char32_t RIGHT_INDENT_TAB = 0xE006;
constexpr char32_t TATWEEL = 0x0640;
constexpr double KASHIDA_PER_EM = 1.5;   // a kashida stretches at most this many font sizes
constexpr double KASHIDA_OVERLAP = 0.2;  // points a tatweel reaches under the letters on each side

bool is_tab(char32_t c) { return c == TAB || c == RIGHT_INDENT_TAB; }

bool is_justified(doc::Align a) {
    return a == doc::Align::LeftJustified || a == doc::Align::CenterJustified || a == doc::Align::RightJustified ||
           a == doc::Align::FullyJustified;
}

// A glyph that takes room and is not a word space: what hangs and what ends letter spacing.
bool is_visible(const Glyph& g) { return g.advance > 0 && !breaker::is_word_space(g); }

// A word space whose width is measured against the font's space: U+0020 or a U+3000 that
// counts as a space.
bool is_measured_space(const Glyph& g) { return g.ch == U' ' || (g.ch == 0x3000 && g.ideographic_space); }

// Letter spacing and glyph scaling leave the inner glyphs of a jidori run alone.
bool takes_letter_spacing(const Glyph& g) { return !g.look->jidori || g.break_class != shape::BREAK_NEVER; }
bool takes_glyph_scaling(const Glyph& g) { return !g.look->jidori; }

// A cluster of glyphs that stays together when runs are reordered, with its pen position and
// width along the line and the kashida that widens it.
struct Cluster {
    std::size_t first = 0, end = 0;
    double pen = 0, width = 0, kashida = 0;
};

// The working arrays of one line, kept per thread so that finishing a line allocates only what
// it returns.
struct Scratch {
    std::vector<Glyph> owned;  // a copy of the line's glyphs when tabs or a hyphen change them
    std::vector<double> extra;    // per glyph: what justification adds after it
    std::vector<double> hscale;   // per glyph: its horizontal scale
    std::vector<double> kashida;  // per glyph: the part of `extra` a tatweel fills, before its cluster
    std::vector<double> word, letter, scale;  // capacities
    std::vector<std::size_t> first_of;       // per glyph: the first glyph of its cluster
    std::vector<std::size_t> opportunities;
    std::vector<Cluster> clusters;
    std::vector<PlacedGlyph> placed;  // the line's glyphs as placed, before the line stores them packed
};

Scratch& scratch() {
    thread_local Scratch s;
    return s;
}

struct Leader {
    std::size_t tab;
    std::string_view text;
};

// Sets the advance of every tab and right-indent tab of the line; returns the leaders to draw.
std::vector<Leader> set_tabs(std::vector<Glyph>& g, const doc::ParaProps& para, double line_x, double width,
                             double column_left) {
    std::vector<Leader> leaders;
    const std::size_t n = g.size();
    double pen = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (g[i].ch == TAB) {
            const double p = line_x + pen - column_left;
            const doc::TabStop* stop = nullptr;
            for (const doc::TabStop& t : para.tabs)
                if (t.position > p + FIT) {
                    stop = &t;
                    break;
                }
            double position = (std::floor(p / DEFAULT_TAB_STEP) + 1) * DEFAULT_TAB_STEP;
            doc::TabAlign align = doc::TabAlign::Left;
            char32_t align_on = U'.';
            if (stop) {
                position = stop->position;
                align = stop->align;
                if (!stop->alignOn.empty()) {
                    std::size_t at = 0;
                    align_on = json::utf8::next_or_replacement(stop->alignOn, at);
                }
                if (!stop->leader.empty()) leaders.push_back({i, stop->leader});
            }
            double segment = 0, before_char = 0;
            bool found = false;
            for (std::size_t k = i + 1; k < n && !is_tab(g[k].ch); ++k) {
                if (!found && g[k].ch == align_on) {
                    found = true;
                    before_char = segment;
                }
                segment += g[k].advance;
            }
            const double target = position + column_left - line_x;
            double x = target - pen;
            switch (align) {
                case doc::TabAlign::Left: break;
                case doc::TabAlign::Center: x -= segment * 0.5; break;
                case doc::TabAlign::Right: x -= segment; break;
                case doc::TabAlign::Char: x -= found ? before_char : segment; break;
            }
            g[i].advance = std::max(x, 0.0);
        } else if (g[i].ch == RIGHT_INDENT_TAB) {
            double after = 0;
            for (std::size_t k = i + 1; k < n; ++k) after += g[k].advance;
            g[i].advance = std::max(width - pen - after, 0.0);
        }
        pen += g[i].advance;
    }
    return leaders;
}

bool is_arabic_letter(char32_t c) {
    UErrorCode err = U_ZERO_ERROR;
    return uscript_getScript(UChar32(c), &err) == USCRIPT_ARABIC && U_SUCCESS(err) && u_isalpha(UChar32(c));
}

// Whether an Arabic letter joins the letter after it (in logical order), and the one before it.
bool joins_next(char32_t c) {
    auto t = u_getIntPropertyValue(UChar32(c), UCHAR_JOINING_TYPE);
    return t == U_JT_DUAL_JOINING || t == U_JT_JOIN_CAUSING;
}
bool joins_previous(char32_t c) {
    auto t = u_getIntPropertyValue(UChar32(c), UCHAR_JOINING_TYPE);
    return t == U_JT_DUAL_JOINING || t == U_JT_RIGHT_JOINING || t == U_JT_JOIN_CAUSING;
}

// Lam followed by an alef forms a ligature that a tatweel would break.
bool lam_alef(char32_t a, char32_t b) {
    return a == 0x0644 && (b == 0x0622 || b == 0x0623 || b == 0x0625 || b == 0x0627);
}

// The first glyph of the cluster of each glyph: a new cluster starts where the glyph's place in
// the bidirectional text or its byte offset changes.
void cluster_starts(std::span<const Glyph> g, std::vector<std::size_t>& first) {
    first.resize(g.size());
    for (std::size_t i = 0; i < g.size(); ++i)
        first[i] = i > 0 && g[i].bidi_start == g[i - 1].bidi_start && g[i].byte_pos == g[i - 1].byte_pos ? first[i - 1] : i;
}

// Stretches the words of a justified Arabic line with kashidas, one position a word at most, up
// to 1.5 font sizes a position; returns the width taken.
double add_kashidas(std::span<const Glyph> g, std::span<const std::size_t> first, double remaining, Scratch& adj) {
    std::vector<std::size_t> positions;  // the glyph before each gap that takes a kashida
    const std::size_t n = g.size();
    std::size_t chosen = n;
    bool chosen_seen_sad = false;
    auto close_word = [&] {
        if (chosen < n) positions.push_back(chosen);
        chosen = n;
        chosen_seen_sad = false;
    };
    for (std::size_t j = 0; j < n; ++j) {
        if (breaker::is_word_space(g[j])) {
            close_word();
            continue;
        }
        if (j + 1 >= n) break;
        const Glyph& a = g[j];
        const Glyph& b = g[j + 1];
        if (b.byte_pos == a.byte_pos || b.byte_len == 0 || a.face != b.face) continue;
        if (!a.look->allow_kashidas || !b.look->allow_kashidas || !b.safe_to_insert_tatweel) continue;
        const char32_t ca = g[first[j]].ch, cb = b.ch;
        if (!is_arabic_letter(ca) || !is_arabic_letter(cb) || !joins_next(ca) || !joins_previous(cb)) continue;
        if (lam_alef(ca, cb) || a.face->glyph_for(TATWEEL) == 0) continue;
        const bool seen_sad = ca >= 0x0633 && ca <= 0x0636;
        if (seen_sad || !chosen_seen_sad) {
            chosen = j;
            chosen_seen_sad = seen_sad;
        }
    }
    close_word();
    if (positions.empty()) return 0;
    double capacity = 0;
    for (std::size_t j : positions) capacity += KASHIDA_PER_EM * g[j].look->size;
    const double extension = std::min(capacity, remaining);
    const double each = extension / double(positions.size());
    for (std::size_t j : positions) {
        adj.extra[j] += each;
        adj.kashida[j] += each;
    }
    return extension;
}

// Spreads `remaining` (negative: shrinks) over the line: word spaces up to their limits, then
// letter spacing, then glyph scaling, and what is left over equally on the word spaces.
void distribute(std::span<const Glyph> g, std::span<const std::size_t> opportunities, double remaining,
                const breaker::BreakParams& bp, const doc::ParaProps& para, Scratch& adj) {
    const bool stretch = remaining >= 0;
    const double sign = stretch ? 1 : -1;
    const double r = std::abs(remaining);
    const std::size_t n = g.size();

    std::vector<double>& word = adj.word;
    word.assign(opportunities.size(), 0.0);
    double W = 0;
    for (std::size_t k = 0; k < opportunities.size(); ++k) {
        const Glyph& s = g[opportunities[k]];
        if (!is_measured_space(s)) continue;
        double range = stretch ? para.wordSpaceMax - para.wordSpaceDesired : para.wordSpaceDesired - para.wordSpaceMin;
        word[k] = std::max(s.look->space_width * range, 0.0);
        W += word[k];
    }

    std::size_t last_visible = n;
    for (std::size_t i = n; i-- > 0;)
        if (is_visible(g[i])) {
            last_visible = i;
            break;
        }
    std::vector<double>& letter = adj.letter;
    std::vector<double>& scale = adj.scale;
    double L = 0, G = 0;
    const double letter_range =
        stretch ? bp.letterSpaceMax - bp.letterSpaceDesired : bp.letterSpaceDesired - bp.letterSpaceMin;
    const double scale_range = stretch ? bp.glyphScaleMax - bp.glyphScaleDesired : bp.glyphScaleDesired - bp.glyphScaleMin;
    const double desired_scale = std::max(bp.glyphScaleDesired, 0.01);
    // Without a letter spacing or glyph scaling range every capacity is zero: the glyphs are
    // not walked, and the arrays below are read only when a capacity is not.
    const bool by_glyph = letter_range != 0 || scale_range != 0;
    if (by_glyph) {
        letter.assign(n, 0.0);
        scale.assign(n, 0.0);
    }
    for (std::size_t i = 0; by_glyph && i < n; ++i) {
        if (!is_visible(g[i])) continue;
        if (i < last_visible && last_visible < n && takes_letter_spacing(g[i])) {
            letter[i] = std::max(letter_range * g[i].look->space_width, 0.0);
            L += letter[i];
        }
        if (takes_glyph_scaling(g[i])) {
            scale[i] = std::max(scale_range * g[i].advance / desired_scale, 0.0);
            G += scale[i];
        }
    }

    const double to_words = std::min(W, r);
    const double to_letters = std::min(L, r - to_words);
    const double to_scale = std::min(G, r - to_words - to_letters);
    const double leftover = r - to_words - to_letters - to_scale;

    for (std::size_t k = 0; k < opportunities.size(); ++k) {
        // Stretching puts what is left on the word spaces; an overfull line shrinks its spaces
        // to their minimum only and overhangs, so that words never touch.
        double share = stretch ? leftover / double(opportunities.size()) : 0.0;
        if (W > TINY) share += to_words * word[k] / W;
        double& extra = adj.extra[opportunities[k]];
        extra += sign * share;
        extra = std::max(extra, -g[opportunities[k]].advance);
    }
    if (L > TINY && to_letters > 0)
        for (std::size_t i = 0; i < n; ++i) adj.extra[i] += sign * to_letters * letter[i] / L;
    if (G > TINY && to_scale > 0)
        for (std::size_t i = 0; i < n; ++i)
            if (scale[i] > 0) adj.hscale[i] = (g[i].advance + sign * scale[i] * to_scale / G) / g[i].advance;
}

// A glyph's placement, made where the line's array constructs it: emplacing one converts it in
// place, where pushing the placement returned would build it on the stack and copy it in.
struct Placing {
    const Glyph& glyph;
    std::size_t line_start;
    double x, advance, scale_x;
    shape::LineTables& tables;
    std::span<const std::string> texts;

    operator PlacedGlyph() const { return shape::place(glyph, line_start, x, advance, scale_x, tables, texts); }
};

// The bidirectional class of a cluster's character, for the line rule.
bool resets_to_paragraph(UCharDirection d) {
    return d == U_WHITE_SPACE_NEUTRAL || d == U_LEFT_TO_RIGHT_ISOLATE || d == U_RIGHT_TO_LEFT_ISOLATE ||
           d == U_FIRST_STRONG_ISOLATE || d == U_POP_DIRECTIONAL_ISOLATE || d == U_BOUNDARY_NEUTRAL ||
           d == U_LEFT_TO_RIGHT_EMBEDDING || d == U_RIGHT_TO_LEFT_EMBEDDING || d == U_LEFT_TO_RIGHT_OVERRIDE ||
           d == U_RIGHT_TO_LEFT_OVERRIDE || d == U_POP_DIRECTIONAL_FORMAT;
}

}  // namespace

std::uint8_t spacing_level(double ratio, double min, double max) {
    if (ratio >= min - EPS && ratio <= max + EPS) return 0;
    const double e = ratio > max ? ratio / std::max(max, EPS) : min / std::max(ratio, EPS);
    return e < 1.1 ? 1 : e < 1.25 ? 2 : 3;
}

FinishedLine finish_line(const FinishPara& fp, std::span<const Glyph> line, const LineSpan& span) {
    const doc::ParaProps& para = fp.para;
    Scratch& work = scratch();
    double line_x = span.left + para.leftIndent + (span.first ? para.firstLineIndent : 0);
    double width = span.right - para.rightIndent - line_x;

    // One pass over the glyphs as shaped: most lines are set from them as they are; tabs and
    // hyphens need a copy.
    std::vector<std::size_t>& opportunities = work.opportunities;
    opportunities.clear();
    bool has_tab = false, tatweels = false;
    double natural = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const Glyph& x = line[i];
        natural += x.advance;
        has_tab |= is_tab(x.ch);
        tatweels |= x.safe_to_insert_tatweel;
        if (breaker::is_word_space(x) && !x.look->no_break) opportunities.push_back(i);
    }
    std::span<const Glyph> g = line;
    std::vector<Leader> leaders;
    if (has_tab || (span.hyphenated && !line.empty())) {
        work.owned.assign(line.begin(), line.end());
        if (span.hyphenated && !line.empty()) work.owned.push_back(shape::hyphen_after(line.back()).first);
        if (has_tab) leaders = set_tabs(work.owned, para, line_x, width, span.column_left);
        g = work.owned;
        natural = 0;
        for (const Glyph& x : g) natural += x.advance;
    }
    const std::size_t n = g.size();

    if (!has_tab && (para.opticalMargin || para.kinsokuHang != doc::KinsokuHang::None)) {
        auto first = std::find_if(g.begin(), g.end(), is_visible);
        auto last = std::find_if(g.rbegin(), g.rend(), is_visible);
        double left = 0, right = 0;
        if (first != g.end() && para.opticalMargin) left = breaker::hang_left(first->ch, first->advance);
        if (last != g.rend()) {
            Glyph end = *last;
            if (para.kinsokuHang == doc::KinsokuHang::Regular) end.hang = std::min(end.hang, std::max(natural - width, 0.0));
            right = breaker::right_hang(end, para.opticalMargin);
        }
        line_x -= left;
        width += left + right;
    }
    double remaining = width - natural;

    doc::Align align = para.align;
    if (align == doc::Align::TowardsSpine) align = span.left_page ? doc::Align::Right : doc::Align::Left;
    if (align == doc::Align::AwayFromSpine) align = span.left_page ? doc::Align::Left : doc::Align::Right;
    const bool justified = is_justified(align);
    const bool justify = justified && (align == doc::Align::FullyJustified || !span.last) && !has_tab;
    const bool squeeze = justified && !justify && !has_tab && remaining < 0 && !opportunities.empty();

    work.extra.assign(n, 0.0);
    work.hscale.assign(n, 1.0);
    work.kashida.assign(n, 0.0);
    // Clusters matter only to kashidas and to reordering.
    const bool kashidas =
        tatweels && justify && remaining > 0 && para.kashidas && para.arabicJustification != "DefaultJustification";
    const bool by_cluster = kashidas || !fp.levels.empty();
    if (by_cluster) cluster_starts(g, work.first_of);
    if (kashidas) remaining -= add_kashidas(g, work.first_of, remaining, work);

    double offset = 0;
    if ((justify || squeeze) && !opportunities.empty()) {
        distribute(g, opportunities, remaining, fp.params, para, work);
    } else if (justify && !span.last && n >= 2) {
        // One word alone on a justified line. An overfull one is set as it is.
        switch (para.singleWordJustify) {
            case doc::Align::FullyJustified: {
                if (remaining <= 0) break;
                std::size_t count = 0;
                for (std::size_t i = 0; i + 1 < n; ++i) count += takes_letter_spacing(g[i]);
                if (count == 0) break;
                for (std::size_t i = 0; i + 1 < n; ++i)
                    if (takes_letter_spacing(g[i])) work.extra[i] += remaining / double(count);
                break;
            }
            case doc::Align::Right: offset = std::max(remaining, 0.0); break;
            case doc::Align::Center: offset = std::max(remaining * 0.5, 0.0); break;
            default: break;
        }
    } else if (align == doc::Align::Center || align == doc::Align::CenterJustified) {
        offset = std::max(remaining * 0.5, 0.0);
    } else if (align == doc::Align::Right || align == doc::Align::RightJustified) {
        offset = std::max(remaining, 0.0);
    }

    FinishedLine out;
    double spaces = 0;
    std::size_t measured = 0;
    for (std::size_t k : opportunities)
        if (g[k].ch == U' ' && g[k].look->space_width > 0) {
            spaces += (g[k].advance + work.extra[k]) / g[k].look->space_width;
            ++measured;
        }
    out.space_ratio = measured > 0 ? spaces / double(measured) : 1.0;
    out.spacing = spacing_level(out.space_ratio, para.wordSpaceMin, para.wordSpaceMax);

    // Positions in logical order, cluster by cluster (a line without kashidas or right-to-left
    // text: as one cluster).
    std::vector<Cluster>& clusters = work.clusters;
    clusters.clear();
    bool any_kashida = false;
    if (!by_cluster && n > 0) clusters.push_back({0, n, 0, 0, 0});
    for (std::size_t i = 0; by_cluster && i < n; ++i) {
        if (work.first_of[i] == i) clusters.push_back({i, i, 0, 0, 0});
        clusters.back().end = i + 1;
        clusters.back().kashida += work.kashida[i];
        any_kashida |= work.kashida[i] > 0;
    }
    std::vector<PlacedGlyph>& placed = work.placed;
    placed.clear();
    placed.reserve(n);
    shape::LineTables tables;
    double pen = line_x + offset;
    for (Cluster& c : clusters) {
        c.pen = pen;
        for (std::size_t i = c.first; i < c.end; ++i) {
            const double h = work.hscale[i];
            const double advance = g[i].advance * h + work.extra[i];
            placed.emplace_back(Placing{g[i], span.start, pen + g[i].offset_along * h + c.kashida,
                                        advance - work.kashida[i], g[i].scale_x * h, tables, fp.texts});
            placed.back().rtl = false;
            pen += advance;
        }
        c.width = pen - c.pen;
    }
    out.end_x = pen;

    // Visual order: clusters in the order of their levels, laid out again from the line's start.
    std::vector<std::int32_t> order;
    if (!fp.levels.empty() && by_cluster && !clusters.empty()) {
        std::vector<UBiDiLevel> levels(clusters.size());
        for (std::size_t k = 0; k < clusters.size(); ++k) {
            const std::size_t at = g[clusters[k].first].bidi_start;
            levels[k] = UBiDiLevel(std::min<unsigned>(at < fp.levels.size() ? fp.levels[at] : fp.base_level,
                                                      UBIDI_MAX_EXPLICIT_LEVEL + 1));
        }
        // The line rule: separators, and white space and isolates before them or at the line's
        // end, go back to the paragraph's level.
        bool trailing = true;
        for (std::size_t k = clusters.size(); k-- > 0;) {
            const UCharDirection d = u_charDirection(UChar32(g[clusters[k].first].text_ch));
            if (d == U_SEGMENT_SEPARATOR || d == U_BLOCK_SEPARATOR) {
                levels[k] = fp.base_level;
                trailing = true;
            } else if (trailing && resets_to_paragraph(d)) {
                levels[k] = fp.base_level;
            } else {
                trailing = false;
            }
        }
        order.resize(clusters.size());
        ubidi_reorderVisual(levels.data(), std::int32_t(levels.size()), order.data());
        double x = line_x + offset;
        for (std::int32_t k : order) {
            Cluster& c = clusters[std::size_t(k)];
            const double shift = x - c.pen;
            for (std::size_t i = c.first; i < c.end; ++i) {
                placed[i].x += shift;
                placed[i].rtl = levels[std::size_t(k)] % 2 == 1;
            }
            c.pen = x;
            x += c.width;
        }
    }

    if (order.empty() && leaders.empty() && !any_kashida) {
        if (fp.fonts && fp.styles) ruby::annotate(*fp.fonts, *fp.styles, placed, fp.glyph_fallback, tables.texts);
        out.glyphs = LineGlyphs(placed, std::move(tables.tcys), std::move(tables.texts));
        return out;
    }

    // The line's glyphs in visual order, with each tab's leader after it and each kashida's
    // tatweel before the cluster it widens.
    std::vector<PlacedGlyph> visual;
    visual.reserve(n);
    auto leader_at = [&](std::size_t i) {
        auto it = std::find_if(leaders.begin(), leaders.end(), [&](const Leader& l) { return l.tab == i; });
        return it == leaders.end() ? std::string_view() : it->text;
    };
    for (std::size_t v = 0; v < clusters.size(); ++v) {
        const Cluster& c = clusters[order.empty() ? v : std::size_t(order[v])];
        if (c.kashida > 0) {
            const PlacedGlyph& base = placed[c.end - 1];
            const fonts::FontFace& face = *base.face;
            const fonts::GlyphId id = face.glyph_for(TATWEEL);
            const double w = face.advance(id) * base.scale_x;
            if (w > 0) {
                PlacedGlyph t = base;
                t.tcy = 0;
                // The cluster's glyphs start `kashida` after its pen position: the tatweel fills
                // that gap and reaches a little under the letters on both sides.
                t.x = c.pen - KASHIDA_OVERLAP;
                t.y = -g[c.end - 1].look->baseline_shift;
                t.advance = 0;
                t.scale_x = (c.kashida + 2 * KASHIDA_OVERLAP) / w * base.scale_x;
                t.glyph_id = id;
                t.offset = placed[c.first].offset;
                t.byte_len = 0;
                t.source = 0;
                t.drawn = true;
                visual.push_back(t);
            }
        }
        for (std::size_t i = c.first; i < c.end; ++i) {
            visual.push_back(placed[i]);
            const std::string_view leader = leaders.empty() ? std::string_view() : leader_at(i);
            if (leader.empty()) continue;
            const PlacedGlyph tab = placed[i];
            const auto glyphs = bidi::tab_leader(leader, g[i]);
            double w = 0;
            for (const auto& [id, advance] : glyphs) w += advance;
            if (!(w > FIT && w <= tab.advance)) continue;
            double start = span.column_left + w * std::ceil((tab.x - span.column_left) / w);
            const double limit = tab.x + tab.advance + FIT;
            for (std::size_t rep = 0; rep < MAX_LEADERS && start + w <= limit; ++rep, start += w) {
                double x = start;
                for (const auto& [id, advance] : glyphs) {
                    PlacedGlyph l = tab;
                    l.x = x;
                    l.advance = 0;
                    l.glyph_id = id;
                    l.byte_len = 0;
                    l.source = 0;
                    l.drawn = true;
                    visual.push_back(l);
                    x += advance;
                }
            }
        }
    }

    if (fp.fonts && fp.styles) ruby::annotate(*fp.fonts, *fp.styles, visual, fp.glyph_fallback, tables.texts);
    out.glyphs = LineGlyphs(std::move(visual), std::move(tables.tcys), std::move(tables.texts));
    return out;
}

}  // namespace brivane::compose
