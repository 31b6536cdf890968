/*
 * Splits one paragraph's shaped glyphs into lines by first fit, total fit or balanced ragged
 * lines; `choose` picks the method and `break_lines` runs it. First fit walks the glyphs once,
 * remembering the latest place the line may end. Total fit turns the glyphs into boxes, glue and
 * penalties with running totals, searches the legal breaks for the cheapest path under rising
 * looseness limits, then maps the chosen items back to glyph ranges; if no path is found it falls
 * back to first fit. Balancing repeats total fit on narrowed widths. Total fit works in per-thread
 * arrays, so its list must be finished before the search reads it.
 */
#include "compose/breaker.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "compose/shape.h"
#include "doc/attrs/char_attrs.h"
#include "doc/attrs/lang.h"
#include "doc/attrs/para_attrs.h"

namespace brivane::compose::breaker {

namespace {

constexpr char32_t SOFT_HYPHEN = 0x00AD;
// A penalty at or below FORCE must break and one at or above FORBID never may. FORBID also serves
// as the huge stretch of the glue that fills the rest of a forced or final line.
constexpr double FORCE = -10000;
constexpr double FORBID = 10000;

// Both ends of the range are included.
bool in(char32_t c, char32_t lo, char32_t hi) { return c >= lo && c <= hi; }

// The breakers' own kinsoku sets, sorted for lookup.
template <std::size_t N>
constexpr std::array<char32_t, N - 1> sorted_set(const char32_t (&chars)[N]) {
    // N counts the literal's terminating null, so the set has N - 1 entries and U+0000 stays out
    // of it.
    std::array<char32_t, N - 1> out{};
    std::copy_n(chars, N - 1, out.begin());
    std::sort(out.begin(), out.end());
    return out;
}
constexpr auto NO_START_SET = sorted_set(
    U"、。，．・：；？！ー）」』】〕〉》｝］〙〗ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ々〻ゝゞヽヾ!),.:;?]}");
constexpr auto NO_END_SET = sorted_set(U"（「『【〔〈《｛［〘〖([{");
// Adding or removing a character in either literal means updating these counts too.
static_assert(NO_START_SET.size() == 58 && NO_END_SET.size() == 14);

// These ranges take in Hangul, CJK punctuation and the fullwidth forms as well as ideographs and
// kana, so the kinsoku sets still have to be asked about each pair.
bool in_cjk_ranges(char32_t c) {
    return in(c, 0x1100, 0x11FF) || in(c, 0x2E80, 0x2FFF) || in(c, 0x3000, 0x30FF) || in(c, 0x3100, 0x31FF) ||
           in(c, 0x3200, 0x9FFF) || in(c, 0xA960, 0xA97F) || in(c, 0xAC00, 0xD7FF) || in(c, 0xF900, 0xFAFF) ||
           in(c, 0xFE10, 0xFE4F) || in(c, 0xFF01, 0xFF60) || in(c, 0xFFE0, 0xFFE6) || in(c, 0x20000, 0x3FFFF);
}

bool is_hangul(char32_t c) {
    return in(c, 0x1100, 0x11FF) || in(c, 0x3130, 0x318F) || in(c, 0xA960, 0xA97F) || in(c, 0xAC00, 0xD7FF);
}

bool is_han(char32_t c) {
    return in(c, 0x3400, 0x4DBF) || in(c, 0x4E00, 0x9FFF) || in(c, 0xF900, 0xFAFF) || in(c, 0x20000, 0x3FFFF);
}

// Hangul is Korean whatever the language; a Han character is Korean only when its glyph's language
// has the subtag "ko".
bool is_korean(const Glyph& g) {
    if (is_hangul(g.ch)) return true;
    return is_han(g.ch) && g.look->lang && doc::language_subtag(*g.look->lang) == "ko";
}

// No CJK break lies between two characters below the first CJK block.
bool may_be_cjk(const Glyph& a, const Glyph& b) { return a.ch >= 0x1100 || b.ch >= 0x1100; }

// U+00A0 falls in the first branch and is no space here. The glyph's `no_break` is not looked at,
// so callers that look for a break must check it themselves.
bool is_space_char(const Glyph& g) {
    if (g.ch < 0x2002) return g.ch == U' ';
    return in(g.ch, 0x2002, 0x200A) || (g.ch == 0x3000 && g.ideographic_space);
}

// Right and left hang factors by character.
std::pair<double, double> hang_factors(char32_t c) {
    // The factors are shares of the glyph's advance. A full stop 3 points wide may hang 3 points
    // past the right edge and nothing past the left; a hyphen 4 points wide may hang 3 points on
    // either side.
    switch (c) {
        case U'"': case U'\'': case 0x00AB: case 0x00BB: case 0x2018: case 0x2019: case 0x201A:
        case 0x201C: case 0x201D: case 0x201E: case 0x2039: case 0x203A:
            return {1.0, 1.0};
        case U',': case U'.': return {1.0, 0};
        case U'-': case 0x00AD: case 0x2010: case 0x2011: return {0.75, 0.75};
        case 0x2013: case 0x2014: return {0.5, 0.5};
        case U':': case U';': return {0.5, 0};
        case U'*': return {0.3, 0.3};
        case U'!': case U'?': return {0.2, 0};
        case U')': case U']': case U'}': return {0.1, 0};
        case U'(': case U'[': case U'{': return {0, 0.1};
        case U'A': case U'T': case U'V': case U'W': case U'Y': case U'v': case U'w': case U'y': return {0.05, 0.05};
        case U'C': case U'G': case U'O': case U'Q': case U'c': case U'o': return {0.03, 0.03};
        default: return {0, 0};
    }
}

// NaN also gives 0, because the comparison is false for it.
double pos(double v) { return v > 0 ? v : 0; }

// The width of the hyphen drawn after a glyph: the face's "-" (or U+2010) at the glyph's scale.
// Faces are few per paragraph, so a short list serves as the cache of one call.
class HyphenWidths {
public:
    // The cache holds unscaled font units, so glyphs of one face at different scales share an
    // entry and the scale is applied on the way out. A glyph without a face gets width 0.
    double of(const Glyph& g) {
        const fonts::FontFace* face = g.face.get();
        double units = 0;
        auto it = std::find_if(cache_.begin(), cache_.end(), [&](const auto& e) { return e.first == face; });
        if (it != cache_.end()) {
            units = it->second;
        } else {
            if (face) units = face->advance(shape::hyphen_glyph(*face));
            cache_.emplace_back(face, units);
        }
        return units * g.scale_x;
    }

private:
    std::vector<std::pair<const fonts::FontFace*, double>> cache_;
};

// `end` and `next` of a line broken before glyph `at`.
LineBreak make_line(std::span<const Glyph> gs, std::size_t start, std::size_t at, bool hyphenated, bool forced) {
    // Spaces on both sides of the break belong to neither line. In "ab", two spaces, "cd", a break
    // before glyph 2 or glyph 3 gives the same `end` 2 and `next` 4. The end never moves before
    // `start`, so a line of spaces alone becomes empty.
    std::size_t end = at;
    while (end > start && is_space_char(gs[end - 1])) --end;
    std::size_t next = at;
    while (next < gs.size() && is_space_char(gs[next])) ++next;
    return {start, end, next, hyphenated, forced};
}

}  // namespace

BreakParams BreakParams::of(const doc::ParaProps& p, const doc::CharProps& chars) {
    BreakParams b;
    b.wordSpaceMin = p.wordSpaceMin;
    b.wordSpaceDesired = p.wordSpaceDesired;
    b.wordSpaceMax = p.wordSpaceMax;
    // fmin and fmax keep the other operand when one is NaN.
    b.letterSpaceMin = std::fmin(p.letterSpaceMin, p.letterSpaceDesired);
    b.letterSpaceDesired = p.letterSpaceDesired;
    b.letterSpaceMax = std::fmax(p.letterSpaceMax, p.letterSpaceDesired);
    // The floor of 0.01 keeps the desired scale above zero, since both breakers divide by it to
    // get the share by which a glyph may shrink or stretch.
    b.glyphScaleMin = std::fmax(std::fmin(p.glyphScaleMin, p.glyphScaleDesired), 0.01);
    b.glyphScaleDesired = std::fmax(p.glyphScaleDesired, 0.01);
    b.glyphScaleMax = std::fmax(p.glyphScaleMax, p.glyphScaleDesired);
    // A weight of 0 gives a penalty of 50, the same as a break after a written hyphen; a weight of
    // 1 gives 500.
    b.hyphenPenalty = 50 + 450 * p.hyphWeight;
    // Ragged lines may fall short by twice the type size before their ratio passes 1.
    b.raggedStretch = 2 * chars.size;
    b.justified = p.align == doc::Align::LeftJustified || p.align == doc::Align::CenterJustified ||
                  p.align == doc::Align::RightJustified || p.align == doc::Align::FullyJustified;
    // The hyphenation zone applies to ragged text only, so it is zeroed for the justified
    // alignments.
    b.hyphZone = b.justified ? 0 : p.hyphZone;
    b.hyphLimit = p.hyphLimit;
    b.opticalMargin = p.opticalMargin;
    b.koreanCharBreaks = p.koreanCharBreaks;
    return b;
}

Breaker choose(std::span<const Glyph> glyphs, const doc::ParaProps& para) {
    // A single tab sends the whole paragraph to first fit, whatever composer it asks for.
    const bool tab = std::any_of(glyphs.begin(), glyphs.end(), [](const Glyph& g) { return g.ch == U'\t'; });
    if (para.composer == doc::Composer::SingleLine || tab || glyphs.size() > MAX_TOTAL_FIT_GLYPHS) return Breaker::Greedy;
    const bool justified = para.align == doc::Align::LeftJustified || para.align == doc::Align::CenterJustified ||
                           para.align == doc::Align::RightJustified || para.align == doc::Align::FullyJustified;
    // Balancing is for ragged text; a justified paragraph that asks for it goes on to plain total
    // fit.
    if (para.balanceRagged && !justified) return Breaker::Balanced;
    return Breaker::KnuthPlass;
}

std::vector<LineBreak> break_lines(Breaker which, std::span<const Glyph> glyphs, std::span<const std::uint8_t> hyphens,
                                   const BreakParams& params, const WidthFn& width) {
    switch (which) {
        case Breaker::Greedy: return greedy(glyphs, hyphens, params, width);
        case Breaker::Balanced: return balanced(glyphs, hyphens, params, width);
        case Breaker::KnuthPlass: break;
    }
    return knuth_plass(glyphs, hyphens, params, width);
}

// The hang already set on the glyph counts even with optical margins off; with them on, the larger
// of the two wins and they do not add up.
double right_hang(const Glyph& g, bool optical_margin) {
    return std::max(g.hang, optical_margin ? g.advance * hang_factors(g.ch).first : 0.0);
}

double hang_left(char32_t ch, double advance) { return advance * hang_factors(ch).second; }

// One CJK side is enough for a break. Without Korean character breaks, Hangul and Korean Han do
// not count on their own, so two Hangul syllables stay together, while Hangul followed by kana may
// still part. Kinsoku is left to the caller.
bool cjk_pair(const Glyph& a, const Glyph& b, bool korean_char_breaks) {
    if (korean_char_breaks) return in_cjk_ranges(a.ch) || in_cjk_ranges(b.ch);
    if (in_cjk_ranges(a.ch) && !is_korean(a)) return true;
    return in_cjk_ranges(b.ch) && !is_korean(b);
}

// The binary search holds only because the sets were sorted when they were built.
bool no_start(char32_t ch) { return std::binary_search(NO_START_SET.begin(), NO_START_SET.end(), ch); }
bool no_end(char32_t ch) { return std::binary_search(NO_END_SET.begin(), NO_END_SET.end(), ch); }

bool is_word_space(const Glyph& g) { return is_space_char(g); }

bool is_forced_break(char32_t ch) { return ch == 0x2028 || in(ch, 0xE002, 0xE004); }

// ---------------------------------------------------------------------------------------------
// First fit.

std::vector<LineBreak> greedy(std::span<const Glyph> gs, std::span<const std::uint8_t> hyphens,
                              const BreakParams& p, const WidthFn& width) {
    const std::size_t n = gs.size();
    // An empty paragraph still yields one empty line.
    if (n == 0) return {LineBreak{0, 0, 0, false, true}};
    std::vector<LineBreak> lines;
    HyphenWidths hyphen_widths;
    // The hyphenation flags may be shorter than the glyphs; a glyph beyond them has no hyphenation
    // point.
    auto flag = [&](std::size_t i) { return i < hyphens.size() && hyphens[i] != 0; };
    const double space_shrink = pos(p.wordSpaceDesired - p.wordSpaceMin);
    const double letter_shrink = pos(p.letterSpaceDesired - p.letterSpaceMin);
    const double scale_shrink = pos(p.glyphScaleDesired - p.glyphScaleMin) / p.glyphScaleDesired;
    std::uint32_t hyphen_run = 0;
    std::size_t s = 0;

    enum class Kind : std::uint8_t { None, Plain, Hyphen };
    while (s < n) {
        // A width below 1 point, zero or negative, is raised to 1 so that the fit tests have a
        // usable measure.
        const double L = std::max(width(lines.size()), 1.0);
        // A break mark at the start of a line makes a line holding just the mark, which is how two
        // marks in a row give an empty line between them.
        if (is_forced_break(gs[s].ch)) {
            lines.push_back(make_line(gs, s, s + 1, false, true));
            hyphen_run = 0;
            s = lines.back().next;
            continue;
        }
        // The line's width starts below zero by the first glyph's left hang, as that part lies
        // outside the measure.
        double m = p.opticalMargin ? -hang_left(gs[s].ch, gs[s].advance) : 0;
        double z = 0;
        Kind kind = Kind::None;
        std::size_t cand = 0;  // break position: the line ends before this glyph
        std::optional<double> space_m;  // m before the line's latest word-space candidate
        std::size_t space_at = 0;
        std::size_t at = n;  // where the line breaks
        bool hyphenated = false;
        bool forced = false;
        bool overflowing = false;
        for (std::size_t i = s; i < n; ++i) {
            const Glyph& g = gs[i];
            // The candidate is noted before the space's advance goes into `m`. A space that itself
            // overflows therefore ends the line before it, and `space_m` is the width of the text
            // without it.
            if (is_space_char(g) && !g.look->no_break && g.break_class != shape::BREAK_NEVER) {
                kind = Kind::Plain;
                cand = i;
                space_m = m;
                space_at = i;
                // `z` is how far the line so far may be squeezed, so a justified line may run past
                // `L` by that much. The fixed spaces U+2002 to U+200A add nothing here.
                if (p.justified && (g.ch == U' ' || g.ch == 0x3000)) z += g.look->space_width * space_shrink;
            }
            m += g.advance;
            if (p.justified && !g.look->jidori) z += g.look->space_width * letter_shrink + g.advance * scale_shrink;
            // This is tested before the fit, so a mark cannot overflow a line; breaking at `i + 1`
            // keeps it on the line it ends.
            if (is_forced_break(g.ch)) {
                at = i + 1;
                forced = true;
                break;
            }
            // The first glyph always fits, however narrow the measure. This gives each line at
            // least one glyph and makes `gs[i - 1]` valid in the overflow branches.
            const bool fits = i == s || m - right_hang(g, p.opticalMargin) <= L + z;
            if (!fits && !overflowing) {
                if (kind == Kind::Plain) {
                    at = cand;
                } else if (kind == Kind::Hyphen) {
                    // In ragged text the word space wins over the hyphen when breaking there
                    // leaves less than the zone empty. With `L` 100, a zone of 20 and 85 points of
                    // text before the space, 15 is left and the word moves down whole.
                    if (!p.justified && p.hyphZone > 0 && space_m && L - *space_m < p.hyphZone) {
                        at = space_at;
                    } else {
                        at = cand;
                        hyphenated = true;
                    }
                } else if (gs[i - 1].look->no_break || gs[i - 1].break_class == shape::BREAK_NEVER) {
                    overflowing = true;  // nothing may break here: the line runs on to a candidate
                } else {
                    // With no candidate, the line breaks between any two glyphs that kinsoku lets
                    // part, searching back from the overflow. Zero can mean "not found" because
                    // the positions tried in the loop are at least `s + 2`.
                    at = 0;
                    for (std::size_t q = i; q >= s + 2; --q) {
                        if (!no_start(gs[q].ch) && !no_end(gs[q - 1].ch)) {
                            at = q;
                            break;
                        }
                    }
                    // The first pair of the line is tried last; if kinsoku forbids that too, the
                    // line breaks right before the overflowing glyph, against kinsoku, rather than
                    // running on.
                    if (at == 0) at = (!no_start(gs[s + 1].ch) && !no_end(gs[s].ch)) ? s + 1 : i;
                }
                if (!overflowing) break;
            } else if (!fits && kind != Kind::None) {
                // Reached once the line already runs over: the first candidate to turn up ends it,
                // even though the text before it is too wide.
                at = cand;
                hyphenated = kind == Kind::Hyphen;
                break;
            }
            // Before a space no candidate is noted, since the space becomes one itself on the next
            // turn. The test on `i + 1` also guards the read of the next glyph.
            if (i + 1 >= n || g.look->no_break || g.break_class == shape::BREAK_NEVER || is_space_char(gs[i + 1])) continue;
            const Glyph& h = gs[i + 1];
            const bool dash = g.ch == U'-' || g.ch == 0x2010 || g.ch == 0x2013 || g.ch == 0x2014 || g.ch == U'/';
            if (dash || g.break_class == shape::BREAK_ALLOWED ||
                (may_be_cjk(g, h) && cjk_pair(g, h, p.koreanCharBreaks) && !no_start(h.ch) && !no_end(g.ch))) {
                // The line ends after `g`, so a dash or slash stays at the end of its line.
                kind = Kind::Plain;
                cand = i + 1;
            } else if (flag(i) && (p.hyphLimit == 0 || hyphen_run < p.hyphLimit)) {
                // With optical margins three quarters of the hyphen hang outside, so only a
                // quarter needs room: a hyphen 4 points wide counts as 1.
                const double hw = hyphen_widths.of(g) * (p.opticalMargin ? 0.25 : 1.0);
                // A hyphenation point becomes a candidate only if its hyphen fits as well;
                // otherwise the earlier candidate stands.
                if (m + hw <= L + z) {
                    kind = Kind::Hyphen;
                    cand = i + 1;
                }
            }
        }
        LineBreak line = make_line(gs, s, at, hyphenated, forced || at >= n);
        // Each turn must consume at least one glyph, or the loop would not end.
        if (line.next <= s) line.next = s + 1;
        hyphen_run = line.hyphenated ? hyphen_run + 1 : 0;
        lines.push_back(line);
        s = line.next;
    }
    // Text ending in a break mark has an empty line after it.
    if (is_forced_break(gs[n - 1].ch)) lines.push_back({n, n, n, false, true});
    return lines;
}

// ---------------------------------------------------------------------------------------------
// Total fit.

namespace {

enum : std::uint8_t { BOX = 0, GLUE = 1, PENALTY = 2 };

// Index 0 of the arrays is word spacing (or the ragged stretch), 1 letter spacing and 2 glyph
// scaling; the search uses them up in that order.
struct Totals {
    double width = 0;
    std::array<double, 3> stretch{};
    std::array<double, 3> shrink{};
};

// One break reached by one path. `prev` is an index into the arena, not a pointer, because the
// arena may move as it grows. `pos` is the break's item, `line` the number of the line that
// follows it, and `totals` the sums from which that line is measured.
struct Node {
    std::int64_t prev = -1;  // -1 for the root
    std::size_t pos = 0;
    std::size_t line = 0;
    double width = 0;  // of the line after this break
    Totals totals;
    double demerits = 0;
    std::uint32_t hyphen_run = 0;
    bool flagged = false;
    // The looseness class of the line ending here: 0 tight, 1 normal, 2 loose, 3 very loose. The
    // root counts as normal.
    std::uint8_t fitness = 1;
};

// The items of a paragraph, the glyph index each belongs to and the totals of the items before
// each. A run of boxes is one item: its glyphs' widths, stretch and shrink go straight into the
// running totals, glyph by glyph in order (so the sums are those of the boxes one by one), and
// the item keeps what breaking reads of a box, the first glyph's left hang. The arrays keep
// their largest size from paragraph to paragraph and the first `count` entries are this
// paragraph's, so that an item is written once, in place, rather than cleared and then filled.
struct ItemList {
    std::vector<Item> items;
    std::vector<std::size_t> map;
    std::vector<Totals> sums;  // sums[i]: the totals of the items before item i; sums[count]: all
    // The legal breaks, the first `break_count`: glue right after a box, or a penalty that does
    // not forbid breaking.
    std::vector<std::size_t> breaks;
    std::size_t count = 0;
    std::size_t break_count = 0;
    Totals totals;        // of the items so far
    bool levels = false;  // some box stretches or shrinks by letter spacing or glyph scaling
    bool after_box = false;  // the last item is a box

    void start(std::size_t expected) {
        // Old entries stay in the arrays and only the counts are reset, so nothing may read at or
        // past `count`.
        count = 0;
        break_count = 0;
        after_box = false;
        totals = {};
        levels = false;
        if (items.size() < expected) resize(expected);
    }
    // Inlined and copied field by field, so that an item built at the call is stored straight
    // into its slot rather than assembled on the stack and read back whole.
    [[gnu::always_inline]] void push(const Item& it, std::size_t glyph) {
        // One slot beyond the new item is kept free, as `finish` writes `sums[count]`.
        if (count + 1 >= items.size()) [[unlikely]] resize(std::max<std::size_t>(64, 2 * count + 2));
        Item& to = items[count];
        to.width = it.width;
        for (int k = 0; k < 3; ++k) {
            to.stretch[k] = it.stretch[k];
            to.shrink[k] = it.shrink[k];
        }
        to.penalty = it.penalty;
        to.hang = it.hang;
        to.word_start = it.word_start;
        to.kind = it.kind;
        to.flagged = it.flagged;
        to.auto_hyphen = it.auto_hyphen;
        map[count] = glyph;
        // The sums are taken before the item's own glue is added, so a line ending at this item
        // does not include it.
        sums[count] = totals;
        // The index is written every time and kept only if `break_count` moves on; otherwise the
        // next item overwrites it. Room is sure, since there are never more breaks than items.
        breaks[break_count] = count;
        break_count += it.kind == PENALTY ? it.penalty < FORBID : it.kind == GLUE && after_box;
        after_box = it.kind == BOX;
        ++count;
        // A penalty's width stays out of the totals because it counts only for a line that ends
        // there; box widths are added by `box`.
        if (it.kind == GLUE) {
            totals.width += it.width;
            for (int k = 0; k < 3; ++k) {
                totals.stretch[k] += it.stretch[k];
                totals.shrink[k] += it.shrink[k];
            }
        }
    }
    // A box of glyph `glyph`: its width goes into the totals, and a run of boxes starts with it
    // unless the last item is a box.
    [[gnu::always_inline]] void box(double width, double hang, std::size_t glyph) {
        // The item is pushed before the width is added, so its sums exclude the whole run, while
        // the widths of later boxes in the run show up in the next item's sums.
        if (!after_box) push(Item{.hang = hang, .kind = BOX}, glyph);
        totals.width += width;
    }
    // A box that also stretches and shrinks by letter spacing and glyph scaling.
    [[gnu::always_inline]] void box(double width, double hang, double letter_stretch, double scale_stretch,
                                    double letter_shrink, double scale_shrink, std::size_t glyph) {
        box(width, hang, glyph);
        totals.stretch[1] += letter_stretch;
        totals.stretch[2] += scale_stretch;
        totals.shrink[1] += letter_shrink;
        totals.shrink[2] += scale_shrink;
        // NaN compares unequal to zero, so it also turns the upper levels on.
        levels |= (letter_stretch != 0) | (scale_stretch != 0) | (letter_shrink != 0) | (scale_shrink != 0);
    }
    // Ends the list: the totals of every item.
    void finish() { sums[count] = totals; }
    std::span<const Item> view() const { return {items.data(), count}; }

private:
    [[gnu::noinline]] void resize(std::size_t n) {
        items.resize(n);
        map.resize(n);
        sums.resize(n);
        breaks.resize(n);
    }
};

// The working arrays of one Knuth–Plass call. Each thread keeps one and reuses it from paragraph
// to paragraph, so that the items, sums and nodes of a paragraph land in memory already mapped
// and warm rather than in fresh pages; a nested call gets its own.
struct FitScratch {
    ItemList list;
    std::vector<Node> arena;
    std::vector<std::size_t> active, next_active;
    bool busy = false;
};

// Items of a paragraph beyond which the arrays are given back after the call rather than kept:
// a long paragraph's are rare and big.
constexpr std::size_t KEPT_ITEMS = 1u << 12;

class ScratchLease {
public:
    ScratchLease() {
        thread_local FitScratch mine;
        // The thread's arrays are in use when a width function called during the search breaks
        // lines itself; sharing them would overwrite the outer paragraph.
        if (mine.busy) {
            own_ = std::make_unique<FitScratch>();
            s_ = own_.get();
        } else {
            s_ = &mine;
        }
        s_->busy = true;
    }
    // A copy would clear `busy` while the other lease still uses the arrays.
    ScratchLease(const ScratchLease&) = delete;
    ScratchLease& operator=(const ScratchLease&) = delete;
    ~ScratchLease() {
        s_->busy = false;
        if (s_->list.items.capacity() > KEPT_ITEMS || s_->arena.capacity() > KEPT_ITEMS) *s_ = FitScratch{};
    }
    FitScratch& operator*() const { return *s_; }

private:
    FitScratch* s_ = nullptr;
    std::unique_ptr<FitScratch> own_;
};

void build_items(std::span<const Glyph> gs, std::span<const std::uint8_t> hyphens, const BreakParams& p,
                 ItemList& list) {
    // The glyphs must not be empty, as the closing penalty reads the last one; `knuth_plass`
    // returns early for that case.
    const std::size_t n = gs.size();
    // A run of boxes being one item, a paragraph takes about an item a glyph or fewer; the list
    // grows for more.
    list.start(n + 2);
    const double rs = p.raggedStretch;
    // Justified text breaks at the penalty alone; ragged text makes a break inside a word cost
    // as much as at a space by surrounding it with the ragged stretch.
    auto push_inword = [&](const Item& penalty, std::size_t glyph) __attribute__((always_inline)) {
        if (p.justified) {
            list.push(penalty, glyph);
            return;
        }
        // The forbidden penalty stops the glue after it from being a break of its own. Unbroken,
        // +rs and -rs cancel; broken at the penalty, the line keeps +rs and the next line discards
        // the -rs with its leading glue.
        list.push(Item{.penalty = FORBID, .kind = PENALTY}, glyph);
        list.push(Item{.stretch = {rs, 0, 0}, .kind = GLUE}, glyph);
        list.push(penalty, glyph);
        list.push(Item{.stretch = {-rs, 0, 0}, .kind = GLUE}, glyph);
    };
    HyphenWidths hyphen_widths;
    const double space_stretch = pos(p.wordSpaceMax - p.wordSpaceDesired);
    const double space_shrink = pos(p.wordSpaceDesired - p.wordSpaceMin);
    const double letter_stretch = pos(p.letterSpaceMax - p.letterSpaceDesired);
    const double letter_shrink = pos(p.letterSpaceDesired - p.letterSpaceMin);
    const double scale_stretch = pos(p.glyphScaleMax - p.glyphScaleDesired) / p.glyphScaleDesired;
    const double scale_shrink = pos(p.glyphScaleDesired - p.glyphScaleMin) / p.glyphScaleDesired;
    const bool scalable = letter_stretch != 0 || letter_shrink != 0 || scale_stretch != 0 || scale_shrink != 0;
    // The item of the latest word space since the last forced break, or -1 when there is none; the
    // hyphenation zone is measured from it.
    std::ptrdiff_t word_start = -1;
    auto index = [&] { return static_cast<std::ptrdiff_t>(list.count); };
    // A soft hyphen or hyphenation point adding a hyphen of width w.
    auto auto_hyphen = [&](double w) {
        return Item{.width = w,
                    .penalty = p.hyphenPenalty,
                    .hang = p.opticalMargin ? 0.75 * w : 0,
                    .word_start = word_start,
                    .kind = PENALTY,
                    .flagged = true,
                    .auto_hyphen = true};
    };

    // Whether the glyph is a word space, found once for each glyph: when it comes next, and when
    // it is the glyph.
    bool space_next = n > 0 && is_space_char(gs[0]);
    for (std::size_t i = 0; i < n; ++i) {
        const Glyph& g = gs[i];
        const bool space = space_next;
        space_next = i + 1 < n && is_space_char(gs[i + 1]);
        auto prev_hang = [&] { return i == 0 ? 0 : right_hang(gs[i - 1], p.opticalMargin); };
        if (is_forced_break(g.ch)) {
            // The huge stretch fills the rest of the line, so a short line before a forced break
            // costs almost nothing for its looseness.
            list.push(Item{.stretch = {FORBID, 0, 0}, .kind = GLUE}, i);
            // The penalty belongs to glyph `i + 1`, which keeps the mark on the line it ends.
            list.push(Item{.penalty = FORCE, .hang = prev_hang(), .kind = PENALTY}, i + 1);
            word_start = -1;
            continue;
        }
        if (space && !g.look->no_break && g.break_class != shape::BREAK_NEVER) {
            if (p.justified) {
                // The fixed spaces U+2002 to U+200A keep their width in justified text and still
                // offer a break.
                const bool fixed = in(g.ch, 0x2002, 0x200A);
                word_start = index();
                list.push(Item{.width = g.advance,
                          .stretch = {fixed ? 0 : g.look->space_width * space_stretch, 0, 0},
                          .shrink = {fixed ? 0 : g.look->space_width * space_shrink, 0, 0},
                          .hang = prev_hang(),
                          .kind = GLUE},
                     i);
            } else {
                // Taken at the penalty, the break gives the line `rs` of stretch, and the glue
                // after it, with the space's width, is discarded. Unbroken, the three items add up
                // to the space's advance and no stretch.
                list.push(Item{.stretch = {rs, 0, 0}, .kind = GLUE}, i);
                word_start = index();
                list.push(Item{.hang = prev_hang(), .kind = PENALTY}, i);
                list.push(Item{.width = g.advance, .stretch = {-rs, 0, 0}, .kind = GLUE}, i);
            }
            continue;
        }
        if (g.ch == SOFT_HYPHEN) {
            // A soft hyphen adds no box, so it has width only where a line breaks at it. That
            // width comes from the nearest glyph before it that is not a soft hyphen; with none, a
            // third of the type size stands in.
            double w = 0.33 * g.look->size;
            for (std::size_t k = i; k-- > 0;) {
                if (gs[k].ch != SOFT_HYPHEN) {
                    w = hyphen_widths.of(gs[k]);
                    break;
                }
            }
            push_inword(auto_hyphen(w), i + 1);
            continue;
        }
        const double hang = p.opticalMargin ? hang_left(g.ch, g.advance) : 0;
        // Without letter spacing or glyph scaling the upper levels of a finite glyph are zero.
        if (p.justified && !g.look->jidori &&
            (scalable || !std::isfinite(g.look->space_width) || !std::isfinite(g.advance))) {
            list.box(g.advance, hang, g.look->space_width * letter_stretch, g.advance * scale_stretch,
                     g.look->space_width * letter_shrink, g.advance * scale_shrink, i);
        } else {
            list.box(g.advance, hang, i);
        }
        // A space that follows brings its own break, so none is added before it.
        if (i + 1 >= n || space_next || g.look->no_break || g.break_class == shape::BREAK_NEVER) continue;
        const Glyph& h = gs[i + 1];
        if (g.ch == U'-' || g.ch == 0x2010) {
            // A written hyphen is already in the line, so the penalty has no width. It is flagged
            // and counts towards the run of hyphenated lines, but the hyphenation zone does not
            // hold it back.
            push_inword(Item{.penalty = 50, .hang = right_hang(g, p.opticalMargin), .kind = PENALTY, .flagged = true},
                        i + 1);
        } else if (g.ch == U'/' || g.ch == 0x2013 || g.ch == 0x2014 || g.break_class == shape::BREAK_ALLOWED ||
                   (may_be_cjk(g, h) && cjk_pair(g, h, p.koreanCharBreaks) && !no_start(h.ch) && !no_end(g.ch))) {
            push_inword(Item{.hang = right_hang(g, p.opticalMargin), .kind = PENALTY}, i + 1);
        } else if (i < hyphens.size() && hyphens[i] != 0) {
            push_inword(auto_hyphen(hyphen_widths.of(g)), i + 1);
        }
    }
    // The paragraph ends as a forced break does, so its last line may be short.
    list.push(Item{.stretch = {FORBID, 0, 0}, .kind = GLUE}, n);
    list.push(Item{.penalty = FORCE, .hang = right_hang(gs[n - 1], p.opticalMargin), .kind = PENALTY}, n);
    list.finish();
}

class TotalFit {
public:
    TotalFit(FitScratch& scratch, const BreakParams& p, const WidthFn& width)
        : items_(scratch.list.view()), p_(p), width_(width), sums_(scratch.list.sums),
          breaks_(scratch.list.breaks.data(), scratch.list.break_count),
          arena_(scratch.arena), active_(scratch.active), next_active_(scratch.next_active),
          levels_(scratch.list.levels) {
        // One state for each hyphen run length worth telling apart. A limit of 3 gives 4 states,
        // runs of 0 to 3; no limit needs just hyphenated or not; larger limits stop at 8, the size
        // the slot array is made for.
        states_ = p.hyphLimit == 0 ? 2 : p.hyphLimit <= 6 ? p.hyphLimit + 1 : 8;
    }

    // The break items of the best path, or nothing when this pass finds none.
    std::optional<std::vector<std::size_t>> pass(double limit) {
        const std::size_t n = items_.size();
        const bool unbounded = std::isinf(limit);
        std::vector<Node>& arena = arena_;
        arena.clear();
        arena.reserve(n / 4 + 8);
        Node root;
        // The first line's glyph may hang left. Starting from its hang makes the line measure
        // shorter by that much, as `after_break` does for the later lines.
        for (const Item& it : items_) {
            if (it.kind == BOX) {
                root.totals.width = it.hang;
                break;
            }
        }
        root.width = line_width(0);
        arena.push_back(root);
        // The active nodes: the first `live` entries of `active`. Both arrays keep room for the
        // nodes carried over plus those a break adds, so that they are written in place.
        std::vector<std::size_t>& active = active_;
        std::vector<std::size_t>& next_active = next_active_;
        std::size_t live = 1;
        if (active.empty()) active.resize(64);
        active[0] = 0;
        struct Slot {
            double total = 0;
            std::size_t node = 0;
        };
        // For each break, the best way to reach it per looseness class and hyphen run, since both
        // affect what the following lines cost. The 32 slots match the bits of `filled`.
        std::array<Slot, 4 * 8> slots{};
        std::uint32_t filled = 0;  // bit k: slot k holds a candidate
        const std::size_t slot_count = 4 * states_;

        for (const std::size_t b : breaks_) {
            const Item& item = items_[b];
            const bool forced = item.kind == PENALTY && item.penalty <= FORCE;
            filled = 0;
            // Room for all nodes carried over and a new one from each slot, so neither the loop
            // nor the later appends need to grow the array.
            if (next_active.size() < live + slot_count) next_active.resize(2 * (live + slot_count));
            std::size_t kept = 0;
            std::optional<std::size_t> overfull;
            const Totals& at = sums_[b];
            const double at_width = at.width;
            const double hang = item.hang;
            const double extra = item.kind == PENALTY ? item.width : 0;
            // The arrays as pointers: the loop stores through them, and nothing it stores moves them.
            const std::size_t* const from = active.data();
            std::size_t* const to = next_active.data();
            // Taken afresh for each break, because adding nodes at the end of the last one may
            // have moved the arena.
            const Node* const nodes = arena.data();
            for (std::size_t ai = 0; ai < live; ++ai) {
                const std::size_t a_index = from[ai];
                const Node& a = nodes[a_index];
                const double L = a.width;
                // `N` is the line's natural width and `s` the room left, to be stretched into when
                // positive or squeezed out when negative. With `L` 100, a hang of 2 and `N` 97,
                // the line must stretch by 5.
                const double N = at_width - a.totals.width + extra;
                const double s = L + hang - N;
                double r = 0;
                if (std::abs(s) >= 1e-9) {
                    const auto& avail = s > 0 ? at.stretch : at.shrink;
                    const auto& used = s > 0 ? a.totals.stretch : a.totals.shrink;
                    double c[3] = {avail[0] - used[0], 0, 0};
                    double rem = std::abs(s);
                    if (c[0] > 1e-9) {
                        const double u = std::min(rem, c[0]);
                        r = u / c[0];
                        rem -= u;
                    }
                    // Letter spacing and then glyph scaling take only what word spacing could not.
                    // To stretch by 8 with 5 in word spaces and 4 in letter spacing, the ratio is
                    // 1 + 0.75 × 3 / 4 = 1.5625.
                    if (levels_ && rem > 1e-9) {
                        static constexpr double weight[3] = {1.0, 0.75, 1.0};
                        for (int k = 1; k < 3; ++k) {
                            c[k] = avail[k] - used[k];
                            if (c[k] > 1e-9 && rem > 1e-9) {
                                const double u = std::min(rem, c[k]);
                                r += weight[k] * u / c[k];
                                rem -= u;
                            }
                        }
                    }
                    if (s < 0) {
                        if (rem > 1e-6) {
                            // The line cannot shrink enough, so the node is not carried on to
                            // later breaks. It is remembered for the unbounded pass, which may
                            // have to use it.
                            overfull = a_index;
                            continue;
                        }
                        r = -r;
                    } else if (rem > 1e-6) {
                        // Beyond the full stretch the ratio grows by the rest over the word-space
                        // stretch, or over all levels when there is none. With only 5 of stretch
                        // and 15 to fill it is 1 + 10 / 5 = 3.
                        const double d = c[0] > 1e-9 ? c[0] : c[0] + c[1] + c[2];
                        r = d <= 1e-9 ? 10000 : r + rem / d;
                    }
                }
                // At a forced break no node is carried past, so each path must break there.
                // Elsewhere a node stays active even when this break is too loose or not allowed
                // for it, as a later one may suit.
                if (!forced) to[kept++] = a_index;
                if (!forced && r > limit) continue;
                if (item.flagged) {
                    if (p_.hyphLimit != 0 && a.hyphen_run >= p_.hyphLimit) continue;
                    if (item.auto_hyphen && !p_.justified && p_.hyphZone > 0 && item.word_start >= 0) {
                        const auto w = static_cast<std::size_t>(item.word_start);
                        // The same rule as in first fit: the hyphen is refused when ending the
                        // line at its latest word space would leave less than the zone. The space
                        // must lie after this line's start to count.
                        if (w > a.pos && p_.hyphZone > L + items_[w].hang - (sums_[w].width - a.totals.width)) continue;
                    }
                }
                // A ratio of 0.5 gives 10 + 12.5 = 22.5, squared 506.25; a penalty of 50 adds 2500
                // more. A forced break adds nothing for its penalty, as it is no choice.
                const double base = 10 + 100 * std::abs(r * r * r);
                double d = base * base;
                if (item.penalty >= 0) {
                    d += item.penalty * item.penalty;
                } else if (item.penalty > FORCE) {
                    d -= item.penalty * item.penalty;
                }
                if (a.flagged && item.flagged) d += 3000;
                const std::uint8_t fitness = r < -0.5 ? 0 : r <= 0.5 ? 1 : r <= 1 ? 2 : 3;
                // A tight line next to a loose one, two or more classes apart, costs extra.
                if (std::abs(int(fitness) - int(a.fitness)) > 1) d += 3000;
                // Longer runs share the last state.
                const std::size_t h = item.flagged ? std::min<std::size_t>(a.hyphen_run + 1, states_ - 1) : 0;
                const std::size_t k = fitness * states_ + h;
                const double total = a.demerits + d;
                // The slot is compared only if this break has filled it, since its old contents
                // come from an earlier break. On a tie the earlier node stays.
                if (!(filled >> k & 1) || total < slots[k].total) slots[k] = {total, a_index};
                filled |= 1u << k;
            }
            // When no node is left and no candidate was found, the last pass accepts a line that
            // is too wide, at a cost so large that other paths win where they exist.
            if (unbounded && kept == 0 && !filled && overfull) {
                slots[0] = {arena[*overfull].demerits + 100000000.0, *overfull};
                filled = 1;
            }
            // No path can go on from here, so the caller tries a looser limit.
            if (!filled && kept == 0) return std::nullopt;
            std::swap(active, next_active);
            live = kept;
            if (!filled) continue;
            // The filled slots, lowest first.
            double best = std::numeric_limits<double>::infinity();
            // Clearing the lowest set bit on each turn visits the filled slots only.
            for (std::uint32_t f = filled; f != 0; f &= f - 1) best = std::min(best, slots[std::countr_zero(f)].total);
            const Totals after = after_break(b);
            for (std::uint32_t f = filled; f != 0; f &= f - 1) {
                const auto k = static_cast<std::size_t>(std::countr_zero(f));
                const Slot& slot = slots[k];
                // Ways to reach this break that cost over 3000 more than the best are dropped,
                // which keeps the active list short.
                if (slot.total > best + 3000) continue;
                const Node& prev = arena[slot.node];
                Node node;
                node.prev = static_cast<std::int64_t>(slot.node);
                node.pos = b;
                node.line = prev.line + 1;
                node.width = line_width(node.line);
                node.totals = after;
                node.demerits = slot.total;
                // The run is counted in full here, unlike the capped state, because the limit is
                // tested against it.
                node.hyphen_run = item.flagged ? prev.hyphen_run + 1 : 0;
                node.flagged = item.flagged;
                node.fitness = static_cast<std::uint8_t>(k / states_);
                arena.push_back(node);
                active[live++] = arena.size() - 1;
            }
        }
        std::optional<std::size_t> best;
        for (std::size_t ai = 0; ai < live; ++ai) {
            const std::size_t a = active[ai];
            // Only a path that reaches the closing penalty, the last item, covers the whole
            // paragraph.
            if (arena[a].pos != n - 1) continue;
            if (!best || arena[a].demerits < arena[*best].demerits) best = a;
        }
        if (!best) return std::nullopt;
        std::vector<std::size_t> breaks;
        // The walk stops at the root, which is the paragraph's start and not a break.
        for (std::int64_t k = static_cast<std::int64_t>(*best); arena[k].prev >= 0; k = arena[k].prev) {
            breaks.push_back(arena[k].pos);
        }
        std::reverse(breaks.begin(), breaks.end());
        return breaks;
    }

private:
    double line_width(std::size_t line) {
        while (widths_.size() <= line) widths_.push_back(std::max(width_(widths_.size()), 1.0));
        // Widths are asked for once per line, in line order, and kept for the looser passes.
        return widths_[line];
    }

    // Totals at the start of the line after a break at b: its discarded glue counted, and its
    // first glyph allowed to hang left.
    Totals after_break(std::size_t b) const {
        Totals t = sums_[b];
        auto add = [&](const Item& it) {
            t.width += it.width;
            for (int k = 0; k < 3; ++k) {
                t.stretch[k] += it.stretch[k];
                t.shrink[k] += it.shrink[k];
            }
        };
        if (items_[b].kind == GLUE) add(items_[b]);
        // Glue up to the next box is dropped, with ordinary penalties in between skipped. A forced
        // penalty ends the scan, because the line ends there without a box.
        for (std::size_t j = b + 1; j < items_.size(); ++j) {
            const Item& it = items_[j];
            if (it.kind == GLUE) {
                add(it);
            } else if (it.kind == PENALTY) {
                if (it.penalty <= FORCE) break;
            } else {
                t.width += it.hang;
                break;
            }
        }
        return t;
    }

    std::span<const Item> items_;
    const BreakParams& p_;
    const WidthFn& width_;
    const std::vector<Totals>& sums_;
    std::span<const std::size_t> breaks_;
    std::vector<Node>& arena_;
    std::vector<std::size_t>& active_;
    std::vector<std::size_t>& next_active_;
    std::vector<double> widths_;
    std::size_t states_ = 4;
    bool levels_ = false;  // some box can stretch or shrink by letter spacing or glyph scaling
};

}  // namespace

std::vector<LineBreak> knuth_plass(std::span<const Glyph> gs, std::span<const std::uint8_t> hyphens,
                                   const BreakParams& p, const WidthFn& width) {
    const std::size_t n = gs.size();
    if (n == 0) return {LineBreak{0, 0, 0, false, true}};
    // The lease is declared before the search, and so outlives it, because the search holds
    // references into the leased arrays.
    const ScratchLease lease;
    FitScratch& scratch = *lease;
    build_items(gs, hyphens, p, scratch.list);
    const ItemList& list = scratch.list;
    TotalFit fit(scratch, p, width);
    std::optional<std::vector<std::size_t>> breaks;
    // Strict first: most paragraphs should not see loose lines if a tighter set exists, so each
    // limit is tried only when the one before it finds no path. The infinite one also admits lines
    // that are too wide.
    for (double limit : {2.5, 12.0, std::numeric_limits<double>::infinity()}) {
        breaks = fit.pass(limit);
        if (breaks) break;
    }
    if (!breaks) return greedy(gs, hyphens, p, width);

    std::vector<LineBreak> lines;
    lines.reserve(breaks->size());
    std::size_t start = 0;
    for (std::size_t b : *breaks) {
        const Item& item = list.items[b];
        const std::size_t G = std::min(n, list.map[b]);
        const char32_t before = G > 0 ? gs[G - 1].ch : 0;
        // True only where a hyphen must be drawn, so not after a hyphen already in the text. A
        // soft hyphen counts even if its hyphen has no width.
        const bool hyphenated = item.kind == PENALTY && item.flagged && before != U'-' && before != 0x2010 &&
                                (item.width > 0 || before == SOFT_HYPHEN);
        const bool forced = (item.kind == PENALTY && item.penalty <= FORCE) || (G > 0 && is_forced_break(before));
        lines.push_back(make_line(gs, start, G, hyphenated, forced));
        start = lines.back().next;
    }
    const bool keep_last_empty = is_forced_break(gs[n - 1].ch);
    // Spaces at the end of the text can leave a line starting at `n` with nothing in it, which is
    // dropped. After a final break mark that empty line is real and is kept.
    std::erase_if(lines, [&](const LineBreak& l) { return keep_last_empty ? l.start > n : l.start >= n; });
    return lines;
}

// ---------------------------------------------------------------------------------------------
// Balanced ragged lines.

std::vector<LineBreak> balanced(std::span<const Glyph> gs, std::span<const std::uint8_t> hyphens,
                                const BreakParams& p, const WidthFn& width) {
    std::vector<LineBreak> result = knuth_plass(gs, hyphens, p, width);
    const std::size_t lines = result.size();
    if (lines <= 1 || gs.size() > MAX_BALANCED_GLYPHS) return result;
    // A forced break before the last line leaves the total-fit result as it is.
    if (std::any_of(result.begin(), result.end() - 1, [](const LineBreak& l) { return l.forced; })) return result;
    // Bisection for the smallest factor on the widths that still gives the same number of lines.
    // The first trial uses 0.65, and after 14 halvings the factor is known to within 0.0001.
    double low = 0.3, high = 1.0;
    for (int step = 0; step < 14; ++step) {
        const double f = (low + high) / 2;
        std::vector<LineBreak> trial = knuth_plass(gs, hyphens, p, [&](std::size_t i) { return width(i) * f; });
        bool ok = trial.size() == lines;
        // The same line count is not enough, since total fit may accept lines that are too wide.
        // Each line's natural width, with about a third of the type size for a drawn hyphen, must
        // fit the narrowed measure.
        for (std::size_t k = 0; ok && k < trial.size(); ++k) {
            const LineBreak& l = trial[k];
            double a = 0;
            for (std::size_t g = l.start; g < l.end; ++g) a += gs[g].advance;
            const double h = l.hyphenated && l.end > 0 ? 0.33 * gs[l.end - 1].look->size : 0;
            ok = width(k) * f + 0.01 >= a + h;
        }
        if (ok) {
            // The narrowest trial that passed is kept; if none passes, the lines of the full width
            // stand.
            result = std::move(trial);
            high = f;
        } else {
            low = f;
        }
    }
    return result;
}

}  // namespace brivane::compose::breaker
