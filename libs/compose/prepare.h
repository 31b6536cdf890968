#pragma once
// Paragraph preparation: everything story composition does to one paragraph before its lines are
// placed — resolving its attributes, shaping (with nested line styles), labels, the bidirectional
// analysis, desired spacing, hyphenation points, the breaker settings and, when the column width
// is known, the line breaks (and, when the span the lines will be set in is known too, the
// finished lines). A pure function of its inputs: the pipeline runs it inline or ahead of
// placement on the worker pool, with the same result.
//
// Glyph styles index the preparation's own run-style list; placement interns them into the
// composition's list in paragraph order, so the result never depends on which thread shaped what.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "compose/breaker.h"
#include "compose/finish.h"
#include "compose/overlay.h"
#include "compose/place.h"
#include "compose/shape.h"
#include "doc/attrs/char_attrs.h"
#include "doc/attrs/para_attrs.h"
#include "doc/hyphenation.h"
#include "fonts/fontdb.h"

namespace brivane::doc {
struct Document;
struct Story;
}  // namespace brivane::doc

namespace brivane::compose {

// Nested line styles are tried at most this many times per paragraph.
inline constexpr int MAX_LINE_STYLE_PASSES = 3;

// The story-wide inputs of preparation, read only and shared by every paragraph.
struct PrepareContext {
    const doc::Document& document;
    const doc::Story& story;
    // The story's text in one piece, made once for the composition: shaping, breaking and
    // placing read it by story offsets.
    std::string_view text;
    fonts::ScopedFonts fonts;
    doc::HyphenationExceptionMap exceptions;
};

// The span a paragraph's lines are expected to be set in: broken for its width, they can be
// finished with the paragraph's preparation.
struct LineSetting {
    double left = 0;
    double right = 0;
    double column_left = 0;
    bool left_page = false;

    friend bool operator==(const LineSetting&, const LineSetting&) = default;
};

// One paragraph to prepare; the caller fixes whatever depends on where it lands.
struct ParaJob {
    std::size_t index = 0;
    std::size_t start = 0;
    std::size_t end = 0;
    shape::SubstCtx subst;
    // Texts set in front of the paragraph, first to last (a list label, then the note label that
    // ends up in front of it).
    std::vector<std::string> labels;
    // The width of the span the lines are set in, when known: nested line styles are fitted to it
    // and the paragraph is broken for it.
    std::optional<double> width;
    // Where its lines will be set, when known with `width`: they are finished for it.
    std::optional<LineSetting> setting;
};

// A line of a prepared paragraph finished ahead, with the span it was finished for: placement
// takes it as it is when the line lands in that very span. `span.start` and `end` are the
// line's story bytes, kept so that placement need not read the paragraph's glyphs for them.
struct ReadyLine {
    LineSpan span;
    std::size_t end = 0;
    FinishedLine line;
};

struct Prepared {
    Prepared() = default;
    Prepared(const Prepared&) = default;
    Prepared(Prepared&&) = default;
    Prepared& operator=(const Prepared&) = default;
    Prepared& operator=(Prepared&&) = default;
    // Gives the glyph array back for the next paragraph to shape into (`shape::recycle_glyphs`).
    ~Prepared() { shape::recycle_glyphs(std::move(glyphs)); }

    doc::ParaProps para;
    doc::CharProps base;
    std::vector<shape::Glyph> glyphs;  // labels first; logical order
    std::vector<std::uint8_t> hyphens;  // per glyph: a hyphenation point follows
    std::vector<std::uint8_t> levels;   // bidirectional level per byte of the paragraph's bidi text
    bool odd_levels = false;            // some glyph is right to left: lines need reordering
    breaker::BreakParams params;
    double leading = 0;
    bool has_tab = false;
    std::vector<shape::RunStyle> styles;   // what the glyphs' `style` indexes
    std::vector<std::string> texts;        // the generated clusters' texts their `source` names
    std::vector<Overlay> line_styles;      // the nested line styles as applied
    std::optional<double> broken_for;      // the width `breaks` were made for
    std::vector<breaker::LineBreak> breaks;
    std::vector<LineMetrics> line_metrics;  // of each line of `breaks`
    std::vector<ReadyLine> finished;        // each line of `breaks`, when the job gave its setting
};

// The metrics of a line of `p` without glyphs: its base face's ascent and descent in points, and
// its leading.
LineMetrics empty_line_metrics(const fonts::ScopedFonts& fonts, const Prepared& p);

Prepared prepare(const PrepareContext& ctx, const ParaJob& job);

// The bytes [start, end) of the line of `p` from glyph `first` to glyph `next`, in a paragraph
// spanning [para_start, para_end): a paragraph's first line starts with the paragraph.
std::pair<std::size_t, std::size_t> line_bytes(const Prepared& p, std::size_t first, std::size_t next, bool para_first,
                                               std::size_t para_start, std::size_t para_end);

// Finishes the line of `p` made of `glyphs` (a range of its glyphs) with metrics `m`, set in
// `span`: its glyphs take the run styles `remap` gives their own (indices into `styles`) and the
// alignment shifts of `m`.
FinishedLine finish_prepared(const Prepared& p, std::span<const shape::Glyph> glyphs, const LineMetrics& m,
                             std::span<const std::uint32_t> remap, const fonts::ScopedFonts& fonts,
                             const std::vector<shape::RunStyle>& styles, bool glyph_fallback, const LineSpan& span);

// The width line k of a paragraph piece gets in a span `span` wide: less the indents, and the
// first-line indent for the paragraph's very first line; at least 1.
double line_width(double span, const doc::ParaProps& para, bool para_first_line);
// Whether the indents leave the line any room in a span `span` wide: a line with none does not
// fit there, as a line too deep for the column does not, so that the text goes on in the next
// column or is overset rather than set outside the frame.
bool indents_leave_room(double span, const doc::ParaProps& para, bool para_first_line);

// Breaks the glyphs of `p` from glyph `from` on; `width` gives the span of each line of the piece
// and `first` says whether the piece's first line is the paragraph's first. Greedy for the
// single-line composer, a paragraph with a tab or a piece over the total-fit limit; balanced for
// ragged text that asks for it; Knuth–Plass otherwise.
std::vector<breaker::LineBreak> break_piece(const Prepared& p, std::size_t from, const breaker::WidthFn& span,
                                            bool first);

// Whether a paragraph's preparation depends on where it lands: page numbers, section markers,
// text variables, footnote and cross-reference marks, nested line styles. Footnote references are
// left out with `note_refs` false: their numbers are known before the paragraph is placed.
bool depends_on_place(std::string_view text, const doc::ParaProps& para, bool note_refs = true);

// The language of a run counts as English: its name starts with "English" or its tag's primary
// subtag is "en".
bool is_english(std::string_view language);

// The byte ranges of the story's runs overlapping [start, end) whose language is not English
// (whole runs); none when the paragraph and all its runs are plainly English.
std::vector<std::pair<std::size_t, std::size_t>> foreign_ranges(const doc::Document& document, const doc::Story& story,
                                                                std::size_t start, std::size_t end,
                                                                const doc::CharProps& base);

// The bidirectional level of every byte of `text` under base level `base` (0 or 1).
std::vector<std::uint8_t> bidi_levels(std::string_view text, std::uint8_t base);

}  // namespace brivane::compose
