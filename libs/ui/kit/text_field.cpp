/*
 * Lets a user type into and select text inside an ImGui window, from breaking the text into
 * graphemes and words up to the painted field. Offsets are bytes of UTF-8 throughout; ICU finds
 * the boundaries, `FieldLayout` turns offsets into positions and back, and `apply_event` changes a
 * string and its cursor for one key or piece of text. `TextField::show` joins them each frame: it
 * takes in outside changes, updates the layout, settles the focus, runs the frame's events, then
 * scrolls and paints. What a field remembers lives in the toolkit's memory under its id, while one
 * process-wide record says which field has the focus. The layout has to match the text before it
 * is asked for a position, so `show` updates it again after an edit.
 */
#include "ui/kit/text_field.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "json/utf8.h"
#include "ui/kit/frame.h"
#include "ui/kit/input.h"
#include "ui/kit/log.h"
#include "ui/kit/memory.h"
#include "ui/kit/widgets.h"
#include "ui/rtl.h"

namespace brivane::ui::kit {

namespace utf8 = json::utf8;

namespace {

// An ICU break iterator kept for the thread and pointed at each text in turn: opening one costs
// far more than a step through it.
class Breaker {
public:
    // Opened on an empty text, since `over` supplies the real one. A failure leaves the iterator
    // null, and the functions below then fall back to stepping by code points.
    explicit Breaker(UBreakIteratorType type) {
        UErrorCode status = U_ZERO_ERROR;
        bi_ = ubrk_open(type, "", nullptr, 0, &status);
        if (U_FAILURE(status)) bi_ = nullptr;
    }
    ~Breaker() {
        if (bi_) ubrk_close(bi_);
        if (ut_) utext_close(ut_);
    }
    Breaker(const Breaker&) = delete;
    Breaker& operator=(const Breaker&) = delete;

    // The iterator over `s`; none when ICU has no break data.
    UBreakIterator* over(std::string_view s) {
        if (!bi_) return nullptr;
        UErrorCode status = U_ZERO_ERROR;
        // The previous `UText` is passed back in so that ICU reuses it instead of allocating. It
        // refers to the caller's bytes without copying them, so the iterator is good only while
        // `s` lives and until the next call to `over`. Boundaries come back as byte offsets into
        // the UTF-8.
        ut_ = utext_openUTF8(ut_, s.data(), static_cast<int64_t>(s.size()), &status);
        if (U_SUCCESS(status)) ubrk_setUText(bi_, ut_, &status);
        return U_SUCCESS(status) ? bi_ : nullptr;
    }

private:
    UBreakIterator* bi_ = nullptr;
    UText* ut_ = nullptr;
};

// One iterator for each thread, pointed anew by each call: a pointer got here must not be used
// after another function of `graphemes` has run on the same thread. Word breaks have an iterator
// of their own, so the two kinds do not disturb each other.
UBreakIterator* characters(std::string_view s) {
    thread_local Breaker b(UBRK_CHARACTER);
    return b.over(s);
}

UBreakIterator* word_breaks(std::string_view s) {
    thread_local Breaker b(UBRK_WORD);
    return b.over(s);
}

// Turns ICU's "no more boundaries" (a negative number) into the end of the text the caller was
// heading for; cast directly it would become a huge offset.
std::size_t to_size(int32_t b, std::size_t fallback) { return b == UBRK_DONE ? fallback : static_cast<std::size_t>(b); }

}  // namespace

// ---- graphemes and words

namespace graphemes {

// Moves forward for any `at` below the size, which the loops that walk with it rely on to end.
// From inside a cluster it gives that cluster's end. With "e" and a combining acute accent (1 + 2
// bytes), `next` from 0 gives 3, while the fallback without ICU gives 1.
std::size_t next(std::string_view text, std::size_t at) {
    if (at >= text.size()) return text.size();
    UBreakIterator* bi = characters(text);
    if (!bi) {
        std::size_t i = utf8::char_start(text, at);
        utf8::next(text, i);
        return i;
    }
    return std::min(text.size(), to_size(ubrk_following(bi, static_cast<int32_t>(at)), text.size()));
}

// The mirror of `next`: the last boundary strictly before `at`, or 0. An offset past the end is
// first brought back to it, so the result is the start of the last cluster or earlier.
std::size_t previous(std::string_view text, std::size_t at) {
    if (at == 0 || text.empty()) return 0;
    at = std::min(at, text.size());
    UBreakIterator* bi = characters(text);
    if (!bi) return utf8::char_start(text, at - 1);
    return to_size(ubrk_preceding(bi, static_cast<int32_t>(at)), 0);
}

// Rounds down to a cluster's start and leaves a boundary as it is. The step to the character's own
// start comes first, so that even without ICU the result never lies inside a UTF-8 sequence.
std::size_t floor(std::string_view text, std::size_t at) {
    if (at >= text.size()) return text.size();
    at = utf8::char_start(text, at);
    if (at == 0) return 0;
    UBreakIterator* bi = characters(text);
    if (!bi || ubrk_isBoundary(bi, static_cast<int32_t>(at))) return at;
    return to_size(ubrk_preceding(bi, static_cast<int32_t>(at)), 0);
}

}  // namespace graphemes

namespace words {

namespace {

// Whether the segment that ends at the iterator's current boundary is a word (letters, digits,
// kana, ideographs) rather than spaces or punctuation.
bool segment_is_word(UBreakIterator* bi) { return ubrk_getRuleStatus(bi) >= UBRK_WORD_NONE_LIMIT; }

}  // namespace

// Walks back one segment at a time until one is a word. In "foo, bar" from 5, the space (4 to 5)
// and the comma (3 to 4) are passed over and the result is 0; from 6, inside "bar", it is 5.
std::size_t previous_start(std::string_view text, std::size_t at) {
    at = std::min(at, text.size());
    UBreakIterator* bi = word_breaks(text);
    if (!bi) return graphemes::previous(text, at);
    std::size_t p = at;
    while (p > 0) {
        const std::size_t q = to_size(ubrk_preceding(bi, static_cast<int32_t>(p)), 0);
        // The rule status describes the segment that ends at the iterator's position.
        // `ubrk_preceding` left it at the segment's start, so it is moved on to the end before the
        // status is asked for.
        ubrk_following(bi, static_cast<int32_t>(q));
        if (segment_is_word(bi)) return q;
        p = q;
    }
    return 0;
}

// Walks forward to the end of the first word that ends after `at`. In "foo, bar" from 3 it passes
// the comma and the space and gives 8. No second move is needed here, as `ubrk_following` already
// stops at the segment's end.
std::size_t next_end(std::string_view text, std::size_t at) {
    UBreakIterator* bi = word_breaks(text);
    if (!bi) return graphemes::next(text, at);
    std::size_t p = std::min(at, text.size());
    while (p < text.size()) {
        const std::size_t q = to_size(ubrk_following(bi, static_cast<int32_t>(p)), text.size());
        if (segment_is_word(bi)) return q;
        p = q;
    }
    return text.size();
}

// Gives the segment as a selection, caret at its end and anchor at its start. On a boundary the
// following segment wins unless only the preceding one is a word: in "foo bar", 3 selects "foo" (0
// to 3) and 4 selects "bar" (4 to 7).
TextCursor around(std::string_view text, std::size_t at) {
    at = graphemes::floor(text, std::min(at, text.size()));
    UBreakIterator* bi = word_breaks(text);
    if (!bi || text.empty()) return {at, at};
    // The segment after the position, else (at the end of a word or of the text) the one before.
    TextCursor after{at, at}, before{at, at};
    bool after_word = false, before_word = false;
    if (at < text.size()) {
        const bool boundary = ubrk_isBoundary(bi, static_cast<int32_t>(at));
        const std::size_t start = boundary ? at : to_size(ubrk_preceding(bi, static_cast<int32_t>(at)), 0);
        const std::size_t end = to_size(ubrk_following(bi, static_cast<int32_t>(start)), text.size());
        after_word = segment_is_word(bi);
        after = {end, start};
        // Strictly inside a segment there is no choice to make, so it is returned even when it is
        // a run of spaces or other non-word text.
        if (!boundary) return after;
    }
    if (at > 0) {
        const std::size_t start = to_size(ubrk_preceding(bi, static_cast<int32_t>(at)), 0);
        ubrk_following(bi, static_cast<int32_t>(start));
        before_word = segment_is_word(bi);
        before = {at, start};
    }
    if (at == text.size() || (before_word && !after_word)) return before;
    return after;
}

}  // namespace words

// Caret and anchor are rounded down separately, each to a cluster's start or the text's end. After
// a text shrank under it, a selection may therefore collapse to a single point.
TextCursor clamp_cursor(std::string_view text, TextCursor cursor) {
    return {graphemes::floor(text, cursor.caret), graphemes::floor(text, cursor.anchor)};
}

// ---- layout

namespace {

// Whether a piece of text is shaped right to left: its first strong character, as the toolkit's
// layout decides.
bool first_strong_rtl(std::string_view s) {
    // Digits, spaces and punctuation are passed over because they have no strong direction; a text
    // made only of them counts as left to right.
    for (std::size_t i = 0; i < s.size();) {
        const UCharDirection d = u_charDirection(static_cast<UChar32>(utf8::next_or_replacement(s, i)));
        if (d == U_LEFT_TO_RIGHT) return false;
        if (d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC) return true;
    }
    return false;
}

}  // namespace

// Expects `p.start` and `p.end` to be set. Everything it stores in the rows counts from the
// paragraph's own start and top, which is what lets `update` move a finished paragraph elsewhere
// in the text without laying it out again.
void FieldLayout::lay_paragraph(TextContext& ctx, std::string_view text, Paragraph& p) {
    ++relaid_;
    const std::string_view s = text.substr(p.start, p.end - p.start);
    TextJob job;
    job.text = std::string(s);
    job.wrap.max_width = options_.multiline ? options_.wrap_width : std::numeric_limits<float>::infinity();
    job.wrap.overflow_character.clear();
    // `update` has already split the text at its line breaks where the field has several lines, so
    // the layout must not split it a second time.
    job.break_on_newline = false;
    // Each directional run its own section, so that each is shaped in its own direction where
    // it falls; the runs keep their logical order.
    std::vector<bool> rtl;
    if (rtl::may_have_rtl(s)) {
        const rtl::BidiInfo bidi(s);
        std::size_t start = 0;
        for (std::size_t i = 0; i < s.size();) {
            // An odd bidi level is right to left. A section ends where the parity changes: for
            // "ab" followed by two Hebrew letters of two bytes each, the sections are 0 to 2 and 2
            // to 6.
            const bool odd = bidi.level_at(i) & 1;
            std::size_t j = i;
            utf8::next(s, j);
            if (j >= s.size() || (bidi.level_at(j) & 1) != odd) {
                job.sections.push_back(Section{0, start, j, options_.format});
                // This is the direction the run is shaped in, which can differ from its bidi
                // level: an odd run of neutral characters alone is shaped left to right. The
                // caret's edges have to follow the glyphs, so this value is kept and not the
                // level.
                rtl.push_back(first_strong_rtl(s.substr(start, j - start)));
                start = j;
            }
            i = j;
        }
    }
    // Text without right-to-left characters, and empty text, gets one section over the whole
    // paragraph.
    if (job.sections.empty()) {
        job.sections.push_back(Section{0, 0, s.size(), options_.format});
        rtl.push_back(first_strong_rtl(s));
    }
    p.galley = ctx.layout(job);
    p.rows.clear();
    std::size_t pos = 0;
    std::vector<std::size_t> clusters;
    for (const Row& row : p.galley->rows) {
        RowInfo info;
        info.top = row.rect.y0;
        info.bottom = row.rect.y1;
        info.x0 = row.rect.x0;
        info.newline = row.ends_with_newline;
        info.start = pos;
        clusters.clear();
        for (const Glyph& g : row.glyphs)
            if (g.cluster != std::numeric_limits<std::uint32_t>::max()) clusters.push_back(g.cluster);
        std::sort(clusters.begin(), clusters.end());
        clusters.erase(std::unique(clusters.begin(), clusters.end()), clusters.end());
        // A row ends at its first byte plus the length of its text: a row whose smallest cluster
        // is 6 and whose text has 6 bytes ends at 12. A row without usable clusters is empty at
        // `pos`. The bounds keep rows in order and inside the paragraph, and the next row starts
        // where this one ends.
        info.end = clusters.empty() ? pos : std::max(pos, clusters.front() + row.text.size());
        info.end = std::min(info.end, s.size());
        float pen = row.rect.x0;
        // Glyphs come in the order they stand on screen, so adding up their advances gives each
        // cluster's left and right edge. Neighbouring glyphs of one cluster, such as a letter and
        // its mark, share a span.
        for (std::size_t k = 0; k < row.glyphs.size();) {
            const Glyph& g = row.glyphs[k];
            Span span;
            span.start = g.cluster;
            span.left = pen;
            span.rtl = g.section < rtl.size() && rtl[g.section];
            while (k < row.glyphs.size() && row.glyphs[k].cluster == g.cluster) pen += row.glyphs[k++].advance;
            span.right = pen;
            // The span ends at the next greater cluster of the row and not at the next glyph's,
            // since right-to-left glyphs run backwards. With letters at bytes 0 and 2 of a
            // four-byte row, the screen order is 2, 0, yet the spans are 2 to 4 and 0 to 2.
            auto next = std::upper_bound(clusters.begin(), clusters.end(), span.start);
            span.end = next == clusters.end() ? info.end : *next;
            // A glyph that belongs to no byte carries the greatest 32-bit value as its cluster,
            // which lies past the row's end, so it drops out here. Its width has already moved the
            // pen, which keeps the glyphs after it in place.
            if (span.start >= span.end) continue;
            info.spans.push_back(span);
        }
        // From screen order to text order: `row_x` searches the spans by their start.
        std::sort(info.spans.begin(), info.spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
        // A cluster split over two runs of glyphs is one span.
        std::vector<Span> merged;
        for (const Span& sp : info.spans) {
            if (!merged.empty() && merged.back().start == sp.start) {
                merged.back().left = std::min(merged.back().left, sp.left);
                merged.back().right = std::max(merged.back().right, sp.right);
            } else {
                merged.push_back(sp);
            }
        }
        info.spans = std::move(merged);
        pos = info.end;
        p.rows.push_back(std::move(info));
    }
    // `row_at` and `hit` take a paragraph's last row without asking, so there is at least one,
    // even when the galley came back without rows.
    if (p.rows.empty()) p.rows.push_back(RowInfo{0, 0, 0, row_height_, 0, false, {}});
    // The last row takes in whatever bytes the glyphs did not account for, so that every offset of
    // the paragraph belongs to a row.
    p.rows.back().end = s.size();
}

// Lays out only the paragraphs an edit touched. With "ab\ncd\nef" changed to "ab\ncxd\nef", 4
// bytes agree at the start and 4 at the end. "ab" is kept from the first, "ef" (now 7 to 9) is
// taken from the old 6 to 8, and only "cxd" is laid out. Other options or a new generation of the
// text context lay out everything.
void FieldLayout::update(TextContext& ctx, std::string_view text, const Options& options) {
    relaid_ = 0;
    const bool same_setup = options == options_ && generation_ == ctx.generation() && !paragraphs_.empty();
    if (same_setup && text == text_) return;
    options_ = options;
    generation_ = ctx.generation();
    row_height_ = ctx.row_height(options.format.font);

    // The old text's paragraphs that lie wholly in the unchanged start or end keep their galleys.
    std::size_t prefix = 0, suffix = 0;
    if (same_setup) {
        // The shared start and end may not overlap in the shorter text, or one old byte would
        // count for both. From "aaa" to "aaaa" the start takes 3 and nothing is left for the end.
        const std::size_t most = std::min(text.size(), text_.size());
        prefix = static_cast<std::size_t>(std::mismatch(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(most),
                                                        text_.begin()).first -
                                          text.begin());
        while (suffix < most - prefix && text[text.size() - 1 - suffix] == text_[text_.size() - 1 - suffix]) ++suffix;
    }
    std::vector<Paragraph> old = std::move(paragraphs_);
    paragraphs_.clear();
    const auto take = [&](std::size_t start, std::size_t end) -> Paragraph* {
        // The old paragraphs are sorted by start, so a binary search finds the one candidate. Both
        // ends must match, and the galley must still be there: a paragraph already taken has given
        // its own away.
        auto it = std::lower_bound(old.begin(), old.end(), start, [](const Paragraph& p, std::size_t v) { return p.start < v; });
        return it != old.end() && it->start == start && it->end == end && it->galley ? &*it : nullptr;
    };
    // How far the unchanged end has moved; an offset there was at `start - delta` in the old text.
    // The type is signed because deleting makes it negative.
    const std::ptrdiff_t delta = static_cast<std::ptrdiff_t>(text.size()) - static_cast<std::ptrdiff_t>(text_.size());
    std::size_t start = 0;
    for (;;) {
        // A single-line field is one paragraph whatever its text holds. In a multi-line one, a
        // text that ends in a line break gets an empty last paragraph, where the caret can stand:
        // "a\n" gives 0 to 1 and 2 to 2.
        std::size_t end = options.multiline ? text.find('\n', start) : std::string_view::npos;
        if (end == std::string_view::npos) end = text.size();
        Paragraph p;
        p.start = start;
        p.end = end;
        Paragraph* kept = nullptr;
        const bool last = end == text.size();
        // Unchanged with its line break (or as the text's last paragraph, unchanged to the end).
        if (same_setup && (last ? text.size() == text_.size() && end <= prefix : end < prefix)) kept = take(start, end);
        // The line break before the paragraph (at `start - 1`) has to lie in the unchanged end
        // too; otherwise the old paragraph may have begun earlier. The first paragraph has no
        // break before it, so the whole text must be unchanged.
        if (!kept && same_setup && (start == 0 ? suffix >= text.size() : start - 1 >= text.size() - suffix))
            kept = take(static_cast<std::size_t>(static_cast<std::ptrdiff_t>(start) - delta),
                        static_cast<std::size_t>(static_cast<std::ptrdiff_t>(end) - delta));
        if (kept) {
            p.galley = std::move(kept->galley);
            p.rows = std::move(kept->rows);
        } else {
            lay_paragraph(ctx, text, p);
        }
        paragraphs_.push_back(std::move(p));
        if (last) break;
        start = end + 1;
    }
    // The copy serves the next comparison, and `hit` and `vertical` step through it, so they agree
    // with the paragraphs even if the caller's string has changed since.
    text_.assign(text);
    float y = 0, width = 0;
    for (Paragraph& p : paragraphs_) {
        p.top = y;
        // Tops are worked out for all paragraphs, as kept ones may have moved. An empty galley
        // still takes a row's height, so blank lines show.
        y += p.galley->rect.height() > 0 ? p.galley->rect.height() : row_height_;
        width = std::max(width, p.galley->rect.x1);
    }
    size_ = {width, y};
}

std::size_t FieldLayout::row_count() const {
    std::size_t n = 0;
    for (const Paragraph& p : paragraphs_) n += p.rows.size();
    return n;
}

// The offset where a wrapped row ends belongs to the next row: with rows 0 to 6 and 6 to 11,
// offset 6 is in the second. Only a paragraph's last row owns its end, which is also where the
// line break stands. The result is null only before the first `update`.
const FieldLayout::RowInfo* FieldLayout::row_at(std::size_t at, std::size_t* paragraph) const {
    if (paragraphs_.empty()) return nullptr;
    auto it = std::upper_bound(paragraphs_.begin(), paragraphs_.end(), at,
                               [](std::size_t v, const Paragraph& p) { return v < p.start; });
    const std::size_t pi = it == paragraphs_.begin() ? 0 : static_cast<std::size_t>(it - paragraphs_.begin()) - 1;
    const Paragraph& p = paragraphs_[pi];
    if (paragraph) *paragraph = pi;
    const std::size_t local = at - std::min(at, p.start);
    for (const RowInfo& r : p.rows)
        if (local < r.end) return &r;
    return &p.rows.back();
}

// Gives the x of the caret before byte `local`. A cluster read right to left begins at its right
// edge, so each case picks the edge by the span's direction.
float FieldLayout::row_x(const RowInfo& row, std::size_t local) const {
    if (row.spans.empty()) return row.x0;
    auto it = std::upper_bound(row.spans.begin(), row.spans.end(), local,
                               [](std::size_t v, const Span& s) { return v < s.start; });
    if (it == row.spans.begin()) return it->rtl ? it->right : it->left;
    const Span& s = *(it - 1);
    if (local >= s.end) return s.rtl ? s.left : s.right;  // past the row's last cluster
    if (local == s.start) return s.rtl ? s.right : s.left;
    // Inside a cluster (a ligature of two graphemes): by its share of the bytes.
    const float f = static_cast<float>(local - s.start) / static_cast<float>(s.end - s.start);
    return s.rtl ? s.right - f * (s.right - s.left) : s.left + f * (s.right - s.left);
}

// The position is relative to the text's origin; an offset beyond the text is held at the end of
// the last paragraph.
FieldLayout::Caret FieldLayout::caret(std::size_t at) const {
    std::size_t pi = 0;
    const RowInfo* r = row_at(at, &pi);
    if (!r) return {0, 0, row_height_};
    const Paragraph& p = paragraphs_[pi];
    const std::size_t local = std::min(at - std::min(at, p.start), p.end - p.start);
    return {row_x(*r, local), p.top + r->top, p.top + r->bottom};
}

namespace {

// The boundary of a row nearest to `x`, from its clusters' edges.
template <class RowT, class XFn>
std::size_t nearest(std::string_view text, std::size_t base, const RowT& row, bool last_row, float x, XFn row_x) {
    // Measures each grapheme boundary of the row, since in mixed directions x does not grow
    // steadily with the offset and a binary search would miss. On a tie the earlier offset stays.
    std::size_t best = base + row.start;
    float best_d = std::numeric_limits<float>::infinity();
    const std::size_t stop = base + row.end;
    for (std::size_t b = base + row.start;;) {
        // A wrapped row's end is not offered, because `row_at` draws that offset at the start of
        // the next row and a click here would put the caret a line lower.
        if (b < stop || last_row) {
            const float d = std::abs(row_x(b - base) - x);
            if (d < best_d) {
                best_d = d;
                best = b;
            }
        }
        if (b >= stop) break;
        b = graphemes::next(text, b);
    }
    return best;
}

}  // namespace

// Takes a point relative to the text's origin. Points above the text fall in the first row and
// points below it in the last, so a drag that leaves the field still finds an offset.
std::size_t FieldLayout::hit(Vec2 at) const {
    if (paragraphs_.empty()) return 0;
    auto it = std::upper_bound(paragraphs_.begin(), paragraphs_.end(), at.y,
                               [](float v, const Paragraph& p) { return v < p.top; });
    const std::size_t pi = it == paragraphs_.begin() ? 0 : static_cast<std::size_t>(it - paragraphs_.begin()) - 1;
    const Paragraph& p = paragraphs_[pi];
    std::size_t ri = 0;
    while (ri + 1 < p.rows.size() && at.y - p.top >= p.rows[ri].bottom) ++ri;
    const RowInfo& r = p.rows[ri];
    return nearest(text_, p.start, r, ri + 1 == p.rows.size(), at.x, [&](std::size_t local) { return row_x(r, local); });
}

// The range leaves out the paragraph's line break, since the last row ends where the paragraph
// does.
std::pair<std::size_t, std::size_t> FieldLayout::row_range(std::size_t at) const {
    std::size_t pi = 0;
    const RowInfo* r = row_at(at, &pi);
    if (!r) return {0, 0};
    const std::size_t base = paragraphs_[pi].start;
    return {base + r->start, base + r->end};
}

// Counts rows on screen, crossing from one paragraph to the next. Going up past the first row
// gives 0 and going down past the last gives the text's end. The caller passes the same `x` at
// each step, so that short rows on the way do not shift the column.
std::size_t FieldLayout::vertical(std::size_t at, int rows, float x) const {
    std::size_t pi = 0;
    const RowInfo* r = row_at(at, &pi);
    if (!r) return 0;
    auto ri = static_cast<std::ptrdiff_t>(r - paragraphs_[pi].rows.data());
    std::ptrdiff_t step = rows;
    while (step < 0) {
        if (ri > 0) {
            --ri;
        } else if (pi > 0) {
            --pi;
            ri = static_cast<std::ptrdiff_t>(paragraphs_[pi].rows.size()) - 1;
        } else {
            return 0;
        }
        ++step;
    }
    while (step > 0) {
        if (ri + 1 < static_cast<std::ptrdiff_t>(paragraphs_[pi].rows.size())) {
            ++ri;
        } else if (pi + 1 < paragraphs_.size()) {
            ++pi;
            ri = 0;
        } else {
            return text_.size();
        }
        --step;
    }
    const Paragraph& p = paragraphs_[pi];
    const RowInfo& row = p.rows[static_cast<std::size_t>(ri)];
    const bool last = static_cast<std::size_t>(ri) + 1 == p.rows.size();
    return nearest(text_, p.start, row, last, x, [&](std::size_t local) { return row_x(row, local); });
}

// One stretch of text can be several rectangles in a row when directions mix, so the selection is
// intersected with each cluster's span and the touching pieces are joined.
std::vector<Rect> FieldLayout::selection_rects(std::size_t start, std::size_t end) const {
    std::vector<Rect> out;
    if (start >= end) return out;
    auto it = std::upper_bound(paragraphs_.begin(), paragraphs_.end(), start,
                               [](std::size_t v, const Paragraph& p) { return v < p.start; });
    std::size_t pi = it == paragraphs_.begin() ? 0 : static_cast<std::size_t>(it - paragraphs_.begin()) - 1;
    for (; pi < paragraphs_.size() && paragraphs_[pi].start <= end; ++pi) {
        const Paragraph& p = paragraphs_[pi];
        for (const RowInfo& r : p.rows) {
            const std::size_t a = std::max(start, p.start + r.start), b = std::min(end, p.start + r.end);
            const float top = p.top + r.top, bottom = p.top + r.bottom;
            const std::size_t first = out.size();
            for (const Span& s : r.spans) {
                const std::size_t sa = std::max(a, p.start + s.start), sb = std::min(b, p.start + s.end);
                if (sa >= sb) continue;
                const float x0 = row_x(r, sa - p.start);
                // A span selected to its end uses its own far edge. Asking `row_x` for that offset
                // would give the start of the next cluster, which can stand elsewhere in the row
                // where the direction changes.
                const float x1 = sb == p.start + s.end ? (s.rtl ? s.left : s.right) : row_x(r, sb - p.start);
                Rect rect{std::min(x0, x1), top, std::max(x0, x1), bottom};
                // Neighbours on screen become one rectangle.
                bool joined = false;
                // Looks only from `first` on, the rectangles of this row, so that rows which line
                // up at their edges are not merged.
                for (std::size_t k = first; k < out.size() && !joined; ++k)
                    if (std::abs(out[k].x1 - rect.x0) < 0.01f || std::abs(rect.x1 - out[k].x0) < 0.01f) {
                        out[k].x0 = std::min(out[k].x0, rect.x0);
                        out[k].x1 = std::max(out[k].x1, rect.x1);
                        joined = true;
                    }
                if (!joined) out.push_back(rect);
            }
            // A selected line break shows as a narrow box after the paragraph's last row.
            if (&r == &p.rows.back() && p.end < end && p.end >= start && p.end < text_.size()) {
                // Reached only when the break itself is selected. In "ab\ncd" a selection of 0 to
                // 3 includes the break at 2 and gets the box, one of 0 to 2 does not. The text's
                // last paragraph has no break to show.
                const float x = row_x(r, r.end);
                out.push_back({x, top, x + row_height_ * 0.3f, bottom});
            }
        }
    }
    return out;
}

// `visible` is in the text's own coordinates, while `origin` is where the text's top left corner
// lies on screen. Starting from the last paragraph whose top is at or above the visible top keeps
// one that is partly scrolled off.
void FieldLayout::paint(TextContext& ctx, Painter& painter, Vec2 origin, Rect visible) const {
    auto it = std::upper_bound(paragraphs_.begin(), paragraphs_.end(), visible.y0,
                               [](float v, const Paragraph& p) { return v < p.top; });
    if (it != paragraphs_.begin()) --it;
    for (; it != paragraphs_.end() && it->top <= visible.y1; ++it)
        ctx.paint(painter, {origin.x, origin.y + it->top}, *it->galley);
}

// ---- editing

ClipboardHooks& clipboard_hooks() {
    // The defaults go through ImGui and do nothing without a context. They are handed out by
    // reference and can be replaced or emptied, so `apply_event` tests each before calling it. An
    // empty clipboard reads as none.
    static ClipboardHooks hooks{
        [] () -> std::optional<std::string> {
            if (!ImGui::GetCurrentContext()) return std::nullopt;
            const char* t = ImGui::GetClipboardText();
            if (!t || !*t) return std::nullopt;
            return std::string(t);
        },
        [](const std::string& text) {
            if (ImGui::GetCurrentContext()) ImGui::SetClipboardText(text.c_str());
        },
    };
    return hooks;
}

namespace {

// Typed or pasted text as the field takes it: valid UTF-8, without control characters; line
// breaks as "\n" in a multi-line field and as spaces (tabs too) in a single-line one.
std::string clean(std::string_view in, bool multiline) {
    // For example "a\r\nb\tc" becomes "a\nb\tc" in a multi-line field and "a b c" in a single-line
    // one: a carriage return with its line feed counts as one break.
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size();) {
        const std::size_t at = i;
        const char32_t c = utf8::next_or_replacement(in, i);
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i < in.size() && in[i] == '\n') ++i;
            out.push_back(multiline ? '\n' : ' ');
        } else if (c == '\t') {
            out.push_back(multiline ? '\t' : ' ');
        } else if (c < 0x20 || c == 0x7F) {
            continue;
        } else if (c == utf8::REPLACEMENT && i - at == 1) {
            // A genuine U+FFFD takes three bytes in UTF-8, so one that came from a single byte
            // stands for a malformed byte. The character is written out in its place, while the
            // branch below copies bytes as they are.
            utf8::append(out, c);
        } else {
            out.append(in.substr(at, i - at));
        }
    }
    return out;
}

// Inserts at the caret when nothing is selected. The start is taken before the text changes, and
// the cursor collapses behind the new text.
void replace(std::string& text, TextCursor& c, std::string_view with) {
    const std::size_t a = c.start();
    text.replace(a, c.end() - a, with);
    c.caret = c.anchor = a + with.size();
}

}  // namespace

// Needs no window, and `layout` may be null: rows are then the text's lines. When given, it has to
// be the layout of `text` as it stands now, because its offsets are used directly. Events the
// field has no use for return an empty outcome.
EditOutcome apply_event(std::string& text, EditState& state, const input::Event& event, const EditRules& rules,
                        const FieldLayout* layout) {
    EditOutcome out;
    TextCursor& c = state.cursor;
    c = clamp_cursor(text, c);
    // Taken after the clamping, so that bringing a stray cursor back into the text does not count
    // as a move.
    const TextCursor before = c;

    if (const auto* typed = std::get_if<input::Text>(&event)) {
        if (rules.read_only) return out;
        const std::string t = clean(typed->text, rules.multiline);
        if (t.empty()) return out;
        replace(text, c, t);
        state.preferred_x.reset();
        out.changed = out.moved = true;
        return out;
    }
    const auto* key = std::get_if<input::KeyEvent>(&event);
    if (!key || !key->pressed) return out;
    const input::Modifiers& m = key->modifiers;
    // Ctrl counts for both: with an arrow it moves by words, with Home or End it goes to the ends
    // of the whole text.
    const bool cmd = m.command || m.ctrl || m.mac_cmd;
    const bool word = m.ctrl || m.alt;
    const bool vertical = key->key == input::Key::ArrowUp || key->key == input::Key::ArrowDown ||
                          key->key == input::Key::PageUp || key->key == input::Key::PageDown;
    // The remembered column lasts only through a run of vertical moves; any other key pressed ends
    // it.
    if (!vertical) state.preferred_x.reset();

    // A move of the caret, the selection following with Shift.
    const auto move_to = [&](std::size_t to) {
        c.caret = std::min(to, text.size());
        if (!m.shift) c.anchor = c.caret;
    };
    const auto row_range = [&](std::size_t at) -> std::pair<std::size_t, std::size_t> {
        if (layout) return layout->row_range(at);
        if (!rules.multiline) return {0, text.size()};
        // The search starts one byte before `at`, so a caret right after a break finds that break.
        // In "ab\ncd", offset 4 gives 3 to 5.
        const std::size_t a = at == 0 ? 0 : text.rfind('\n', at - 1);
        const std::size_t b = text.find('\n', at);
        return {a == std::string::npos || at == 0 ? 0 : a + 1, b == std::string::npos ? text.size() : b};
    };
    const auto copy = [&] {
        if (!c.has_selection()) return;
        if (clipboard_hooks().write) clipboard_hooks().write(text.substr(c.start(), c.end() - c.start()));
    };
    // An empty range changes nothing, so Backspace at the text's start or Cut without a selection
    // does not report an edit.
    const auto erase = [&](std::size_t a, std::size_t b) {
        if (rules.read_only || a >= b) return;
        text.erase(a, b - a);
        c.caret = c.anchor = a;
        out.changed = true;
    };
    const auto paste = [&] {
        if (rules.read_only || !clipboard_hooks().read) return;
        const std::optional<std::string> got = clipboard_hooks().read();
        if (!got) return;
        const std::string t = clean(*got, rules.multiline);
        if (t.empty()) return;
        replace(text, c, t);
        out.changed = true;
    };

    switch (key->key) {
    case input::Key::ArrowLeft:
        // With a selection the arrow only collapses it to that side and moves no further. Left and
        // right here mean earlier and later in the text, also where the text runs right to left.
        if (c.has_selection() && !m.shift) move_to(c.start());
        else move_to(word ? words::previous_start(text, c.caret) : graphemes::previous(text, c.caret));
        break;
    case input::Key::ArrowRight:
        if (c.has_selection() && !m.shift) move_to(c.end());
        else move_to(word ? words::next_end(text, c.caret) : graphemes::next(text, c.caret));
        break;
    case input::Key::Home: move_to(cmd ? 0 : row_range(c.caret).first); break;
    case input::Key::End: move_to(cmd ? text.size() : row_range(c.caret).second); break;
    case input::Key::ArrowUp:
    case input::Key::ArrowDown:
    case input::Key::PageUp:
    case input::Key::PageDown: {
        const bool up = key->key == input::Key::ArrowUp || key->key == input::Key::PageUp;
        const bool page = key->key == input::Key::PageUp || key->key == input::Key::PageDown;
        if (!rules.multiline || cmd) {
            move_to(up ? 0 : text.size());
            break;
        }
        if (!layout) {
            // Without a layout a row is a line of the text; the column is kept in bytes.
            const auto [a, b] = row_range(c.caret);
            const std::size_t col = c.caret - a;
            if (up) {
                if (a == 0) move_to(0);
                else {
                    const auto [pa, pb] = row_range(a - 1);
                    move_to(graphemes::floor(text, std::min(pa + col, pb)));
                }
            } else {
                if (b >= text.size()) move_to(text.size());
                else {
                    const auto [na, nb] = row_range(b + 1);
                    move_to(graphemes::floor(text, std::min(na + col, nb)));
                }
            }
            break;
        }
        // Set by the first vertical move and reused by the next ones, so a caret that passes
        // through a short line comes back to its column on a longer one.
        if (!state.preferred_x) state.preferred_x = layout->caret(c.caret).x;
        const int rows = page ? std::max(1, rules.page_rows) : 1;
        move_to(layout->vertical(c.caret, up ? -rows : rows, *state.preferred_x));
        break;
    }
    case input::Key::Backspace:
        if (c.has_selection()) erase(c.start(), c.end());
        else erase(word ? words::previous_start(text, c.caret) : graphemes::previous(text, c.caret), c.caret);
        break;
    case input::Key::Delete:
        if (m.shift && !cmd && c.has_selection()) {  // Shift+Delete: cut
            copy();
            erase(c.start(), c.end());
        } else if (c.has_selection()) {
            erase(c.start(), c.end());
        } else {
            erase(c.caret, word ? words::next_end(text, c.caret) : graphemes::next(text, c.caret));
        }
        break;
    case input::Key::Enter:
        // Reported for every kind of field, including a read-only one; only an editable multi-line
        // field also takes the line break, in place of any selection.
        out.enter = true;
        if (rules.multiline && !rules.read_only) {
            replace(text, c, "\n");
            out.changed = true;
        }
        break;
    case input::Key::Escape: out.escape = true; break;
    case input::Key::Tab: out.tab = true; break;
    case input::Key::Copy: copy(); break;
    case input::Key::Cut:
        // Copying comes first, as the selection is gone after `erase`. In a read-only field
        // `erase` does nothing and the key acts as a copy.
        copy();
        erase(c.start(), c.end());
        break;
    case input::Key::Paste: paste(); break;
    case input::Key::Insert:
        if (cmd) copy();
        else if (m.shift) paste();
        break;
    case input::Key::A:
        if (cmd) {
            c.anchor = 0;
            c.caret = text.size();
        }
        break;
    case input::Key::C:
        if (cmd) copy();
        break;
    case input::Key::X:
        if (cmd) {
            copy();
            erase(c.start(), c.end());
        }
        break;
    case input::Key::V:
        if (cmd) paste();
        break;
    default: break;
    }
    // An edit can leave the caret where it was, as Delete does without a selection, so callers
    // have to look at `changed` as well.
    out.moved = c != before;
    return out;
}

// ---- focus

namespace {

// One record serves all fields of the process, so at most one has the focus. An owner of 0 means
// none.
struct FocusRecord {
    std::uint32_t owner = 0;
    bool multiline = false;
    std::uint64_t seen = 0;  // the frame in which the owner was last laid out
    const void* context = nullptr;  // the toolkit context whose frames those are
    // A field the focus was handed to (`hand_text_focus`) and the frame that handed it.
    std::uint32_t handed = 0;
    std::uint64_t handed_in = 0;
};

FocusRecord& focus_record() {
    static FocusRecord r;
    return r;
}

std::uint64_t frame_number() {
    return ImGui::GetCurrentContext() ? static_cast<std::uint64_t>(ImGui::GetFrameCount()) : 0;
}

// The owner, unless it was not laid out during the last frame (its panel or dialog closed).
std::uint32_t focus_owner() {
    FocusRecord& r = focus_record();
    // A last-seen frame later than the present one means that the counter started over, as with a
    // new context at the old one's address; the record is dropped then too.
    const std::uint64_t frame = frame_number();
    // Ids and frame numbers of another toolkit context mean nothing in this one.
    if (r.context != ImGui::GetCurrentContext() || r.seen > frame) r = {0, false, 0, ImGui::GetCurrentContext(), 0, 0};
    // One frame of grace, because the owner renews `seen` only when it is shown. Seen in frame 10,
    // it still owns the focus throughout frame 11 and loses it in frame 12.
    if (r.owner && r.seen + 1 < frame) r.owner = 0;
    return r.owner;
}

}  // namespace

TextFocus text_focus() {
    const std::uint32_t owner = focus_owner();
    if (!owner) return {};
    return {owner, focus_record().multiline, focus_record().seen};
}

bool multiline_text_focused() {
    const TextFocus f = text_focus();
    return f.any() && f.multiline;
}

void clear_text_focus() { focus_record().owner = 0; }

// The field with this id need not have been shown yet. Handed over in frame 20, the focus waits
// through frame 21 and lapses in 22 if no such field appears. `multiline` is a placeholder until
// the field records its own.
void hand_text_focus(std::uint32_t id) {
    (void)focus_owner();  // a record of another context is dropped first
    FocusRecord& r = focus_record();
    r.owner = r.handed = id;
    r.multiline = false;
    r.seen = r.handed_in = frame_number();
}

// ---- the widget

namespace {

// What a field keeps between frames, under its id.
struct FieldState {
    EditState edit;
    FieldLayout layout;
    std::string shown;            // the text as the field last showed it
    Vec2 scroll;                  // points scrolled, right and down
    bool had_focus = false;
    bool edited = false;          // edited since it took the focus
    bool dragging = false;        // a press on it selects while the pointer moves
    double activity = 0;          // when the caret last moved: it shows at once, then blinks
    // A single-line field's own history since it took the focus: Ctrl+Z and Ctrl+Shift+Z (or
    // Ctrl+Y) step through it; a run of typing is one step.
    struct Step {
        std::string text;
        TextCursor cursor;
    };
    std::vector<Step> undo, redo;
    bool typing = false;  // the last change was typed text
};

// Which step of its history a key asks a field for: -1 back, 1 forward, 0 none.
int history_step(const input::Event& e) {
    const auto* k = std::get_if<input::KeyEvent>(&e);
    if (!k || !k->pressed) return 0;
    const input::Modifiers& m = k->modifiers;
    // With Alt held the combination is not taken as undo or redo.
    if (!(m.command || m.ctrl || m.mac_cmd) || m.alt) return 0;
    if (k->key == input::Key::Z) return m.shift ? 1 : -1;
    return k->key == input::Key::Y && !m.shift ? 1 : 0;
}

constexpr std::size_t HISTORY_STEPS = 100;

// ImGui's colours have straight alpha; the channels here are multiplied by it. An orange of (1,
// 0.5, 0) at half alpha becomes 128, 64, 0, 128.
Rgba rgba(const ImVec4& c) {
    const auto ch = [&](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    const float a = std::clamp(c.w, 0.0f, 1.0f);
    return {ch(c.x * a), ch(c.y * a), ch(c.z * a), ch(a)};
}

Rgba style_colour(ImGuiCol col) { return rgba(ImGui::GetStyleColorVec4(col)); }

}  // namespace

TextField::TextField(std::string_view key, bool multiline) : key_(key), multiline_(multiline) {}

TextField TextField::singleline(std::string_view key) { return TextField(key, false); }
TextField TextField::multiline(std::string_view key) { return TextField(key, true); }

TextField& TextField::hint(std::string_view english) {
    hint_ = english;
    return *this;
}
TextField& TextField::read_only(bool on) {
    read_only_ = on;
    return *this;
}
TextField& TextField::enabled(bool on) {
    enabled_ = on;
    return *this;
}
TextField& TextField::width(float points) {
    // A width that is not finite or not above zero is ignored, which leaves the one set before, or
    // the default from ImGui's item width.
    if (std::isfinite(points) && points > 0) width_ = points;
    return *this;
}
TextField& TextField::rows(int count) {
    rows_ = std::clamp(count, 1, 1000);
    return *this;
}
TextField& TextField::grow(bool on) {
    grow_ = on;
    return *this;
}
TextField& TextField::font(FontSelection f) {
    font_ = std::move(f);
    return *this;
}
TextField& TextField::focus() {
    // Asks for the focus at each `show` of this object, so a caller sets it only in the frame in
    // which the field should take it.
    focus_ = true;
    return *this;
}
TextField& TextField::tab_ends(bool on) {
    // Has an effect in single-line fields only; without it Tab is neither reported nor acted on by
    // the field.
    tab_ends_ = on;
    return *this;
}
TextField& TextField::place(TextCursor cursor) {
    place_ = cursor;
    return *this;
}

// Call it inside an ImGui window, once a frame for each field: the focus lapses when a field is
// left out. `text` is edited in place. The steps depend on their order, as the click and the keys
// need a current layout and the painting needs their results.
TextFieldResponse TextField::show(std::string& text) {
    TextFieldResponse resp;
    TextContext& ctx = text_context();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImGuiIO& io = ImGui::GetIO();
    const ImGuiStyle& style = ImGui::GetStyle();
    // The id comes from the window's id stack and the key, so two fields with the same key in the
    // same scope would share cursor, scroll and history.
    const ImGuiID id = window->GetID(key_.data(), key_.data() + key_.size());
    // Beside the item's click state, which `response` keeps under the id itself.
    FieldState& st = memory().get_or(MemoryKey{pane_key(id).value ^ (3ULL << 40)}, FieldState{});
    const std::uint64_t frame = frame_number();
    const double now = ImGui::GetTime();

    // Resync: a text changed from outside (an undo, a rejected edit, the canvas) is taken as it
    // is, and the caret kept within it.
    if (text != st.shown) {
        // The history goes as well, since its steps belong to a text that was replaced. With
        // "hello" and the caret at 5, a change to "hi" leaves the caret at 2.
        st.edit.cursor = clamp_cursor(text, st.edit.cursor);
        st.edit.preferred_x.reset();
        st.shown = text;
        st.undo.clear();
        st.redo.clear();
    }
    if (place_) {
        st.edit.cursor = clamp_cursor(text, *place_);
        st.edit.preferred_x.reset();
    }

    FieldLayout::Options options;
    options.format.font = font_ ? *font_ : FontSelection{};
    options.format.colour = style_colour(enabled_ ? ImGuiCol_Text : ImGuiCol_TextDisabled);
    options.multiline = multiline_;
    const float row_h = ctx.row_height(options.format.font);
    const Vec2 pad{style.FramePadding.x, style.FramePadding.y};
    // The default never falls below four row heights, so the field stays usable in a narrow
    // window.
    const float width = width_ ? *width_ : std::max(ImGui::CalcItemWidth(), 4 * row_h);
    const float inner_w = std::max(1.0f, width - 2 * pad.x);
    // A multi-line field wraps within its width, less the scroll bar's (none when it grows).
    const bool grows = multiline_ && grow_;
    const float bar = multiline_ && !grows ? std::max(2.0f, style.ScrollbarSize * 0.5f) : 0;
    options.wrap_width = inner_w - bar;
    st.layout.update(ctx, text, options);
    float inner_h = multiline_ ? static_cast<float>(rows_) * row_h : row_h;
    // The height is settled before the frame's keys are read, so a growing field that gains a line
    // now becomes taller in the next frame.
    if (grows) inner_h = std::max(inner_h, st.layout.size().y);

    const ImVec2 pos = window->DC.CursorPos;
    const ImRect bb(pos, ImVec2(pos.x + width, pos.y + inner_h + 2 * pad.y));
    ImGui::ItemSize(bb, style.FramePadding.y);
    const bool visible = ImGui::ItemAdd(bb, id);
    bool hovered = false, held = false;
    // Reacts to the button going down and not to its release, so that the caret is placed at once
    // and a drag can begin. A disabled field skips the call and stays neither hovered nor held.
    const bool pressed = enabled_ && ImGui::ButtonBehavior(bb, id, &hovered, &held, ImGuiButtonFlags_PressedOnClick);
    resp.item = response();
    // A growing field leaves the wheel to the window around it.
    if (multiline_ && !grows && hovered) ImGui::SetItemUsingMouseWheel();

    // Focus: taken by a press on the field or when asked, given up by a press elsewhere, by
    // Escape and (single-line) Enter, and by being disabled.
    bool focused = enabled_ && focus_owner() == id;
    const auto take_focus = [&] {
        focused = true;
        focus_record().owner = id;
        focus_record().multiline = multiline_;
        focus_record().seen = frame;
    };
    if (enabled_ && (focus_ || pressed)) take_focus();
    else if (focused && io.MouseClicked[0] && !hovered) focused = false;
    // Gives up the record only while this field is its owner; another field may have taken the
    // focus earlier in the frame.
    if (!focused && focus_record().owner == id) focus_record().owner = 0;
    // Focus given by a call or handed over by Tab takes the toolkit's own focus too, so that
    // a button focused before (a toggle just clicked) does not take Enter or Space.
    if (focused && !pressed && (focus_ || focus_record().handed == id)) ImGui::SetFocusID(id, window);
    // Keys read: none while the frame's keys are the canvas's (the field took the focus during
    // it), none in the frame that handed the focus over.
    bool quiet = key_route() == KeyRoute::Canvas;
    if (focus_record().handed == id) {
        if (focused && !pressed) {
            // A focus handed over selects the whole text, so that typing replaces it; with a press
            // in the same frame, the mouse places the caret instead.
            st.edit.cursor = {text.size(), 0};
            st.edit.preferred_x.reset();
        }
        // The key that handed the focus over is still among this frame's events and would be read
        // a second time. The mark stays until a later frame, so the field reads keys from then on.
        quiet = quiet || focus_record().handed_in == frame;
        if (focus_record().handed_in != frame) focus_record().handed = 0;
    }

    // The screen position of the text's top left corner, with the scroll as it stood before this
    // frame's input. The layout knows nothing of scrolling, so the pointer is made relative to
    // this point before it is passed to `hit`.
    const Vec2 origin{bb.Min.x + pad.x - st.scroll.x, bb.Min.y + pad.y - st.scroll.y};
    const Vec2 pointer{io.MousePos.x - origin.x, io.MousePos.y - origin.y};
    bool caret_moved = place_.has_value();
    if (pressed) {
        const std::size_t at = st.layout.hit(pointer);
        if (io.MouseDoubleClicked[0]) st.edit.cursor = words::around(text, at);
        else if (io.KeyShift) st.edit.cursor.caret = at;
        else st.edit.cursor = {at, at};
        st.edit.preferred_x.reset();
        // A double click does not start a drag: the slightest movement would pull the caret out of
        // the word just selected. In a drag only the caret follows the pointer and the anchor
        // stays where the press was.
        st.dragging = !io.MouseDoubleClicked[0];
        caret_moved = true;
    } else if (st.dragging && held && focused) {
        const std::size_t at = st.layout.hit(pointer);
        caret_moved = at != st.edit.cursor.caret;
        st.edit.cursor.caret = at;
    }
    if (!io.MouseDown[0]) st.dragging = false;

    // The frame's keys and text, in the order they came; the history starts with the focus.
    if (focused && !st.had_focus) {
        st.undo.clear();
        st.redo.clear();
        st.typing = false;
    }
    bool text_changed = false;
    if (focused && !quiet) {
        // A page is one row less than fits, so a row stays in sight as a guide: a height of 100
        // with rows of 20 moves by 4. It is never less than 1.
        const EditRules rules{multiline_, read_only_, std::max(1, static_cast<int>(inner_h / std::max(1.0f, row_h)) - 1)};
        for (const input::Event& e : frame_events()) {
            // Once Enter, Escape or Tab has given up the focus, the rest of the frame's keys are
            // no longer this field's.
            if (!focused) break;
            if (!std::holds_alternative<input::KeyEvent>(e) && !std::holds_alternative<input::Text>(e)) continue;
            // An earlier event of this frame may have changed the text, and the next one may ask
            // the layout for rows. The call returns at once when nothing differs.
            if (text_changed) st.layout.update(ctx, text, options);
            EditOutcome o;
            const int step = multiline_ || read_only_ ? 0 : history_step(e);
            if (step != 0) {
                // Undo and redo are the same step with the stacks exchanged: the present state
                // goes onto one and the top of the other replaces it. After typing "ab" into an
                // empty field, Ctrl+Z puts "ab" on `redo` and brings back "".
                auto& from = step < 0 ? st.undo : st.redo;
                auto& to = step < 0 ? st.redo : st.undo;
                if (!from.empty()) {
                    to.push_back({text, st.edit.cursor});
                    text = std::move(from.back().text);
                    st.edit.cursor = clamp_cursor(text, from.back().cursor);
                    from.pop_back();
                    o.changed = o.moved = true;
                }
                st.typing = false;
            } else {
                // Copied before the event runs, because `apply_event` changes text and cursor in
                // place.
                FieldState::Step before{text, st.edit.cursor};
                o = apply_event(text, st.edit, e, rules, &st.layout);
                const bool typed = std::holds_alternative<input::Text>(e);
                if (o.changed && !multiline_) {
                    // Only the first of a run of typed texts stores a step. Typing "a", "b", "c"
                    // into an empty field stores "" once, and one undo removes all three.
                    if (!(typed && st.typing)) {
                        st.undo.push_back(std::move(before));
                        if (st.undo.size() > HISTORY_STEPS) st.undo.erase(st.undo.begin());
                    }
                    st.redo.clear();
                }
                // A caret move or any other edit ends the run; a key that did neither leaves it
                // open.
                if (o.changed || o.moved) st.typing = typed && o.changed;
            }
            if (o.changed) {
                text_changed = true;
                resp.changed = true;
                st.edited = true;
            }
            caret_moved = caret_moved || o.moved || o.changed;
            if (o.enter) {
                resp.enter_pressed = true;
                if (!multiline_) focused = false;
            }
            if (o.escape) {
                // The text stays as edited; whether Escape puts back an earlier value is left to
                // the caller.
                resp.escape_pressed = true;
                focused = false;
            }
            if (o.tab && tab_ends_ && !multiline_) {
                resp.tab_pressed = true;
                resp.tab_back = std::get<input::KeyEvent>(e).modifiers.shift;
                focused = false;
            }
        }
        if (!focused && focus_record().owner == id) focus_record().owner = 0;
    }
    if (text_changed) {
        st.layout.update(ctx, text, options);
        // Without this the next frame would take the field's own edit for a change from outside
        // and clear the history.
        st.shown = text;
    }

    resp.has_focus = focused;
    resp.layout = &st.layout;
    resp.text_origin = origin;
    resp.activated = focused && !st.had_focus;
    resp.deactivated = !focused && st.had_focus;
    // Has to be read before the next line resets `edited` for a field that has lost the focus.
    resp.deactivated_after_edit = resp.deactivated && st.edited;
    if (resp.activated || resp.deactivated) st.edited = st.edited && focused;
    if (resp.deactivated) st.edit.cursor.anchor = st.edit.cursor.caret;
    st.had_focus = focused;
    if (focused) {
        focus_record().owner = id;
        focus_record().multiline = multiline_;
        // Renews the owner's frame, which is what keeps the focus alive until the next `show`.
        focus_record().seen = frame;
    }
    if (caret_moved || resp.activated) st.activity = now;

    // Scrolling: the wheel over a multi-line field, and the caret kept in view after it moved.
    const Vec2 content = st.layout.size();
    // One point more than the text's width leaves room for the caret behind the last character.
    const float max_x = std::max(0.0f, content.x + 1 - inner_w);
    const float max_y = std::max(0.0f, content.y - inner_h);
    if (multiline_ && !grows && hovered && io.MouseWheel != 0) st.scroll.y -= io.MouseWheel * 3 * row_h;
    // Only a caret that moved pulls the view along, so the wheel can scroll it out of sight. With
    // an inner width of 100 and the caret at 130, the scroll becomes 31 and the caret shows at 99.
    if (caret_moved && focused) {
        const FieldLayout::Caret c = st.layout.caret(st.edit.cursor.caret);
        if (!multiline_) {
            if (c.x - st.scroll.x > inner_w - 1) st.scroll.x = c.x - inner_w + 1;
            if (c.x < st.scroll.x) st.scroll.x = c.x;
        }
        if (c.bottom - st.scroll.y > inner_h) st.scroll.y = c.bottom - inner_h;
        // Tested after the bottom edge, so that the row's top wins when the row is taller than the
        // field.
        if (c.top < st.scroll.y) st.scroll.y = c.top;
        if (grows)
            ImGui::ScrollToRect(window,
                                ImRect(origin.x + c.x, origin.y + c.top, origin.x + c.x + 1, origin.y + c.bottom),
                                ImGuiScrollFlags_KeepVisibleEdgeY);
    }
    // The limits apply in every frame, which also brings the view back after the text has become
    // shorter.
    st.scroll.x = multiline_ ? 0 : std::clamp(st.scroll.x, 0.0f, max_x);
    st.scroll.y = multiline_ && !grows ? std::clamp(st.scroll.y, 0.0f, max_y) : 0;

    if (enabled_ && (hovered || held)) set_cursor(Cursor::Text);

    // Only the drawing is skipped for a field outside the window's visible part; the keys, focus
    // and scroll above were handled all the same.
    if (visible) {
        DrawListPainter painter;
        const Rect frame_rect{bb.Min.x, bb.Min.y, bb.Max.x, bb.Max.y};
        painter.rect_fill(frame_rect, style_colour(hovered && enabled_ ? ImGuiCol_FrameBgHovered : ImGuiCol_FrameBg),
                          style.FrameRounding);
        if (focused) painter.rect_inside(frame_rect, 1, style_colour(ImGuiCol_NavHighlight), style.FrameRounding);
        else if (style.FrameBorderSize > 0)
            painter.rect_inside(frame_rect, style.FrameBorderSize, style_colour(ImGuiCol_Border), style.FrameRounding);
        const Rect inner{bb.Min.x + pad.x, bb.Min.y + pad.y, bb.Max.x - pad.x, bb.Max.y - pad.y};
        // A single-line field shows its padding's worth of text beyond the inner edge: the
        // caret at the end stays visible.
        const Rect clip = multiline_ ? inner : Rect{inner.x0 - 1, bb.Min.y, inner.x1 + 1, bb.Max.y};
        painter.push_clip(clip);
        const Vec2 sel_origin = origin;
        // Painted before the text, so that the letters stand on top of the selection's colour.
        if (focused && st.edit.cursor.has_selection()) {
            const Rgba sel = style_colour(ImGuiCol_TextSelectedBg);
            for (const Rect& r : st.layout.selection_rects(st.edit.cursor.start(), st.edit.cursor.end()))
                painter.rect_fill({r.x0 + sel_origin.x, r.y0 + sel_origin.y, r.x1 + sel_origin.x, r.y1 + sel_origin.y}, sel);
        }
        if (text.empty() && !hint_.empty()) {
            TextFormat hf = options.format;
            hf.colour = style_colour(ImGuiCol_TextDisabled);
            TextJob job = TextJob::single(shown_text(hint_), hf);
            job.wrap.max_width = multiline_ ? options.wrap_width : std::max(1.0f, inner_w);
            // A one-line hint wider than its field is cut with "…", never mid-letter at the edge.
            if (!multiline_) {
                job.wrap.max_rows = 1;
                job.wrap.break_anywhere = true;
            }
            ctx.paint(painter, origin, *ctx.layout(job));
        } else {
            Rect shown{st.scroll.x, st.scroll.y, st.scroll.x + inner_w, st.scroll.y + inner_h};
            // A growing field paints only the part its window shows.
            if (grows) {
                const ImRect& c = window->ClipRect;
                // Cuts the range to the window's clip rectangle, moved into the text's
                // coordinates, so that a long text does not paint its hidden paragraphs.
                shown = {shown.x0, std::max(shown.y0, c.Min.y - origin.y), shown.x1, std::min(shown.y1, c.Max.y - origin.y)};
            }
            st.layout.paint(ctx, painter, origin, shown);
        }
        // The caret: hidden while a selection shows; on for half a blink after it moved.
        if (focused && !st.edit.cursor.has_selection()) {
            const double since = std::max(0.0, now - st.activity);
            const double phase = std::fmod(since, 2 * CARET_BLINK);
            if (phase < CARET_BLINK) {
                const FieldLayout::Caret c = st.layout.caret(st.edit.cursor.caret);
                const float ppp = painter.pixels_per_point();
                // Places the line at the centre of a device pixel so that it stays sharp. At 2
                // pixels per point, 10.3 rounds to 10.5 and becomes 10.75.
                const float x = std::round((origin.x + c.x) * ppp) / ppp + 0.5f / ppp;
                painter.line({x, origin.y + c.top}, {x, origin.y + c.bottom}, std::max(1.0f, 1.0f / ppp),
                             style_colour(ImGuiCol_Text));
            }
            // Asks for a frame just when the caret next turns on or off instead of painting
            // without pause. A quarter into the dark half, the wait is three quarters of
            // `CARET_BLINK`, turned from seconds into milliseconds.
            request_repaint_after((CARET_BLINK - std::fmod(phase, CARET_BLINK)) * 1000.0);
        }
        // The clip ends here because the scroll bar reaches into the padding, outside the text's
        // area.
        painter.pop_clip();
        // The scroll bar of a multi-line field whose text is taller than it.
        if (multiline_ && content.y > inner_h) {
            const float track = inner.height();
            // The thumb shows the visible share of the text but is never shorter than a row. With
            // a track and height of 100 and a text of 400 it is 25 long, and scrolled halfway it
            // begins 37.5 down.
            const float thumb = std::max(row_h, track * inner_h / content.y);
            const float y0 = inner.y0 + (track - thumb) * (max_y > 0 ? st.scroll.y / max_y : 0);
            painter.rect_fill({bb.Max.x - pad.x / 2 - bar, y0, bb.Max.x - pad.x / 2, y0 + thumb},
                              style_colour(ImGuiCol_ScrollbarGrab), bar / 2);
        }
    }

    // Recorded even when the field was not drawn, with the text as this frame's keys left it.
    if (WidgetLog* log = active_log())
        log->record({id, multiline_ ? "textEditMultiline" : "textEdit", key_, text, {bb.Min.x, bb.Min.y, bb.Max.x, bb.Max.y},
                     enabled_, false, focused});
    return resp;
}

// The `TextField` made here lasts only for the call; cursor, scroll and history carry over because
// they are stored under the id derived from `key`.
TextFieldResponse text_edit(std::string_view key, std::string& text, std::string_view hint) {
    return TextField::singleline(key).hint(hint).show(text);
}

TextFieldResponse text_edit_multiline(std::string_view key, std::string& text, int rows, std::string_view hint) {
    return TextField::multiline(key).rows(rows).hint(hint).show(text);
}

}  // namespace brivane::ui::kit
