#include "compose/story.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "compose/anchors.h"
#include "compose/cache.h"
#include "compose/decorate.h"
#include "compose/finish.h"
#include "compose/keeps.h"
#include "compose/notes.h"
#include "compose/place.h"
#include "compose/pool.h"
#include "compose/prepare.h"
#include "compose/table.h"
#include "compose/vars.h"
#include "compose/xref.h"
#include "doc/anchored.h"
#include "doc/attrs/numbering.h"
#include "doc/document.h"
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "fonts/fontdb.h"
#include "json/utf8.h"

namespace brivane::compose {

// One paragraph's lines as broken for one measure, kept so that a later composition can place
// the paragraph again without shaping and breaking it. What decides the breaks is the paragraph's
// text, runs, format and labels (compared with the story's), the measure (compared with the
// column's) and the obstacles (none: a frame with text wrap breaks again). Each line keeps its
// metrics and its glyphs as finished for the span it was set in.
struct ParaMemo {
    struct Line {
        std::size_t glyph = 0;  // its first glyph in the prepared paragraph
        std::size_t next = 0;   // the next line's first glyph
        std::size_t start = 0;  // its bytes, from the paragraph's start
        std::size_t end = 0;
        std::size_t at = 0;  // its first glyph's byte, from the paragraph's start: where the
                             // story is overset when no frame is left for it
        double ascent = 0;
        double descent = 0;
        double leading = 0;
        double model_offset = 0;
        double left = 0;  // the span it was finished for
        double right = 0;
        bool left_page = false;
        bool hyphenated = false;
        bool last = false;
        char32_t moves = 0;  // a forced column, frame or page break ending the paragraph
        LineGlyphs glyphs;
        double end_x = 0;
        double space_ratio = 1;
        std::uint8_t spacing = 0;
    };
    doc::ParaProps para;
    std::vector<std::string> labels;
    std::vector<RunStyle> styles;        // the paragraph's own run styles, in order
    std::vector<std::uint32_t> remap;    // their indices in the composition
    double measure = 0;
    bool spine = false;  // its alignment follows the page side
    std::vector<Line> lines;
    // The lines of a paragraph that ran out of frames end short of it (`complete` false). `rest`
    // is where the rest starts (from the paragraph's start), the overset mark when no frame is
    // left again; the first line left out's metrics and the number of lines in all tell whether
    // it fits where a later composition has come to, as `lines` tell for theirs.
    bool complete = true;
    std::size_t rest = 0;
    std::size_t total = 0;
    double next_ascent = 0;
    double next_descent = 0;
    double next_leading = 0;
    double next_model_offset = 0;
    // Footnote references: the numbers they took, the text direction they were shaped for, and
    // per reference (by index among the story's) the line that brings it.
    std::vector<std::uint32_t> note_numbers;
    bool vertical = false;
    std::vector<std::pair<std::size_t, std::size_t>> note_lines;
};

struct Trail {
    // The working state at the start of a paragraph: for keep rules that compose again from
    // there, and for a later composition that resumes there.
    struct Checkpoint {
        Cursor cursor;
        std::size_t lines = 0;  // list sizes of the cursor's frame
        std::size_t decos = 0;
        std::size_t tables = 0;
        std::size_t objects = 0;
        std::size_t deco_plans = 0;
        std::size_t notes_placed = 0;
        std::uint32_t next_note = 1;
        bool note_keyed = false;
        std::size_t note_key = 0;
        std::size_t styles = 0;    // run styles interned so far
        std::size_t restarts = 0;  // keep restarts so far
        bool forced = false;       // the paragraph's keep flags on arrival
        std::optional<std::size_t> split;
        std::uint64_t counters = 0;  // the list counters on arrival (a hash)
        std::size_t reach = 0;       // paragraphs begun before: the highest index + 1
        std::size_t arrival = 0;     // order of the last arrival here; 0 when taken over
        bool valid = false;          // arrived, and no later restart went back before it
    };
    std::vector<Checkpoint> checkpoints;   // per paragraph
    // Per frame, the lines before vertical justification and keep marks where those changed
    // them (`own`); the other frames' lines are the composition's own.
    std::vector<FrameLines> lines;
    std::vector<bool> own;
    std::vector<DecoPlan> deco_plans;
    std::vector<ParaInfo> infos;
    std::size_t restarts = 0;
    std::size_t budget = 0;
    // Per paragraph: its byte range, and its lines when they came from one break for one measure.
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    std::vector<std::shared_ptr<const ParaMemo>> memos;
    // The footnotes accepted, in acceptance order (a checkpoint's `notes_placed` is a length of
    // this list), and the number of each reference.
    std::vector<notes::Placed> placed;
    std::vector<std::uint32_t> numbers;
    // Per frame, the table fragments as placed where `own` is set (vertical justification moves
    // them with their lines).
    std::vector<std::vector<TableFrag>> tables;
    // The frames composed into.
    std::shared_ptr<const std::vector<FrameSpec>> specs;
    bool has_variables = false;  // the text holds variable marks
    // Table cells as composed, by cell story, each with the frame it was composed in; the
    // story's tables, which hold those stories (kept alive: their addresses are the keys), and
    // the options the cells took.
    struct Cell {
        // Shared by the cells composed in equal frames one after another (a table's rows).
        std::shared_ptr<const FrameSpec> frame;
        std::shared_ptr<const ComposedStory> composed;
    };
    std::unordered_map<const doc::Story*, std::vector<Cell>> cells;
    doc::CowMap<std::uint64_t, doc::Shared<doc::Table>> cell_tables;
    ComposeOptions cell_options;
    // The footnotes as composed, and the options they took.
    std::vector<notes::Notes::Made> notes;
    ComposeOptions note_options;
    std::shared_ptr<const std::string> text;  // the story's text in one piece

    // Frame f's lines as placed, with `composed` the composition this trail was made with.
    const FrameLines& lines_of(std::size_t f, const ComposedStory& composed) const {
        return own[f] ? lines[f] : composed.frames[f].lines;
    }
    const std::vector<TableFrag>& tables_of(std::size_t f, const ComposedStory& composed) const {
        return own[f] && f < tables.size() ? tables[f] : composed.frames[f].tables;
    }
};

namespace {

using breaker::LineBreak;
using shape::Glyph;

// Paragraphs prepared ahead of placement, per pool worker.
constexpr std::size_t AHEAD_PER_WORKER = 4;

// Mark characters the pipeline looks for.
constexpr char32_t OBJECT_MARK = U'\uE00E';
constexpr char32_t ENDNOTE_MARK = U'\uE00F';
constexpr char32_t TABLE_MARK = U'\uE009';
constexpr char32_t COLUMN_BREAK = U'\uE002';
constexpr char32_t FRAME_BREAK = U'\uE003';
constexpr char32_t PAGE_BREAK = U'\uE004';

bool is_variable_mark(char32_t c) { return c >= U'\uE100' && c <= U'\uE1FF'; }

// The offsets of every character `c` of `text` from `start` to `end`, in order.
// A lead byte is never a continuation byte, so the bytes of `c` are found only where a walk
// character by character meets `c`.
std::vector<std::size_t> marks_of(std::string_view text, char32_t c, std::size_t start = 0,
                                  std::size_t end = std::string_view::npos) {
    std::vector<std::size_t> out;
    end = std::min(end, text.size());
    std::string mark;
    json::utf8::append(mark, c);
    for (std::size_t at = text.find(mark, start); at != std::string_view::npos && at < end;
         at = text.find(mark, at + mark.size()))
        out.push_back(at);
    return out;
}

// What the pre-pass fixes for each paragraph, in story order.
struct ParaPlan {
    std::size_t start = 0;
    std::size_t end = 0;
    std::uint64_t counters = 0;         // the list counters before it (a hash)
    const doc::Table* table = nullptr;  // set for a table paragraph
    std::vector<std::string> labels;
    // Prepared at placement, where its page and column are known; found out on first need.
    std::optional<bool> place_dependent;
    std::optional<bool> depends;  // its text or format asks where it lands
    std::optional<bool> depends_but_notes;  // and does beside its footnote numbers
};

using Snapshot = Trail::Checkpoint;

bool same_cursor(const Cursor& a, const Cursor& b) {
    return a.frame == b.frame && a.column == b.column && a.has_content == b.has_content &&
           a.prev_baseline == b.prev_baseline && a.prev_descent == b.prev_descent &&
           a.prev_model_offset == b.prev_model_offset && a.pending == b.pending;
}

// Where a composition after an edit starts again and from where it may take over the earlier
// composition's rest.
struct ResumeAt {
    std::size_t checkpoint = 0;        // the paragraph composed again first (same index in both)
    std::optional<std::size_t> first;  // the first new paragraph whose old one may be taken over
    std::ptrdiff_t bytes = 0;          // the edit's byte and paragraph deltas
    std::ptrdiff_t paras = 0;
    std::size_t changed = SIZE_MAX;    // the first paragraph the edit may have changed
    // The changed bytes: from `from` to `old_end` in the earlier text, to `new_end` in this one
    // (all three the text's size when only paragraph formats or the frames changed).
    std::size_t from = 0;
    std::size_t old_end = 0;
    std::size_t new_end = 0;
};

// The run formats of bytes [from, to) of `s`, cut at both ends.
std::vector<std::pair<std::size_t, const doc::CharFormat*>> runs_between(const doc::Story& s, std::size_t from,
                                                                         std::size_t to) {
    std::vector<std::pair<std::size_t, const doc::CharFormat*>> out;
    std::size_t at = 0;
    for (const doc::CharRun& r : s.chars) {
        const std::size_t b = at, e = at + r.len;
        at = e;
        if (e <= from) continue;
        if (b >= to) break;
        const std::size_t len = std::min(e, to) - std::max(b, from);
        if (len > 0) out.emplace_back(len, &r.format);
    }
    return out;
}

bool same_runs(const doc::Story& a, std::size_t a0, std::size_t a1, const doc::Story& b, std::size_t b0,
               std::size_t b1) {
    const auto x = runs_between(a, a0, a1), y = runs_between(b, b0, b1);
    return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                      [](const auto& p, const auto& q) { return p.first == q.first && *p.second == *q.second; });
}

// The first byte before `limit` where the run formats of `a` and `b` differ; `limit` when none.
std::size_t first_run_difference(const doc::Story& a, const doc::Story& b, std::size_t limit) {
    std::size_t at = 0, i = 0, j = 0, ua = 0, ub = 0;  // runs i and j, bytes of them passed
    while (at < limit) {
        while (i < a.chars.size() && ua == a.chars[i].len) ++i, ua = 0;
        while (j < b.chars.size() && ub == b.chars[j].len) ++j, ub = 0;
        if (i == a.chars.size() || j == b.chars.size() || !(a.chars[i].format == b.chars[j].format)) return at;
        const std::size_t step = std::min({a.chars[i].len - ua, b.chars[j].len - ub, limit - at});
        ua += step;
        ub += step;
        at += step;
    }
    return limit;
}

// How many bytes, at most `limit`, at the ends of `a` and `b` have the same run formats.
std::size_t same_run_suffix(const doc::Story& a, const doc::Story& b, std::size_t limit) {
    std::size_t at = 0, i = a.chars.size(), j = b.chars.size(), ua = 0, ub = 0;  // runs i − 1 and j − 1
    while (at < limit) {
        while (i > 0 && ua == a.chars[i - 1].len) --i, ua = 0;
        while (j > 0 && ub == b.chars[j - 1].len) --j, ub = 0;
        if (i == 0 || j == 0 || !(a.chars[i - 1].format == b.chars[j - 1].format)) return at;
        const std::size_t step = std::min({a.chars[i - 1].len - ua, b.chars[j - 1].len - ub, limit - at});
        ua += step;
        ub += step;
        at += step;
    }
    return limit;
}

// The chunks of `t` in order, one view each.
std::vector<std::string_view> chunk_views(const doc::StoryText& t) {
    std::vector<std::string_view> out;
    t.for_each_view([&](std::string_view v) { out.push_back(v); });
    return out;
}

// The number of leading bytes `a` and `b` (their chunk views) have in common: the chunks both
// share from the start are passed over unread, so a text and its edited copy compare in the
// time of their chunk lists and the chunk the edit wrote.
std::size_t shared_prefix(std::span<const std::string_view> a, std::span<const std::string_view> b) {
    std::size_t i = 0, j = 0, p = 0;
    while (i < a.size() && j < b.size() && a[i].data() == b[j].data() && a[i].size() == b[j].size())
        p += a[i++].size(), ++j;
    for (std::size_t x = 0, y = 0; i < a.size() && j < b.size();) {
        if (x == a[i].size()) {
            ++i, x = 0;
            continue;
        }
        if (y == b[j].size()) {
            ++j, y = 0;
            continue;
        }
        if (a[i][x] != b[j][y]) break;
        ++x, ++y, ++p;
    }
    return p;
}

// The number of trailing bytes in common, at most `limit`, shared chunks passed over likewise.
std::size_t shared_suffix(std::span<const std::string_view> a, std::span<const std::string_view> b,
                          std::size_t limit) {
    std::size_t i = a.size(), j = b.size(), s = 0;
    while (s < limit && i > 0 && j > 0 && a[i - 1].data() == b[j - 1].data() && a[i - 1].size() == b[j - 1].size())
        s += a[--i].size(), --j;
    if (s >= limit) return limit;
    for (std::size_t x = 0, y = 0; s < limit && i > 0 && j > 0;) {  // bytes of views i − 1 and j − 1 passed
        if (x == a[i - 1].size()) {
            --i, x = 0;
            continue;
        }
        if (y == b[j - 1].size()) {
            --j, y = 0;
            continue;
        }
        if (a[i - 1][a[i - 1].size() - 1 - x] != b[j - 1][b[j - 1].size() - 1 - y]) break;
        ++x, ++y, ++s;
    }
    return s;
}

// The first index before `limit` where the paragraph formats of `a` and `b` differ (`limit` when
// none); chunks the lists share at the same place compare at once.
std::size_t first_para_difference(const doc::ParaList& a, const doc::ParaList& b, std::size_t limit) {
    limit = std::min({limit, a.size(), b.size()});
    for (std::size_t k = 0; k < limit;) {
        const auto [x, xs] = a.chunk_at(k);
        const auto [y, ys] = b.chunk_at(k);
        const std::size_t n = std::min({xs + x.size(), ys + y.size(), limit}) - k;
        if (xs == ys && x.data() == y.data()) {
            k += n;
            continue;
        }
        for (std::size_t e = k + n; k < e; ++k)
            if (!(x[k - xs] == y[k - ys])) return k;
    }
    return limit;
}

// One past the last index k ≥ `from` where paragraph k of `a` differs from paragraph k + `d` of
// `b` (`from` when none); chunks the lists share at the same place compare at once.
std::size_t last_para_difference(const doc::ParaList& a, const doc::ParaList& b, std::size_t from, std::ptrdiff_t d) {
    for (std::size_t k = a.size(); k > from;) {
        const std::size_t kb = std::size_t(std::ptrdiff_t(k) - 1 + d);
        const auto [x, xs] = a.chunk_at(k - 1);
        const auto [y, ys] = b.chunk_at(kb);
        const std::size_t n = std::min({k - xs, kb - ys + 1, k - from});
        if (x.data() == y.data() && std::ptrdiff_t(xs) + d == std::ptrdiff_t(ys)) {
            k -= n;
            continue;
        }
        for (const std::size_t e = k - n; k > e; --k)
            if (!(x[k - 1 - xs] == y[std::size_t(std::ptrdiff_t(k) - 1 + d) - ys])) return k;
    }
    return from;
}

// Handles compared by identity; chunks the two lists share compare at once.
template <class T>
bool same_records(const doc::SideList<T>& a, const doc::SideList<T>& b) {
    return a == b;
}

// Where the composition of `now`, an edit of `before` (composed with `trail`), starts again: a
// paragraph before the changed ones that no keep restart can reach back past, with the state of
// its last arrival. None when the edit changes a mark, a side list, the frames (other than by
// appending frames to an unchanged text) or the text direction: it composes in full. Footnotes,
// tables and anchored objects resume like the text: placing the paragraphs again places their
// notes, tables and objects again.
std::optional<ResumeAt> resume_point(const doc::Story& before, const doc::Story& now, const Trail& trail) {
    // Frames appended to the thread of an unchanged text (autoflow): see below.
    const bool appended = now.frames.size() > before.frames.size() &&
                          std::equal(before.frames.begin(), before.frames.end(), now.frames.begin());
    if ((before.frames != now.frames && !appended) || before.direction != now.direction ||
        before.vertical != now.vertical)
        return std::nullopt;
    if (!(before.tables == now.tables)) return std::nullopt;
    if (!same_records(before.endnotes, now.endnotes) || !same_records(before.xrefs, now.xrefs) ||
        !same_records(before.notes, now.notes) || !same_records(before.objects, now.objects))
        return std::nullopt;
    if (trail.checkpoints.size() != before.paras.size() || trail.lines.size() != before.frames.size() ||
        before.paras.empty() || now.paras.empty())
        return std::nullopt;

    // A restart reaches back before paragraph c only through a keep-with-next of c − 1; c's
    // state must come from before any paragraph from `edited` on was begun.
    const auto restart_at = [&trail](std::size_t edited, ResumeAt at) -> std::optional<ResumeAt> {
        for (std::size_t c = edited;; --c) {
            const Snapshot& k = trail.checkpoints[c];
            if (k.valid && k.reach <= edited &&
                (c == 0 || (c - 1 < trail.infos.size() && trail.infos[c - 1].keep_with_next == 0))) {
                at.checkpoint = c;
                return at;
            }
            if (c == 0) return std::nullopt;
        }
    };

    if (appended) {
        // Only the lines of the old last frame can change when a frame follows it (text that
        // found no room there, keeps and widows may now go on): start again at the last
        // paragraph begun before it. The rest was overset: nothing to take over.
        if (before.text != now.text || before.paras != now.paras || before.chars != now.chars) return std::nullopt;
        const std::size_t last = before.frames.size() - 1;
        ResumeAt at;
        at.from = at.old_end = at.new_end = before.text.size();
        std::size_t edited = 0;
        while (edited + 1 < trail.checkpoints.size() && trail.checkpoints[edited].valid &&
               trail.checkpoints[edited].cursor.frame < last)
            ++edited;
        return restart_at(edited, at);  // no paragraph changed
    }

    // The changed bytes: between the common prefix and suffix, on character boundaries.
    // The texts' shared chunks are skipped unread.
    const doc::StoryText& a = before.text;
    const doc::StoryText& b = now.text;
    const std::size_t m = std::min(a.size(), b.size());
    const auto va = chunk_views(a), vb = chunk_views(b);
    std::size_t p = shared_prefix(va, vb);
    // A format edit: the changed bytes are those whose runs differ too.
    p = first_run_difference(before, now, p);
    std::size_t s = shared_suffix(va, vb, m - p);
    s = same_run_suffix(before, now, s);
    const auto inner = [](const doc::StoryText& t, std::size_t i) {
        return i < t.size() && (std::uint8_t(t[i]) & 0xC0) == 0x80;
    };
    while (p > 0 && (inner(a, p) || inner(b, p))) --p;
    while (s > 0 && inner(a, a.size() - s)) --s;
    const std::size_t old_end = a.size() - s, new_end = b.size() - s;
    // Marks (private-use characters, lead bytes EE and EF) in the changed text compose in full.
    const auto has_mark = [](const std::string& t) {
        return std::ranges::any_of(t, [](char c) { return std::uint8_t(c) >= 0xEE; });
    };
    if (has_mark(a.substr(p, old_end - p)) || has_mark(b.substr(p, new_end - p))) return std::nullopt;

    ResumeAt at;
    at.from = p;
    at.old_end = old_end;
    at.new_end = new_end;
    at.bytes = std::ptrdiff_t(b.size()) - std::ptrdiff_t(a.size());
    at.paras = std::ptrdiff_t(now.paras.size()) - std::ptrdiff_t(before.paras.size());
    std::size_t edited = now.para_at(p);
    edited = std::min({edited, before.paras.size() - 1, now.paras.size() - 1});
    edited = first_para_difference(before.paras, now.paras, edited);

    at.changed = edited;

    // The old paragraphs after the first line feed of the common suffix are the same text; they
    // may be taken over from the first one whose format and runs are unchanged.
    std::optional<std::size_t> unchanged;  // the first old paragraph of the same text after the edit
    if (const std::size_t q = a.find('\n', old_end); q != std::string_view::npos)
        unchanged = before.para_at(q) + 1;
    else if (p == a.size() && p == b.size())
        unchanged = 0;  // the same text and runs: only paragraph formats changed
    if (unchanged) {
        const std::size_t first = last_para_difference(before.paras, now.paras, *unchanged, at.paras);
        if (first < before.paras.size()) at.first = std::size_t(std::ptrdiff_t(first) + at.paras);
    }

    return restart_at(edited, at);
}

// Marks the checkpoints that no later restart went back before. `log` holds (arrivals counted at
// the restart, its target) in order; taken-over checkpoints keep their flag.
void settle(std::vector<Snapshot>& checkpoints, std::span<const std::pair<std::size_t, std::size_t>> log) {
    std::vector<std::size_t> low(log.size() + 1, SIZE_MAX);  // the lowest target from each restart on
    for (std::size_t k = log.size(); k-- > 0;) low[k] = std::min(low[k + 1], log[k].second);
    for (std::size_t j = 0; j < checkpoints.size(); ++j) {
        Snapshot& s = checkpoints[j];
        if (s.arrival == 0) continue;
        const auto it = std::ranges::lower_bound(log, s.arrival, {}, [](const auto& e) { return e.first; });
        s.valid = low[std::size_t(it - log.begin())] >= j;
    }
}

// A paragraph handed to the pool. Whoever claims it first prepares it: a worker, or the placement
// thread when it needs the paragraph before any worker has started on it, so placement never
// waits for a queue.
struct Ahead {
    std::atomic<bool> claimed{false};
    Handoff<Prepared> result;
    ParaJob job;
};

// One paragraph being placed.
struct Piece {
    std::size_t para = 0;
    const Prepared* p = nullptr;
    std::size_t from = 0;      // first glyph still to place
    std::size_t placed = 0;    // lines placed so far
    std::size_t here = 0;      // of those, in the current column
    std::size_t frame0 = 0;
    std::size_t column0 = 0;
    bool at_top = false;
    // The lines as broken for the current measure: glyph indices from `base`, the next to place.
    std::vector<LineBreak> breaks;
    std::size_t base = 0;
    std::size_t next = 0;
    double measure = 0;
    bool slotted = false;  // broken one line for the span beside text wrap: the next line breaks again
    bool beside = false;   // a line set at the full measure met the wrap: the rest goes line by line
    // The last line that did not fit, by its index in `breaks`, and its metrics.
    std::size_t misfit = SIZE_MAX;
    LineMetrics misfit_metrics;
    bool as_prepared = false;  // `breaks` are the prepared paragraph's own, with their metrics
};

class Composer {
public:
    Composer(const doc::Document& d, const doc::Story& s, std::span<const FrameSpec> frames,
             const ComposeOptions& options, fonts::FontDb& db, WorkerPool* pool, const Resume* resume = nullptr,
             std::optional<ResumeAt> at = std::nullopt, bool trace = false)
        : doc_(d),
          story_(s),
          frames_(frames),
          options_(options),
          db_(db),
          pool_(pool && pool->workers() > 0 ? pool : nullptr),
          flat_(std::make_shared<const std::string>(s.text.str())),
          text_(*flat_),
          ctx_{d, s, text_, db.scoped(d.fontScope), d.hyphenation_exception_map()},
          notes_(notes::Notes::new_(d, s, text_)),
          keeps_(s.paras.size()),
          table_{styles_, missing_},
          resume_(at ? resume : nullptr),
          at_(at),
          ahead_ok_(!at) {
        if (trace) trail_ = std::make_shared<Trail>();
    }

    Composer(const Composer&) = delete;
    Composer& operator=(const Composer&) = delete;
    // Waits for the preparations still running: they read this composer's inputs.
    ~Composer() {
        std::uint64_t unused = 0;
        for (auto& [k, a] : ahead_)
            if (a->claimed.exchange(true)) {
                a->result.wait();
                ++unused;
            }
        TRACED_STATS.prepared_unused.fetch_add(unused, std::memory_order_relaxed);
    }

    ComposedStory run();
    std::shared_ptr<Trail> trail() const { return trail_; }

private:
    // Setup and the sequential pre-pass.
    void start_frames();
    void plan_paragraphs();
    void plan_paragraphs_from(const std::vector<doc::ByteRange>& ranges);
    std::vector<doc::ByteRange> para_ranges() const;
    void endnote_texts();
    void object_specs();
    std::optional<double> common_width() const;
    std::optional<LineSetting> common_setting() const;

    // Paragraph preparation: jobs, the pool window.
    bool place_dependent(std::size_t i);
    bool depends(std::size_t i);
    bool depends_but_notes(std::size_t i);
    ParaJob job_for(std::size_t i);
    void submit_ahead(std::size_t i);
    Prepared prepared(std::size_t i);
    // Prepares the last paragraph handed to the pool that no worker has started; false when none.
    bool prepare_last();

    // Paragraphs.
    std::optional<std::size_t> compose_para(std::size_t i);
    bool place_table_para(std::size_t i);
    void start_rule(std::size_t i, const doc::ParaProps& para, bool with_space_before, Piece& piece);
    std::optional<std::size_t> place_lines(Piece& piece);
    void end_para(const Piece& piece, const doc::ParaProps& para, bool complete);
    void remap_styles(std::size_t i, std::span<const RunStyle> styles, std::span<const std::uint32_t> hint = {});

    // Paragraphs placed again from an earlier composition's lines.
    std::optional<std::size_t> old_index(std::size_t i) const;
    const ParaMemo* memo_for(std::size_t i);
    // Whether paragraph `i` places nothing beside its lines and footnotes (no table or anchored
    // object): only such a paragraph is placed again from its memo.
    bool lines_only(std::size_t i) const;
    // Numbers paragraph `i`'s footnote references as its preparation would: false, with the
    // numbering as it was, when they are not the numbers `memo` was shaped with.
    bool numbered_as(const ParaMemo& memo, std::size_t i);
    std::shared_ptr<ParaMemo> start_memo(std::size_t i) const;
    bool place_memo(const ParaMemo& memo, Piece& piece, std::size_t& k, std::optional<std::size_t>& back);

    // Lines.
    geom::Rect column_rect(const doc::ParaProps& para) const;
    // Whether text wrap may still narrow a line of the current column below the cursor.
    bool wrap_ahead(const geom::Rect& col) const;
    // The piece's next line alone, broken for the span `wrap_line` gives that very line.
    std::vector<LineBreak> wrap_slots(const Piece& piece, const geom::Rect& col) const;
    // Whether the rest of the piece takes the prepared paragraph's own breaks.
    static bool as_prepared(const Piece& piece, const geom::Rect& col);
    std::vector<LineBreak> break_rest(const Piece& piece, const geom::Rect& col) const;
    std::optional<std::size_t> set_lines(Piece& piece, const geom::Rect& col, bool& moved);
    // Accepts the notes of a line whose bottom is at `bottom` in column `col`: each at the column's
    // foot, its lines that do not fit there continued at the foot of the next columns; false,
    // with nothing accepted, when no column is left for them.
    bool place_notes(std::span<const std::pair<std::size_t, double>> fresh, const geom::Rect& col, double bottom);
    double note_room(std::span<const Glyph> glyphs, std::vector<std::pair<std::size_t, double>>& fresh,
                     double width);
    void add_line(const Piece& piece, const LineBreak& lb, std::size_t base, std::span<const Glyph> glyphs,
                  const LineMetrics& m, double baseline, Span span, const geom::Rect& col, const ReadyLine* ready);
    double paragraph_baseline(const LineMetrics& m, const FrameSpec& spec, const geom::Rect& col, bool para_first,
                              const doc::ParaProps& para) const;
    // The span a line of metrics `m` is set in beside the frame's text wrap, its baseline moved
    // down past the rows where the wrap leaves no room. The breaker and the placer both ask here,
    // so a line is never broken for one span and set in another.
    Span wrap_line(const FrameSpec& spec, const geom::Rect& col, double size, const LineMetrics& m,
                   double& baseline) const;

    // Keep rules.
    void snapshot(std::size_t i);
    void restore(std::size_t i);

    // Resuming after an edit.
    std::size_t resume();
    bool take_over(std::size_t j);

    void finish();
    std::shared_ptr<const ComposedStory> compose_nested(const doc::Story& s, const FrameSpec& frame,
                                                        const ComposeOptions& options);

    const doc::Document& doc_;
    const doc::Story& story_;
    std::span<const FrameSpec> frames_;
    const ComposeOptions& options_;
    fonts::FontDb& db_;
    WorkerPool* pool_;
    std::shared_ptr<const std::string> flat_;  // the story's text in one piece (kept by the trail)
    const std::string& text_;
    PrepareContext ctx_;

    ComposedStory out_;
    FrameColumns columns_;
    std::vector<ParaPlan> plans_;
    std::map<std::size_t, std::string> endnotes_;          // texts by mark offset
    std::map<std::size_t, shape::ObjectSpec> objects_;     // shaping entries by mark offset
    std::vector<std::string> hidden_conditions_;
    std::optional<double> width_;         // the measure paragraphs are broken for ahead
    std::optional<LineSetting> setting_;  // and the span their lines are finished for
    std::map<std::size_t, std::shared_ptr<Ahead>> ahead_;  // paragraphs handed to the pool
    std::size_t submitted_ = 0;  // paragraphs before this one were considered for the pool
    std::optional<std::size_t> last_frame_from_;  // the first paragraph placed in the chain's last frame

    notes::Notes notes_;
    Keeps keeps_;
    std::vector<Snapshot> snapshots_;
    std::vector<DecoPlan> deco_plans_;  // the paragraphs with rules, shading or borders
    Cursor cursor_;
    std::vector<std::uint32_t> remap_;  // local run-style index → the composition's
    bool same_styles_ = false;          // `remap_` keeps every index
    std::size_t old_styles_ = 0;        // leading entries of `styles_` copied from the earlier composition
    std::size_t arrival_frame_ = 0;     // the frame the paragraph being placed arrived in
    // Per paragraph, its lines as broken for one measure (for the trail), and the one being made.
    std::vector<std::shared_ptr<const ParaMemo>> memos_;
    std::shared_ptr<ParaMemo> making_;
    std::vector<bool> memo_checked_;          // per paragraph: `memo_for` has looked
    std::vector<const ParaMemo*> memo_found_;  // and what it found
    std::unordered_map<const doc::Story*, std::vector<Trail::Cell>> cells_;  // table cells composed (traced only)
    std::optional<Prepared> current_;
    std::vector<RunStyle> styles_;
    std::unordered_map<std::string, bool> missing_;
    shape::StyleTable table_;
    bool has_variables_ = false;  // the story shows text variables
    bool done_ = false;

    // Resuming: the earlier composition and where this one starts again and may take over.
    const Resume* resume_;
    std::optional<ResumeAt> at_;
    bool ahead_ok_;                 // paragraphs may be prepared ahead (not while an edit's few are composed again)
    std::shared_ptr<Trail> trail_;  // the trail being made; null when none is asked for
    std::size_t reach_ = 0;         // paragraphs begun: the highest index + 1
    std::size_t arrivals_ = 0;
    std::vector<std::pair<std::size_t, std::size_t>> restart_log_;  // (arrivals, target)
};

// ---- setup and pre-pass -------------------------------------------------------------------

void Composer::start_frames() {
    const bool rtl = story_.direction == doc::TextDirection::RightToLeft;
    columns_.reserve(frames_.size());
    out_.frames.reserve(frames_.size());
    for (const FrameSpec& spec : frames_) {
        auto cols = spec.columns();
        columns_.push_back(cols);
        FrameText ft;
        if (rtl && !spec.vertical) std::ranges::reverse(cols);
        ft.columns = std::move(cols);
        ft.item = spec.item;
        ft.vertical = spec.vertical;
        out_.frames.push_back(std::move(ft));
    }
    // Columns are placed in flow order: the frame text lists them as the reader sees them.
    for (std::size_t f = 0; f < frames_.size(); ++f) columns_[f] = out_.frames[f].columns;
    const std::string_view text = text_;
    if (at_ && resume_ && resume_->trail) {
        // The edit changed no mark.
        has_variables_ = resume_->trail->has_variables;
    } else {
        // Variable marks are three-byte sequences led by EE.
        for (std::size_t i = text.find('\xEE'); i != std::string_view::npos && !has_variables_;
             i = text.find('\xEE', i + 1)) {
            std::size_t j = i;
            has_variables_ = is_variable_mark(json::utf8::next(text, j));
        }
    }
    for (const doc::Condition& c : doc_.conditions)
        if (!c.visible) hidden_conditions_.push_back(c.name);
    width_ = common_width();
    setting_ = common_setting();
}

// The measure most columns have, among frames without text wrap (which breaks lines for their
// own spans); none when the frames mix vertical and horizontal text. Paragraphs are broken for it
// ahead of placement, and again where a column of another measure takes them.
std::optional<double> Composer::common_width() const {
    const bool vertical = !frames_.empty() && frames_.front().vertical;
    std::vector<std::pair<double, std::size_t>> counts;
    for (std::size_t f = 0; f < frames_.size(); ++f) {
        if (frames_[f].vertical != vertical) return std::nullopt;
        if (!frames_[f].exclusions.empty()) continue;
        for (const geom::Rect& c : columns_[f]) {
            auto it = std::ranges::find(counts, c.width(), &std::pair<double, std::size_t>::first);
            if (it == counts.end()) counts.emplace_back(c.width(), 1);
            else ++it->second;
        }
    }
    if (counts.empty()) return std::nullopt;
    return std::ranges::max(counts, {}, &std::pair<double, std::size_t>::second).first;
}

// The span most columns of the common measure have: lines are finished ahead for it, and again
// where they land elsewhere.
std::optional<LineSetting> Composer::common_setting() const {
    if (!width_) return std::nullopt;
    std::vector<std::pair<LineSetting, std::size_t>> counts;
    for (std::size_t f = 0; f < frames_.size(); ++f) {
        if (!frames_[f].exclusions.empty()) continue;
        for (const geom::Rect& c : columns_[f]) {
            if (c.width() != *width_) continue;
            const LineSetting here{c.x0, c.x1, c.x0, frames_[f].left_page};
            auto it = std::ranges::find_if(counts, [&](const auto& e) { return e.first == here; });
            if (it == counts.end()) counts.emplace_back(here, 1);
            else ++it->second;
        }
    }
    if (counts.empty()) return std::nullopt;
    return std::ranges::max(counts, {}, &std::pair<LineSetting, std::size_t>::second).first;
}

// The paragraphs' byte ranges. Resuming, from the earlier ones: the line feeds before the
// changed bytes stay, those after them move by the edit's delta, and only the changed bytes are
// read for new ones.
std::vector<doc::ByteRange> Composer::para_ranges() const {
    if (!at_ || !resume_ || !resume_->trail || !resume_->story ||
        resume_->trail->ranges.size() != resume_->story->paras.size() || resume_->trail->ranges.empty() ||
        at_->from > at_->old_end || at_->from > at_->new_end || at_->new_end > text_.size())
        return story_.para_ranges();
    const auto& old = resume_->trail->ranges;
    std::vector<doc::ByteRange> out;
    out.reserve(story_.paras.size());
    std::size_t start = 0;
    const auto feed = [&](std::size_t at) {
        out.push_back({start, at});
        start = at + 1;
    };
    std::size_t k = 0;
    for (; k + 1 < old.size() && old[k].second < at_->from; ++k) feed(old[k].second);
    const std::string_view text = text_;
    for (std::size_t q = text.find('\n', at_->from); q != std::string_view::npos && q < at_->new_end;
         q = text.find('\n', q + 1))
        feed(q);
    for (; k + 1 < old.size(); ++k)
        if (old[k].second >= at_->old_end) feed(std::size_t(std::ptrdiff_t(old[k].second) + at_->bytes));
    out.push_back({start, text.size()});
    return out;
}

void Composer::plan_paragraphs() {
    const auto ranges = para_ranges();
    if (ranges.size() != story_.paras.size()) {
        // Not the story's paragraphs: composed as a new story would be.
        at_.reset();
        resume_ = nullptr;
        ahead_ok_ = true;
        return plan_paragraphs_from(story_.para_ranges());
    }
    plan_paragraphs_from(ranges);
}

void Composer::plan_paragraphs_from(const std::vector<doc::ByteRange>& ranges) {
    std::vector<const doc::ParaFormat*> formats;  // read in one pass over the list's chunks
    formats.reserve(story_.paras.size());
    story_.paras.for_each_span([&](std::span<const doc::ParaFormat> s) {
        for (const doc::ParaFormat& f : s) formats.push_back(&f);
    });
    plans_.resize(ranges.size());
    std::map<std::string, std::uint32_t> counters;  // named lists
    std::uint32_t run = 0;                           // the run of unnamed numbered paragraphs
    const doc::ParaFormat* resolved = nullptr;       // the format `para` was resolved from
    doc::ParaProps para;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        ParaPlan& plan = plans_[i];
        {
            SipHasher h;
            h.word(run);
            for (const auto& [name, n] : counters) {
                h.bytes(name);
                h.byte(0xFF);
                h.word(n);
            }
            plan.counters = h.finish();
        }
        plan.start = ranges[i].start;
        plan.end = ranges[i].end;
        const doc::ParaFormat& format = i < formats.size() ? *formats[i] : story_.paras[i];
        if (format.table) {
            auto it = story_.tables.find(*format.table);
            if (it != story_.tables.end() && it->second) plan.table = it->second.get();
        }
        // Neighbours mostly share their format: it is resolved once for a run of them.
        if (!resolved || !(*resolved == format)) {
            para = doc_.styles->resolve_para(format).para;
            resolved = &format;
        }
        // Named list numbers count table paragraphs too; labels only text paragraphs.
        std::optional<std::uint32_t> named;
        if (para.listType == doc::ListType::Numbers && !para.listName.empty()) {
            auto [it, fresh] = counters.try_emplace(para.listName, 0);
            if (fresh) it->second = doc_.list_start(story_.id, para.listName);
            it->second = para.startAt ? std::max<std::uint32_t>(*para.startAt, 1) : it->second + 1;
            named = it->second;
        }
        if (plan.table) continue;
        switch (para.listType) {
            case doc::ListType::Bullets: plan.labels.push_back(para.bulletChar + para.listSeparator); break;
            case doc::ListType::Numbers: {
                std::uint32_t n = named.value_or(1);
                if (para.listName.empty()) n = run = para.startAt ? std::max<std::uint32_t>(*para.startAt, 1) : run + 1;
                plan.labels.push_back(doc::format(para.numberStyle, n) + "." + para.listSeparator);
                break;
            }
            case doc::ListType::None: run = 0; break;
        }
        if (i == 0 && options_.label) plan.labels.push_back(*options_.label);
    }
}

void Composer::endnote_texts() {
    if (story_.endnotes.empty()) return;
    std::uint32_t first = doc_.endnoteOptions->startAt;
    for (const doc::Story* s : doc_.endnote_order()) {
        if (s->id == story_.id) break;
        first += static_cast<std::uint32_t>(s->endnotes.size());
    }
    const doc::EndnoteOptions& o = doc_.endnoteOptions;
    std::uint32_t n = first;
    for (std::size_t at : marks_of(text_, ENDNOTE_MARK))
        endnotes_[at] = o.prefix + doc::format(o.style, n++) + o.suffix;
}

void Composer::object_specs() {
    if (story_.objects.empty()) return;
    std::size_t index = 0;
    for (std::size_t at : marks_of(text_, OBJECT_MARK)) {
        const std::size_t k = index++;
        if (k >= story_.objects.size() || !story_.objects[k]) continue;
        const doc::AnchoredObject& o = *story_.objects[k];
        const geom::Rect b = o.item.bounds();
        shape::ObjectSpec spec{.index = k, .width = b.width(), .height = b.height()};
        if (const auto* in = std::get_if<doc::AnchorPosition::Inline>(&o.position.value)) {
            spec.inline_ = true;
            spec.inline_offset = in->y_offset;
        } else if (const auto* above = std::get_if<doc::AnchorPosition::AboveLine>(&o.position.value)) {
            spec.space = above->space_before + above->space_after;
        } else {
            spec.inline_ = true;
            spec.custom = true;
        }
        objects_[at] = spec;
    }
}

// ---- preparation ------------------------------------------------------------------------

// Cross-reference texts of a paragraph's marks, by mark offset, with the index the options hold.
std::map<std::size_t, std::string> xref_texts(const doc::Document& d, const doc::Story& story, std::size_t start,
                                              std::size_t end, const ComposeOptions& options) {
    return xref::texts_in(d, story, start, end, options.xrefs.get());
}

// The values of the document's text variables for a page.
std::shared_ptr<const std::vector<std::string>> variable_values(const doc::Document& d, std::optional<std::size_t> page,
                                                                 const ComposeOptions& options) {
    return std::make_shared<const std::vector<std::string>>(vars::values(d, page, options.running.get()));
}

bool Composer::place_dependent(std::size_t i) {
    ParaPlan& plan = plans_[i];
    if (!plan.place_dependent) plan.place_dependent = !pool_ || !width_ || depends(i);
    return *plan.place_dependent;
}

bool Composer::depends(std::size_t i) {
    ParaPlan& plan = plans_[i];
    if (!plan.depends) {
        plan.depends = depends_on_place(std::string_view(text_).substr(plan.start, plan.end - plan.start),
                                        doc_.styles->resolve_para(story_.paras[i]).para);
    }
    return *plan.depends;
}

bool Composer::depends_but_notes(std::size_t i) {
    ParaPlan& plan = plans_[i];
    if (!plan.depends_but_notes) {
        plan.depends_but_notes =
            depends(i) && depends_on_place(std::string_view(text_).substr(plan.start, plan.end - plan.start),
                                           doc_.styles->resolve_para(story_.paras[i]).para, false);
    }
    return *plan.depends_but_notes;
}

ParaJob Composer::job_for(std::size_t i) {
    const ParaPlan& plan = plans_[i];
    ParaJob job;
    job.index = i;
    job.start = plan.start;
    job.end = plan.end;
    job.labels = plan.labels;
    shape::SubstCtx& s = job.subst;
    s.hidden_conditions = hidden_conditions_;
    for (auto it = endnotes_.lower_bound(plan.start); it != endnotes_.end() && it->first < plan.end; ++it)
        s.note_numbers.insert(*it);
    for (auto it = objects_.lower_bound(plan.start); it != objects_.end() && it->first < plan.end; ++it)
        s.objects.insert(*it);
    if (!place_dependent(i)) {
        // Nothing in the paragraph asks where it lands: the same job wherever it is placed.
        s.vertical = frames_.front().vertical;
        job.width = width_;
        job.setting = setting_;
        return job;
    }
    const bool in_frame = cursor_.frame < frames_.size();
    const FrameSpec* frame = in_frame ? &frames_[cursor_.frame] : nullptr;
    s.vertical = frame && frame->vertical;
    s.page_number = options_.page_name ? options_.page_name : frame ? frame->page_name : std::nullopt;
    const std::optional<std::size_t> page = options_.page ? options_.page : frame ? frame->page_index : std::nullopt;
    if (has_variables_) s.variables = variable_values(doc_, page, options_);
    s.xref_texts = xref_texts(doc_, story_, plan.start, plan.end, options_);
    if (!notes_.refs.empty())
        notes_.number_refs(doc_, plan.start, plan.end, frame ? frame->page_index : std::nullopt, s);
    if (frame) job.width = column_rect(doc_.styles->resolve_para(story_.paras[i]).para).width();
    return job;
}

void Composer::submit_ahead(std::size_t i) {
    if (!pool_ || !ahead_ok_) return;
    std::size_t window = AHEAD_PER_WORKER * pool_->workers();
    // In the chain's last frame the text may run out of room at any paragraph (autoflow's first
    // look is at one frame): there the window grows by one with each paragraph the frame takes,
    // so that little is prepared only to be thrown away.
    if (cursor_.frame + 1 >= frames_.size()) {
        if (!last_frame_from_) last_frame_from_ = i;
        window = std::min(window, i - std::min(i, *last_frame_from_) + 2);
    }
    // Topped up in batches once half the window is placed: a wake-up per paragraph would cost
    // the placing thread a system call for each.
    if (submitted_ > i + window / 2) return;
    const std::size_t limit = std::min(plans_.size(), i + 1 + window);
    std::vector<std::function<void()>> batch;
    for (submitted_ = std::max(submitted_, i); submitted_ < limit; ++submitted_) {
        const std::size_t k = submitted_;
        if (plans_[k].table || place_dependent(k) || memo_for(k)) continue;
        auto ahead = std::make_shared<Ahead>();
        ahead->job = job_for(k);
        ahead_.emplace(k, ahead);
        // The task touches this composer only once it has claimed the paragraph, and the
        // destructor waits for every claimed one.
        batch.push_back([this, ahead] {
            if (ahead->claimed.exchange(true)) return;
            try {
                ahead->result.set_value(prepare(ctx_, ahead->job));
            } catch (...) {
                ahead->result.set_exception(std::current_exception());
            }
        });
    }
    pool_->post_all(std::move(batch));
}

Prepared Composer::prepared(std::size_t i) {
    submit_ahead(i);
    auto it = ahead_.find(i);
    if (it == ahead_.end()) return prepare(ctx_, job_for(i));
    const std::shared_ptr<Ahead> ahead = it->second;
    ahead_.erase(it);
    if (!ahead->claimed.exchange(true)) return prepare(ctx_, ahead->job);
    // While a worker is still at it, this thread prepares the last paragraph no worker has
    // started rather than wait: placement has little else to do then.
    while (!ahead->result.ready() && prepare_last()) {
    }
    return ahead->result.take();
}

bool Composer::prepare_last() {
    for (auto it = ahead_.rbegin(); it != ahead_.rend(); ++it) {
        Ahead& a = *it->second;
        if (a.claimed.load(std::memory_order_relaxed) || a.claimed.exchange(true)) continue;
        try {
            a.result.set_value(prepare(ctx_, a.job));
        } catch (...) {
            a.result.set_exception(std::current_exception());
        }
        return true;
    }
    return false;
}

// ---- paragraphs ---------------------------------------------------------------------------

// Whether cells or notes composed under options `a` serve under `b`.
bool same_cell_options(const ComposeOptions& a, const ComposeOptions& b) {
    return a.page == b.page && a.page_name == b.page_name && a.label == b.label && a.running == b.running &&
           a.xrefs == b.xrefs;
}

ComposedStory Composer::run() {
    out_.story = story_.id;
    out_.rev = story_.rev;
    out_.len = story_.text.size();
    start_frames();
    plan_paragraphs();
    endnote_texts();
    object_specs();
    snapshots_.resize(plans_.size());
    memos_.resize(plans_.size());
    memo_checked_.assign(plans_.size(), false);
    memo_found_.assign(plans_.size(), nullptr);
    if (frames_.empty()) {
        if (!plans_.empty()) out_.overset = plans_.front().start;
        done_ = true;
    }
    if (resume_ && resume_->trail) {
        ComposeOptions mine = options_;
        mine.label.reset();
        if (same_cell_options(resume_->trail->note_options, mine)) notes_.earlier = &resume_->trail->notes;
    }
    const std::size_t from = resume_ && !done_ ? resume() : 0;
    for (std::size_t i = from; i < plans_.size() && !done_;) {
        if (auto back = compose_para(i)) {
            restore(*back);
            i = *back;
            continue;
        }
        ++i;
    }
    finish();
    return std::move(out_);
}

std::optional<std::size_t> Composer::compose_para(std::size_t i) {
    snapshot(i);
    arrival_frame_ = cursor_.frame;
    reach_ = std::max(reach_, i + 1);
    keeps_.begin(i);
    if (at_ && at_->first) {
        // Past the edit: the old rest is taken over at the first paragraph whose state matches;
        // a few paragraphs on without a match, the pool prepares ahead again.
        if (i >= *at_->first && take_over(i)) {
            done_ = true;
            return std::nullopt;
        }
        if (i > *at_->first + 2) ahead_ok_ = true;
    } else if (at_ && i > at_->checkpoint + 2) {
        ahead_ok_ = true;
    }
    if (plans_[i].table) {
        done_ = !place_table_para(i);
        return std::nullopt;
    }
    Piece piece;
    piece.para = i;
    making_.reset();
    if (i < memos_.size()) memos_[i].reset();
    const ParaMemo* memo = memo_for(i);
    if (memo && !numbered_as(*memo, i)) memo = nullptr;
    if (memo) {
        const Cursor arrival = cursor_;  // where its preparation takes its page and column
        const auto numbering = std::tuple{notes_.next_number, notes_.keyed, notes_.key};
        remap_styles(i, memo->styles, memo->remap);
        if (remap_ == memo->remap) {
            start_rule(i, memo->para, true, piece);
            std::size_t k = 0;
            std::optional<std::size_t> back;
            const bool placed_again = place_memo(*memo, piece, k, back);
            if (placed_again) {
                if (back) return back;
                end_para(piece, memo->para, !done_);
                memos_[i] = resume_->trail->memos[*old_index(i)];
                return std::nullopt;
            }
            // Line k lands where its breaks or glyphs do not serve: the paragraph is prepared
            // and goes on from there as it would have (numbered again from where it arrived).
            if (!memo->note_numbers.empty()) {
                std::tie(notes_.next_number, notes_.keyed, notes_.key) = numbering;
                const Cursor here = cursor_;
                cursor_ = arrival;
                current_ = prepared(i);
                cursor_ = here;
            } else {
                current_ = prepared(i);
            }
            remap_styles(i, current_->styles);
            piece.p = &*current_;
            piece.measure = memo->measure;
            piece.as_prepared = current_->broken_for == memo->measure;
            piece.breaks = piece.as_prepared
                               ? current_->breaks
                               : break_piece(*current_, 0, [w = memo->measure](std::size_t) { return w; }, true);
            piece.base = 0;
            piece.next = k;
            if (k == 0 && trail_) making_ = start_memo(i);
            if (making_) making_->measure = memo->measure;
            auto back2 = place_lines(piece);
            if (back2 || done_) return back2;
            end_para(piece, current_->para, true);
            if (making_) memos_[i] = std::move(making_);
            return std::nullopt;
        }
        std::tie(notes_.next_number, notes_.keyed, notes_.key) = numbering;
    }
    current_ = prepared(i);
    remap_styles(i, current_->styles);
    piece.p = &*current_;
    if (trail_ && !depends_but_notes(i)) making_ = start_memo(i);
    start_rule(i, current_->para, true, piece);
    auto back = place_lines(piece);
    if (back || done_) return back;
    end_para(piece, current_->para, true);
    if (making_) memos_[i] = std::move(making_);
    return std::nullopt;
}

void Composer::remap_styles(std::size_t, std::span<const RunStyle> styles, std::span<const std::uint32_t> hint) {
    remap_.assign(styles.size(), 0);
    same_styles_ = true;
    for (std::size_t k = 0; k < styles.size(); ++k) {
        // The index the style had in the earlier composition, when the table holds it there: the
        // table's entries are unique, so that is the one a search would find.
        // An entry copied from the earlier composition is the one its memo's hint names.
        const std::uint32_t h = k < hint.size() ? hint[k] : UINT32_MAX;
        remap_[k] = h < old_styles_ || (h < styles_.size() && styles_[h] == styles[k]) ? h : table_.intern(styles[k]);
        same_styles_ = same_styles_ && remap_[k] == k;
    }
}

void Composer::start_rule(std::size_t i, const doc::ParaProps& para, bool with_space_before, Piece& piece) {
    using SP = doc::StartParagraph;
    piece.at_top = true;
    if (i < keeps_.forced.size() && keeps_.forced[i]) {
        next_column(cursor_, columns_);
    } else if (cursor_.has_content) {
        switch (para.startParagraph) {
            case SP::Anywhere:
                if (with_space_before) cursor_.pending += para.spaceBefore;
                piece.at_top = false;
                break;
            case SP::NextColumn: next_column(cursor_, columns_); break;
            default: next_frame(cursor_); break;
        }
    }
    piece.frame0 = cursor_.frame;
    piece.column0 = cursor_.column;
}

// The composition of `job`'s cell story in `job`'s frame held in `cells`; null when none.
std::shared_ptr<const ComposedStory> composed_cell(
    const std::unordered_map<const doc::Story*, std::vector<Trail::Cell>>& cells, const table::CellJob& job) {
    const auto it = cells.find(job.story);
    if (it == cells.end()) return nullptr;
    for (const Trail::Cell& c : it->second)
        if (*c.frame == job.frame) return c.composed;
    return nullptr;
}

// Whether `a` and `b` are empty cell stories that compose alike: no text, and the same formats,
// direction and revision (a grid made from one empty story shares its lists, so the comparison
// stops at the shared chunks).
bool empty_alike(const doc::Story& a, const doc::Story& b) {
    const auto empty = [](const doc::Story& s) {
        return s.text.empty() && s.tables.empty() && s.notes.empty() && s.endnotes.empty() && s.objects.empty();
    };
    return empty(a) && empty(b) && a.direction == b.direction && a.vertical == b.vertical && a.rev == b.rev &&
           a.paras == b.paras && a.chars == b.chars;
}

// What tells a table's cell frames apart: their width (0 for one that is not a number).
double frame_width(const FrameSpec& frame) {
    const double width = frame.rect.x1 - frame.rect.x0;
    return std::isfinite(width) ? width : 0.0;
}

bool Composer::place_table_para(std::size_t i) {
    const ParaPlan& plan = plans_[i];
    const doc::ParaProps para = doc_.styles->resolve_para(story_.paras[i]).para;
    Piece piece;
    piece.para = i;
    start_rule(i, para, false, piece);
    const auto marks = marks_of(text_, TABLE_MARK, plan.start, plan.end);
    const std::size_t mark = marks.empty() ? plan.start : marks.front();
    table::Cursor c{cursor_.frame, cursor_.column, cursor_.has_content, cursor_.prev_baseline, cursor_.prev_descent,
                    cursor_.pending};
    // Cells take the composition's options; a note's label belongs to the note's text, not to
    // every cell of a table in it.
    ComposeOptions options = options_;
    options.label.reset();
    // A traced composition keeps its cells: a table placed again (after a keep restart, or in
    // the next composition after an edit, under the same options) takes a cell composed for
    // the same frame as it was.
    const Trail* before = resume_ && resume_->trail && same_cell_options(resume_->trail->cell_options, options)
                              ? resume_->trail.get()
                              : nullptr;
    const table::ComposeCells cells = [this, &options, before](std::span<const table::CellJob> jobs) {
        std::vector<std::shared_ptr<const ComposedStory>> out(jobs.size());
        std::vector<std::pair<std::size_t, std::future<std::shared_ptr<const ComposedStory>>>> running;
        // The frames kept for the trail, by width (what tells a table's cell frames apart).
        std::map<double, std::vector<std::shared_ptr<const FrameSpec>>> frames_kept;
        const auto keep = [&](const table::CellJob& job, const std::shared_ptr<const ComposedStory>& composed) {
            auto& alike = frames_kept[frame_width(job.frame)];
            auto kept = std::find_if(alike.begin(), alike.end(), [&](const auto& f) { return *f == job.frame; });
            if (kept == alike.end()) kept = alike.insert(alike.end(), std::make_shared<const FrameSpec>(job.frame));
            cells_[job.story].push_back({*kept, composed});
        };
        // Empty cells alike in format and frame share one composition, so that a large grid of
        // them costs one: the first of each kind (found by frame width) and its copies.
        std::map<double, std::vector<std::size_t>> empty_firsts;
        std::vector<std::pair<std::size_t, std::size_t>> copies;  // job, the job it copies
        for (std::size_t n = 0; n < jobs.size(); ++n) {
            const table::CellJob& job = jobs[n];
            if (trail_) {
                if ((out[n] = composed_cell(cells_, job))) continue;
                if (before && (out[n] = composed_cell(before->cells, job))) {
                    keep(job, out[n]);
                    continue;
                }
            }
            if (job.story->text.empty()) {
                auto& firsts = empty_firsts[frame_width(job.frame)];
                const auto first = std::find_if(firsts.begin(), firsts.end(), [&](std::size_t m) {
                    return jobs[m].frame == job.frame && empty_alike(*jobs[m].story, *job.story);
                });
                if (first != firsts.end()) {
                    copies.emplace_back(n, *first);
                    continue;
                }
                firsts.push_back(n);
            }
            auto task = [this, &job, &options] { return compose_nested(*job.story, job.frame, options); };
            if (pool_) running.emplace_back(n, pool_->submit(task));
            else {
                std::promise<std::shared_ptr<const ComposedStory>> done;
                done.set_value(task());
                running.emplace_back(n, done.get_future());
            }
        }
        for (auto& [n, f] : running) {
            out[n] = f.get();
            if (trail_) keep(jobs[n], out[n]);
        }
        for (const auto& [n, m] : copies) {
            out[n] = out[m];
            if (trail_) keep(jobs[n], out[n]);
        }
        return out;
    };
    const table::Target target{frames_, columns_, out_.frames, options_, cells,
                               [this](std::size_t frame, std::size_t column) {
                                   return notes_.room(doc_.footnoteOptions, frame, column, {});
                               }};
    const bool fitted = cursor_.frame < frames_.size() && table::place_table(*plan.table, mark, i, para, c, target);
    cursor_ = Cursor{c.frame, c.column, c.has_content, c.prev_baseline, c.prev_descent, 0, c.pending};
    if (!fitted) {
        out_.overset = plan.start;
        return false;
    }
    // A table keeps nothing with its neighbours: one line, keep counts 1, no keep flags.
    keeps_.record(i, ParaInfo{piece.frame0, piece.column0, cursor_.frame, cursor_.column, 1, 1, 1, 1, 0,
                              piece.at_top, false, false});
    cursor_.pending += para.spaceAfter;
    return true;
}

void Composer::end_para(const Piece& piece, const doc::ParaProps& para, bool complete) {
    if (complete) {
        keeps_.record(piece.para, ParaInfo{piece.frame0, piece.column0, cursor_.frame, cursor_.column, piece.placed,
                                           piece.here, para.keepFirst, para.keepLast, para.keepWithNext,
                                           piece.at_top, para.keepLinesTogether, para.keepAllLines});
    }
    // Decorations are made at the end, from the lines where vertical justification leaves them.
    if (auto props = DecoProps::of(para)) deco_plans_.push_back({piece.para, cursor_.frame, complete, *props});
    if (complete) cursor_.pending += para.spaceAfter;
}

// ---- lines --------------------------------------------------------------------------------

geom::Rect Composer::column_rect(const doc::ParaProps& para) const {
    const auto& cols = columns_[cursor_.frame];
    geom::Rect r = cols[std::min(cursor_.column, cols.size() - 1)];
    if (cursor_.column == 0 && para.spanColumns.kind == doc::SpanColumns::Kind::Span) {
        const std::size_t n = para.spanColumns.columns;
        const std::size_t last = n == 0 ? cols.size() - 1 : std::min<std::size_t>(cols.size(), n) - 1;
        for (std::size_t k = 0; k <= last; ++k) r = r.union_with(cols[k]);
    }
    return r;
}

bool Composer::wrap_ahead(const geom::Rect& col) const {
    const FrameSpec& spec = frames_[cursor_.frame];
    // Below the last baseline no exclusion that ends above it narrows a line any more; one that
    // sends text to the next column does whatever its bottom.
    const double from = cursor_.has_content ? cursor_.prev_baseline : col.y0;
    return std::ranges::any_of(spec.exclusions, [&](const Exclusion& e) {
        const bool across = e.rect.x1 > col.x0 && e.rect.x0 < col.x1;
        return across && e.rect.y0 < col.y1 && (e.mode == doc::WrapMode::JumpToNextColumn || e.rect.y1 > from);
    });
}

std::vector<LineBreak> Composer::wrap_slots(const Piece& piece, const geom::Rect& col) const {
    const Prepared& p = *piece.p;
    if (piece.from >= p.glyphs.size()) return {LineBreak{0, 0, 0, false, true}};
    const FrameSpec& spec = frames_[cursor_.frame];
    const LineMetrics empty = empty_line_metrics(ctx_.fonts, p);
    // The line's metrics are known once it is broken, and its span once they are: start from the
    // paragraph's own, and break again for a narrower span until the line fits the span its own
    // metrics give. A shorter line is no taller, so this settles in a round or two.
    LineMetrics m = empty;
    double width = INFINITY;
    std::vector<LineBreak> breaks;
    for (std::size_t round = 0; round < MAX_WRAP_ROUNDS; ++round) {
        double baseline = paragraph_baseline(m, spec, col, piece.placed == 0, p.para);
        const Span span = wrap_line(spec, col, p.base.size, m, baseline);
        const double w = span.second - span.first;
        if (!breaks.empty() && w >= width) break;
        width = std::fmin(width, w);
        breaks = break_piece(
            p, piece.from, [&](std::size_t k) { return k == 0 ? width : col.width(); }, piece.placed == 0);
        if (breaks.empty()) {
            const std::size_t n = p.glyphs.size() - piece.from;
            breaks.push_back({0, n, n, false, true});
        }
        const std::size_t s = std::min(piece.from + breaks.front().start, p.glyphs.size());
        const std::size_t e = std::clamp(piece.from + breaks.front().end, s, p.glyphs.size());
        m = line_metrics(std::span(p.glyphs).subspan(s, e - s), empty);
    }
    breaks.resize(1);
    return breaks;
}

bool Composer::as_prepared(const Piece& piece, const geom::Rect& col) {
    const Prepared& p = *piece.p;
    return !p.glyphs.empty() && piece.from == 0 && piece.placed == 0 && p.broken_for == col.width();
}

std::vector<LineBreak> Composer::break_rest(const Piece& piece, const geom::Rect& col) const {
    const Prepared& p = *piece.p;
    if (p.glyphs.empty()) return {LineBreak{0, 0, 0, false, true}};
    if (as_prepared(piece, col)) return p.breaks;
    const double w = col.width();
    auto breaks = break_piece(p, piece.from, [w](std::size_t) { return w; }, piece.placed == 0);
    if (breaks.empty()) {
        const std::size_t n = p.glyphs.size() - piece.from;
        breaks.push_back({0, n, n, false, true});
    }
    return breaks;
}

std::optional<std::size_t> Composer::place_lines(Piece& piece) {
    const Prepared& p = *piece.p;
    for (;;) {
        if (cursor_.frame >= frames_.size()) {
            const bool any = piece.placed > 0 && piece.from < p.glyphs.size();
            out_.overset = any ? p.glyphs[piece.from].byte_pos : plans_[piece.para].start;
            // The lines set so far serve a later composition that runs out of frames again,
            // or has more of them, as the complete lines do.
            if (making_ && any && making_->lines.size() == piece.placed && piece.base == 0 &&
                piece.misfit == piece.placed && making_->note_numbers.empty()) {
                making_->complete = false;
                making_->rest = *out_.overset - plans_[piece.para].start;
                making_->total = piece.breaks.size();
                making_->next_ascent = piece.misfit_metrics.ascent;
                making_->next_descent = piece.misfit_metrics.descent;
                making_->next_leading = piece.misfit_metrics.leading;
                making_->next_model_offset = piece.misfit_metrics.model_offset;
                memos_[piece.para] = std::move(making_);
            }
            end_para(piece, p.para, false);
            done_ = true;
            return std::nullopt;
        }
        const geom::Rect col = column_rect(p.para);
        // Beside text wrap each line is broken for its own span; past it, and in a column of the
        // same measure, a paragraph goes on with the lines it was broken into; another measure
        // breaks the rest again.
        const bool wrap = piece.beside || wrap_ahead(col);
        if (wrap || piece.next >= piece.breaks.size() || piece.slotted || col.width() != piece.measure) {
            if (making_ && (piece.from > 0 || piece.placed > 0 || wrap)) making_.reset();
            piece.as_prepared = !wrap && as_prepared(piece, col);
            piece.breaks = wrap ? wrap_slots(piece, col) : break_rest(piece, col);
            piece.base = piece.from;
            piece.next = 0;
            piece.measure = col.width();
            piece.slotted = wrap;
            if (making_) making_->measure = piece.measure;
        }
        bool moved = false;
        if (auto back = set_lines(piece, col, moved)) return back;
        if (!moved && !(piece.slotted && piece.from < p.glyphs.size())) return std::nullopt;
    }
}

std::optional<std::size_t> Composer::set_lines(Piece& piece, const geom::Rect& col, bool& moved) {
    const Prepared& p = *piece.p;
    const FrameSpec& spec = frames_[cursor_.frame];
    const std::size_t base = piece.base;
    const std::span<const LineBreak> breaks = piece.breaks;
    const bool known = piece.as_prepared && base == 0 && p.line_metrics.size() == breaks.size();
    const LineMetrics empty = known ? LineMetrics{} : empty_line_metrics(ctx_.fonts, p);
    for (std::size_t k = piece.next; k < breaks.size(); ++k) {
        const LineBreak& lb = breaks[k];
        const std::size_t s = std::min(base + lb.start, p.glyphs.size());
        const std::size_t e = std::clamp(base + lb.end, s, p.glyphs.size());
        const std::span<const Glyph> glyphs = std::span(p.glyphs).subspan(s, e - s);
        const LineMetrics computed = known ? LineMetrics{} : line_metrics(glyphs, empty);
        const LineMetrics& m = known ? p.line_metrics[k] : computed;
        double baseline = paragraph_baseline(m, spec, col, piece.placed == 0, p.para);
        const double unwrapped = baseline;
        const Span span = wrap_line(spec, col, p.base.size, m, baseline);
        if (!piece.slotted && (baseline != unwrapped || span != Span{col.x0, col.x1})) {
            // A line broken for the full measure meets the wrap: from it on, line by line.
            piece.beside = true;
            piece.from = s;
            piece.next = k;
            moved = true;
            return std::nullopt;
        }
        std::vector<std::pair<std::size_t, double>> fresh;
        const double room = note_room(glyphs, fresh, col.width());
        const bool fits = baseline + m.descent <= col.y1 - room + FIT_TOLERANCE &&
                          indents_leave_room(col.width(), p.para, s == 0) &&
                          !(piece.here > 0 && keeps_.split_reached(piece.para, piece.placed));
        if (!fits) {
            const Misfit misfit{piece.para, cursor_.frame, cursor_.column, piece.frame0, piece.column0, piece.at_top,
                                piece.placed, piece.here, breaks.size() - k, p.para.keepFirst, p.para.keepLast,
                                p.para.keepLinesTogether, p.para.keepAllLines};
            if (auto back = keeps_.decide(misfit)) return back;
            next_column(cursor_, columns_);
            piece.here = 0;
            piece.beside = false;
            piece.from = s;
            piece.next = k;
            piece.misfit = k;
            piece.misfit_metrics = {m.ascent, m.descent, m.leading, m.model_offset, {}};
            moved = true;
            return std::nullopt;
        }
        if (!fresh.empty() && !place_notes(fresh, col, baseline + m.descent)) {
            // A note finds no column to go on in: the story is overset at its reference.
            out_.overset = piece.placed > 0 && s < p.glyphs.size() ? p.glyphs[s].byte_pos : plans_[piece.para].start;
            end_para(piece, p.para, false);
            done_ = true;
            return std::nullopt;
        }
        const bool ready = known && same_styles_ && k < p.finished.size();
        add_line(piece, lb, base, glyphs, m, baseline, span, col, ready ? &p.finished[k] : nullptr);
        record_objects(out_.frames[cursor_.frame], out_.frames[cursor_.frame].lines.size() - 1, glyphs, objects_,
                       p.base.size);
        ++piece.placed;
        ++piece.here;
        piece.from = std::min(base + lb.next, p.glyphs.size());
        const char32_t last = lb.forced && e > s ? p.glyphs[e - 1].ch : U'\0';
        const bool more = k + 1 < breaks.size();
        if (lb.forced && (last == FRAME_BREAK || last == PAGE_BREAK || last == COLUMN_BREAK)) {
            if (last == COLUMN_BREAK) next_column(cursor_, columns_);
            else next_frame(cursor_);
            piece.here = 0;
            if (making_) making_->lines.back().moves = last;
            if (more) {
                // The rest is broken again for the new column.
                piece.next = breaks.size();
                moved = true;
                return std::nullopt;
            }
        }
    }
    piece.next = breaks.size();
    return std::nullopt;
}

bool Composer::place_notes(std::span<const std::pair<std::size_t, double>> fresh, const geom::Rect& col,
                           double bottom) {
    const doc::FootnoteOptions& o = doc_.footnoteOptions;
    const std::size_t before = notes_.placed.size();
    const std::array<double, 1> one{0.0};
    const auto has_lines = [](const ComposedStory& c) { return !c.frames.empty() && !c.frames.front().lines.empty(); };
    for (const auto& [ref, unused] : fresh) {
        const auto& [composed, h] = notes_.compose(doc_, ref, frames_[cursor_.frame], options_, col.width(),
                                                   [this](const doc::Story& st, const FrameSpec& f,
                                                          const ComposeOptions& co) { return compose_nested(st, f, co); });
        // Below the reference line, less the notes already at this column's foot.
        const double room = col.y1 - bottom - notes_.room(o, cursor_.frame, cursor_.column, one);
        notes::Cut cut = notes::cut_note(composed, h, room);
        if (has_lines(*cut.head) || !has_lines(*cut.rest))
            notes_.placed.push_back({cut.head, ref, cursor_.frame, cursor_.column, cut.head_height});
        // The lines that do not fit go on at the foot of the next columns.
        Cursor c = cursor_;
        while (has_lines(*cut.rest)) {
            next_column(c, columns_);
            if (c.frame >= frames_.size()) {
                notes_.placed.resize(before);
                return false;
            }
            const geom::Rect& next = columns_[c.frame][c.column];
            const double free = next.y1 - next.y0 - notes_.room(o, c.frame, c.column, one);
            cut = notes::cut_note(cut.rest, cut.rest_height, free);
            if (has_lines(*cut.head)) notes_.placed.push_back({cut.head, ref, c.frame, c.column, cut.head_height});
        }
    }
    return true;
}

double Composer::note_room(std::span<const Glyph> glyphs, std::vector<std::pair<std::size_t, double>>& fresh,
                           double width) {
    if (notes_.refs.empty()) return 0;
    std::vector<double> extra;
    if (cursor_.has_content) {
        for (std::size_t ref : notes_.refs_in(glyphs)) {
            const bool placed = std::ranges::any_of(notes_.placed, [&](const notes::Placed& n) { return n.note == ref; });
            if (placed) continue;
            const double h = notes_
                                 .compose(doc_, ref, frames_[cursor_.frame], options_, width,
                                          [this](const doc::Story& st, const FrameSpec& f, const ComposeOptions& o) {
                                              return compose_nested(st, f, o);
                                          })
                                 .second;
            extra.push_back(h);
            fresh.emplace_back(ref, h);
        }
    } else {
        // A column's first line is never pushed out by its own notes, but they still go with it.
        for (std::size_t ref : notes_.refs_in(glyphs))
            if (std::ranges::none_of(notes_.placed, [&](const notes::Placed& n) { return n.note == ref; }))
                fresh.emplace_back(ref, 0.0);
    }
    return notes_.room(doc_.footnoteOptions, cursor_.frame, cursor_.column, extra);
}

double Composer::paragraph_baseline(const LineMetrics& m, const FrameSpec& spec, const geom::Rect& col,
                                    bool para_first, const doc::ParaProps& para) const {
    double baseline = cursor_.has_content
                          ? cursor_.prev_baseline + m.leading + cursor_.pending + cursor_.prev_model_offset -
                                m.model_offset
                          : col.y0 + first_baseline(spec.options.firstBaseline, m.ascent, m.leading,
                                                    spec.options.firstBaselineMin);
    const bool grid = para.gridAlign == doc::GridAlign::AllLines ||
                      (para.gridAlign == doc::GridAlign::FirstLineOnly && para_first);
    if (spec.baseline_grid && grid) baseline = snap_to_grid(baseline, (*spec.baseline_grid)[0], (*spec.baseline_grid)[1]);
    return baseline;
}

Span Composer::wrap_line(const FrameSpec& spec, const geom::Rect& col, double size, const LineMetrics& m,
                         double& baseline) const {
    if (spec.exclusions.empty()) return {col.x0, col.x1};
    for (std::size_t tries = 0; tries < MAX_WRAP_STEPS && baseline <= col.y1; ++tries, baseline += 1) {
        if (auto span = free_slot(spec.exclusions, col.x0, col.x1, baseline - m.ascent, baseline + m.descent, size))
            return *span;
    }
    return {col.x0, col.x1};
}

void Composer::add_line(const Piece& piece, const LineBreak& lb, std::size_t base, std::span<const Glyph> glyphs,
                        const LineMetrics& m, double baseline, Span span, const geom::Rect& col, const ReadyLine* ready) {
    const Prepared& p = *piece.p;
    const ParaPlan& plan = plans_[piece.para];
    const FrameSpec& spec = frames_[cursor_.frame];
    Line line;
    const std::size_t first = base + lb.start, next = base + lb.next;
    // A line finished ahead for this break knows its bytes: the glyphs, written on another
    // thread, are not read again for them.
    if (ready && ready->span.first == (piece.placed == 0)) {
        line.raw_start = ready->span.start;
        line.raw_end = ready->end;
    } else {
        std::tie(line.raw_start, line.raw_end) = line_bytes(p, first, next, piece.placed == 0, plan.start, plan.end);
    }
    line.raw_para = piece.para;
    line.baseline = baseline;
    line.left = span.first;
    line.right = span.second;
    line.ascent = m.ascent;
    line.descent = m.descent;
    line.leading = m.leading;
    line.column = static_cast<std::uint32_t>(cursor_.column);
    line.hyphenated = lb.hyphenated;
    line.para_first = piece.placed == 0;
    line.para_last = next >= p.glyphs.size();
    const LineSpan ls{.start = line.raw_start,
                      .left = span.first,
                      .right = span.second,
                      .column_left = col.x0,
                      .left_page = spec.left_page,
                      .first = line.para_first,
                      .last = line.para_last,
                      .hyphenated = lb.hyphenated};
    // A line finished ahead for this very span is taken as it is.
    FinishedLine fin = ready && ready->span == ls ? ready->line
                                                  : finish_prepared(p, glyphs, m, remap_, ctx_.fonts, styles_,
                                                                    doc_.settings->glyphFallback, ls);
    line.glyphs = std::move(fin.glyphs);
    line.end_x = fin.end_x;
    line.space_ratio = fin.space_ratio;
    line.spacing = fin.spacing;
    if (making_) {
        making_->lines.push_back(
            ParaMemo::Line{.glyph = first,
                           .next = std::min(next, p.glyphs.size()),
                           .start = line.raw_start - plan.start,
                           .end = line.raw_end - plan.start,
                           .at = first < p.glyphs.size() ? p.glyphs[first].byte_pos - plan.start : 0,
                           .ascent = m.ascent,
                           .descent = m.descent,
                           .leading = m.leading,
                           .model_offset = m.model_offset,
                           .left = span.first,
                           .right = span.second,
                           .left_page = spec.left_page,
                           .hyphenated = lb.hyphenated,
                           .last = line.para_last,
                           .moves = 0,
                           .glyphs = line.glyphs,
                           .end_x = line.end_x,
                           .space_ratio = line.space_ratio,
                           .spacing = line.spacing});
        if (!making_->note_numbers.empty())
            for (std::size_t ref : notes_.refs_in(glyphs))
                making_->note_lines.emplace_back(making_->lines.size() - 1, ref);
    }
    out_.frames[cursor_.frame].lines.edit().push_back(std::move(line));
    cursor_.has_content = true;
    cursor_.prev_baseline = baseline;
    cursor_.prev_descent = m.descent;
    cursor_.prev_model_offset = m.model_offset;
    cursor_.pending = 0;
}

// ---- keep rules ---------------------------------------------------------------------------

void Composer::snapshot(std::size_t i) {
    Snapshot& s = snapshots_[i];
    s.cursor = cursor_;
    if (cursor_.frame < out_.frames.size()) {
        const FrameText& f = out_.frames[cursor_.frame];
        s.lines = f.lines.size();
        s.decos = f.decos.size();
        s.tables = f.tables.size();
        s.objects = f.objects.size();
    }
    s.deco_plans = deco_plans_.size();
    s.notes_placed = notes_.placed.size();
    s.next_note = notes_.next_number;
    s.note_keyed = notes_.keyed;
    s.note_key = notes_.key;
    s.styles = styles_.size();
    s.restarts = keeps_.restarts;
    s.forced = keeps_.forced[i];
    s.split = keeps_.split[i];
    s.counters = plans_[i].counters;
    s.reach = reach_;
    s.arrival = ++arrivals_;
    s.valid = true;
}

void Composer::restore(std::size_t i) {
    const Snapshot& s = snapshots_[i];
    cursor_ = s.cursor;
    for (std::size_t f = cursor_.frame; f < out_.frames.size(); ++f) {
        FrameText& ft = out_.frames[f];
        const bool first = f == cursor_.frame;
        if (ft.lines.size() > (first ? s.lines : 0)) ft.lines.edit().resize(first ? s.lines : 0);
        ft.decos.resize(first ? s.decos : 0);
        ft.tables.resize(first ? s.tables : 0);
        ft.objects.resize(first ? s.objects : 0);
    }
    deco_plans_.resize(s.deco_plans);
    notes_.placed.resize(s.notes_placed);
    notes_.next_number = s.next_note;
    notes_.keyed = s.note_keyed;
    notes_.key = s.note_key;
    out_.overset.reset();
    keeps_.restart_from(i);
    restart_log_.emplace_back(arrivals_, i);
}

// ---- resuming after an edit ---------------------------------------------------------------

std::size_t Composer::resume() {
    const Trail& t = *resume_->trail;
    const ComposedStory& old = *resume_->composed;
    const std::size_t c = at_->checkpoint;
    const Snapshot& s = t.checkpoints[c];
    if (old.frames.size() != t.lines.size() || s.cursor.frame > out_.frames.size() || s.styles > old.styles.size() || s.deco_plans > t.deco_plans.size() ||
        c > t.infos.size() || c >= plans_.size() || s.notes_placed > t.placed.size() ||
        t.numbers.size() != notes_.numbers.size()) {
        at_.reset();
        ahead_ok_ = true;
        return 0;
    }
    for (std::size_t f = 0; f < out_.frames.size() && f <= s.cursor.frame; ++f) {
        // The frames before the paragraph's take their lines as they are; its own frame those before it.
        const auto& src = t.lines_of(f, old);
        const std::size_t n = f == s.cursor.frame ? std::min(s.lines, src.size()) : src.size();
        if (n == src.size()) out_.frames[f].lines = src;
        else out_.frames[f].lines.append(src, 0, n);
        // The objects noted with those lines (placed again at the end from their lines).
        if (f >= old.frames.size()) continue;
        const auto& objects = old.frames[f].objects;
        const std::size_t m = f == s.cursor.frame ? std::min(s.objects, objects.size()) : objects.size();
        out_.frames[f].objects.assign(objects.begin(), objects.begin() + std::ptrdiff_t(m));
        const auto& tables = t.tables_of(f, old);
        const std::size_t k = f == s.cursor.frame ? std::min(s.tables, tables.size()) : tables.size();
        out_.frames[f].tables.assign(tables.begin(), tables.begin() + std::ptrdiff_t(k));
    }
    deco_plans_.assign(t.deco_plans.begin(), t.deco_plans.begin() + std::ptrdiff_t(s.deco_plans));
    keeps_.infos.assign(t.infos.begin(), t.infos.begin() + std::ptrdiff_t(c));
    keeps_.forced[c] = s.forced;
    keeps_.split[c] = s.split;
    keeps_.restarts = s.restarts;
    for (std::size_t k = 0; k < s.styles; ++k) table_.intern(old.styles[k]);
    old_styles_ = styles_.size() == s.styles ? s.styles : 0;
    notes_.next_number = s.next_note;
    notes_.keyed = s.note_keyed;
    notes_.key = s.note_key;
    // The notes accepted before, and the numbers of the references before the paragraph.
    notes_.placed.assign(t.placed.begin(), t.placed.begin() + std::ptrdiff_t(s.notes_placed));
    for (std::size_t k = 0; k < notes_.refs.size() && notes_.refs[k] < plans_[c].start; ++k)
        notes_.numbers[k] = t.numbers[k];
    cursor_ = s.cursor;
    for (std::size_t k = 0; k < c; ++k) {
        snapshots_[k] = t.checkpoints[k];
        snapshots_[k].arrival = 0;
        if (k < t.memos.size()) memos_[k] = t.memos[k];
    }
    reach_ = s.reach;
    return c;
}

bool Composer::take_over(std::size_t j) {
    const Trail& t = *resume_->trail;
    const ComposedStory& old = *resume_->composed;
    const std::ptrdiff_t signed_jo = std::ptrdiff_t(j) - at_->paras;
    if (j == 0 || signed_jo <= 0 || std::size_t(signed_jo) >= t.checkpoints.size()) return false;
    const std::size_t jo = std::size_t(signed_jo);
    const Snapshot& so = t.checkpoints[jo];
    const Snapshot& sn = snapshots_[j];
    // The whole working state must be the old one's.
    if (!so.valid || !same_cursor(so.cursor, sn.cursor) || so.forced != sn.forced || so.split != sn.split ||
        so.counters != sn.counters || so.styles != sn.styles || so.styles > old.styles.size() ||
        !std::equal(styles_.begin(), styles_.end(), old.styles.begin()) || so.next_note != sn.next_note ||
        so.note_keyed != sn.note_keyed || so.note_key != sn.note_key)
        return false;
    // No keep of the paragraph before reaches into the rest, on either side.
    if (keeps_.infos.size() != j || t.infos.size() < jo || keeps_.infos[j - 1].keep_with_next != 0 ||
        t.infos[jo - 1].keep_with_next != 0)
        return false;
    // The rest never ran into the restart budget, and will not here.
    const std::size_t more = t.restarts - so.restarts;
    if (t.restarts >= t.budget || keeps_.restarts + more >= keeps_.budget) return false;
    const std::size_t f0 = sn.cursor.frame;
    if (f0 < out_.frames.size() && (out_.frames[f0].lines.size() != sn.lines || t.lines_of(f0, old).size() < so.lines))
        return false;
    if (so.deco_plans > t.deco_plans.size() || deco_plans_.size() != sn.deco_plans) return false;
    if (f0 < out_.frames.size() &&
        (f0 >= old.frames.size() || out_.frames[f0].objects.size() != sn.objects || old.frames[f0].objects.size() < so.objects ||
         out_.frames[f0].tables.size() != sn.tables || t.tables_of(f0, old).size() < so.tables))
        return false;
    // The same notes wait at the foot of this column and of the columns after it: the rest
    // takes its notes over with its lines.
    if (so.notes_placed > t.placed.size() || notes_.placed.size() != sn.notes_placed ||
        t.numbers.size() != notes_.numbers.size())
        return false;
    {
        const auto ahead = [&](const notes::Placed& n) {
            return n.frame > f0 || (n.frame == f0 && n.column >= sn.cursor.column);
        };
        const auto same = [](const notes::Placed& a, const notes::Placed& b) {
            return a.note == b.note && a.frame == b.frame && a.column == b.column && a.height == b.height;
        };
        std::vector<const notes::Placed*> waiting;
        for (std::size_t k = 0; k < so.notes_placed; ++k)
            if (ahead(t.placed[k])) waiting.push_back(&t.placed[k]);
        std::size_t w = 0;
        for (const notes::Placed& n : notes_.placed) {
            if (!ahead(n)) continue;
            if (w >= waiting.size() || !same(n, *waiting[w])) return false;
            ++w;
        }
        if (w != waiting.size()) return false;
    }

    const auto shift = [&](std::size_t v, std::ptrdiff_t d) { return std::size_t(std::ptrdiff_t(v) + d); };
    for (std::size_t f = f0; f < out_.frames.size(); ++f) {
        FrameLines& dst = out_.frames[f].lines;
        const FrameLines& src = t.lines_of(f, old);
        const std::size_t from = f == f0 ? so.lines : 0;
        // A later frame holding only the rest takes its lines as they are, moved by the edit's
        // deltas; the paragraph's own frame copies them after its own.
        if (from == 0 && dst.empty()) dst = src.moved(at_->bytes, at_->paras);
        else dst.append(src, from, src.size(), at_->bytes, at_->paras);
        // The rest's objects, with the lines carrying them.
        if (f >= old.frames.size()) continue;
        const auto& objects = old.frames[f].objects;
        for (std::size_t k = f == f0 ? so.objects : 0; k < objects.size(); ++k) {
            PlacedObject o = objects[k];
            if (f == f0) o.line = o.line - so.lines + sn.lines;
            out_.frames[f].objects.push_back(o);
        }
        const auto& tables = t.tables_of(f, old);
        for (std::size_t k = f == f0 ? so.tables : 0; k < tables.size(); ++k) {
            TableFrag frag = tables[k];
            frag.mark = shift(frag.mark, at_->bytes);
            if (f == f0) frag.line = frag.line - so.lines + sn.lines;
            out_.frames[f].tables.push_back(std::move(frag));
        }
    }
    for (std::size_t k = so.deco_plans; k < t.deco_plans.size(); ++k) {
        DecoPlan plan = t.deco_plans[k];
        plan.para = shift(plan.para, at_->paras);
        deco_plans_.push_back(std::move(plan));
    }
    notes_.placed.insert(notes_.placed.end(), t.placed.begin() + std::ptrdiff_t(so.notes_placed), t.placed.end());
    for (std::size_t k = 0; k < notes_.refs.size(); ++k)
        if (notes_.refs[k] >= plans_[j].start) notes_.numbers[k] = t.numbers[k];
    keeps_.infos.insert(keeps_.infos.end(), t.infos.begin() + std::ptrdiff_t(jo), t.infos.end());
    keeps_.restarts += more;
    styles_ = old.styles;
    if (old.overset) out_.overset = shift(*old.overset, at_->bytes);
    for (std::size_t k = jo; k < t.checkpoints.size() && k + j - jo < snapshots_.size(); ++k) {
        Snapshot c = t.checkpoints[k];
        if (c.cursor.frame == f0) c.lines = c.lines - so.lines + sn.lines;
        c.deco_plans = c.deco_plans - so.deco_plans + sn.deco_plans;
        c.restarts = c.restarts - so.restarts + sn.restarts;
        c.reach = shift(c.reach, at_->paras);
        c.arrival = 0;
        snapshots_[k + j - jo] = c;
        if (k < t.memos.size()) memos_[k + j - jo] = t.memos[k];
    }
    return true;
}

// ---- paragraphs placed again --------------------------------------------------------------

std::optional<std::size_t> Composer::old_index(std::size_t i) const {
    if (!at_ || !resume_ || !resume_->trail || !resume_->story) return std::nullopt;
    if (i < at_->changed) return i;
    if (at_->first && i >= *at_->first && std::ptrdiff_t(i) >= at_->paras)
        return std::size_t(std::ptrdiff_t(i) - at_->paras);
    return std::nullopt;
}

const ParaMemo* Composer::memo_for(std::size_t i) {
    if (i >= memo_checked_.size() || memo_checked_[i]) return i < memo_found_.size() ? memo_found_[i] : nullptr;
    memo_checked_[i] = true;
    const auto jo = old_index(i);
    if (!jo || !lines_only(i)) return nullptr;
    const Trail& t = *resume_->trail;
    if (*jo >= t.memos.size() || *jo >= t.ranges.size() || !t.memos[*jo]) return nullptr;
    const doc::Story& old = *resume_->story;
    const ParaPlan& plan = plans_[i];
    const auto [a0, a1] = t.ranges[*jo];
    const std::string_view text = text_;
    if (a1 - a0 != plan.end - plan.start || a1 > old.text.size() || *jo >= old.paras.size()) return nullptr;
    // Bytes wholly before or after the edit's changed bytes are the old ones by construction.
    const bool kept_bytes =
        (a1 <= at_->from && plan.start == a0) ||
        (a0 >= at_->old_end && std::ptrdiff_t(plan.start) == std::ptrdiff_t(a0) + at_->bytes);
    if (!kept_bytes) {
        if (t.text && t.text->size() == old.text.size()) {
            if (std::string_view(*t.text).substr(a0, a1 - a0) != text.substr(plan.start, plan.end - plan.start))
                return nullptr;
        } else {
            bool same_text = true;  // compared chunk by chunk, without copying the old paragraph out
            std::size_t at = plan.start;
            old.text.for_each_view(a0, a1, [&](std::string_view v) {
                same_text = same_text && text.substr(at, v.size()) == v;
                at += v.size();
            });
            if (!same_text) return nullptr;
        }
    }
    const ParaMemo& memo = *t.memos[*jo];
    if (memo.labels != plan.labels) return nullptr;
    // Kept bytes have their old runs (the changed bytes take in those whose runs changed), and a
    // paragraph with an old index its old format.
    if (!kept_bytes && (!(old.paras[*jo] == story_.paras[i]) || !same_runs(old, a0, a1, story_, plan.start, plan.end)))
        return nullptr;
    return memo_found_[i] = &memo;
}

bool Composer::lines_only(std::size_t i) const {
    const ParaPlan& plan = plans_[i];
    if (plan.table) return false;
    const auto object = objects_.lower_bound(plan.start);
    return object == objects_.end() || object->first >= plan.end;
}

// The story's footnote references within bytes [start, end), by index.
std::pair<std::size_t, std::size_t> refs_within(std::span<const std::size_t> refs, std::size_t start, std::size_t end) {
    const auto first = std::lower_bound(refs.begin(), refs.end(), start);
    const auto last = std::lower_bound(first, refs.end(), end);
    return {std::size_t(first - refs.begin()), std::size_t(last - refs.begin())};
}

bool Composer::numbered_as(const ParaMemo& memo, std::size_t i) {
    if (memo.note_numbers.empty()) return true;
    const ParaPlan& plan = plans_[i];
    const auto [first, last] = refs_within(notes_.refs, plan.start, plan.end);
    if (cursor_.frame >= frames_.size() || frames_[cursor_.frame].vertical != memo.vertical ||
        last - first != memo.note_numbers.size())
        return false;
    const auto numbering = std::tuple{notes_.next_number, notes_.keyed, notes_.key};
    shape::SubstCtx numbers;
    notes_.number_refs(doc_, plan.start, plan.end, frames_[cursor_.frame].page_index, numbers);
    if (std::equal(memo.note_numbers.begin(), memo.note_numbers.end(), notes_.numbers.begin() + std::ptrdiff_t(first)))
        return true;
    std::tie(notes_.next_number, notes_.keyed, notes_.key) = numbering;
    return false;
}

std::shared_ptr<ParaMemo> Composer::start_memo(std::size_t i) const {
    if (!lines_only(i)) return nullptr;
    auto memo = std::make_shared<ParaMemo>();
    memo->para = current_->para;
    memo->labels = plans_[i].labels;
    memo->styles = current_->styles;
    memo->remap = remap_;
    memo->spine = memo->para.align == doc::Align::TowardsSpine || memo->para.align == doc::Align::AwayFromSpine;
    const auto [first, last] = refs_within(notes_.refs, plans_[i].start, plans_[i].end);
    memo->note_numbers.assign(notes_.numbers.begin() + std::ptrdiff_t(first),
                              notes_.numbers.begin() + std::ptrdiff_t(last));
    memo->vertical = arrival_frame_ < frames_.size() && frames_[arrival_frame_].vertical;
    return memo;
}

bool Composer::place_memo(const ParaMemo& memo, Piece& piece, std::size_t& k, std::optional<std::size_t>& back) {
    const ParaPlan& plan = plans_[piece.para];
    // No frame left: the story is overset where the paragraph's next line starts.
    const auto overset = [&] {
        out_.overset = piece.placed == 0       ? plan.start
                       : k < memo.lines.size() ? plan.start + memo.lines[k].at
                                               : plan.start + memo.rest;
        done_ = true;
        return true;
    };
    // Lines that end short of the paragraph go on with the first line left out: where it fits,
    // the paragraph is prepared to set it.
    const std::size_t total = memo.complete ? memo.lines.size() : memo.total;
    // The column and the room its notes leave, looked up again once the column or its notes
    // change.
    std::size_t in_frame = SIZE_MAX, in_column = SIZE_MAX;
    geom::Rect col;
    double room = 0;
    std::size_t next_note = 0;  // the first of `memo.note_lines` not before line k
    while (k < memo.lines.size() || (!memo.complete && k == memo.lines.size())) {
        // The shared glyph arrays' counts are far apart in memory: fetched a few lines ahead.
        if (k + 4 < memo.lines.size())
            if (const void* g = memo.lines[k + 4].glyphs.identity())
                __builtin_prefetch(static_cast<const char*>(g) - 16, 1);
        if (cursor_.frame >= frames_.size()) return overset();
        const FrameSpec& spec = frames_[cursor_.frame];
        if (cursor_.frame != in_frame || cursor_.column != in_column) {
            in_frame = cursor_.frame;
            in_column = cursor_.column;
            col = column_rect(memo.para);
            // The notes already at this column's foot.
            room = notes_.refs.empty() ? 0 : notes_.room(doc_.footnoteOptions, cursor_.frame, cursor_.column, {});
        }
        if (!spec.exclusions.empty() || col.width() != memo.measure) return false;
        const bool left_out = k == memo.lines.size();
        const LineMetrics m =
            left_out ? LineMetrics{memo.next_ascent, memo.next_descent, memo.next_leading, memo.next_model_offset, {}}
                     : LineMetrics{memo.lines[k].ascent,
                                   memo.lines[k].descent,
                                   memo.lines[k].leading,
                                   memo.lines[k].model_offset,
                                   {}};
        const double baseline = paragraph_baseline(m, spec, col, piece.placed == 0, memo.para);
        // The notes of the line's references go to this column's foot with it; a column's first
        // line is never pushed out by its own notes.
        std::vector<std::pair<std::size_t, double>> fresh;
        double line_room = room;
        while (next_note < memo.note_lines.size() && memo.note_lines[next_note].first < k) ++next_note;
        if (!left_out && next_note < memo.note_lines.size() && memo.note_lines[next_note].first == k) {
            std::vector<double> extra;
            for (std::size_t r = next_note; r < memo.note_lines.size() && memo.note_lines[r].first == k; ++r) {
                const std::size_t ref = memo.note_lines[r].second;
                if (std::ranges::any_of(notes_.placed, [&](const notes::Placed& n) { return n.note == ref; })) continue;
                double h = 0;
                if (cursor_.has_content) {
                    h = notes_
                            .compose(doc_, ref, spec, options_, col.width(),
                                     [this](const doc::Story& st, const FrameSpec& f, const ComposeOptions& o) {
                                         return compose_nested(st, f, o);
                                     })
                            .second;
                    extra.push_back(h);
                }
                fresh.emplace_back(ref, h);
            }
            line_room = notes_.room(doc_.footnoteOptions, cursor_.frame, cursor_.column, extra);
        }
        const bool fits = baseline + m.descent <= col.y1 - line_room + FIT_TOLERANCE &&
                          indents_leave_room(col.width(), memo.para, k == 0 && piece.placed == 0) &&
                          !(piece.here > 0 && keeps_.split_reached(piece.para, piece.placed));
        if (!fits) {
            const Misfit misfit{piece.para,
                                cursor_.frame,
                                cursor_.column,
                                piece.frame0,
                                piece.column0,
                                piece.at_top,
                                piece.placed,
                                piece.here,
                                total - k,
                                memo.para.keepFirst,
                                memo.para.keepLast,
                                memo.para.keepLinesTogether,
                                memo.para.keepAllLines};
            if ((back = keeps_.decide(misfit))) return true;
            next_column(cursor_, columns_);
            piece.here = 0;
            if (!left_out) piece.from = memo.lines[k].glyph;
            continue;
        }
        if (left_out) return false;
        const ParaMemo::Line& ml = memo.lines[k];
        // The glyphs were finished for this span (and page side, where alignment follows it).
        if (col.x0 != ml.left || col.x1 != ml.right || (memo.spine && spec.left_page != ml.left_page)) return false;
        if (!fresh.empty()) {
            if (!place_notes(fresh, col, baseline + m.descent)) {
                // A note finds no column to go on in: the story is overset at its reference.
                out_.overset = piece.placed > 0 ? plan.start + ml.at : plan.start;
                done_ = true;
                return true;
            }
            in_frame = SIZE_MAX;  // the column's notes changed
        }
        Line line;
        line.glyphs = ml.glyphs;
        line.baseline = baseline;
        line.left = col.x0;
        line.right = col.x1;
        line.ascent = ml.ascent;
        line.descent = ml.descent;
        line.leading = ml.leading;
        line.raw_start = plan.start + ml.start;
        line.raw_end = plan.start + ml.end;
        line.raw_para = piece.para;
        line.end_x = ml.end_x;
        line.space_ratio = ml.space_ratio;
        line.column = static_cast<std::uint32_t>(cursor_.column);
        line.hyphenated = ml.hyphenated;
        line.para_first = piece.placed == 0;
        line.para_last = ml.last;
        line.spacing = ml.spacing;
        auto& lines = out_.frames[cursor_.frame].lines.edit();
        if (lines.capacity() == 0 && resume_ && cursor_.frame < resume_->composed->frames.size())
            lines.reserve(resume_->composed->frames[cursor_.frame].lines.size() + 4);  // about as many again
        lines.push_back(std::move(line));
        cursor_.has_content = true;
        cursor_.prev_baseline = baseline;
        cursor_.prev_descent = m.descent;
        cursor_.prev_model_offset = m.model_offset;
        cursor_.pending = 0;
        ++piece.placed;
        ++piece.here;
        piece.from = ml.next;
        if (ml.moves) {
            if (ml.moves == COLUMN_BREAK) next_column(cursor_, columns_);
            else next_frame(cursor_);
            piece.here = 0;
        }
        ++k;
    }
    return true;
}

// ---- the end ------------------------------------------------------------------------------

void Composer::finish() {
    if (trail_) {
        settle(snapshots_, restart_log_);
        trail_->placed = notes_.placed;
        trail_->numbers = notes_.numbers;
        trail_->checkpoints = std::move(snapshots_);
        trail_->has_variables = has_variables_;
        if (notes_.earlier) {
            // The earlier notes not composed this time, while the story holds them, serve on.
            const auto held = [&](const notes::Notes::Made& m) {
                return std::ranges::find(notes_.notes, m.note) != notes_.notes.end();
            };
            const auto same = [](const notes::Notes::Made& a, const notes::Notes::Made& b) {
                return a.note == b.note && a.label == b.label && a.width == b.width && a.page_index == b.page_index &&
                       a.page_name == b.page_name && a.left_page == b.left_page;
            };
            const std::size_t made = notes_.made.size();
            for (const notes::Notes::Made& m : *notes_.earlier)
                if (held(m) && std::none_of(notes_.made.begin(), notes_.made.begin() + std::ptrdiff_t(made),
                                            [&](const notes::Notes::Made& n) { return same(m, n); }))
                    notes_.made.push_back(m);
        }
        if (!notes_.made.empty()) {
            trail_->notes = std::move(notes_.made);
            trail_->note_options = options_;
            trail_->note_options.label.reset();
        }
        if (!cells_.empty()) {
            trail_->cells = std::move(cells_);
            trail_->cell_tables = story_.tables;
            trail_->cell_options = options_;
            trail_->cell_options.label.reset();
        }
        trail_->text = flat_;
        trail_->lines.resize(out_.frames.size());
        trail_->own.assign(out_.frames.size(), false);
        for (std::size_t f = 0; f < out_.frames.size(); ++f) {
            if (frames_[f].options.verticalJustification == doc::VerticalJustification::Top ||
                out_.frames[f].lines.empty())
                continue;
            trail_->lines[f] = out_.frames[f].lines;
            trail_->tables.resize(out_.frames.size());
            trail_->tables[f] = out_.frames[f].tables;
            trail_->own[f] = true;
        }
        trail_->restarts = keeps_.restarts;
        trail_->budget = keeps_.budget;
        trail_->ranges.reserve(plans_.size());
        for (const ParaPlan& plan : plans_) trail_->ranges.emplace_back(plan.start, plan.end);
        trail_->memos = std::move(memos_);
    }
    notes_.finish(doc_.footnoteOptions, columns_, out_.frames);
    std::size_t carried = 0;  // the end of the nearest earlier frame with lines
    for (std::size_t f = 0; f < out_.frames.size(); ++f) {
        FrameText& ft = out_.frames[f];
        if (ft.lines.empty()) {
            ft.start = ft.end = out_.overset ? std::max(carried, *out_.overset) : carried;
            continue;
        }
        ft.start = ft.lines.first_byte(ft.lines.front());
        ft.end = ft.lines.end_byte(ft.lines.back());
        ft.depth = ft.lines.back().baseline + ft.lines.back().descent - frames_[f].rect.y0;
        carried = ft.end;
        vertical_justify(ft, frames_[f]);
        position_objects(ft, frames_[f], story_);
    }
    make_decos(out_.frames, deco_plans_);
    out_.styles = std::move(styles_);
    mark_keep_violations(out_.frames, keeps_.infos);
    if (trail_) {
        // Frames the keep marks changed keep their lines as placed.
        for (std::size_t f = 0; f < out_.frames.size(); ++f) {
            const auto& lines = out_.frames[f].lines;
            if (trail_->own[f] || std::ranges::none_of(lines, [](const Line& l) { return l.keep_violation; })) continue;
            trail_->lines[f] = lines;
            for (Line& l : trail_->lines[f].edit()) l.keep_violation = false;
            trail_->tables.resize(out_.frames.size());
            trail_->tables[f] = out_.frames[f].tables;
            trail_->own[f] = true;
        }
        trail_->deco_plans = std::move(deco_plans_);
        trail_->infos = std::move(keeps_.infos);
    }
}

std::shared_ptr<const ComposedStory> Composer::compose_nested(const doc::Story& s, const FrameSpec& frame,
                                                              const ComposeOptions& options) {
    return std::make_shared<const ComposedStory>(
        compose_with_db(doc_, s, std::span<const FrameSpec>(&frame, 1), options, db_, pool_));
}

}  // namespace

ComposedStory compose_with_db(const doc::Document& document, const doc::Story& story, std::span<const FrameSpec> frames,
                              const ComposeOptions& options, fonts::FontDb& fonts, WorkerPool* pool) {
    return Composer(document, story, frames, options, fonts, pool).run();
}

ComposedStory compose_with_db(const doc::Document& document, const doc::Story& story, std::span<const FrameSpec> frames,
                              const ComposeOptions& options, fonts::FontDb& fonts) {
    return compose_with_db(document, story, frames, options, fonts, &WorkerPool::global());
}

TracedStats TRACED_STATS;

std::shared_ptr<const Trail> cut_trail(const std::shared_ptr<const Trail>& trail, std::size_t frames) {
    if (!trail || trail->lines.size() < frames || trail->own.size() < frames) return nullptr;
    if (std::ranges::any_of(trail->checkpoints, [&](const Trail::Checkpoint& k) { return k.cursor.frame >= frames; }))
        return nullptr;
    auto cut = std::make_shared<Trail>(*trail);
    cut->lines.resize(frames);
    cut->own.resize(frames);
    if (cut->tables.size() > frames) cut->tables.resize(frames);
    if (trail->specs && trail->specs->size() >= frames)
        cut->specs = std::make_shared<const std::vector<FrameSpec>>(trail->specs->begin(),
                                                                    trail->specs->begin() + std::ptrdiff_t(frames));
    else
        cut->specs.reset();
    return cut;
}

Traced compose_traced(const doc::Document& document, doc::StoryId story, const ComposeOptions& options,
                      const Resume* from, const ItemLocations* index) {
    const auto t0 = std::chrono::steady_clock::now();
    Traced out;
    const doc::Story* s = document.story(story);
    if (!s) {
        out.composed.story = story;
        return out;
    }
    // The earlier frames serve when nothing they take from the document changed, the story's
    // thread and direction are the same and no frame sets type on a path (whose height follows
    // the story's type sizes).
    std::shared_ptr<const std::vector<FrameSpec>> frames;
    if (from && from->same_frames && from->story && from->trail && from->trail->specs &&
        from->story->frames == s->frames && from->story->vertical == s->vertical &&
        std::ranges::none_of(*from->trail->specs, &FrameSpec::on_path))
        frames = from->trail->specs;
    else
        frames = std::make_shared<const std::vector<FrameSpec>>(frame_specs(document, story, index));
    std::optional<ResumeAt> at;
    if (from && from->story && from->composed && from->trail) at = resume_point(*from->story, *s, *from->trail);
    {
        Composer c(document, *s, *frames, options, fonts::FontDb::global(), &WorkerPool::global(), from, at, true);
        out.composed = c.run();
        if (auto trail = c.trail()) {
            trail->specs = frames;
            out.trail = std::move(trail);
        }
    }
    const auto ns = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count());
    (at ? TRACED_STATS.resumed : TRACED_STATS.full).fetch_add(1, std::memory_order_relaxed);
    (at ? TRACED_STATS.resumed_ns : TRACED_STATS.full_ns).fetch_add(ns, std::memory_order_relaxed);
    return out;
}

ComposedStory compose_story(const doc::Document& document, doc::StoryId story, const ComposeOptions& options,
                            const ItemLocations* index) {
    const doc::Story* s = document.story(story);
    if (!s) {
        ComposedStory empty;
        empty.story = story;
        return empty;
    }
    const auto frames = frame_specs(document, story, index);
    return compose_with_db(document, *s, frames, options, fonts::FontDb::global());
}

}  // namespace brivane::compose
