/*
 * Lays out and draws text that holds right-to-left writing, and hands all other text to the
 * ordinary text layout. Text is first screened cheaply, then ICU gives each byte a direction
 * level; lines are broken in reading order, each is rearranged into the order seen from left to
 * right, and the rows are joined and pushed to the right edge. Positions are byte offsets into
 * UTF-8, while ICU counts UTF-16 units, so two tables translate between them. Finished layouts are
 * kept in a cache inside the text context, guarded by its lock and emptied when the context's
 * generation changes. The widgets at the end go through that cache.
 */
#include "ui/rtl.h"

#include <imgui.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "json/utf8.h"
#include "ui/i18n.h"
#include "ui/kit/log.h"
#include "ui/kit/response.h"
#include "ui/kit/widgets.h"

namespace brivane::ui::rtl {

namespace utf8 = json::utf8;
using kit::GalleyRef;
using kit::TextJob;

namespace {

UCharDirection direction(char32_t c) { return u_charDirection(static_cast<UChar32>(c)); }

bool strong_rtl(char32_t c) {
    // Unicode gives Arabic letters a class of their own, apart from Hebrew and the other
    // right-to-left scripts, so both must be tested.
    const UCharDirection d = direction(c);
    return d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC;
}

bool has_strong_rtl(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        // A byte below 0x80 is a whole ASCII character in UTF-8 and never strongly right-to-left,
        // so the table lookup is skipped.
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        if (strong_rtl(utf8::next_or_replacement(s, i))) return true;
    }
    return false;
}

}  // namespace

// A quick screen that may say yes too often but spares plain text the full algorithm. Besides
// right-to-left letters it reports Arabic digits and the embedding, override and isolate marks,
// since these can change the order without any such letter. Callers settle a yes with
// `BidiInfo::has_rtl`.
bool may_have_rtl(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
    while (i < text.size()) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        switch (direction(utf8::next_or_replacement(text, i))) {
        case U_RIGHT_TO_LEFT:
        case U_RIGHT_TO_LEFT_ARABIC:
        case U_ARABIC_NUMBER:
        case U_FIRST_STRONG_ISOLATE:
        case U_LEFT_TO_RIGHT_EMBEDDING:
        case U_LEFT_TO_RIGHT_ISOLATE:
        case U_LEFT_TO_RIGHT_OVERRIDE:
        case U_POP_DIRECTIONAL_FORMAT:
        case U_POP_DIRECTIONAL_ISOLATE:
        case U_RIGHT_TO_LEFT_EMBEDDING:
        case U_RIGHT_TO_LEFT_ISOLATE:
        case U_RIGHT_TO_LEFT_OVERRIDE:
            return true;
        default:
            break;
        }
    }
    return false;
}

// Wraps the text in a first-strong isolate and its closing mark, so that its direction does not
// disturb the sentence it is put into. Text without a right-to-left letter comes back unchanged.
std::string isolate(std::string_view text) {
    if (!has_strong_rtl(text)) return std::string(text);
    std::string out = "\xE2\x81\xA8";  // U+2068
    out += text;
    out += "\xE2\x81\xA9";  // U+2069
    return out;
}

// ---------------------------------------------------------------------------------------------
// The bidirectional algorithm, by ICU over UTF-16.

struct BidiInfo::Impl {
    // ICU keeps a pointer to this text instead of copying it, so it must stay unchanged for as
    // long as `para` is in use.
    std::u16string u16;
    std::vector<std::int32_t> unit_of_byte;   // size bytes + 1
    std::vector<std::size_t> byte_of_unit;    // size units + 1
    std::vector<std::uint8_t> levels;         // per byte
    UBiDi* para = nullptr;
    UBiDi* line = nullptr;
    ~Impl() {
        // The line object refers to data of the paragraph object, so it is closed first.
        if (line) ubidi_close(line);
        if (para) ubidi_close(para);
    }
};

BidiInfo::BidiInfo(std::string_view text, std::optional<std::uint8_t> base_level) : impl_(std::make_unique<Impl>()) {
    Impl& m = *impl_;
    // One entry more than there are bytes, so that an end offset equal to the text's size can be
    // translated too.
    m.unit_of_byte.assign(text.size() + 1, 0);
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t at = i;
        const char32_t c = utf8::next_or_replacement(text, i);
        const auto unit = static_cast<std::int32_t>(m.u16.size());
        // Each byte of a character points to its first unit. For "a" followed by a two-byte Hebrew
        // letter, `unit_of_byte` is 0, 1, 1, 2 and `byte_of_unit` is 0, 1, 3.
        for (std::size_t k = at; k < i; ++k) m.unit_of_byte[k] = unit;
        // Characters past U+FFFF take two units, a surrogate pair: U+1F600 leaves 0xF600, which
        // gives 0xD83D and 0xDE00. Both units point back to the same byte, so the tables stay in
        // step.
        if (c >= 0x10000) {
            m.u16.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            m.u16.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
            m.byte_of_unit.push_back(at);
            m.byte_of_unit.push_back(at);
        } else {
            m.u16.push_back(static_cast<char16_t>(c));
            m.byte_of_unit.push_back(at);
        }
    }
    m.unit_of_byte[text.size()] = static_cast<std::int32_t>(m.u16.size());
    m.byte_of_unit.push_back(text.size());
    m.levels.assign(text.size(), 0);

    UErrorCode status = U_ZERO_ERROR;
    m.para = ubidi_open();
    m.line = ubidi_open();
    // A given level is reduced to its direction, 0 or 1. Without one, each paragraph takes the
    // direction of its first strong letter, and left-to-right when it has none.
    const UBiDiLevel level = base_level ? static_cast<UBiDiLevel>(*base_level & 1) : UBIDI_DEFAULT_LTR;
    ubidi_setPara(m.para, reinterpret_cast<const UChar*>(m.u16.data()), static_cast<int32_t>(m.u16.size()), level,
                  nullptr, &status);
    // On failure the text counts as one left-to-right paragraph: the levels stay 0, `has_rtl`
    // stays false, and the null `para` makes `visual_runs` return nothing.
    if (U_FAILURE(status)) {
        ubidi_close(m.para);
        m.para = nullptr;
        paragraphs_.push_back({0, text.size(), 0});
        return;
    }
    // ICU reports an error when asked for the levels of an empty text, so it is not asked.
    const UBiDiLevel* lv = m.u16.empty() ? nullptr : ubidi_getLevels(m.para, &status);
    if (lv && U_SUCCESS(status))
        for (std::size_t b = 0; b < text.size(); ++b) {
            m.levels[b] = lv[m.unit_of_byte[b]];
            // Odd levels run right to left, so a single odd one marks the whole text.
            has_rtl_ = has_rtl_ || (m.levels[b] & 1);
        }
    const int32_t count = ubidi_countParagraphs(m.para);
    for (int32_t p = 0; p < count; ++p) {
        int32_t start = 0, limit = 0;
        UBiDiLevel plevel = 0;
        status = U_ZERO_ERROR;
        ubidi_getParagraphByIndex(m.para, p, &start, &limit, &plevel, &status);
        if (U_FAILURE(status)) continue;
        // The limits are translated to bytes; a paragraph's end lies after its separator.
        paragraphs_.push_back({m.byte_of_unit[static_cast<std::size_t>(start)],
                               m.byte_of_unit[static_cast<std::size_t>(limit)], plevel});
    }
}

BidiInfo::~BidiInfo() = default;

const BidiInfo::Paragraph* BidiInfo::paragraph_at(std::size_t byte) const {
    // The end is exclusive, so an offset equal to the text's size belongs to no paragraph and
    // gives null.
    for (const Paragraph& p : paragraphs_)
        if (byte >= p.start && byte < p.end) return &p;
    return nullptr;
}

std::uint8_t BidiInfo::level_at(std::size_t byte) const {
    return byte < impl_->levels.size() ? impl_->levels[byte] : 0;
}

// The runs of [start, end) in the order they are seen from left to right, while each run's own
// offsets stay in reading order. Both offsets must fall on character boundaries. The ICU line
// object is reused, so one `BidiInfo` serves one call at a time.
std::vector<BidiInfo::Run> BidiInfo::visual_runs(std::size_t start, std::size_t end) const {
    std::vector<Run> runs;
    const Paragraph* p = paragraph_at(start);
    if (!p || !impl_->para || start >= end) return runs;
    // ICU accepts a line only within a single paragraph, so the range is cut at the paragraph's
    // end.
    end = std::min(end, p->end);
    Impl& m = *impl_;
    const int32_t s16 = m.unit_of_byte[start], e16 = m.unit_of_byte[end];
    UErrorCode status = U_ZERO_ERROR;
    ubidi_setLine(m.para, s16, e16, m.line, &status);
    // If ICU refuses the line, the whole range is returned as one run in the paragraph's
    // direction.
    if (U_FAILURE(status)) return {{start, end, p->level}};
    const int32_t count = ubidi_countRuns(m.line, &status);
    for (int32_t i = 0; i < count && U_SUCCESS(status); ++i) {
        int32_t logical = 0, length = 0;
        ubidi_getVisualRun(m.line, i, &logical, &length);
        // Run positions count from the line's start, so `s16` is added before they are translated
        // back to bytes.
        const std::size_t a = m.byte_of_unit[static_cast<std::size_t>(s16 + logical)];
        const std::size_t b = m.byte_of_unit[static_cast<std::size_t>(s16 + logical + length)];
        // Asked of the line, not the paragraph, because white space at the end of a line falls
        // back to the paragraph's level.
        runs.push_back({a, b, ubidi_getLevelAt(m.line, logical)});
    }
    return runs;
}

// ---------------------------------------------------------------------------------------------
// One visual line

namespace {

// The section holding the byte, else the first.
const kit::Section* section_at(const TextJob& job, std::size_t at) {
    for (const kit::Section& s : job.sections)
        if (at >= s.start && at < s.end) return &s;
    return job.sections.empty() ? nullptr : &job.sections.front();
}

// Swaps in the Arabic family of matching weight; for the semibold one the weight axis is also set
// to 600.
kit::TextFormat rtl_format(kit::TextFormat f) {
    if (f.font.family == SEMIBOLD) {
        f.font.family = std::string(ARABIC_SEMIBOLD);
        f.variations.push_back({kit::axis_tag("wght"), 600});
    } else {
        f.font.family = std::string(ARABIC);
    }
    return f;
}

// The text without bidi formatting characters.
std::string without_controls(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t at = i;
        const char32_t c = utf8::next_or_replacement(s, i);
        // The original bytes are copied rather than encoded again from the decoded character.
        if (!kit::text::is_bidi_control(c)) out.append(s.substr(at, i - at));
    }
    return out;
}

// Characters in reverse order, each replaced by its mirror.
std::string reversed_mirrored(std::string_view s) {
    std::vector<char32_t> cps;
    for (std::size_t i = 0; i < s.size();) {
        const char32_t c = utf8::next_or_replacement(s, i);
        if (!kit::text::is_bidi_control(c)) cps.push_back(c);
    }
    std::string out;
    out.reserve(s.size());
    // The order is turned and each bracket flipped, so a space followed by "(" becomes ")"
    // followed by a space.
    for (auto it = cps.rbegin(); it != cps.rend(); ++it) utf8::append(out, static_cast<char32_t>(u_charMirror(static_cast<UChar32>(*it))));
    return out;
}

// The callers have already chosen the line, so the job they start from neither wraps nor breaks at
// a newline.
TextJob line_job_base() {
    TextJob out;
    out.wrap = kit::TextWrapping{};
    out.break_on_newline = false;
    return out;
}

}  // namespace

// Rebuilds one line of the text as a job whose sections stand in the order seen, so that the
// ordinary layout can place them from left to right. Each run is split where the format changes.
// [start, end) is expected to lie in one paragraph, since `visual_runs` stops at the paragraph's
// end.
TextJob visual_line(const TextJob& job, const BidiInfo& bidi, std::size_t start, std::size_t end) {
    TextJob out = line_job_base();
    const std::string_view text(job.text);
    if (start < end && bidi.paragraph_at(start)) {
        for (const BidiInfo::Run& run : bidi.visual_runs(start, end)) {
            struct Piece {
                const kit::Section* section;
                std::size_t a, b;
            };
            std::vector<Piece> pieces;
            for (const kit::Section& s : job.sections) {
                const std::size_t a = std::max(s.start, run.start), b = std::min({s.end, run.end, text.size()});
                if (a < b) pieces.push_back({&s, a, b});
            }
            const bool rtl = run.right_to_left();
            // In a right-to-left run later text stands further left: sections [0, 4) and [4, 8)
            // are placed with the second one first.
            if (rtl) std::reverse(pieces.begin(), pieces.end());
            for (const Piece& p : pieces) {
                const std::string_view piece = text.substr(p.a, p.b - p.a);
                if (!rtl) {
                    out.append(without_controls(piece), p.section->leading_space, p.section->format);
                } else if (has_strong_rtl(piece)) {
                    // A piece with a right-to-left letter keeps its reading order here; only a
                    // piece without one, such as spaces or brackets, is turned round by hand
                    // below.
                    out.append(without_controls(piece), p.section->leading_space, rtl_format(p.section->format));
                } else {
                    out.append(reversed_mirrored(piece), p.section->leading_space, rtl_format(p.section->format));
                }
            }
        }
    }
    // An empty line still gets one empty section, so that it carries the format of the text at its
    // place.
    if (out.sections.empty()) {
        const kit::Section* s = section_at(job, start);
        out.append("", 0, s ? s->format : kit::TextFormat{});
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Layout

namespace {

float width_of(kit::TextContext& ctx, const TextJob& line) { return ctx.layout(line)->rect.width(); }

// Empty text is not white, so it never offers a place to break.
bool all_white(std::string_view s) {
    for (std::size_t i = 0; i < s.size();)
        if (!utf8::is_white_space(utf8::next_or_replacement(s, i))) return false;
    return !s.empty();
}

// The pieces of `job` within [start, end), rebased to a text of their own.
TextJob pieces_of(const TextJob& job, std::size_t start, std::size_t end) {
    TextJob out = line_job_base();
    out.text = job.text.substr(start, end - start);
    // Sections are clipped to the range and shifted: for [3, 8), sections [0, 5) and [5, 12)
    // become [0, 2) and [2, 5).
    for (const kit::Section& s : job.sections) {
        const std::size_t a = std::max(s.start, start), b = std::min(s.end, end);
        if (a < b) out.sections.push_back({s.leading_space, a - start, b - start, s.format});
    }
    return out;
}

// The last line of a cut-off text: shortened by grapheme clusters until it and the overflow
// text fit.
GalleyRef elided_line(kit::TextContext& ctx, const TextJob& job, const BidiInfo& bidi, std::size_t start,
                      std::size_t end) {
    TextJob line = pieces_of(job, start, end);
    // Taken before the loop, which may drop the last section along with its text.
    kit::TextFormat overflow_format = !line.sections.empty() ? line.sections.back().format
                                      : !job.sections.empty() ? job.sections.front().format
                                                              : kit::TextFormat{};
    const BidiInfo::Paragraph* para = bidi.paragraph_at(start);
    // The original paragraph's direction is kept; otherwise shortening the text or adding the
    // overflow text could turn the line round.
    const std::optional<std::uint8_t> base = para ? std::optional<std::uint8_t>(para->level) : std::nullopt;
    const float max_width = job.wrap.max_width;
    for (;;) {
        TextJob with = line;
        with.append(job.wrap.overflow_character, 0, overflow_format);
        // The order is worked out afresh on each pass, because the overflow text takes part in it.
        const BidiInfo b(with.text, base);
        GalleyRef g = ctx.layout(visual_line(with, b, 0, with.text.size()));
        // Empty text ends the loop even when the overflow text alone is too wide, so the loop
        // always finishes.
        if (!(g->rect.width() > max_width) || line.text.empty()) return g;
        const std::vector<std::size_t> bounds = kit::text::grapheme_boundaries(line.text);
        // The last but one boundary is where the last cluster starts: boundaries 0, 1, 3 cut at 1.
        // With a single cluster left, the cut is 0.
        const std::size_t cut = bounds.size() >= 2 ? bounds[bounds.size() - 2] : 0;
        line.text.resize(cut);
        for (kit::Section& s : line.sections) {
            s.start = std::min(s.start, cut);
            s.end = std::min(s.end, cut);
        }
        // Sections that lost all their text are removed, so the last one left still ends where the
        // text does.
        std::erase_if(line.sections, [](const kit::Section& s) { return s.start >= s.end; });
    }
}

}  // namespace

GalleyRef layout_uncached(kit::TextContext& ctx, const TextJob& given) {
    if (!may_have_rtl(given.text)) return ctx.layout(given);
    {
        // The screen above can report text whose levels all turn out left-to-right; that goes to
        // the ordinary layout as well.
        const BidiInfo probe(given.text);
        if (!probe.has_rtl()) return ctx.layout(given);
    }
    TextJob job = given;
    // Each newline byte becomes one space byte, so the sections' offsets still fit the text.
    if (!job.break_on_newline)
        for (char& c : job.text)
            if (c == '\n' || c == '\r') c = ' ';
    const std::string_view text(job.text);
    const BidiInfo bidi(text);
    const bool limited = std::isfinite(job.wrap.max_width);

    // Byte ranges in reading order. For "a\n\nb" they are [0, 1), [2, 2) and [3, 4), the empty one
    // keeping the blank line.
    std::vector<std::pair<std::size_t, std::size_t>> lines;
    std::size_t ps = 0;
    for (;;) {
        std::size_t pe = text.find('\n', ps);
        if (pe == std::string_view::npos) pe = text.size();
        // The paragraph is measured whole first, and walked cluster by cluster only when it is too
        // wide.
        if (!limited || !(width_of(ctx, visual_line(job, bidi, ps, pe)) > job.wrap.max_width)) {
            lines.emplace_back(ps, pe);
        } else {
            const std::vector<std::size_t> bounds = kit::text::grapheme_boundaries(text.substr(ps, pe - ps));
            std::size_t line_start = ps;
            std::optional<std::size_t> last_break;
            for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
                const std::size_t cs = ps + bounds[k], ce = ps + bounds[k + 1];
                // The first cluster of a line is accepted whatever its width, so each line holds
                // at least one and the walk moves forward.
                if (cs != line_start &&
                    width_of(ctx, visual_line(job, bidi, line_start, ce)) > job.wrap.max_width) {
                    // Breaks after the last white space on the line when there is one and breaking
                    // anywhere is not asked for, else before the cluster that does not fit. With
                    // room for four clusters, two letters, a space and two letters break after the
                    // space, which stays on the first line.
                    const std::size_t at =
                        last_break && *last_break > line_start && !job.wrap.break_anywhere ? *last_break : cs;
                    lines.emplace_back(line_start, at);
                    line_start = at;
                }
                if (all_white(text.substr(cs, ce - cs))) last_break = ce;
            }
            lines.emplace_back(line_start, pe);
        }
        if (pe >= text.size()) break;
        ps = pe + 1;
        if (ps == text.size()) break;  // a final "\n": its empty line comes below
    }
    if (!text.empty() && text.back() == '\n') lines.emplace_back(text.size(), text.size());

    bool cut = false;
    // Rows beyond the limit are dropped, and the last one kept is marked with the overflow text.
    if (lines.size() > job.wrap.max_rows) {
        lines.resize(job.wrap.max_rows);
        cut = true;
    }
    std::vector<GalleyRef> parts;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto [s, e] = lines[i];
        if (cut && i + 1 == lines.size())
            parts.push_back(elided_line(ctx, job, bidi, s, e));
        else
            parts.push_back(ctx.layout(visual_line(job, bidi, s, e)));
    }
    std::shared_ptr<kit::Galley> galley = ctx.concat(parts);
    // The job as given, not the copy whose newlines were replaced: the cache compares this one
    // with later requests.
    galley->job = given;
    galley->elided = galley->elided || cut;
    // Every line flush right.
    const float width = galley->rect.width();
    bool first = true;
    for (kit::Row& row : galley->rows) {
        // The widest row moves by 0; in a layout 100 wide, a row ending at 70 moves right by 30.
        // This holds for every row, also those that read from left to right.
        const float dx = galley->rect.x0 + width - row.rect.x1;
        row.rect.x0 += dx;
        row.rect.x1 += dx;
        // The bounds held the rows' old places, so they are gathered again from the moved rows,
        // starting with the first.
        galley->mesh_bounds = first ? row.rect
                                    : kit::Rect{std::min(galley->mesh_bounds.x0, row.rect.x0),
                                                std::min(galley->mesh_bounds.y0, row.rect.y0),
                                                std::max(galley->mesh_bounds.x1, row.rect.x1),
                                                std::max(galley->mesh_bounds.y1, row.rect.y1)};
        first = false;
    }
    return galley;
}

// ---------------------------------------------------------------------------------------------
// The cache

namespace {

// Made once, as each lookup of the cache needs it.
const kit::MemoryKey& cache_key() {
    static const kit::MemoryKey key = kit::text_key({"brivane.rtl.layout-cache"});
    return key;
}

}  // namespace

std::uint64_t job_hash(const TextJob& job) { return kit::text::job_hash(job); }

// Gives a reference into the context's memory, making an empty cache on first use. `layout` holds
// `ctx.lock` while it uses that reference.
LayoutCache& layout_cache(kit::TextContext& ctx) { return ctx.memory.get_or(cache_key(), LayoutCache{}); }

GalleyRef layout(kit::TextContext& ctx, const TextJob& job) {
    if (!may_have_rtl(job.text)) return ctx.layout(job);
    // Very long or much divided jobs are laid out each time, so that they neither fill the cache
    // nor cost a full comparison.
    if (job.text.size() > CACHE_TEXT_LIMIT || job.sections.size() > CACHE_SECTION_LIMIT)
        return layout_uncached(ctx, job);
    // Read before the layout begins, so that a change of generation during the work is noticed
    // below.
    const std::uint64_t marker = ctx.generation();
    const std::uint64_t hash = job_hash(job);
    {
        std::lock_guard guard(ctx.lock);
        LayoutCache& cache = layout_cache(ctx);
        if (cache.marker != marker) {
            cache.entries.clear();
            cache.marker = marker;
        }
        // The counter stops at its largest value instead of wrapping to 0, which would make the
        // newest entries look the oldest.
        if (cache.counter != std::numeric_limits<std::uint64_t>::max()) ++cache.counter;
        auto it = cache.entries.find(hash);
        // An equal hash is not enough, as two jobs may share one: the stored job must be equal
        // too. On a clash the new layout replaces the old entry below.
        if (it != cache.entries.end() && it->second.galley->job == job) {
            it->second.stamp = cache.counter;
            return it->second.galley;
        }
    }
    // Done without the lock, so other threads are not held up by a slow layout. Two threads may
    // then do the same work, and the later one replaces the entry.
    GalleyRef galley = layout_uncached(ctx, job);
    std::lock_guard guard(ctx.lock);
    LayoutCache& cache = layout_cache(ctx);
    if (cache.marker != marker) return galley;  // the fonts changed meanwhile
    // Room is made only for a new hash, since replacing an entry does not add one. The entry with
    // the lowest stamp, the one used longest ago, is dropped.
    if (cache.entries.size() >= LayoutCache::CAPACITY && !cache.entries.contains(hash)) {
        auto oldest = cache.entries.begin();
        for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it)
            if (it->second.stamp < oldest->second.stamp) oldest = it;
        cache.entries.erase(oldest);
    }
    cache.entries[hash] = {galley, cache.counter};
    return galley;
}

// ---------------------------------------------------------------------------------------------
// Widgets

TextJob wrapped_job(std::string_view text, const kit::TextFormat& format, WrapMode mode, float available_width) {
    TextJob job = TextJob::single(std::string(text), format);
    // A negative width, as in a window with no room left, counts as 0. `Extend` sets no limit.
    if (mode != WrapMode::Extend) job.wrap.max_width = std::max(0.0f, available_width);
    if (mode == WrapMode::Truncate) {
        job.wrap.max_rows = 1;
        // Text shortened to one row may be cut inside a word, so it fills the width it has.
        job.wrap.break_anywhere = true;
    }
    return job;
}

namespace {

kit::TextFormat style_format() {
    kit::TextFormat f;
    // Outside an ImGui context there is no style to ask, so the default format is returned.
    if (ImGui::GetCurrentContext()) {
        const ImVec4 c = ImGui::GetStyleColorVec4(ImGuiCol_Text);
        auto channel = [](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
        const float a = std::clamp(c.w, 0.0f, 1.0f);
        // The colour is premultiplied by its opacity: white at 0.5 gives 128 in all four channels.
        f.colour = {channel(c.x * a), channel(c.y * a), channel(c.z * a), channel(a)};
    }
    return f;
}

bool level_test(std::string_view text) {
    if (!may_have_rtl(text)) return false;
    return BidiInfo(text).has_rtl();
}

}  // namespace

WidgetText widget(std::string_view text, WrapMode mode) {
    // A null galley tells the caller to draw the text in the ordinary way.
    if (!level_test(text)) return {std::string(text), nullptr};
    const float avail = ImGui::GetCurrentContext() ? ImGui::GetContentRegionAvail().x : 0.0f;
    return {std::string(text), layout(kit::text_context(), wrapped_job(text, style_format(), mode, avail))};
}

void label(std::string_view text, WrapMode mode) {
    const std::string shown = kit::shown_text(text);
    // The test is made on the text as shown, because a translation may be right-to-left where the
    // text passed in is not. The ordinary label still gets the text it was called with.
    const WidgetText w = widget(shown, mode);
    if (!w.galley) {
        kit::label(text);
        return;
    }
    // Read before the item is added, since `Dummy` moves the cursor on.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const kit::Vec2 size = w.galley->size();
    ImGui::Dummy(ImVec2(size.x, size.y));
    kit::DrawListPainter painter;
    kit::text_context().paint(painter, {at.x, at.y}, *w.galley);
    kit::log_item("label", text, shown);
    // Text that was cut off is shown whole in the tooltip, wrapped instead of shortened. The
    // tooltip test concerns the last item, so no other item may come between the `Dummy` and this
    // line.
    if (w.galley->elided && kit::item_tooltip_shows()) {
        ImGui::BeginTooltip();
        label(text, WrapMode::Wrap);
        ImGui::EndTooltip();
    }
}

void galley_item(const kit::GalleyRef& galley) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const kit::Vec2 extent = galley ? galley->size() : kit::Vec2{};
    // Takes up at least one point each way, even without a galley, so an item always exists for
    // the caller to ask about.
    ImGui::Dummy(ImVec2(std::max(extent.x, 1.0f), std::max(extent.y, 1.0f)));
    if (galley) {
        kit::DrawListPainter painter;
        kit::text_context().paint(painter, {at.x, at.y}, *galley);
    }
}

void wrapped_text_item(std::string_view english, std::string_view shown, const kit::FontSelection& font,
                       kit::Rgba colour, float width) {
    kit::TextFormat format;
    format.font = font;
    format.colour = colour;
    // At least 1, which also keeps the limits of the clamp below in order.
    const float w = std::max(width, 1.0f);
    const kit::GalleyRef galley = layout(kit::text_context(), wrapped_job(shown, format, WrapMode::Wrap, w));
    // A row's width counts the white space it ends with, which is not seen: the item is no
    // wider than the wrapping width.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const kit::Vec2 extent = galley ? galley->size() : kit::Vec2{};
    ImGui::Dummy(ImVec2(std::clamp(extent.x, 1.0f, w), std::max(extent.y, 1.0f)));
    if (galley) {
        kit::DrawListPainter painter;
        kit::text_context().paint(painter, {at.x, at.y}, *galley);
    }
    // The log gets both the English text and the one drawn.
    kit::log_item("label", english, shown);
}

kit::GalleyRef plain(kit::TextContext& ctx, std::string_view text, const kit::FontSelection& font, kit::Rgba colour) {
    kit::TextFormat format;
    format.font = font;
    format.colour = colour;
    TextJob job = TextJob::single(kit::translate::owned(std::string(text)), std::move(format));
    // The text stays on one line whatever newlines it holds, and no width is set to cut it.
    job.break_on_newline = false;
    return layout(ctx, job);
}

kit::GalleyRef fitted(kit::TextContext& ctx, std::string_view text, const kit::FontSelection& font, kit::Rgba colour,
                      float width, bool translate) {
    kit::TextFormat format;
    format.font = font;
    format.colour = colour;
    TextJob job = wrapped_job(translate ? kit::translate::owned(std::string(text)) : std::string(text),
                              std::move(format), WrapMode::Truncate, std::isfinite(width) ? std::max(width, 1.0f) : 0);
    // An infinite width means no limit: the one-row cut set up above, with its placeholder width
    // of 0, is replaced by the default wrapping.
    if (!std::isfinite(width)) job.wrap = kit::TextWrapping{};
    job.break_on_newline = false;
    return layout(ctx, job);
}

}  // namespace brivane::ui::rtl
