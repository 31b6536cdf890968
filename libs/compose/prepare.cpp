/*
 * Turns one paragraph of a story into glyphs ready for placement, with as much of the line work
 * done ahead as the job allows. The paragraph's attributes are resolved, its text shaped, labels
 * put in front, and bidirectional levels, spacing and hyphenation points worked out over the
 * joined glyphs. When the job gives a width, the lines are broken and measured too, and when it
 * also gives a setting they are finished. Each stage reads what earlier ones left in the same
 * Prepared, so their order matters. The remaining functions are the shared rules for line widths,
 * byte ranges, languages and levels.
 */
#include "compose/prepare.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <unicode/ubidi.h>

#include "compose/bidi.h"
#include "compose/hyphen/points.h"
#include "compose/spacing.h"
#include "compose/story.h"
#include "doc/attrs/lang.h"
#include "doc/document.h"
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "json/utf8.h"

namespace brivane::compose {

namespace {

using shape::Glyph;

// Auto leading comes from the paragraph, while the superscript, subscript and fallback settings
// hold for the whole document.
shape::ShapeMetrics metrics_of(const doc::Document& d, const doc::ParaProps& para) {
    const auto& a = d.settings->advancedType;
    return {.auto_leading = para.autoLeading,
            .superscript_size = a.superscriptSize,
            .superscript_position = a.superscriptPosition,
            .subscript_size = a.subscriptSize,
            .subscript_position = a.subscriptPosition,
            .fallback = d.settings->glyphFallback};
}

// Built on the first call and shared from then on. Labels are shaped with these styles, so the
// document's own styles do not reach them.
const doc::Styles& default_styles() {
    static const doc::Styles styles = doc::Styles::default_();
    return styles;
}

// A label's glyphs: its text shaped alone in the paragraph's base attributes, every glyph at the
// paragraph's start with no bytes of its own (no caret stop inside a label).
std::vector<Glyph> prepend_label(const PrepareContext& ctx, const std::string& text, std::size_t at,
                                 const doc::CharProps& base, shape::ShapeMetrics metrics, shape::StyleTable& table) {
    // The label becomes a small story of its own with one run. That run's length must match the
    // text, as the shaper is given the range 0 to text.size().
    doc::Story s;
    s.text = text;
    s.chars.update(0, [&](doc::CharRun& r) { r.len = text.size(); });
    // Labels use fixed sizes and positions instead of the document's settings; `metrics` is a
    // copy, so the caller's values stay as they were.
    metrics.superscript_size = metrics.subscript_size = 58.3;
    metrics.superscript_position = metrics.subscript_position = 33.3;
    auto shaped = shape::shape_para(ctx.fonts, default_styles(), s, text, 0, text.size(), base, metrics, shape::SubstCtx{},
                                    table, {}, {}, {});
    for (Glyph& g : shaped.glyphs) {
        // The source has to be taken while byte_pos still indexes the label's text; the next two
        // lines replace that position with the paragraph's start.
        if (g.source == 0) g.source = shape::source_of(text, g.byte_pos, g.byte_pos + g.byte_len, table.texts);
        g.byte_pos = at;
        g.byte_len = 0;
    }
    // A member of a local is not moved on return by itself, so without std::move the glyphs would
    // be copied.
    return std::move(shaped.glyphs);
}

// The paragraph's shaped glyphs with `line_styles` laid over its formatting.
std::vector<Glyph> shape_text(const PrepareContext& ctx, const ParaJob& job, const Prepared& p,
                              std::span<const Overlay> line_styles, shape::StyleTable& table) {
    return shape::shape_para(ctx.fonts, *ctx.document.styles, ctx.story, ctx.text, job.start, job.end, p.base,
                             metrics_of(ctx.document, p.para), job.subst, table, p.para.nestedStyles,
                             p.para.grepStyles, line_styles)
        .glyphs;
}

using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;

// Desired spacing and hyphenation points of glyphs ready for breaking.
std::vector<std::uint8_t> spaced_and_hyphenated(const PrepareContext& ctx, std::vector<Glyph>& glyphs,
                                                const doc::ParaProps& para, const Ranges& foreign) {
    apply_desired_spacing(glyphs, para);
    return hyphenation_points(ctx.text, glyphs, para, ctx.exceptions, foreign);
}

// The byte ranges of the nested line styles over the lines of `breaks`.
std::vector<Overlay> line_style_ranges(const doc::ParaProps& para, std::span<const Glyph> glyphs,
                                       std::span<const breaker::LineBreak> breaks, std::size_t start, std::size_t end) {
    std::vector<Overlay> out;
    auto line_start = [&](std::size_t k) {
        if (k == 0) return start;
        if (k >= breaks.size() || breaks[k].start >= glyphs.size()) return end;
        return glyphs[breaks[k].start].byte_pos;
    };
    std::size_t line = 0;
    for (const doc::NestedLineStyle& s : para.nestedLineStyles) {
        // A count of zero ends the list: styles after it get no range.
        if (s.lines == 0) break;
        const std::size_t first = line;
        line += s.lines;
        // An entry without a style still uses up its lines. With counts 2 and 1 and the first one
        // "[None]", the second style covers the third line.
        if (s.style.empty() || s.style == "[None]") continue;
        const std::size_t from = line_start(first);
        // The maximum keeps a range from ending before it begins; styles past the last line get an
        // empty range at the paragraph's end.
        out.push_back({from, std::max(from, line_start(line)), s.style});
    }
    return out;
}

bool same_ranges(std::span<const Overlay> a, std::span<const Overlay> b) { return std::ranges::equal(a, b); }

// Shapes the paragraph, fitting nested line styles to `width` in up to three passes.
std::vector<Glyph> shape_with_line_styles(const PrepareContext& ctx, const ParaJob& job, Prepared& p,
                                          const Ranges& foreign, shape::StyleTable& table) {
    std::vector<Glyph> glyphs = shape_text(ctx, job, p, {}, table);
    if (p.para.nestedLineStyles.empty() || !job.width) return glyphs;
    // Line styles change glyph widths, which can move the breaks that decide where the styles
    // apply. So each pass breaks the current glyphs, derives the ranges and shapes again, until
    // the ranges repeat or the passes run out.
    for (int pass = 0; pass < MAX_LINE_STYLE_PASSES; ++pass) {
        // Spacing is applied to a copy, since the glyphs returned here get their spacing later in
        // prepare and must not have it twice.
        std::vector<Glyph> trial = glyphs;
        const auto hyphens = spaced_and_hyphenated(ctx, trial, p.para, foreign);
        // The probe carries just what break_piece reads: the paragraph, break parameters, tab
        // flag, glyphs and hyphenation points.
        Prepared probe;
        probe.para = p.para;
        probe.params = p.params;
        probe.has_tab = p.has_tab;
        probe.glyphs = std::move(trial);
        probe.hyphens = hyphens;
        const double w = *job.width;
        const auto breaks = break_piece(probe, 0, [w](std::size_t) { return w; }, true);
        auto ranges = line_style_ranges(p.para, probe.glyphs, breaks, job.start, job.end);
        // The current glyphs were shaped with p.line_styles, so equal ranges mean another shaping
        // would bring nothing new.
        if (ranges.empty() || same_ranges(ranges, p.line_styles)) break;
        p.line_styles = std::move(ranges);
        glyphs = shape_text(ctx, job, p, p.line_styles, table);
    }
    return glyphs;
}

// The levels through the paragraph's whole bidirectional text.
void levels_from_text(const PrepareContext& ctx, Prepared& p, bool rtl) {
    const std::string text = bidi::paragraph_text(p.glyphs, ctx.text);
    p.levels = bidi_levels(text, rtl ? 1 : 0);
    // Odd levels run right to left. The flag spares later steps the search, and finish_prepared
    // passes no levels on when it is false.
    p.odd_levels = std::ranges::any_of(p.levels, [](std::uint8_t l) { return l % 2 == 1; });
}

// Must run once the labels are in front, as the levels cover the text of the whole glyph list.
void bidi_prepare(const PrepareContext& ctx, Prepared& p) {
    const bool rtl = p.para.direction == doc::TextDirection::RightToLeft;
    // A left-to-right paragraph whose text holds nothing the algorithm acts on is all at level 0:
    // its glyphs' ranges are set without making the text.
    if (const auto size = rtl ? std::nullopt : bidi::plain_ranges(p.glyphs, ctx.text)) {
        // One level per byte, as bidi_levels returns them.
        p.levels.assign(*size, 0);
        p.odd_levels = false;
    } else {
        levels_from_text(ctx, p, rtl);
    }
    // With every level even and no glyph shaped right to left, no glyph changes: most paragraphs.
    if (p.odd_levels || std::ranges::any_of(p.glyphs, [](const Glyph& g) { return g.rtl; }))
        bidi::resolve_mirroring(p.glyphs, p.levels);
}

// Finishes every line of `p`, broken for the job's width, in the span the job says they will
// be set in, with the paragraph's own run styles: placement takes the lines whose span and styles
// turn out the same.
void finish_ahead(const PrepareContext& ctx, const ParaJob& job, Prepared& p) {
    const LineSetting& set = *job.setting;
    // An identity map: entry i holds i, so finish_prepared sees no style change and can use the
    // prepared glyphs without copying them.
    std::vector<std::uint32_t> own(p.styles.size());
    std::iota(own.begin(), own.end(), 0u);
    p.finished.reserve(p.breaks.size());
    for (std::size_t k = 0; k < p.breaks.size(); ++k) {
        const breaker::LineBreak& lb = p.breaks[k];
        // The bounds are clamped to the glyph list, with the end never before the start, so a line
        // without glyphs gives an empty span.
        const std::size_t s = std::min(lb.start, p.glyphs.size());
        const std::size_t e = std::clamp(lb.end, s, p.glyphs.size());
        // The bytes run up to lb.next, not lb.end, so whatever lies between a line's last set
        // glyph and the next line's first still belongs to this line.
        const auto [start, end] = line_bytes(p, lb.start, lb.next, k == 0, job.start, job.end);
        const LineSpan span{.start = start,
                            .left = set.left,
                            .right = set.right,
                            .column_left = set.column_left,
                            .left_page = set.left_page,
                            .first = k == 0,
                            .last = lb.next >= p.glyphs.size(),
                            .hyphenated = lb.hyphenated};
        // Entries are added in the order of p.breaks, and p.line_metrics must already hold an
        // entry for each break.
        p.finished.push_back({span, end, finish_prepared(p, std::span(p.glyphs).subspan(s, e - s), p.line_metrics[k], own,
                                                    ctx.fonts, p.styles, ctx.document.settings->glyphFallback, span)});
    }
}

}  // namespace

// Fills a Prepared from the story and the job alone. Without a width it stops after hyphenation
// and leaves breaks, metrics and finished lines empty; a setting without a width has no effect.
Prepared prepare(const PrepareContext& ctx, const ParaJob& job) {
    TRACED_STATS.prepared.fetch_add(1, std::memory_order_relaxed);
    Prepared p;
    const auto& formats = ctx.story.paras;
    // A paragraph index past the stored formats gets the default format.
    const doc::ParaFormat format = job.index < formats.size() ? formats[job.index] : doc::ParaFormat{};
    auto resolved = ctx.document.styles->resolve_para(format);
    p.para = std::move(resolved.para);
    p.base = std::move(resolved.chars);
    p.params = breaker::BreakParams::of(p.para, p.base);
    // Leading in points is used as given; otherwise it is a multiple of the size, so size 10 with
    // autoLeading 1.2 gives 12.
    p.leading = p.base.leading.kind == doc::Leading::Kind::Points ? p.base.leading.value
                                                                  : p.base.size * p.para.autoLeading;

    std::unordered_map<std::string, bool> missing;
    // The paragraph and its labels are shaped into the same table, so the style numbers in all
    // their glyphs refer to one list, p.styles.
    shape::StyleTable table{p.styles, missing, &p.texts};
    const Ranges foreign = foreign_ranges(ctx.document, ctx.story, job.start, job.end, p.base);
    // Needed before shaping, because the trial breaks for line styles already choose their breaker
    // by this flag. Labels may bring in a tab of their own, hence the second look further down.
    p.has_tab = ctx.text.substr(job.start, job.end - job.start).find('\t') != std::string_view::npos;
    std::vector<Glyph> glyphs = shape_with_line_styles(ctx, job, p, foreign, table);
    for (const std::string& label : job.labels) {
        auto front = prepend_label(ctx, label, job.start, p.base, metrics_of(ctx.document, p.para), table);
        // Each label goes to the very front, so the last one in the list ends up first: labels A
        // and B give B, A, then the text.
        glyphs.insert(glyphs.begin(), front.begin(), front.end());
    }
    p.has_tab = p.has_tab || std::ranges::any_of(glyphs, [](const Glyph& g) { return g.ch == U'\t'; });
    p.glyphs = std::move(glyphs);
    bidi_prepare(ctx, p);
    // Hyphenation points belong to the final glyph list, so this comes after the labels and
    // mirroring. It also sets the spacing that the breaks below measure.
    p.hyphens = spaced_and_hyphenated(ctx, p.glyphs, p.para, foreign);
    if (job.width) {
        const double w = *job.width;
        p.breaks = break_piece(p, 0, [w](std::size_t) { return w; }, true);
        // Records the width these breaks hold for, as they are of no use at another.
        p.broken_for = w;
        // Each line's metrics depend on its glyphs alone: made here, beside the breaks, rather
        // than by placement, which reads them wherever the lines land.
        const LineMetrics empty = empty_line_metrics(ctx.fonts, p);
        p.line_metrics.reserve(p.breaks.size());
        for (const breaker::LineBreak& lb : p.breaks) {
            const std::size_t s = std::min(lb.start, p.glyphs.size());
            const std::size_t e = std::clamp(lb.end, s, p.glyphs.size());
            p.line_metrics.push_back(line_metrics(std::span(p.glyphs).subspan(s, e - s), empty));
        }
        // Comes last, as it reads both the breaks and the line metrics.
        if (job.setting) finish_ahead(ctx, job, p);
    }
    return p;
}

// The bytes of the line whose glyphs start at `first`, with the next line starting at `next`.
// Neighbouring lines meet without a gap because both take the boundary from the same glyph. In a
// paragraph of bytes 100 to 160, a second line starting at byte 130 before a third at 150 gets 130
// to 150. The first line begins at the paragraph's start whatever its first glyph says, and a line
// beyond the glyphs is empty at the end.
std::pair<std::size_t, std::size_t> line_bytes(const Prepared& p, std::size_t first, std::size_t next, bool para_first,
                                               std::size_t para_start, std::size_t para_end) {
    const std::size_t start = para_first                  ? para_start
                              : first < p.glyphs.size() ? std::clamp(p.glyphs[first].byte_pos, para_start, para_end)
                                                        : para_end;
    const std::size_t end = next < p.glyphs.size() ? std::clamp(p.glyphs[next].byte_pos, start, para_end) : para_end;
    return {start, end};
}

// Finishes one line from its slice of the prepared glyphs. `remap` turns the paragraph's style
// numbers into indices of `styles`, and a number it does not cover becomes 0. `m` must be measured
// on the same slice, since its shifts are looked up by position in it.
FinishedLine finish_prepared(const Prepared& p, std::span<const Glyph> glyphs, const LineMetrics& m,
                             std::span<const std::uint32_t> remap, const fonts::ScopedFonts& fonts,
                             const std::vector<shape::RunStyle>& styles, bool glyph_fallback, const LineSpan& span) {
    // The prepared glyphs themselves where neither the run styles nor the alignment shifts change
    // a glyph (most lines: a copy of each glyph record would cost more than finishing the line).
    const auto style_of = [&](const Glyph& g) { return g.style < remap.size() ? remap[g.style] : 0; };
    const auto shifted = [&](std::size_t g) {
        return g < m.shifts.size() ? glyphs[g].look->baseline_shift + m.shifts[g] : glyphs[g].look->baseline_shift;
    };
    bool as_is = true;
    if (m.shifts.empty()) {
        // Every glyph keeps its look: a look made again with its own baseline shift is the same.
        for (std::size_t g = 0; g < glyphs.size() && as_is; ++g) as_is = style_of(glyphs[g]) == glyphs[g].style;
    } else {
        for (std::size_t g = 0; g < glyphs.size() && as_is; ++g) {
            const double b = shifted(g);
            // The sign is compared as well because -0.0 equals 0.0: a baseline shift of -0.0 plus
            // a shift of 0.0 gives 0.0, which == alone would take for unchanged.
            as_is = style_of(glyphs[g]) == glyphs[g].style && b == glyphs[g].look->baseline_shift &&
                    std::signbit(b) == std::signbit(glyphs[g].look->baseline_shift);
        }
    }
    // Declared out here because the span given to finish_line may point into it and needs it alive
    // until that call returns.
    std::vector<Glyph> own;
    if (!as_is) {
        own.assign(glyphs.begin(), glyphs.end());
        for (std::size_t g = 0; g < own.size(); ++g) {
            own[g].style = style_of(glyphs[g]);
            const double b = shifted(g);
            own[g].look = own[g].look.with([b](shape::GlyphLook& l) { l.baseline_shift = b; });
        }
    }
    // Without an odd level an empty span is passed instead of the levels, and base_level alone
    // carries the direction.
    const FinishPara fp{.para = p.para,
                        .params = p.params,
                        .levels = p.odd_levels ? std::span<const std::uint8_t>(p.levels) : std::span<const std::uint8_t>(),
                        .base_level = std::uint8_t(p.para.direction == doc::TextDirection::RightToLeft ? 1 : 0),
                        .fonts = &fonts,
                        .styles = &styles,
                        .glyph_fallback = glyph_fallback,
                        .texts = p.texts};
    return finish_line(fp, as_is ? glyphs : std::span<const Glyph>(own), span);
}

LineMetrics empty_line_metrics(const fonts::ScopedFonts& fonts, const Prepared& p) {
    const auto face = fonts.face(p.base.fontFamily, p.base.fontStyle);
    // Font units to points: at size 12 with 1000 units per em, an ascent of 750 becomes 9. The
    // floor of 1 avoids dividing by zero.
    const double scale = p.base.size / std::fmax(face->units_per_em, 1.0);
    return LineMetrics{face->ascent * scale, face->descent * scale, p.leading, 0, {}};
}

// The span less the indents, the first-line indent counting for the paragraph's first line only:
// 200 with side indents of 10 each and a first-line indent of 15 leaves 165. The result is at
// least 1, however large the indents.
double line_width(double span, const doc::ParaProps& para, bool para_first_line) {
    const double indent = para_first_line ? para.firstLineIndent : 0.0;
    // fmax keeps 1 when the indents make the width NaN.
    return std::fmax(span - para.leftIndent - para.rightIndent - indent, 1.0);
}

// Asks the same sum as line_width but without its floor of 1, which hides that the indents have
// used up the span.
bool indents_leave_room(double span, const doc::ParaProps& para, bool para_first_line) {
    const double indent = para_first_line ? para.firstLineIndent : 0.0;
    return span - para.leftIndent - para.rightIndent - indent > 0;  // false for NaN too
}

// Breaks the glyphs from index `from` on. The breaker is given just that piece, so the indices in
// its result count from `from`. `span` gives the room for each line before indents, and `first`
// says whether the piece opens the paragraph.
std::vector<breaker::LineBreak> break_piece(const Prepared& p, std::size_t from, const breaker::WidthFn& span,
                                            bool first) {
    const std::span<const Glyph> glyphs = std::span(p.glyphs).subspan(std::min(from, p.glyphs.size()));
    const std::span<const std::uint8_t> hyphens = std::span(p.hyphens).subspan(std::min(from, p.hyphens.size()));
    breaker::Breaker which = breaker::choose(glyphs, p.para);
    // has_tab covers the whole paragraph, so a piece without a tab of its own is broken greedily
    // too, the same way as the rest.
    if (p.has_tab) which = breaker::Breaker::Greedy;
    const doc::ParaProps& para = p.para;
    const breaker::WidthFn width = [&](std::size_t k) { return line_width(span(k), para, first && k == 0); };
    return breaker::break_lines(which, glyphs, hyphens, p.params, width);
}

// Nested line styles depend on where the lines break, so they settle the answer before the text is
// searched.
bool depends_on_place(std::string_view text, const doc::ParaProps& para, bool note_refs) {
    if (!para.nestedLineStyles.empty()) return true;
    // Every mark looked for is U+E000 to U+E1FF, three bytes led by 0xEE; a 0xEE byte is never
    // inside another character, so the search decodes only from one of those.
    for (std::size_t i = text.find('\xEE'); i != std::string_view::npos; i = text.find('\xEE', i)) {
        // next moves i past the character it decodes, so the following search starts behind it.
        // Other characters led by 0xEE are decoded and passed over.
        const char32_t c = json::utf8::next(text, i);
        if (c == U'\uE000' || c == U'\uE001' || c == U'\uE007' || c == U'\uE008' || (note_refs && c == U'\uE00A') ||
            c == U'\uE00C' || (c >= U'\uE100' && c <= U'\uE1FF'))
            return true;
    }
    return false;
}

// Accepts either a name that starts with "English" or one whose tag has the primary subtag "en". A
// name without a tag counts as not English.
bool is_english(std::string_view language) {
    if (language.starts_with("English")) return true;
    const auto tag = doc::language_tag(language);
    return tag && doc::language_subtag(*tag) == "en";
}

std::vector<std::pair<std::size_t, std::size_t>> foreign_ranges(const doc::Document& document, const doc::Story& story,
                                                                std::size_t start, std::size_t end,
                                                                const doc::CharProps& base) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    // A cheap test that needs no style resolved. A named character style could set a language of
    // its own, so any style but "[None]" fails it.
    const auto plain = [](const doc::RunSpan& r) {
        const auto& lang = r.format->over->language;
        return r.format->style == "[None]" && (!lang || is_english(*lang));
    };
    bool all_plain = is_english(base.language);
    for (doc::RunSpan r : story.runs())
        if (r.end > start && r.start < end) all_plain = all_plain && plain(r);
    // With English as the base and each overlapping run plain, nothing can be foreign, and the
    // second pass with its resolve_char calls is skipped.
    if (all_plain) return out;
    for (doc::RunSpan r : story.runs()) {
        const bool overlaps = r.end > start && r.start < end;
        if (overlaps && !is_english(document.styles->resolve_char(base, *r.format).language))
            out.emplace_back(r.start, r.end);
    }
    return out;
}

std::vector<std::uint8_t> bidi_levels(std::string_view text, std::uint8_t base) {
    // Filled with the base level first, so the early returns and a failure in ICU all give a
    // usable result of one level per byte.
    std::vector<std::uint8_t> out(text.size(), base);
    // Below U+0590 no character is right to left and none is an explicit embedding: text of
    // those alone stays at level 0 in a left-to-right paragraph.
    if (base == 0 && std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0xD6; })) return out;
    // UTF-16 for the algorithm, with the byte where each code unit's character starts.
    std::u16string units;
    std::vector<std::size_t> byte_of;
    units.reserve(text.size());
    byte_of.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t at = i;
        const char32_t c = json::utf8::next_or_replacement(text, i);
        // Characters past U+FFFF take two code units: U+1F600 becomes 0xD83D and 0xDE00. Both
        // record the same starting byte, which keeps byte_of as long as units.
        if (c >= 0x10000) {
            units.push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
            units.push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
            byte_of.insert(byte_of.end(), 2, at);
        } else {
            units.push_back(char16_t(c));
            byte_of.push_back(at);
        }
    }
    // ICU takes the length as a signed 32-bit number.
    if (units.empty() || units.size() > INT32_MAX) return out;
    UErrorCode err = U_ZERO_ERROR;
    UBiDi* bidi = ubidi_openSized(std::int32_t(units.size()), 0, &err);
    if (U_FAILURE(err) || !bidi) return out;
    // ICU keeps a pointer to the text instead of copying it, so `units` must stay unchanged until
    // the bidi object is closed.
    ubidi_setPara(bidi, reinterpret_cast<const UChar*>(units.data()), std::int32_t(units.size()), base, nullptr, &err);
    const UBiDiLevel* levels = U_SUCCESS(err) ? ubidi_getLevels(bidi, &err) : nullptr;
    if (U_SUCCESS(err) && levels) {
        for (std::size_t u = 0; u < units.size(); ++u) {
            // Spreads a unit's level over its character's bytes. The first half of a surrogate
            // pair has from equal to to and writes nothing; the second half then covers all four
            // bytes.
            const std::size_t from = byte_of[u];
            const std::size_t to = u + 1 < units.size() ? byte_of[u + 1] : text.size();
            for (std::size_t b = from; b < to; ++b) out[b] = levels[u];
        }
    }
    // Reached whether or not the levels could be worked out, so the object is freed either way.
    ubidi_close(bidi);
    return out;
}

}  // namespace brivane::compose
