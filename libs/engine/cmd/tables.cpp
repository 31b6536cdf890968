/*
 * Finds the table and cells a command means, creates tables, turns text into tables and back,
 * deletes and reports them, and lists the table and style commands with their checks and handlers.
 * Commands on an existing table go through one lookup that takes ids from the parameters or else
 * falls back to the selection; creating a table starts from the text selection instead. Changes
 * run inside session.edit(), whose callback looks the story up in the document it is handed and
 * sets the new selection itself. A table sits in its story's table map and is tied to the text by
 * a three-byte anchor, so cutting or replacing text at the anchor has to use that length. Formats
 * and text that a new table needs are read before the old text is cut, because the offsets hold
 * only until then.
 */
#include "engine/cmd/tables.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "compose/cache.h"
#include "compose/frames.h"
#include "engine/cmd/export.h"
#include "engine/cmd/preflight.h"
#include "engine/said_value.h"
#include "engine/cmd/families.h"
#include "engine/cmd/lengths.h"
#include "json/record.h"
#include "json/utf8.h"

namespace brivane::engine::cmd::table {
namespace {

namespace u8 = json::utf8;

// Shared by target() and in_table(), so a missing selection is refused in the same words whether
// the command is checked beforehand or run.
constexpr std::string_view NOT_IN_TABLE = "place the insertion point in a table";
// Both ways of creating a table, insert() and convert_from_text(), refuse the endnote story with
// this text.
constexpr std::string_view ENDNOTE_STORY = "the endnote frame lists the endnotes";

// A non-negative integer written without fraction or exponent.
std::optional<std::uint64_t> as_uint(const json::Value& v) {
    // Unsigned is asked first because is_number_integer() is true for unsigned values too. Read as
    // int64_t, a value above the signed range would turn negative and be lost.
    if (v.is_number_unsigned()) return v.get<std::uint64_t>();
    if (v.is_number_integer() && v.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v.get<std::int64_t>());
    return std::nullopt;
}

// "rows" ([a, b?]) or else "row" narrows [lo, hi]; an array not starting with an index changes
// nothing and leaves "row" unread.
void narrow(const json::Value& params, std::string_view many, std::string_view one, std::uint64_t& lo,
            std::uint64_t& hi) {
    // Something other than an array under `many` counts as not given, so `one` is still read.
    if (const json::Value* list = member(params, many); list && list->is_array()) {
        if (list->empty()) return;
        const auto a = as_uint((*list)[0]);
        if (!a) return;
        // A second entry that is not an index falls back to the first: [3] and [3, "x"] both give
        // 3–3, while [5, 2] is put in order below as 2–5. The table's size is not known here;
        // target() checks the bounds once both axes are narrowed.
        const auto b = list->size() > 1 ? as_uint((*list)[1]).value_or(*a) : *a;
        lo = std::min(*a, b);
        hi = std::max(*a, b);
        return;
    }
    // With neither parameter given, the range that came in stands.
    if (auto n = id_param(params, one)) lo = hi = *n;
}

// The pointer is into the document and lasts only as long as the document keeps the table. Null
// stands alike for an unknown story, an unknown id and an entry that holds no table, so callers
// need a single test.
const doc::Table* table_of(const doc::Document& d, doc::StoryId story, std::uint64_t id) {
    const doc::Story* s = d.story(story);
    if (!s) return nullptr;
    const auto found = s->tables.find(id);
    return found == s->tables.end() || !found->second ? nullptr : found->second.get();
}

// An offset of a selection, limited to the text and moved back to a character boundary.
std::size_t limited(const doc::Story& story, std::uint64_t pos) {
    // The minimum is taken in 64 bits before the cast, so a huge offset becomes the text size and
    // not a truncated number. Snapping comes second, on an offset that already lies in the text.
    return doc::snap_position(story.text, static_cast<std::size_t>(std::min<std::uint64_t>(pos, story.text.size())));
}

// Counts the line feeds before `pos`, which gives the zero-based paragraph: in "a\nb", offset 1 is
// still paragraph 0 and offset 2 is paragraph 1. The result is not held against the paragraph
// list, so callers limit it or test it before indexing.
std::size_t para_index(const doc::StoryText& text, std::size_t pos) {
    std::size_t n = 0;
    text.for_each_view(0, pos, [&](std::string_view v) { n += static_cast<std::size_t>(std::count(v.begin(), v.end(), '\n')); });
    return n;
}

// A caret alone, in the story's own text (or in `cell`).
doc::Selection caret(doc::StoryId story, std::uint64_t at, std::optional<doc::ItemId> frame = std::nullopt,
                     std::optional<doc::CellAddr> cell = std::nullopt) {
    // Anchor and focus are the same offset and `cells` stays unset, so assigning the result also
    // drops an earlier cell selection.
    doc::Selection sel;
    sel.text = doc::TextSel{story, at, at, frame, cell};
    return sel;
}

// The run holding `pos`, or ending there after starting before it; else the last run.
doc::CharFormat format_at_caret(const doc::Story& story, std::size_t pos) {
    const doc::CharFormat* last = nullptr;
    for (const doc::RunSpan run : story.runs()) {
        last = run.format;
        // At a border the run to the left wins: with runs 0–5 and 5–9, offset 5 gives the first.
        // Offset 0 has nothing to its left and gives the run that starts there. The format is
        // returned by value, so it outlives later edits of the story.
        if ((run.start <= pos && pos < run.end) || (run.end == pos && run.start < pos)) return *run.format;
    }
    return last ? *last : doc::NO_FORMAT();
}

// The first run whose end lies beyond `pos`; else the last run.
doc::CharFormat format_after(const doc::Story& story, std::size_t pos) {
    const doc::CharFormat* last = nullptr;
    for (const doc::RunSpan run : story.runs()) {
        last = run.format;
        // At a border this takes the run to the right: with runs 0–5 and 5–9, offset 5 gives the
        // second, where format_at_caret() gives the first.
        if (run.end > pos) return *run.format;
    }
    return last ? *last : doc::NO_FORMAT();
}

// A paragraph's format without its table entry. convert_from_text() takes that entry as the sign
// that a paragraph holds a table, so a format handed on to cell paragraphs must not carry it. An
// index past the list gives the default format.
doc::ParaFormat para_format(const doc::Story& story, std::size_t index) {
    doc::ParaFormat f = index < story.paras.size() ? story.paras[index] : doc::ParaFormat{};
    f.table.reset();
    return f;
}

// The width parameter, else the width at the caret.
double width_param(const Session& session, const json::Value& params, const doc::TextSel& text) {
    // An explicit width is taken as it stands, without a limit. The column is measured only when
    // none is given.
    if (auto w = number_param(params, "width")) return *w;
    return column_width(session, text);
}

// The position is the slot the caller is looking at. get() passes owner slots only, so a merged
// area appears once, with its spans.
json::Value cell_value(const doc::Cell& cell, std::size_t r, std::size_t c) {
    json::Value v = json::Value::object();
    v["col"] = c;
    v["colSpan"] = cell.colSpan;
    v["fill"] = cell.fill;
    v["insets"] = json::Value::array({cell.insets[0], cell.insets[1], cell.insets[2], cell.insets[3]});
    v["row"] = r;
    v["rowSpan"] = cell.rowSpan;
    v["style"] = cell.style;
    v["text"] = cell.text->text;
    v["vj"] = json::to_value(cell.vj);
    return v;
}

// Where "table.delete" cuts so that the anchor paragraph goes without joining its neighbours.
std::pair<std::size_t, std::size_t> anchor_paragraph(const doc::StoryText& t, std::size_t a) {
    // The anchor takes the three bytes from `a`, so a + 3 is the first byte after it. The size
    // tests keep both looks inside the text when the anchor opens or closes the story.
    const std::size_t n = t.size();
    const bool lf_after = a + 3 < n && t[a + 3] == '\n';
    const bool lf_before = a > 0 && t[a - 1] == '\n';
    // Has to come before the next test, which would match as well. In "x\n" + anchor + "\n", a is
    // 2 and n is 6; cutting 1–6 leaves "x", while cutting 2–6 would leave "x\n" with an empty
    // paragraph at the end.
    if (lf_after && a + 4 == n && lf_before) return {a - 1, a + 4};
    // Between two paragraphs the line feed after the anchor goes with it: "x\n" + anchor + "\ny"
    // loses 2–6 and becomes "x\ny".
    if (lf_after) return {a, a + 4};
    // With no line feed after the anchor, the one before it goes instead: "x\n" + anchor loses 1–5
    // and becomes "x". An anchor with none on either side is cut alone.
    if (lf_before) return {a - 1, a + 3};
    return {a, a + 3};
}

}  // namespace

// Looks for the table in a fixed order: the `table` parameter, the cell selection, a caret in a
// cell, a focus at a table's anchor. The first that applies decides, and a failure there does not
// go on to the next. Row and column parameters then narrow each axis by itself, so `row` alone
// keeps the selection's columns. Success means that the table exists and the range's upper bounds
// lie in it, which get() relies on when it dereferences without testing.
EngineResult<TableTarget> target(const Session& session, const json::Value& params, std::string_view command) {
    const DocState* s = session.active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    const doc::Document& d = *s->doc;
    TableTarget t;
    // Puts off the full range until the table is found, since its size is not known before that.
    bool whole = false;
    if (auto table = id_param(params, "table")) {
        t.table = *table;
        whole = true;
        // A story id from the parameters is taken unchecked here; if it does not hold the table,
        // the table_of() call below refuses it.
        if (auto story = id_param(params, "story")) {
            t.story = doc::StoryId{*story};
        } else {
            // Without a story id, the first story in map order that holds the table id is used.
            const auto holder = std::find_if(d.stories.begin(), d.stories.end(), [&](const auto& entry) {
                return entry.second && entry.second->tables.contains(*table);
            });
            if (holder == d.stories.end()) return std::unexpected(bad(command, said("no table {}", *table)));
            t.story = holder->first;
        }
    } else if (s->selection.cells) {
        t.story = s->selection.cells->story;
        t.table = s->selection.cells->table;
        t.range = s->selection.cells->range;
    } else if (!s->selection.text) {
        return std::unexpected(bad(command, std::string(NOT_IN_TABLE)));
    } else {
        const doc::TextSel& text = *s->selection.text;
        if (is_table_cell(text)) {
            t.story = text.story;
            t.table = text.cell->table;
            // A caret makes a range of one cell: row 2, column 1 gives {2, 1, 2, 1}, in the order
            // r0, c0, r1, c1.
            t.range = {text.cell->row, text.cell->col, text.cell->row, text.cell->col};
        } else {
            // A footnote caret's offsets lie in the footnote's text: it is in no table.
            const doc::Story* story = text.cell ? nullptr : d.story(text.story);
            // The focus alone decides; where the anchor of a longer text selection lies does not
            // matter.
            const auto at = story ? story->table_at(limited(*story, text.focus)) : std::nullopt;
            if (!at) return std::unexpected(bad(command, "the insertion point is not in a table"));
            t.story = text.story;
            t.table = *at;
            whole = true;
        }
    }
    const doc::Table* table = table_of(d, t.story, t.table);
    if (!table) return std::unexpected(bad(command, said("no table {}", t.table)));
    const std::size_t rows = table->rows.size();
    const std::size_t cols = table->columns.size();
    // A table without rows or columns gets 0–0 here instead of an index wrapped below zero. The
    // bounds test further down then refuses it, as 0 >= 0.
    if (whole) t.range = {0, 0, rows == 0 ? 0 : rows - 1, cols == 0 ? 0 : cols - 1};
    narrow(params, "rows", "row", t.range.r0, t.range.r1);
    narrow(params, "cols", "col", t.range.c0, t.range.c1);
    // Testing the upper bounds is enough after narrow(), which puts the larger index there: rows
    // [7, 1] on a table of 4 rows becomes 1–7 and is refused, not cut down to fit.
    if (t.range.r1 >= rows || t.range.c1 >= cols)
        return std::unexpected(bad(command, said("cell range out of bounds ({}\u00d7{} table)", rows, cols)));
    return t;
}

// Brings a selection back inside the tables of `document`, for instance when rows or a whole table
// have gone. The cell selection and the text selection are handled in turn, neither depending on
// the other. A text selection that is not in a table cell is left as it is.
void clamp_selection(const doc::Document& document, doc::Selection& selection) {
    if (selection.cells) {
        doc::TableSel& c = *selection.cells;
        const doc::Table* table = table_of(document, c.story, c.table);
        if (!table || table->rows.empty() || table->columns.empty()) {
            selection.cells.reset();
        } else {
            // Both sizes are at least one in this branch, so the last indexes cannot wrap.
            const std::uint64_t R = table->rows.size() - 1;
            const std::uint64_t C = table->columns.size() - 1;
            const auto r0 = std::min(c.range.r0, R), r1 = std::min(c.range.r1, R);
            const auto c0 = std::min(c.range.c0, C), c1 = std::min(c.range.c1, C);
            // Limiting comes first and ordering second, so r0 <= r1 and c0 <= c1 hold afterwards:
            // on 3 rows, 5 and 1 become 2 and 1 and are stored as 1–2.
            c.range = {std::min(r0, r1), std::min(c0, c1), std::max(r0, r1), std::max(c0, c1)};
        }
    }
    if (!selection.text || !is_table_cell(*selection.text)) return;
    doc::TextSel& t = *selection.text;
    const doc::Story* story = document.story(t.story);
    if (!story) {
        // There is no text left to measure offsets against, so what remains is offset 0 without a
        // cell.
        t.cell.reset();
        t.anchor = t.focus = 0;
        return;
    }
    const doc::Table* table = table_of(document, t.story, t.cell->table);
    // complete() is asked because the code below indexes owners() and the cells by r * cols + c,
    // which needs a full grid.
    if (!table || table->rows.empty() || table->columns.empty() || !table->complete()) {
        t.cell.reset();
        // Collapses to a caret in the story's own text: the focus takes the anchor's value,
        // limited to the text size.
        t.anchor = t.focus = std::min<std::uint64_t>(t.anchor, story->text.size());
        return;
    }
    const std::size_t cols = table->columns.size();
    const std::size_t r = std::min<std::uint64_t>(t.cell->row, table->rows.size() - 1);
    const std::size_t c = std::min<std::uint64_t>(t.cell->col, cols - 1);
    // A slot covered by a merged cell gives way to the slot that owns it. With 4 columns, row 2,
    // column 1 is slot 9; if its owner is {1, 1}, the caret moves there.
    const doc::Slot owner = table->owners()[r * cols + c];
    t.cell->row = owner.first;
    t.cell->col = owner.second;
    // Measured on the owner's text, so it has to follow the move above; the covered slot's own
    // text may have another length.
    const std::size_t len = table->cells[owner.first * cols + owner.second].text->text.size();
    t.anchor = std::min<std::uint64_t>(t.anchor, len);
    t.focus = std::min<std::uint64_t>(t.focus, len);
}

// Compares the rows that do not fit before and after a command, and warns only when the command
// made it worse. With a null `before`, rows left out now are always reported. With `as_it_starts`,
// a table that already had rows left out stays silent, however many have joined them.
void say_rows_left_out(const Session& session, const DocPtr& before, const TableTarget& target, json::Value& answer,
                       bool as_it_starts) {
    const DocState* state = session.active_state();
    if (!state || !state->doc) return;
    // Declared ahead of `cache` so that a cache which session_cache() may place in it lives as
    // long as the reference is used.
    std::unique_ptr<compose::Cache> own;
    const compose::Cache& cache = export_::session_cache(session, own);
    // The first row left out and how many rows the table has; none when every row is shown.
    const auto left_out = [&](const doc::Document& d) -> std::optional<std::pair<std::size_t, std::size_t>> {
        const doc::Story* story = d.story(target.story);
        if (!story) return std::nullopt;
        const auto it = story->tables.find(target.table);
        if (it == story->tables.end() || !it->second) return std::nullopt;
        const doc::Table* table = &*it->second;
        const auto composed = cache.get(d, target.story);
        // A story that cannot be composed counts as having no rows left out, so it leads to no
        // warning.
        if (!composed) return std::nullopt;
        const auto first = preflight::first_row_left_out(*story, *composed, target.table);
        if (!first) return std::nullopt;
        return std::pair{*first, table->rows.size()};
    };
    const auto now = left_out(*state->doc);
    if (!now) return;
    // Counts are compared, not row numbers. With 8 rows shown, going from 10 rows to 11 raises the
    // count from 2 to 3 and warns; going from 10 to 9 lowers it to 1 and says nothing. A table
    // that was absent or fitted before gives no `was`, so the warning goes out.
    if (before)
        if (const auto was = left_out(*before);
            was && (as_it_starts || was->second - was->first >= now->second - now->first))
            return;
    // `first` is zero-based and `second` is the number of rows, so first + 1 and second are the
    // one-based ends: {8, 11} reads as rows 9–11, and {8, 9} as the single row 9.
    const Said warning = now->second - now->first == 1
                             ? said("row {} does not fit: the table is overset", now->first + 1)
                             : said("rows {}–{} do not fit: the table is overset", now->first + 1, now->second);
    put_warning(answer, std::optional<Said>(warning));
}

// An empty result means the command can be used; a string is the reason why not. The order follows
// target() for a call without parameters, so the two should change together, or a command could be
// offered that then fails to find its table.
std::optional<std::string> in_table(const Session& session) {
    const DocState* s = session.active_state();
    if (!s) return "no document open";
    if (s->selection.cells) return std::nullopt;
    if (!s->selection.text) return std::string(NOT_IN_TABLE);
    const doc::TextSel& t = *s->selection.text;
    if (is_table_cell(t)) return std::nullopt;
    // A cell address that is not a table cell has offsets into another text, so they must not be
    // looked up in the story.
    const doc::Story* story = t.cell ? nullptr : s->doc->story(t.story);
    if (story && story->table_at(limited(*story, t.focus))) return std::nullopt;
    return std::string(NOT_IN_TABLE);
}

// Stricter than in_table(): neither selected cells nor a caret at a table's anchor will do, the
// caret has to stand inside a cell. The commands for the next and previous cell use it.
std::optional<std::string> in_cell(const Session& session) {
    const DocState* s = session.active_state();
    if (!s) return "no document open";
    if (!s->selection.text || !is_table_cell(*s->selection.text)) return "not in a table cell";
    return std::nullopt;
}

// A check is given the session but not the parameters, so it cannot tell whether the call will
// name a table. It asks for a document only; in get(), target() refuses the call later if no table
// is found.
std::optional<std::string> in_table_or_ids(const Session& session) {
    if (!session.active_state()) return "no document open";
    return std::nullopt;
}

// The width a new table takes when none is asked for. 300.0 stands in when there is no document,
// when the story has no frames and when the frame has no columns.
double column_width(const Session& session, const doc::TextSel& text) {
    const DocState* s = session.active_state();
    if (!s) return 300.0;
    const std::vector<compose::FrameSpec> frames = compose::frame_specs(*s->doc, text.story);
    if (frames.empty()) return 300.0;
    // The first frame is the default. It also stays when the caret names a frame that is not among
    // this story's frames.
    auto chosen = frames.begin();
    if (text.frame)
        if (auto named = std::find_if(frames.begin(), frames.end(), [&](const auto& f) { return f.item == *text.frame; });
            named != frames.end())
            chosen = named;
    const std::vector<geom::Rect> columns = chosen->columns();
    if (columns.empty()) return 300.0;
    // The first column is measured whichever column the caret is in: from x0 = 36 to x1 = 236 it
    // gives 200.
    return columns.front().x1 - columns.front().x0;
}

// Tests the selection and the asked size before touching the document. One edit then builds the
// table, cuts the selected text, puts the table in its place and sets the caret in the first cell.
// Warnings about limited counts go into the answer last, and only if the edit succeeded.
EngineResult<json::Value> insert(Session& session, const json::Value& params) {
    const DocState* s = session.active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    if (!s->selection.text) return std::unexpected(bad("table.insert", "no story"));
    // A copy, so the offsets the edit reads do not depend on the selection it replaces.
    const doc::TextSel text = *s->selection.text;
    // A footnote address counts too: its offsets are not the story's.
    if (text.cell) return std::unexpected(bad("table.insert", "tables can't be nested in cells"));
    if (s->doc->endnoteStory == text.story) return std::unexpected(bad("table.insert", std::string(ENDNOTE_STORY)));

    // Takes the nearest bound for a count outside them: for rows, 0 becomes 1 and 900 becomes 500.
    // A parameter that id_param() gives no value for takes the fallback.
    const auto count = [&](std::string_view key, std::uint64_t fallback, std::uint64_t lo, std::uint64_t hi) {
        return std::clamp<std::uint64_t>(id_param(params, key).value_or(fallback), lo, hi);
    };
    // A grid past the cells a table holds is refused, not cut down to it unasked.
    {
        const auto asked = [&](std::string_view key, std::uint64_t fallback) {
            return id_param(params, key).value_or(fallback);
        };
        // Each count is cut to 32 bits before adding, so the sum of body, header and footer rows
        // cannot overflow 64 bits.
        const std::uint64_t cap = std::numeric_limits<std::uint32_t>::max();
        const std::uint64_t all_rows = std::min(asked("rows", 4), cap) + std::min(asked("headerRows", 0), cap) +
                                       std::min(asked("footerRows", 0), cap);
        // `cols` wins when both names are given; the same choice is made again for the count and
        // for its warning below.
        const std::uint64_t all_cols = std::min(id_param(params, "cols") ? asked("cols", 4) : asked("columns", 4), cap);
        // Multiplied as doubles because the capped counts can still pass 64 bits: three times 2^32
        // rows by 2^32 columns is about 5.5e19. The test uses the counts as asked, before the
        // bounds below cut them, so a huge request is refused even if its limited form would fit.
        if (static_cast<double>(all_rows) * static_cast<double>(all_cols) > MAX_TABLE_CELLS)
            return std::unexpected(
                bad("table.insert", said("{} rows of {} columns is more than the {} cells a table holds", all_rows,
                                         all_cols, MAX_TABLE_CELLS)));
    }
    // These bounds appear in three places: here, in the clamp_warning() calls after the edit and
    // in the parameter text in specs(). They have to agree, or the answer reports a limit that was
    // not applied.
    const std::uint64_t rows = count("rows", 4, 1, 500);
    const std::uint64_t cols =
        id_param(params, "cols") ? count("cols", 4, 1, 200) : count("columns", 4, 1, 200);
    const std::uint64_t header = count("headerRows", 0, 0, 100);
    const std::uint64_t footer = count("footerRows", 0, 0, 100);
    const double width = width_param(session, params, text);

    auto made = session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> {
        const std::uint64_t id = ++d.nextId;
        doc::Table table = doc::Table::new_(id, rows, cols, header, footer, width);
        // Looked up afresh in `d`, since the change has to go into the document handed to the edit
        // and not the one `s` reads.
        doc::Story* story = d.story_mut(text.story);
        if (!story) return std::unexpected(bad("table.insert", "no story"));
        // The selection may run backwards: anchor 9 and focus 4 give lo 4 and hi 9. The maximum on
        // the next line keeps hi from falling below lo, so an empty selection deletes nothing.
        const std::size_t lo = limited(*story, std::min(text.anchor, text.focus));
        const std::size_t hi = std::max(lo, limited(*story, std::max(text.anchor, text.focus)));
        // Both formats are read before the selected text is deleted, while `lo` still refers to
        // the runs and paragraphs as the user sees them.
        const doc::ParaFormat pf = para_format(*story, para_index(story->text, lo));
        const doc::CharFormat cf = format_at_caret(*story, lo);
        // The cells start with one empty story in the caret's formats, which they share.
        doc::Story blank = table.cells.front().text;
        blank.paras.assign(1, pf);
        // update(0, …) needs a run to work on, so a story without one gets a default run first.
        if (blank.chars.empty()) blank.chars.push_back(doc::CharRun{});
        blank.chars.update(0, [&](doc::CharRun& r) { r.format = cf; });
        const doc::CellStory empty(std::move(blank));
        for (doc::Cell& cell : table.cells) cell.text = empty;
        if (hi > lo) story->delete_(lo, hi);
        const std::size_t mark = story->insert_table(lo, std::move(table));
        // The id is read back from the story at the returned mark, so the answer and the caret
        // name the table as the story has it; `id` serves only if nothing is found there.
        const std::uint64_t made = story->table_at(mark).value_or(id);
        // Offset 0 counts within cell 0, 0 and not within the story. The frame is kept from the
        // old caret.
        sel = caret(text.story, 0, text.frame, doc::CellAddr{made, 0, 0});
        json::Value out = json::Value::object();
        out["story"] = text.story.value;
        out["table"] = made;
        return out;
    });
    // Counts past their bounds were taken at the nearest; the answer says which.
    if (made) {
        put_warning(*made, clamp_warning("rows", params, 1.0, 500.0));
        put_warning(*made, clamp_warning(id_param(params, "cols") ? "cols" : "columns", params, 1.0, 200.0));
        put_warning(*made, clamp_warning("headerRows", params, 0.0, 100.0));
        put_warning(*made, clamp_warning("footerRows", params, 0.0, 100.0));
    }
    return made;
}

// Works on whole paragraphs: those holding the two ends of the selection and all between them, so
// a caret alone converts its own paragraph. The text is measured, split into strings and built
// into a table before the old range is cut. Afterwards the caret stands at the table's mark in the
// story, not in a cell as after insert().
EngineResult<json::Value> convert_from_text(Session& session, const json::Value& params) {
    constexpr std::string_view ID = "table.convertFromText";
    const DocState* s = session.active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    if (!s->selection.text) return std::unexpected(bad(ID, "no story"));
    const doc::TextSel text = *s->selection.text;
    if (text.cell) return std::unexpected(bad(ID, "select text outside tables"));
    if (s->doc->endnoteStory == text.story) return std::unexpected(bad(ID, std::string(ENDNOTE_STORY)));
    // Everything but "comma", a missing parameter included, means tab.
    const char separator = str_param(params, "columnSeparator") == "comma" ? ',' : '\t';
    const double width = width_param(session, params, text);

    return session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> {
        const std::uint64_t id = ++d.nextId;
        doc::Story* story = d.story_mut(text.story);
        if (!story) return std::unexpected(bad(ID, "no story"));
        const std::vector<doc::ByteRange> paras = story->para_ranges();
        // Has to come before the two limits below, where paras.size() - 1 would wrap on an empty
        // list.
        if (paras.empty()) return std::unexpected(bad(ID, "no story"));
        const std::size_t start = limited(*story, std::min(text.anchor, text.focus));
        const std::size_t end = limited(*story, std::max(text.anchor, text.focus));
        const std::size_t p0 = std::min(para_index(story->text, start), paras.size() - 1);
        // An end just past a line feed already belongs to the next paragraph: in "a\nb", selecting
        // 0–2 converts both lines.
        const std::size_t p1 = std::min(para_index(story->text, end), paras.size() - 1);
        // A paragraph that holds a table would have its anchor read as cell text and then deleted,
        // so the conversion stops before anything is cut.
        for (std::size_t p = p0; p <= p1; ++p)
            if (p < story->paras.size() && story->paras[p].table)
                return std::unexpected(bad(ID, "the selection contains a table"));
        const std::size_t from = paras[p0].start;
        const std::size_t to = paras[p1].end;
        // An own copy that must stay alive while `body` and the line views point into it.
        const std::string flat = story->text.substr(from, to - from);
        const std::string_view body = flat;
        // The grid is rows times the widest row, whatever the rows hold: count it before building.
        std::uint64_t row_count = 1, widest = 1;
        // For "a\tb\nc" the tab raises `cells` and `widest` to 2, and the line feed makes it two
        // rows and starts again at 1. The result is 2 rows of 2 columns, with the second row one
        // cell short.
        for (std::uint64_t cells = 1; const char c : body) {
            if (c == separator) widest = std::max(widest, ++cells);
            else if (c == '\n') ++row_count, cells = 1;
        }
        // A short text can ask for a large grid: 1000 lines, one of which has 1000 cells, make
        // 1,000,000 cells out of a few thousand bytes.
        if (row_count * widest > MAX_TABLE_CELLS)
            return std::unexpected(bad(ID, said("{} rows of {} columns is more than the {} cells a table holds",
                                                row_count, widest, MAX_TABLE_CELLS)));
        std::vector<std::vector<std::string>> rows;
        rows.reserve(row_count);
        // Splits the same way as the count above: rows are line feeds plus one, cells are
        // separators plus one. An empty body therefore still gives one row with one empty cell,
        // and with commas "a,,b" gives "a", "" and "b".
        for (std::size_t line = 0;;) {
            const std::size_t lf = std::min(body.find('\n', line), body.size());
            std::vector<std::string>& row = rows.emplace_back();
            const std::string_view l = body.substr(line, lf - line);
            for (std::size_t cell = 0;;) {
                // find() returns npos when no separator is left; limiting it to the line's size
                // makes the rest of the line the last cell.
                const std::size_t sep = std::min(l.find(separator, cell), l.size());
                row.emplace_back(u8::trim(l.substr(cell, sep - cell)));
                if (sep == l.size()) break;
                cell = sep + 1;
            }
            // Tested after the row is stored, so the last line, which has no line feed after it,
            // is not lost.
            if (lf == body.size()) break;
            line = lf + 1;
        }
        const doc::ParaFormat pf = para_format(*story, p0);
        // format_after() is used because a run may end exactly at `from`. Its format belongs to
        // the text before the selection, while the cells should look like the text they are made
        // from.
        const doc::CharFormat cf = format_after(*story, from);
        doc::Table table = doc::Table::from_strings(id, rows, pf, cf, width);
        // Only now is the old text cut: the formats and cell strings taken above no longer depend
        // on it. The table then goes in at the same offset.
        if (to > from) story->delete_(from, to);
        const std::size_t mark = story->insert_table(from, std::move(table));
        const std::uint64_t made = story->table_at(mark).value_or(id);
        sel = caret(text.story, mark);
        json::Value out = json::Value::object();
        out["rows"] = rows.size();
        out["table"] = made;
        return out;
    });
}

// Converts the whole table even when only some of its cells are selected; the range found by
// target() is not used.
EngineResult<json::Value> convert_to_text(Session& session, const json::Value& params) {
    constexpr std::string_view ID = "table.convertToText";
    auto t = target(session, params, ID);
    if (!t) return std::unexpected(t.error());
    return session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> {
        doc::Story* story = d.story_mut(t->story);
        if (!story) return std::unexpected(bad(ID, "no story"));
        const auto found = story->tables.find(t->table);
        if (found == story->tables.end() || !found->second) return std::unexpected(bad(ID, "no anchor"));
        // The text is taken out as a string of its own before the anchor, and the table with it,
        // is replaced.
        const std::string text = found->second->plain_text();
        const auto a = story->table_anchor(t->table);
        if (!a) return std::unexpected(bad(ID, "no anchor"));
        // Replaces just the three anchor bytes, leaving the line feeds around them alone. The
        // caret goes behind the new text: an anchor at 10 and 7 bytes of text put it at 17.
        story->replace(*a, *a + 3, text);
        sel = caret(t->story, *a + text.size());
        return json::Value();
    });
}

// Removes the whole table whatever the cell range is. Cutting the anchor alone would leave an
// empty paragraph behind, so anchor_paragraph() chooses which line feed goes with it.
EngineResult<json::Value> delete_table(Session& session, const json::Value& params) {
    constexpr std::string_view ID = "table.delete";
    auto t = target(session, params, ID);
    if (!t) return std::unexpected(t.error());
    return session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> {
        doc::Story* story = d.story_mut(t->story);
        if (!story) return std::unexpected(bad(ID, "no story"));
        const auto a = story->table_anchor(t->table);
        if (!a) return std::unexpected(bad(ID, "no anchor"));
        const auto [from, to] = anchor_paragraph(story->text, *a);
        story->delete_(from, to);
        // The start of the cut is the caret's new place, limited to the shortened text. If the cut
        // began at the line feed before the anchor, that is the end of the previous paragraph;
        // otherwise it is where the following text now starts.
        sel = caret(t->story, std::min(from, story->text.size()));
        return json::Value();
    });
}

// Reads without an edit. The whole table is listed, and `range` tells separately which cells the
// parameters or the selection meant.
EngineResult<json::Value> get(Session& session, const json::Value& params) {
    auto t = target(session, params, "table.get");
    if (!t) return std::unexpected(t.error());
    // These dereferences hold because target() has just found the document, the story and the
    // table, and nothing in between changes them.
    const doc::Document& d = *session.active_state()->doc;
    const doc::Story& story = *d.story(t->story);
    const doc::Table& table = *table_of(d, t->story, t->table);

    json::Value rows = json::Value::array();
    for (const doc::Row& r : table.rows) rows.push_back(json::to_value(r));
    json::Value columns = json::Value::array();
    for (const doc::Column& c : table.columns) columns.push_back(json::to_value(c));
    json::Value cells = json::Value::array();
    const std::size_t ncols = table.columns.size();
    // Without a full grid the slots cannot be matched to cells, so `cells` stays an empty array
    // while rows and columns are still reported.
    if (table.complete()) {
        const std::vector<doc::Slot> owners = table.owners();
        // A slot is listed only when it owns itself, which leaves out those covered by a merge: a
        // 3 by 3 table with one merged 2 by 2 area gives 6 cells, not 9. They come row by row.
        for (std::size_t r = 0; r < table.rows.size(); ++r)
            for (std::size_t c = 0; c < ncols; ++c)
                if (owners[r * ncols + c] == doc::Slot{r, c}) cells.push_back(cell_value(table.cells[r * ncols + c], r, c));
    }
    json::Value out = json::Value::object();
    const auto anchor = story.table_anchor(t->table);
    // Null when the story has no anchor for the table, so the key is present either way.
    out["anchor"] = anchor ? json::Value(*anchor) : json::Value();
    out["cells"] = std::move(cells);
    out["columns"] = std::move(columns);
    out["footerRows"] = table.foot_rows();
    out["headerRows"] = table.head_rows();
    out["options"] = json::to_value(table.options);
    out["range"] = json::to_value(t->range);
    out["rows"] = std::move(rows);
    out["story"] = t->story.value;
    out["style"] = table.style;
    out["table"] = t->table;
    return out;
}

// Each entry ties a command id to its check and its handler. Small lambdas let several commands
// share one handler: inserting passes 1 for above or left, 0 for below or right, and 2 where the
// `where` parameter is accepted, while the select commands fill in `what`. Entries that change the
// document set `edits`; selecting and stepping between cells are `logged` without it, and
// table.get sets neither. The `params` strings repeat limits that the handlers apply, so a changed
// limit has to be changed in both.
Rows specs() {
    // The cell and table style rows come first, then the table rows, in this order.
    return {
        {.id = "style.cell.create",
         .label = "New Cell Style…",
         .params = "{name: text, fromSelection?: bool (the target cell's look), fill?: text, tint?: number (clamped "
                   "to 0–1, and the answer says so), insets?: n|[t,l,b,r], vj?: top|center|bottom|justify, stroke?: "
                   "{weight, color, tint? (clamped to 0–1, and the answer says so)}, paragraphStyle?: "
                   "text} → {name}",
         .enabled = has_doc,
         .run = cell_style_create,
         .logged = true,
         .edits = true},
        {.id = "style.cell.apply",
         .label = "Apply Cell Style",
         .params = "{name: text, story?: id, table?: id} — the target cells (the whole table when the cursor is in "
                   "it)",
         .enabled = in_table,
         .run = cell_style_apply,
         .logged = true,
         .edits = true},
        {.id = "style.cell.edit",
         .label = "Cell Style Options…",
         .params = "{name: text, …same as style.cell.create} — cells using the style follow",
         .enabled = has_doc,
         .run = cell_style_edit,
         .logged = true,
         .edits = true},
        {.id = "style.table.create",
         .label = "New Table Style…",
         .params = "{name: text, header?: name, body?: name, footer?: name, leftColumn?: name, rightColumn?: name "
                   "(cell style names), border?: {weight, color, tint?}, altRows?: {first, firstColor, firstTint?, "
                   "next, nextColor, nextTint?} (tints clamped to 0–1, and the answer says so), "
                   "spaceBefore?: number, spaceAfter?: number} → {name}",
         .enabled = has_doc,
         .run = table_style_create,
         .logged = true,
         .edits = true},
        {.id = "style.table.apply",
         .label = "Apply Table Style",
         .params = "{name: text, story?: id, table?: id}",
         .enabled = in_table,
         .run = table_style_apply,
         .logged = true,
         .edits = true},
        {.id = "style.table.edit",
         .label = "Table Style Options…",
         .params = "{name: text, …same as style.table.create} — tables using the style follow",
         .enabled = has_doc,
         .run = table_style_edit,
         .logged = true,
         .edits = true},
        {.shortcut = "Cmd+Alt+Shift+T",
         .id = "table.insert",
         .label = "Create Table",
         .params = "{rows?: count (body rows, 4; clamped to 1–500, and the answer says so), cols?: count (4; "
                   "clamped to 1–200, and the answer says so), columns?: count (cols by its other name; clamped to "
                   "1–200, and the answer says so), headerRows?: count (0; clamped to 0–100, and the "
                   "answer says so), footerRows?: count (0; clamped to 0–100, and the answer says so), width?: "
                   "number} — at the text insertion point",
         .enabled = has_text,
         .run = insert,
         .logged = true,
         .edits = true},
        {.id = "table.convertFromText",
         .label = "Convert Text to Table",
         .menu = {"Table"},
         .params = "{columnSeparator?: tab|comma} — selected paragraphs become rows",
         .enabled = has_text,
         .run = convert_from_text,
         .logged = true,
         .edits = true},
        {.id = "table.convertToText",
         .label = "Convert Table to Text",
         .menu = {"Table"},
         .params = "{} — cells separated by tabs, rows by paragraphs",
         .enabled = in_table,
         .run = convert_to_text,
         .logged = true,
         .edits = true},
        {.id = "table.insertRow",
         .label = "Insert Row",
         .params = "{where?: above|below, count?: 1 (whole, clamped to 1–1000, and the answer says so)}",
         .enabled = in_table,
         .run = [](Session& s, const json::Value& p) { return insert_row(s, p, 2); },
         .logged = true,
         .edits = true},
        {.id = "table.insertRowAbove",
         .label = "Insert Row Above",
         .menu = {"Table", "Insert"},
         .params = "{count?: 1 (whole, clamped to 1–1000, and the answer says so)}",
         .enabled = in_table,
         .run = [](Session& s, const json::Value& p) { return insert_row(s, p, 1); },
         .logged = true,
         .edits = true},
        {.id = "table.insertRowBelow",
         .label = "Insert Row Below",
         .menu = {"Table", "Insert"},
         .params = "{count?: 1 (whole, clamped to 1–1000, and the answer says so)}",
         .enabled = in_table,
         .run = [](Session& s, const json::Value& p) { return insert_row(s, p, 0); },
         .logged = true,
         .edits = true},
        {.id = "table.insertColumn",
         .label = "Insert Column",
         .params = "{where?: left|right, count?: 1 (whole, clamped to 1–1000, and the answer says so), width?: "
                   "number}",
         .enabled = in_table,
         .run = [](Session& s, const json::Value& p) { return insert_col(s, p, 2); },
         .logged = true,
         .edits = true},
        {.id = "table.insertColumnLeft",
         .label = "Insert Column Left",
         .menu = {"Table", "Insert"},
         .params = "{count?: 1 (whole, clamped to 1–1000, and the answer says so)}",
         .enabled = in_table,
         .run = [](Session& s, const json::Value& p) { return insert_col(s, p, 1); },
         .logged = true,
         .edits = true},
        {.id = "table.insertColumnRight",
         .label = "Insert Column Right",
         .menu = {"Table", "Insert"},
         .params = "{count?: 1 (whole, clamped to 1–1000, and the answer says so)}",
         .enabled = in_table,
         .run = [](Session& s, const json::Value& p) { return insert_col(s, p, 0); },
         .logged = true,
         .edits = true},
        {.id = "table.deleteRow",
         .label = "Delete Row",
         .menu = {"Table", "Delete"},
         .params = "{} — the rows of the target cells",
         .enabled = in_table,
         .run = delete_rows,
         .logged = true,
         .edits = true},
        {.id = "table.deleteColumn",
         .label = "Delete Column",
         .menu = {"Table", "Delete"},
         .params = "{} — the columns of the target cells",
         .enabled = in_table,
         .run = delete_cols,
         .logged = true,
         .edits = true},
        {.id = "table.delete",
         .label = "Delete Table",
         .menu = {"Table", "Delete"},
         .params = "{}",
         .enabled = in_table,
         .run = delete_table,
         .logged = true,
         .edits = true},
        {.id = "table.merge",
         .label = "Merge Cells",
         .menu = {"Table"},
         .params = "{} — merge the target cell range",
         .enabled = in_table,
         .run = merge,
         .logged = true,
         .edits = true},
        {.id = "table.dropCells",
         .label = "Drag Rows or Columns",
         .params = "{frame: id, from: [x, y], to: [x, y]} — selected whole rows (or columns) dragged from `from` "
                   "move to the row (column) at `to`; otherwise a text drag",
         .enabled = has_doc,
         .run = drop_cells,
         .logged = true,
         .edits = true},
        {.id = "table.placeGraphic",
         .label = "Convert Cell to Graphic Cell",
         .menu = {"Table", "Convert Cell Type"},
         .params = "{path: text | base64: text + name: text, fit?: proportional|fill (default proportional)} — an "
                   "image in the target cell (its text is kept but hidden)",
         .enabled = in_table,
         .run = place_graphic,
         .logged = true,
         .edits = true},
        {.id = "table.textCell",
         .label = "Convert Cell to Text Cell",
         .menu = {"Table", "Convert Cell Type"},
         .params = "{} — drop the target cells' graphics",
         .enabled = in_table,
         .run = text_cell,
         .logged = true,
         .edits = true},
        {.id = "table.moveRow",
         .label = "Move Row",
         .params = "{from?: index, to: index} (0-based; from defaults to the target row) — like dragging a row",
         .enabled = in_table,
         .run = [](Session& s, const json::Value& p) { return move_rc(s, p, true); },
         .logged = true,
         .edits = true},
        {.id = "table.moveColumn",
         .label = "Move Column",
         .params = "{from?: index, to: index} (0-based; from defaults to the target column)",
         .enabled = in_table,
         .run = [](Session& s, const json::Value& p) { return move_rc(s, p, false); },
         .logged = true,
         .edits = true},
        {.id = "table.sortRows",
         .label = "Sort",
         .menu = {"Table"},
         .params = "{column?: 0-based (default: the target cell's), descending?: bool} — body rows by that column's "
                   "text (numbers numerically)",
         .enabled = in_table,
         .run = sort_rows,
         .logged = true,
         .edits = true},
        {.id = "table.unmerge",
         .label = "Unmerge Cells",
         .menu = {"Table"},
         .params = "{}",
         .enabled = in_table,
         .run = unmerge,
         .logged = true,
         .edits = true},
        {.id = "table.splitHorizontally",
         .label = "Split Cell Horizontally",
         .menu = {"Table"},
         .params = "{} — the target cell becomes two, one above the other",
         .enabled = in_table,
         .run = [](Session& s, const json::Value& p) { return split(s, p, true); },
         .logged = true,
         .edits = true},
        {.id = "table.splitVertically",
         .label = "Split Cell Vertically",
         .menu = {"Table"},
         .params = "{} — the target cell becomes two, side by side",
         .enabled = in_table,
         .run = [](Session& s, const json::Value& p) { return split(s, p, false); },
         .logged = true,
         .edits = true},
        {.id = "table.setCell",
         .label = "Cell Options",
         .params = "{fill?: name (swatch), tint?: number (clamped to 0–1, and the answer says so), insets?: "
                   "number|[t,l,b,r], vj?: top|center|bottom|justify, verticalJustification?: top|center|bottom|justify "
                   "(the same, when `vj` is not given), text?: text, stroke?: {weight?, color?, tint? "
                   "(clamped to 0–1, and the answer says so), type?: solid|dashed|dotted, edges?: "
                   "all|outer|inner|top|left|bottom|right}}",
         .enabled = in_table,
         .run = set_cell,
         .logged = true,
         .edits = true},
        {.id = "table.setRowHeight",
         .label = "Row Height",
         .params = "{height: number (pt; clamped to 0–10000, and the answer says so), mode?: atLeast|exactly}",
         .enabled = in_table,
         .run = set_row_height,
         .logged = true,
         .edits = true},
        {.id = "table.setColumnWidth",
         .label = "Column Width",
         .params = "{width: number (pt; clamped to 3–10000, and the answer says so)}",
         .enabled = in_table,
         .run = set_col_width,
         .logged = true,
         .edits = true},
        {.id = "table.distributeColumns",
         .label = "Distribute Columns Evenly",
         .menu = {"Table"},
         .params = "{}",
         .enabled = in_table,
         .run = distribute_cols,
         .logged = true,
         .edits = true},
        {.id = "table.options",
         .label = "Table Options",
         .params = "{direction?: leftToRight|rightToLeft, border?: {weight?, color?, tint? (clamped to "
                   "0–1, and the answer says so), type?}, spaceBefore?: number, spaceAfter?: number, headerRows?: "
                   "count, footerRows?: count, repeatHeader?: bool, repeatFooter?: bool, altRows?: true|{first, "
                   "firstColor, firstTint (0–1), next, nextColor, nextTint (0–1), skipFirst, skipLast} | null, "
                   "altCols?: true|{…} | null (as altRows)}",
         .enabled = in_table,
         .run = options,
         .logged = true,
         .edits = true},
        {.id = "table.select",
         .label = "Select Cells",
         .params = "{story?: id, table?: id, rows?: [a,b], cols?: [a,b], what?: cell|row|column|table}",
         .enabled = in_table_or_ids,
         .run = select,
         .logged = true},
        {.id = "table.selectTable",
         .label = "Select Table",
         .menu = {"Table", "Select"},
         .params = "{}",
         .enabled = in_table,
         .run = [](Session& s, const json::Value& p) { return select(s, with_param(p, "what", "table")); },
         .logged = true},
        {.id = "table.selectRow",
         .label = "Select Row",
         .menu = {"Table", "Select"},
         .params = "{}",
         .enabled = in_table,
         .run = [](Session& s, const json::Value& p) { return select(s, with_param(p, "what", "row")); },
         .logged = true},
        {.id = "table.selectColumn",
         .label = "Select Column",
         .menu = {"Table", "Select"},
         .params = "{}",
         .enabled = in_table,
         .run = [](Session& s, const json::Value& p) { return select(s, with_param(p, "what", "column")); },
         .logged = true},
        {.id = "table.nextCell",
         .label = "Next Cell",
         .params = "{}",
         .enabled = in_cell,
         .run = [](Session& s, const json::Value&) { return step_cell(s, true); },
         .logged = true},
        {.id = "table.prevCell",
         .label = "Previous Cell",
         .params = "{}",
         .enabled = in_cell,
         .run = [](Session& s, const json::Value&) { return step_cell(s, false); },
         .logged = true},
        {.id = "table.get",
         .label = "Get Table",
         .params = "{story?: id, table?: id} → rows, columns, cells (text, spans, fill), options",
         .enabled = in_table_or_ids,
         .run = get},
    };
}

}  // namespace brivane::engine::cmd::table
