#include "compose/story.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "compose/anchors.h"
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
std::vector<std::size_t> marks_of(std::string_view text, char32_t c, std::size_t start = 0,
                                  std::size_t end = std::string_view::npos) {
    std::vector<std::size_t> out;
    end = std::min(end, text.size());
    for (std::size_t i = start; i < end;) {
        const std::size_t at = i;
        if (json::utf8::next(text, i) == c) out.push_back(at);
    }
    return out;
}

// What the pre-pass fixes for each paragraph, in story order.
struct ParaPlan {
    std::size_t start = 0;
    std::size_t end = 0;
    const doc::Table* table = nullptr;  // set for a table paragraph
    std::vector<std::string> labels;
    bool place_dependent = true;  // prepared at placement, where its page and column are known
};

// The state at the start of a paragraph, for keep rules that compose again from there.
struct Snapshot {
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
};

// A paragraph handed to the pool. Whoever claims it first prepares it: a worker, or the placement
// thread when it needs the paragraph before any worker has started on it, so placement never
// waits for a queue.
struct Ahead {
    std::atomic<bool> claimed{false};
    std::promise<Prepared> result;
    std::future<Prepared> ready = result.get_future();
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
};

class Composer {
public:
    Composer(const doc::Document& d, const doc::Story& s, std::span<const FrameSpec> frames,
             const ComposeOptions& options, fonts::FontDb& db, WorkerPool* pool)
        : doc_(d),
          story_(s),
          frames_(frames),
          options_(options),
          db_(db),
          pool_(pool && pool->workers() > 0 ? pool : nullptr),
          ctx_{d, s, db.scoped(d.fontScope), d.hyphenation_exception_map()},
          notes_(notes::Notes::new_(d, s)),
          keeps_(s.paras.size()),
          table_{styles_, missing_} {}

    Composer(const Composer&) = delete;
    Composer& operator=(const Composer&) = delete;
    // Waits for the preparations still running: they read this composer's inputs.
    ~Composer() {
        for (auto& [k, a] : ahead_)
            if (a->claimed.exchange(true)) a->ready.wait();
    }

    ComposedStory run();

private:
    // Setup and the sequential pre-pass.
    void start_frames();
    void plan_paragraphs();
    void endnote_texts();
    void object_specs();
    std::optional<double> uniform_width() const;

    // Paragraph preparation: jobs, the pool window.
    ParaJob job_for(std::size_t i);
    void submit_ahead(std::size_t i);
    Prepared prepared(std::size_t i);

    // Paragraphs.
    std::optional<std::size_t> compose_para(std::size_t i);
    bool place_table_para(std::size_t i);
    void start_rule(std::size_t i, const doc::ParaProps& para, bool with_space_before, Piece& piece);
    std::optional<std::size_t> place_lines(Piece& piece);
    void end_para(const Piece& piece, bool complete);
    void remap_styles(std::size_t i, const Prepared& p);

    // Lines.
    geom::Rect column_rect(const doc::ParaProps& para) const;
    std::vector<double> wrap_slots(const Piece& piece, const geom::Rect& col) const;
    std::vector<LineBreak> break_rest(const Piece& piece, const geom::Rect& col, const std::vector<double>& slots);
    std::optional<std::size_t> set_lines(Piece& piece, std::span<const LineBreak> breaks, const geom::Rect& col,
                                         bool& moved);
    double note_room(std::span<const Glyph> glyphs, std::vector<std::pair<std::size_t, double>>& fresh,
                     double width);
    void add_line(const Piece& piece, const LineBreak& lb, std::size_t base, std::span<const Glyph> glyphs,
                  const LineMetrics& m, double baseline, Span span, const geom::Rect& col);
    double paragraph_baseline(const LineMetrics& m, const FrameSpec& spec, const geom::Rect& col, bool para_first,
                              const doc::ParaProps& para) const;
    Span wrap_line(const FrameSpec& spec, const geom::Rect& col, double size, const LineMetrics& m,
                   double& baseline) const;

    // Keep rules.
    void snapshot(std::size_t i);
    void restore(std::size_t i);

    void finish();
    std::shared_ptr<const ComposedStory> compose_nested(const doc::Story& s, const FrameSpec& frame,
                                                        const ComposeOptions& options);

    const doc::Document& doc_;
    const doc::Story& story_;
    std::span<const FrameSpec> frames_;
    const ComposeOptions& options_;
    fonts::FontDb& db_;
    WorkerPool* pool_;
    PrepareContext ctx_;

    ComposedStory out_;
    FrameColumns columns_;
    std::vector<ParaPlan> plans_;
    std::map<std::size_t, std::string> endnotes_;          // texts by mark offset
    std::map<std::size_t, shape::ObjectSpec> objects_;     // shaping entries by mark offset
    std::vector<std::string> hidden_conditions_;
    std::optional<double> width_;  // the one column width of every frame, when there is one
    std::map<std::size_t, std::shared_ptr<Ahead>> ahead_;  // paragraphs handed to the pool
    std::size_t submitted_ = 0;  // paragraphs before this one were considered for the pool

    notes::Notes notes_;
    Keeps keeps_;
    std::vector<Snapshot> snapshots_;
    std::vector<DecoPlan> deco_plans_;  // the paragraphs with rules, shading or borders
    Cursor cursor_;
    std::vector<std::uint32_t> remap_;  // local run-style index → the composition's
    std::optional<Prepared> current_;
    std::vector<RunStyle> styles_;
    std::unordered_map<std::string, bool> missing_;
    shape::StyleTable table_;
    bool has_variables_ = false;  // the story shows text variables
    bool done_ = false;
};

// ---- setup and pre-pass -------------------------------------------------------------------

void Composer::start_frames() {
    const bool rtl = story_.direction == doc::TextDirection::RightToLeft;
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
    const std::string_view text = story_.text;
    for (std::size_t i = 0; i < text.size() && !has_variables_;) has_variables_ = is_variable_mark(json::utf8::next(text, i));
    for (const doc::Condition& c : doc_.conditions)
        if (!c.visible) hidden_conditions_.push_back(c.name);
    width_ = uniform_width();
}

std::optional<double> Composer::uniform_width() const {
    std::optional<double> width;
    bool vertical = !frames_.empty() && frames_.front().vertical;
    for (std::size_t f = 0; f < frames_.size(); ++f) {
        if (!frames_[f].exclusions.empty() || frames_[f].vertical != vertical) return std::nullopt;
        for (const geom::Rect& c : columns_[f]) {
            if (width && *width != c.width()) return std::nullopt;
            width = c.width();
        }
    }
    return width;
}

void Composer::plan_paragraphs() {
    const auto ranges = story_.para_ranges();
    plans_.resize(ranges.size());
    std::map<std::string, std::uint32_t> counters;  // named lists
    std::uint32_t run = 0;                           // the run of unnamed numbered paragraphs
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        ParaPlan& plan = plans_[i];
        plan.start = ranges[i].start;
        plan.end = ranges[i].end;
        const doc::ParaFormat& format = story_.paras[i];
        if (format.table) {
            auto it = story_.tables.find(*format.table);
            if (it != story_.tables.end() && it->second) plan.table = it->second.get();
        }
        const doc::ParaProps para = doc_.styles->resolve_para(format).para;
        // Named list numbers count table paragraphs too; labels only text paragraphs.
        std::optional<std::uint32_t> named;
        if (para.listType == doc::ListType::Numbers && !para.listName.empty()) {
            auto [it, fresh] = counters.try_emplace(para.listName, 0);
            if (fresh) it->second = doc_.list_start(story_.id, para.listName);
            it->second = para.startAt ? std::max<std::uint32_t>(*para.startAt, 1) : it->second + 1;
            named = it->second;
        }
        plan.place_dependent = !pool_ || !width_ || depends_on_place(
            std::string_view(story_.text).substr(plan.start, plan.end - plan.start), para);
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
    std::uint32_t first = doc_.endnoteOptions.startAt;
    for (const doc::Story* s : doc_.endnote_order()) {
        if (s->id == story_.id) break;
        first += static_cast<std::uint32_t>(s->endnotes.size());
    }
    const auto& o = doc_.endnoteOptions;
    std::uint32_t n = first;
    for (std::size_t at : marks_of(story_.text, ENDNOTE_MARK))
        endnotes_[at] = o.prefix + doc::format(o.style, n++) + o.suffix;
}

void Composer::object_specs() {
    if (story_.objects.empty()) return;
    std::size_t index = 0;
    for (std::size_t at : marks_of(story_.text, OBJECT_MARK)) {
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
    if (!plan.place_dependent) {
        // Nothing in the paragraph asks where it lands: the same job wherever it is placed.
        s.vertical = frames_.front().vertical;
        job.width = width_;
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
    if (!pool_) return;
    const std::size_t limit = std::min(plans_.size(), i + 1 + AHEAD_PER_WORKER * pool_->workers());
    for (submitted_ = std::max(submitted_, i); submitted_ < limit; ++submitted_) {
        const std::size_t k = submitted_;
        if (plans_[k].place_dependent || plans_[k].table) continue;
        auto ahead = std::make_shared<Ahead>();
        ahead->job = job_for(k);
        ahead_.emplace(k, ahead);
        // The task touches this composer only once it has claimed the paragraph, and the
        // destructor waits for every claimed one.
        pool_->submit([this, ahead] {
            if (ahead->claimed.exchange(true)) return;
            try {
                ahead->result.set_value(prepare(ctx_, ahead->job));
            } catch (...) {
                ahead->result.set_exception(std::current_exception());
            }
        });
    }
}

Prepared Composer::prepared(std::size_t i) {
    submit_ahead(i);
    auto it = ahead_.find(i);
    if (it == ahead_.end()) return prepare(ctx_, job_for(i));
    const std::shared_ptr<Ahead> ahead = it->second;
    ahead_.erase(it);
    if (!ahead->claimed.exchange(true)) return prepare(ctx_, ahead->job);
    return ahead->ready.get();
}

// ---- paragraphs ---------------------------------------------------------------------------

ComposedStory Composer::run() {
    out_.story = story_.id;
    out_.rev = story_.rev;
    out_.len = story_.text.size();
    start_frames();
    plan_paragraphs();
    endnote_texts();
    object_specs();
    snapshots_.resize(plans_.size());
    if (frames_.empty()) {
        if (!plans_.empty()) out_.overset = plans_.front().start;
        done_ = true;
    }
    for (std::size_t i = 0; i < plans_.size() && !done_;) {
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
    keeps_.begin(i);
    if (plans_[i].table) {
        done_ = !place_table_para(i);
        return std::nullopt;
    }
    current_ = prepared(i);
    remap_styles(i, *current_);
    Piece piece{.para = i, .p = &*current_};
    start_rule(i, current_->para, true, piece);
    auto back = place_lines(piece);
    if (back || done_) return back;
    end_para(piece, true);
    return std::nullopt;
}

void Composer::remap_styles(std::size_t, const Prepared& p) {
    remap_.assign(p.styles.size(), 0);
    for (std::size_t k = 0; k < p.styles.size(); ++k) remap_[k] = table_.intern(p.styles[k]);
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

bool Composer::place_table_para(std::size_t i) {
    const ParaPlan& plan = plans_[i];
    const doc::ParaProps para = doc_.styles->resolve_para(story_.paras[i]).para;
    Piece piece{.para = i};
    start_rule(i, para, false, piece);
    const auto marks = marks_of(story_.text, TABLE_MARK, plan.start, plan.end);
    const std::size_t mark = marks.empty() ? plan.start : marks.front();
    table::Cursor c{cursor_.frame, cursor_.column, cursor_.has_content, cursor_.prev_baseline, cursor_.prev_descent,
                    cursor_.pending};
    // Cells take the composition's options; a note's label belongs to the note's text, not to
    // every cell of a table in it.
    ComposeOptions options = options_;
    options.label.reset();
    const table::ComposeCells cells = [this, &options](std::span<const table::CellJob> jobs) {
        std::vector<std::future<std::shared_ptr<const ComposedStory>>> running;
        for (const table::CellJob& job : jobs) {
            auto task = [this, &job, &options] { return compose_nested(*job.story, job.frame, options); };
            if (pool_) running.push_back(pool_->submit(task));
            else {
                std::promise<std::shared_ptr<const ComposedStory>> done;
                done.set_value(task());
                running.push_back(done.get_future());
            }
        }
        std::vector<std::shared_ptr<const ComposedStory>> out;
        for (auto& f : running) out.push_back(f.get());
        return out;
    };
    const table::Target target{frames_, columns_, out_.frames, options_, cells};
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

void Composer::end_para(const Piece& piece, bool complete) {
    const doc::ParaProps& para = piece.p->para;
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

std::vector<double> Composer::wrap_slots(const Piece& piece, const geom::Rect& col) const {
    const FrameSpec& spec = frames_[cursor_.frame];
    std::vector<double> widths;
    if (spec.exclusions.empty()) return widths;
    const Prepared& p = *piece.p;
    const double size = p.base.size;
    double natural = 0;
    for (std::size_t g = piece.from; g < p.glyphs.size(); ++g) natural += p.glyphs[g].advance;
    const double needed = std::ceil(natural / (std::fmax(col.width(), 10.0) * 0.5));
    const std::size_t count = std::isfinite(needed) ? std::min<std::size_t>(std::size_t(std::fmax(needed, 0)) + 2,
                                                                            MAX_WRAP_SLOTS)
                                                    : MAX_WRAP_SLOTS;
    double y = cursor_.has_content
                   ? cursor_.prev_baseline + p.leading + cursor_.pending
                   : col.y0 + estimated_first_baseline(spec.options.firstBaseline, size, p.leading,
                                                       spec.options.firstBaselineMin);
    for (std::size_t s = 0; s < count; ++s) {
        double width = col.width();
        for (std::size_t tries = 0; tries < MAX_WRAP_STEPS && y <= col.y1; ++tries, y += 1) {
            if (auto span = free_slot(spec.exclusions, col.x0, col.x1, y - size * 0.8, y + size * 0.25, size)) {
                width = span->second - span->first;
                break;
            }
        }
        widths.push_back(width);
        y += p.leading;
    }
    return widths;
}

std::vector<LineBreak> Composer::break_rest(const Piece& piece, const geom::Rect& col, const std::vector<double>& slots) {
    const Prepared& p = *piece.p;
    if (p.glyphs.empty()) return {LineBreak{0, 0, 0, false, true}};
    if (piece.from == 0 && piece.placed == 0 && slots.empty() && p.broken_for == col.width()) return p.breaks;
    const double w = col.width();
    auto breaks = break_piece(
        p, piece.from, [&](std::size_t k) { return k < slots.size() ? slots[k] : w; }, piece.placed == 0);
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
            end_para(piece, false);
            done_ = true;
            return std::nullopt;
        }
        const geom::Rect col = column_rect(p.para);
        const auto slots = wrap_slots(piece, col);
        const auto breaks = break_rest(piece, col, slots);
        bool moved = false;
        if (auto back = set_lines(piece, breaks, col, moved)) return back;
        if (!moved) return std::nullopt;
    }
}

std::optional<std::size_t> Composer::set_lines(Piece& piece, std::span<const LineBreak> breaks, const geom::Rect& col,
                                               bool& moved) {
    const Prepared& p = *piece.p;
    const FrameSpec& spec = frames_[cursor_.frame];
    const std::size_t base = piece.from;
    const LineMetrics empty = [&] {
        const auto face = ctx_.fonts.face(p.base.fontFamily, p.base.fontStyle);
        const double scale = p.base.size / std::fmax(face->units_per_em, 1.0);
        return LineMetrics{face->ascent * scale, face->descent * scale, p.leading, 0, {}};
    }();
    for (std::size_t k = 0; k < breaks.size(); ++k) {
        const LineBreak& lb = breaks[k];
        const std::size_t s = std::min(base + lb.start, p.glyphs.size());
        const std::size_t e = std::clamp(base + lb.end, s, p.glyphs.size());
        const std::span<const Glyph> glyphs = std::span(p.glyphs).subspan(s, e - s);
        const LineMetrics m = line_metrics(glyphs, empty);
        double baseline = paragraph_baseline(m, spec, col, piece.placed == 0, p.para);
        const Span span = wrap_line(spec, col, p.base.size, m, baseline);
        std::vector<std::pair<std::size_t, double>> fresh;
        const double room = note_room(glyphs, fresh, col.width());
        const bool fits = baseline + m.descent <= col.y1 - room + FIT_TOLERANCE &&
                          !(piece.here > 0 && keeps_.split_reached(piece.para, piece.placed));
        if (!fits) {
            const Misfit misfit{piece.para, cursor_.frame, cursor_.column, piece.frame0, piece.column0, piece.at_top,
                                piece.placed, piece.here, breaks.size() - k, p.para.keepFirst, p.para.keepLast,
                                p.para.keepLinesTogether, p.para.keepAllLines};
            if (auto back = keeps_.decide(misfit)) return back;
            next_column(cursor_, columns_);
            piece.here = 0;
            piece.from = s;
            moved = true;
            return std::nullopt;
        }
        add_line(piece, lb, base, glyphs, m, baseline, span, col);
        for (const auto& [ref, height] : fresh) {
            const auto& [composed, h] = notes_.compose(doc_, ref, spec, options_, col.width(),
                                                       [this](const doc::Story& st, const FrameSpec& f,
                                                              const ComposeOptions& o) { return compose_nested(st, f, o); });
            notes_.placed.push_back({composed, ref, cursor_.frame, cursor_.column, h});
            (void)height;
        }
        record_objects(out_.frames[cursor_.frame], out_.frames[cursor_.frame].lines.size() - 1, glyphs, objects_,
                       p.base.size);
        ++piece.placed;
        ++piece.here;
        piece.from = std::min(base + lb.next, p.glyphs.size());
        const char32_t last = e > s ? p.glyphs[e - 1].ch : U'\0';
        const bool more = k + 1 < breaks.size();
        if (lb.forced && (last == FRAME_BREAK || last == PAGE_BREAK || last == COLUMN_BREAK)) {
            if (last == COLUMN_BREAK) next_column(cursor_, columns_);
            else next_frame(cursor_);
            piece.here = 0;
            if (more) {
                moved = true;
                return std::nullopt;
            }
        }
    }
    return std::nullopt;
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
                        const LineMetrics& m, double baseline, Span span, const geom::Rect& col) {
    const Prepared& p = *piece.p;
    const ParaPlan& plan = plans_[piece.para];
    const FrameSpec& spec = frames_[cursor_.frame];
    Line line;
    const std::size_t first = base + lb.start, next = base + lb.next;
    line.start = piece.placed == 0 ? plan.start
                 : first < p.glyphs.size() ? std::clamp(p.glyphs[first].byte_pos, plan.start, plan.end)
                                           : plan.end;
    line.end = next < p.glyphs.size() ? std::clamp(p.glyphs[next].byte_pos, line.start, plan.end) : plan.end;
    line.para = piece.para;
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
    // The line's glyphs with the composition's run styles and their alignment shifts.
    std::vector<Glyph> own(glyphs.begin(), glyphs.end());
    for (std::size_t g = 0; g < own.size(); ++g) {
        own[g].style = own[g].style < remap_.size() ? remap_[own[g].style] : 0;
        if (g < m.shifts.size()) own[g].baseline_shift += m.shifts[g];
    }
    const FinishPara fp{.para = p.para,
                        .params = p.params,
                        .levels = p.odd_levels ? std::span<const std::uint8_t>(p.levels) : std::span<const std::uint8_t>(),
                        .base_level = std::uint8_t(p.para.direction == doc::TextDirection::RightToLeft ? 1 : 0),
                        .fonts = &ctx_.fonts,
                        .styles = &styles_,
                        .glyph_fallback = doc_.settings.glyphFallback};
    const LineSpan ls{.start = line.start,
                      .left = span.first,
                      .right = span.second,
                      .column_left = col.x0,
                      .left_page = spec.left_page,
                      .first = line.para_first,
                      .last = line.para_last,
                      .hyphenated = lb.hyphenated};
    FinishedLine fin = finish_line(fp, own, ls);
    line.glyphs = std::move(fin.glyphs);
    line.end_x = fin.end_x;
    line.space_ratio = fin.space_ratio;
    line.spacing = fin.spacing;
    out_.frames[cursor_.frame].lines.push_back(std::move(line));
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
}

void Composer::restore(std::size_t i) {
    const Snapshot& s = snapshots_[i];
    cursor_ = s.cursor;
    for (std::size_t f = cursor_.frame; f < out_.frames.size(); ++f) {
        FrameText& ft = out_.frames[f];
        const bool first = f == cursor_.frame;
        ft.lines.resize(first ? s.lines : 0);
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
}

// ---- the end ------------------------------------------------------------------------------

void Composer::finish() {
    notes_.finish(doc_.footnoteOptions, columns_, out_.frames);
    std::size_t carried = 0;  // the end of the nearest earlier frame with lines
    for (std::size_t f = 0; f < out_.frames.size(); ++f) {
        FrameText& ft = out_.frames[f];
        if (ft.lines.empty()) {
            ft.start = ft.end = out_.overset ? std::max(carried, *out_.overset) : carried;
            continue;
        }
        ft.start = ft.lines.front().start;
        ft.end = ft.lines.back().end;
        ft.depth = ft.lines.back().baseline + ft.lines.back().descent - frames_[f].rect.y0;
        carried = ft.end;
        vertical_justify(ft, frames_[f]);
        position_objects(ft, frames_[f], story_);
    }
    make_decos(out_.frames, deco_plans_);
    out_.styles = std::move(styles_);
    mark_keep_violations(out_.frames, keeps_.infos);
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

ComposedStory compose_story(const doc::Document& document, doc::StoryId story, const ComposeOptions& options) {
    const doc::Story* s = document.story(story);
    if (!s) {
        ComposedStory empty;
        empty.story = story;
        return empty;
    }
    const auto frames = frame_specs(document, story);
    return compose_with_db(document, *s, frames, options, fonts::FontDb::global());
}

}  // namespace brivane::compose
