#include "compose/table.h"

#include <algorithm>
#include <cmath>

#include "doc/attrs/para_attrs.h"

namespace brivane::compose::table {

namespace {

// The virtual frame of a cell's text: the default frame options, `width` wide and a million
// points tall, on the page of the table's first frame.
FrameSpec cell_frame(double width, const ComposeOptions& options, bool left_page) {
    FrameSpec f;
    f.options = doc::TextFrameOptions::default_();
    f.page_index = options.page;
    f.page_name = options.page_name;
    f.rect = {0, 0, std::max(width, 1.0), 1'000'000.0};
    f.left_page = left_page;
    return f;
}

std::size_t span_of(std::uint32_t span) { return std::max<std::size_t>(span, 1); }

// The cell owning slot (r, k) when it owns itself, else null (covered, or missing from an
// incomplete table).
const doc::Cell* owning_cell(const doc::Table& t, std::span<const doc::Slot> owners, std::size_t r, std::size_t k) {
    const std::size_t i = r * t.columns.size() + k;
    if (i >= owners.size() || i >= t.cells.size() || owners[i] != doc::Slot{r, k}) return nullptr;
    return &t.cells[i];
}

// The stroke drawn on an edge, or none when it has no weight or no colour.
void push_edge(std::vector<StrokeSeg>& out, const doc::CellStroke& s, double x0, double y0, double x1, double y1) {
    if (!(s.weight > 0) || s.color == doc::no_fill()) return;
    out.push_back(StrokeSeg{s.kind, s.color, s.weight, s.tint, x0, y0, x1, y1});
}

bool near(double a, double b) { return std::abs(a - b) < EDGE_TOLERANCE; }

// Keeps the first frame's lines that end within `height` (cutting a cell that overflows).
std::shared_ptr<const ComposedStory> cut(const ComposedStory& composed, double height) {
    auto copy = std::make_shared<ComposedStory>(composed);
    auto& lines = copy->frames.front().lines.edit();
    std::erase_if(lines, [&](const Line& l) { return l.baseline + l.descent > height + FIT_TOLERANCE; });
    return copy;
}

}  // namespace

void emit(const Grid& grid, const Piece& piece, std::vector<FrameText>& frames) {
    const doc::Table& t = grid.table;
    const std::size_t nrows = t.rows.size(), ncols = t.columns.size();
    const double right = piece.left + grid.edges[ncols];
    const bool rtl = t.options.direction == doc::TextDirection::RightToLeft;
    TableFrag frag;
    frag.table = t.id;
    frag.mark = piece.mark;
    frag.column = piece.column;
    frag.first_fragment = piece.first;
    frag.last_fragment = piece.last;
    frag.rect = {piece.left, piece.top, right, piece.bottom};
    // Room for a cell a slot at most, made once: a grid's fragment may hold tens of thousands of
    // cells, and doubling toward them would hold the old room beside the new.
    // The edges likewise: two a cell, and one more for each cell at the bottom or the right.
    frag.cells.reserve(piece.rows.size() * ncols);
    frag.strokes.reserve(piece.rows.size() * ncols * 2 + ncols + piece.rows.size());
    for (const PlacedRow& pr : piece.rows) {
        const std::size_t r = pr.row;
        for (std::size_t k = 0; k < ncols; ++k) {
            const doc::Cell* cell = owning_cell(t, grid.owners, r, k);
            if (!cell) continue;
            const std::size_t rs = std::min(span_of(cell->rowSpan), nrows - r);
            const std::size_t cs = std::min(span_of(cell->colSpan), ncols - k);
            const double top = pr.y;
            double bottom = pr.y + grid.heights[r];
            const std::size_t last_row = r + rs - 1;
            if (rs > 1)
                for (const PlacedRow& q : piece.rows)
                    if (q.row == last_row) bottom = q.y + grid.heights[last_row];
            double x0 = piece.left + grid.edges[k], x1 = piece.left + grid.edges[k + cs];
            if (rtl) {
                x0 = right - grid.edges[k + cs];
                x1 = right - grid.edges[k];
            }
            PlacedCell pc;
            if (auto fill = doc::cell_fill(t, r, k)) {
                pc.fill = std::move(fill->color);
                pc.fill_tint = fill->tint;
            }
            const auto& in = cell->insets;  // top, left, bottom, right
            pc.rect = {x0, top, x1, bottom};
            pc.content = {x0 + in[1], top + in[0], x1 - in[3], bottom - in[2]};
            const CellLayout& layout = *grid.cells[r * ncols + k];
            const double room = pc.content.y1 - pc.content.y0;
            const double free = room - layout.height;
            double offset = 0;
            if (free > 0 && cell->vj == doc::VerticalJustification::Center) offset = free / 2;
            if (free > 0 && cell->vj == doc::VerticalJustification::Bottom) offset = free;
            pc.origin = {pc.content.x0, pc.content.y0 + offset};
            pc.overflow = free < -FIT_TOLERANCE;
            pc.composed = pc.overflow && !layout.composed->frames.empty() ? cut(*layout.composed, room)
                                                                          : layout.composed;
            pc.graphic = cell->graphic();
            static const auto no_text = std::make_shared<const std::string>();
            pc.text = cell->text->text.empty() ? no_text : std::make_shared<const std::string>(cell->text->text.str());
            pc.row = r;
            pc.col = k;
            pc.repeated = pr.repeated;
            // Inner edges are drawn once, by the top and left edges of the cells below and right
            // of them; the table's outline takes the border unless the cell overrides it.
            const auto& st = cell->strokes();
            const auto& ov = cell->border_overrides();
            const auto& border = t.options.border;
            const bool at_top = near(top, piece.top), at_left = near(x0, piece.left);
            push_edge(frag.strokes, at_top && !ov[0] ? border : st[0], x0, top, x1, top);
            push_edge(frag.strokes, at_left && !ov[1] ? border : st[1], x0, top, x0, bottom);
            if (near(bottom, piece.bottom)) push_edge(frag.strokes, ov[2] ? st[2] : border, x0, bottom, x1, bottom);
            if (near(x1, right)) push_edge(frag.strokes, ov[3] ? st[3] : border, x1, top, x1, bottom);
            frag.cells.push_back(std::move(pc));
        }
    }
    FrameText& ft = frames[piece.frame];
    Line line;
    line.baseline = piece.bottom;
    line.left = piece.column_x0;
    line.right = piece.column_x1;
    line.ascent = line.leading = piece.bottom - piece.top;
    line.raw_start = piece.mark;
    line.raw_end = piece.mark + 3;  // the mark's three bytes
    line.raw_para = piece.para;
    line.end_x = right;
    line.column = piece.column;
    line.para_first = piece.first;
    line.para_last = piece.last;
    frag.line = ft.lines.size();
    ft.lines.edit().push_back(std::move(line));
    ft.tables.push_back(std::move(frag));
}

void shift(TableFrag& frag, double dy) {
    auto down = [dy](geom::Rect& r) {
        r.y0 += dy;
        r.y1 += dy;
    };
    down(frag.rect);
    for (PlacedCell& c : frag.cells) {
        down(c.rect);
        down(c.content);
        c.origin.y += dy;
    }
    for (StrokeSeg& s : frag.strokes) {
        s.y0 += dy;
        s.y1 += dy;
    }
}

namespace {

// A story with no text and nothing beside it: one paragraph, one run, no table, mark or link.
bool blank_story(const doc::Story& s) {
    return s.text.empty() && s.paras.size() == 1 && s.chars.size() == 1 && s.tables.empty() && s.notes.empty() &&
           s.endnotes.empty() && s.anchors.empty() && s.xrefs.empty() && s.indexRefs.empty() && s.objects.empty() &&
           s.editorial.empty() && !s.link;
}

}  // namespace

bool place_table(const doc::Table& t, std::size_t mark, std::size_t para, const doc::ParaProps& props,
                 Cursor& cursor, const Target& target) {
    const std::size_t nframes = std::min(target.frames.size(), std::min(target.columns.size(), target.out.size()));
    const std::size_t nrows = t.rows.size(), ncols = t.columns.size();
    if (cursor.frame >= nframes || nrows == 0 || ncols == 0) return false;
    auto column_rect = [&](const Cursor& c) {
        const auto& cols = target.columns[c.frame];
        return cols.empty() ? target.frames[c.frame].rect : cols[std::min(c.column, cols.size() - 1)];
    };
    geom::Rect R = column_rect(cursor);

    // Widths: shrunk to the column, never grown; the placement is kept for every fragment.
    std::vector<double> widths(ncols);
    double W = 0;
    for (std::size_t k = 0; k < ncols; ++k) W += widths[k] = std::max(t.columns[k].width, 0.0);
    const double A = std::max(R.width() - props.leftIndent - props.rightIndent, 1.0);
    if (W > 0 && A < W)
        for (double& w : widths) w *= A / W;
    std::vector<double> edges(ncols + 1, 0.0);
    for (std::size_t k = 0; k < ncols; ++k) edges[k + 1] = edges[k] + widths[k];
    double offset = 0;
    switch (props.align) {
    case doc::Align::Center:
    case doc::Align::CenterJustified: offset = (A - edges[ncols]) / 2; break;
    case doc::Align::Right:
    case doc::Align::RightJustified: offset = A - edges[ncols]; break;
    default: break;
    }
    offset = std::max(offset, 0.0);

    // Every owning cell is composed before any row is placed, so the compositions can run
    // side by side; they are handed out in batches, so that the jobs of a large grid (each with
    // its frame) are never all held at once.
    constexpr std::size_t BATCH = 1024;
    const std::vector<doc::Slot> owners = t.owners();
    std::vector<CellJob> jobs;
    std::vector<std::size_t> job_slot;
    std::vector<std::optional<CellLayout>> layouts(nrows * ncols);
    const auto compose_batch = [&] {
        std::vector<std::shared_ptr<const ComposedStory>> composed = target.compose(jobs);
        for (std::size_t j = 0; j < jobs.size(); ++j) {
            auto c = j < composed.size() && composed[j] ? composed[j] : std::make_shared<const ComposedStory>();
            const double h = !c->frames.empty() && !c->frames.front().lines.empty() ? c->frames.front().depth : 0.0;
            layouts[job_slot[j]] = CellLayout{std::move(c), h};
        }
        jobs.clear();
        job_slot.clear();
    };
    // Empty cells copied from one empty story (sharing its formats) in equal frames compose
    // alike: the first is composed and the others share its result.
    struct Blank {
        const doc::ParaFormat* para;
        const doc::CharRun* run;
        const doc::Story* story;
        FrameSpec frame;
        std::size_t slot;
    };
    constexpr std::size_t BLANK_KINDS = 16;
    constexpr std::uint8_t OWN = 0xFF;
    std::vector<Blank> blanks;
    // Per slot, the blank whose composition it shares, or OWN: a byte a slot, where a list of
    // pairs would cost sixteen for each of a large grid's empty cells.
    std::vector<std::uint8_t> shares(nrows * ncols, OWN);
    const bool left_page = target.frames[cursor.frame].left_page;
    for (std::size_t r = 0; r < nrows; ++r) {
        for (std::size_t k = 0; k < ncols; ++k) {
            const doc::Cell* cell = owning_cell(t, owners, r, k);
            if (!cell) continue;
            const std::size_t s = std::min(span_of(cell->colSpan), ncols - k);
            const double width = edges[k + s] - edges[k] - cell->insets[1] - cell->insets[3];
            FrameSpec frame = cell_frame(std::max(width, 1.0), target.options, left_page);
            const std::size_t slot = r * ncols + k;
            if (blank_story(cell->text)) {
                const doc::Story& st = cell->text;
                const auto same = std::find_if(blanks.begin(), blanks.end(), [&](const Blank& b) {
                    return b.para == &st.paras[0] && b.run == &st.chars[0] && b.story->direction == st.direction &&
                           b.story->vertical == st.vertical && b.frame == frame;
                });
                if (same != blanks.end()) {
                    shares[slot] = static_cast<std::uint8_t>(same - blanks.begin());
                    continue;
                }
                if (blanks.size() < BLANK_KINDS) blanks.push_back({&st.paras[0], &st.chars[0], &st, frame, slot});
            }
            jobs.push_back({&cell->text.get(), std::move(frame)});
            job_slot.push_back(slot);
            if (jobs.size() == BATCH) compose_batch();
        }
    }
    compose_batch();
    for (std::size_t slot = 0; slot < shares.size(); ++slot)
        if (shares[slot] != OWN) layouts[slot] = layouts[blanks[shares[slot]].slot];

    // Row heights; rows spanned by a taller cell grow at their last "atLeast" row.
    std::vector<double> heights(nrows);
    for (std::size_t r = 0; r < nrows; ++r) {
        const doc::Row& row = t.rows[r];
        double h = std::max(row.height, 0.0);
        if (row.mode == doc::RowHeightMode::AtLeast) {
            for (std::size_t k = 0; k < ncols; ++k) {
                const doc::Cell* cell = owning_cell(t, owners, r, k);
                if (cell && cell->rowSpan < 2)
                    h = std::max(h, layouts[r * ncols + k]->height + cell->insets[0] + cell->insets[2]);
            }
        }
        heights[r] = h;
    }
    for (std::size_t r = 0; r < nrows; ++r) {
        for (std::size_t k = 0; k < ncols; ++k) {
            const doc::Cell* cell = owning_cell(t, owners, r, k);
            if (!cell || cell->rowSpan < 2) continue;
            const std::size_t end = std::min<std::size_t>(r + cell->rowSpan, nrows);
            double S = 0;
            for (std::size_t i = r; i < end; ++i) S += heights[i];
            const double need = layouts[r * ncols + k]->height + cell->insets[0] + cell->insets[2];
            if (S >= need) continue;
            for (std::size_t i = end; i-- > r;) {
                if (t.rows[i].mode == doc::RowHeightMode::AtLeast) {
                    heights[i] += need - S;
                    break;
                }
            }
        }
    }

    // Row groups: rows joined by row-spanning cells, never split.
    std::vector<std::size_t> group_end(nrows);
    for (std::size_t r = 0; r < nrows;) {
        std::size_t g = r + 1;
        for (std::size_t i = r; i < g; ++i) {
            for (std::size_t k = 0; k < ncols; ++k)
                if (const doc::Cell* cell = owning_cell(t, owners, i, k))
                    g = std::max(g, std::min(i + span_of(cell->rowSpan), nrows));
        }
        for (std::size_t i = r; i < g; ++i) group_end[i] = g;
        r = g;
    }

    const std::size_t H = t.head_rows(), F = t.foot_rows();
    const std::size_t body_end = nrows - F;
    double FH = 0;
    for (std::size_t i = body_end; i < nrows; ++i) FH += heights[i];

    const Grid grid{t, heights, edges, layouts, owners};
    const double spaceBefore = t.options.spaceBefore;
    bool at_top = !cursor.has_content;
    double y = at_top ? R.y0 : cursor.prev_baseline + cursor.prev_descent + cursor.pending + spaceBefore;
    double top = y;
    // The column's room ends above the footnotes already at its foot.
    const auto limit_of = [&](const Cursor& c, const geom::Rect& r) {
        return r.y1 - (target.foot ? target.foot(c.frame, c.column) : 0.0) + FIT_TOLERANCE;
    };
    double limit = limit_of(cursor, R);
    double HH = 0;
    for (std::size_t i = 0; i < H; ++i) HH += heights[i];
    // Rows from y0 to y1 across the table's width: the bottom of the lowest wrap object they
    // meet (and whether one of them sends text to the next column), or none.
    struct Met {
        double bottom = 0;
        bool next_column = false;
    };
    const auto wrap_met = [&](double y0, double y1) -> std::optional<Met> {
        const double x0 = R.x0 + props.leftIndent + offset, x1 = x0 + edges[ncols];
        std::optional<Met> met;
        for (const Exclusion& e : target.frames[cursor.frame].exclusions) {
            if (e.rect.x1 <= x0 || e.rect.x0 >= x1 || e.rect.y1 <= y0 + FIT_TOLERANCE || e.rect.y0 >= y1 - FIT_TOLERANCE)
                continue;
            if (!met) met = Met{e.rect.y1, false};
            met->bottom = std::max(met->bottom, e.rect.y1);
            met->next_column = met->next_column || e.mode == doc::WrapMode::JumpToNextColumn;
        }
        return met;
    };
    std::vector<PlacedRow> placed;
    auto place_rows = [&](std::size_t from, std::size_t to, bool repeated) {
        for (std::size_t i = from; i < to; ++i) {
            placed.push_back({i, y, repeated});
            y += heights[i];
        }
    };
    bool emitted = false;
    std::size_t groups_here = 0;
    auto emit_piece = [&](bool last) {
        Piece p;
        p.left = R.x0 + props.leftIndent + offset;
        p.top = top;
        p.bottom = y;
        p.column_x0 = R.x0;
        p.column_x1 = R.x1;
        p.mark = mark;
        p.para = para;
        p.rows = placed;
        p.first = !emitted;
        p.last = last;
        p.frame = cursor.frame;
        p.column = static_cast<std::uint32_t>(cursor.column);
        emit(grid, p, target.out);
        emitted = true;
    };

    place_rows(0, H, false);
    std::size_t r = H;
    while (r < body_end) {
        const std::size_t g = std::max(std::min(group_end[r], body_end), r + 1);
        double GH = 0;
        for (std::size_t i = r; i < g; ++i) GH += heights[i];
        // Beside text wrap the group goes on below the object, as body lines do, when the column
        // has room left there (with the header rows again when they repeat); otherwise in the
        // next column.
        bool blocked = false;
        for (std::size_t tries = 0; tries < 64; ++tries) {
            const std::optional<Met> met = wrap_met(y, y + GH);
            if (!met) break;
            const bool header_again = groups_here == 0 || t.options.repeatHeader;
            if (met->next_column || met->bottom + (header_again ? HH : 0.0) + GH > limit) {
                blocked = true;
                break;
            }
            if (groups_here > 0) {
                // The rows above the object make a piece of their own; the footer stays for the
                // column's end.
                emit_piece(false);
                placed.clear();
                groups_here = 0;
                top = y = met->bottom;
                at_top = true;
                if (t.options.repeatHeader) place_rows(0, H, true);
                continue;
            }
            const bool header_here = !placed.empty();
            placed.clear();
            top = y = met->bottom;
            at_top = true;
            if (header_here) place_rows(0, H, emitted);
        }
        if (!blocked && (y + GH + FH <= limit || (groups_here == 0 && at_top))) {
            if (y + GH <= limit) {
                place_rows(r, g, false);
                ++groups_here;
                r = g;
                continue;
            }
            // Taller than the column's whole room: it can never fit. Footnotes or wrap that take
            // part of this column may leave the next one room.
            const bool whole_room = top == R.y0 && !(target.foot && target.foot(cursor.frame, cursor.column) > 0);
            if (whole_room) return false;
        }
        // Break to the next column; a column without a body group keeps no fragment.
        if (groups_here > 0) {
            if (t.options.repeatFooter && F > 0) place_rows(body_end, nrows, true);
            emit_piece(false);
        }
        placed.clear();
        const std::size_t count = std::max<std::size_t>(target.columns[cursor.frame].size(), 1);
        if (++cursor.column >= count) {
            ++cursor.frame;
            cursor.column = 0;
        }
        cursor.has_content = false;
        cursor.pending = 0;
        if (cursor.frame >= nframes) return false;
        R = column_rect(cursor);
        y = top = R.y0;
        limit = limit_of(cursor, R);
        at_top = true;
        groups_here = 0;
        if (!emitted) {
            place_rows(0, H, false);
        } else if (t.options.repeatHeader) {
            place_rows(0, H, true);
        }
    }
    place_rows(body_end, nrows, false);
    emit_piece(true);
    cursor.has_content = true;
    cursor.prev_baseline = y;
    cursor.prev_descent = 0;
    cursor.pending = t.options.spaceAfter;
    return true;
}

std::optional<CaretPos> cell_caret(const ComposedStory& composed, std::uint64_t table, std::size_t row,
                                   std::size_t col, std::size_t o) {
    const PlacedCell* repeated = nullptr;
    std::size_t repeated_frame = 0;
    for (std::size_t f = 0; f < composed.frames.size(); ++f) {
        for (const TableFrag& frag : composed.frames[f].tables) {
            if (frag.table != table) continue;
            for (const PlacedCell& c : frag.cells) {
                if (c.row != row || c.col != col || !c.composed) continue;
                if (!c.repeated) return nested_caret(*c.composed, o, c.origin, f);
                if (!repeated) {
                    repeated = &c;
                    repeated_frame = f;
                }
            }
        }
    }
    if (!repeated) return std::nullopt;
    return nested_caret(*repeated->composed, o, repeated->origin, repeated_frame);
}

std::optional<CellHit> hit_cell(const ComposedStory& composed, std::size_t frame, double x, double y) {
    if (frame >= composed.frames.size()) return std::nullopt;
    const geom::Point p{x, y};
    for (const TableFrag& frag : composed.frames[frame].tables) {
        if (!frag.rect.contains(p)) continue;
        for (const PlacedCell& c : frag.cells) {
            if (!c.rect.contains(p)) continue;
            const std::size_t o = c.composed ? nested_hit(*c.composed, c.origin, x, y) : 0;
            return CellHit{frag.table, c.row, c.col, o};
        }
    }
    return std::nullopt;
}

}  // namespace brivane::compose::table
