// Tables of IDML: rows, columns, options, alternating fills, style and cells with their stories,
// strokes and spans.

#include <algorithm>
#include <cmath>
#include <string>

#include "idml/import.h"
#include "idml/import_values.h"
#include "idml/names.h"

namespace brivane::idml::import_ {

namespace {

using values::finite_num;

// Joins two parts into an attribute name. Nested calls build longer ones: key("Start", key("Row",
// "FillCount")) gives "StartRowFillCount".
std::string key(std::string_view prefix, std::string_view rest) {
    std::string k(prefix);
    k += rest;
    return k;
}

// A count read as a number: none when absent, else truncated to 0..4294967295.
std::optional<std::uint32_t> count_of(const El& e, std::string_view name) {
    // Negative counts become 0 and 2.9 becomes 2. A NaN counts as absent.
    const auto v = e.num(name);
    if (!v) return std::nullopt;
    return values::clamped_count(*v);
}

// The column and row of a cell's "Name": two unsigned integers around the first ":".
std::optional<std::pair<std::uint32_t, std::uint32_t>> cell_slot(std::string_view name) {
    // "3:1" is column 3, row 1: the column comes first. A second colon, as in "1:2:3", leaves
    // "2:3" as the row text, which is not a number, so the cell has no slot.
    const std::size_t colon = name.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto col = values::u32_in(name.substr(0, colon));
    const auto row = values::u32_in(name.substr(colon + 1));
    if (!col || !row) return std::nullopt;
    return std::pair{*col, *row};
}

// A style reference without every leading `prefix`, unescaped, as a document style name;
// empty for the built-in "no style" names.
std::string style_of(const El& e, std::string_view attribute, std::string_view prefix, const names::StylePair& pair,
                     std::string_view none_a, std::string_view none_b) {
    // The prefix goes first, then the escapes, then the name mapping: "CellStyle/Group%3aHead"
    // becomes "Group%3aHead", "Group:Head" and at last "Group/Head". The two "no style" names are
    // compared after the mapping, so they must be given as model names.
    const auto ref = e.get(attribute);
    if (!ref) return {};
    const std::string name = names::style_name_in({&pair, 1}, names::unescape_id(values::strip_all(*ref, prefix)));
    if (name == none_a || name == none_b) return {};
    return name;
}

}  // namespace

// The line a border or cell edge gives: the stroke attributes `prefix` names laid over `line`.
static doc::CellStroke cell_stroke(Importer& im, const El& e, std::string_view prefix, doc::CellStroke line) {
    // Each attribute is laid over separately, so one that is missing or not finite keeps what
    // `line` already had. A negative weight becomes 0.
    if (const auto w = finite_num(e, key(prefix, "StrokeWeight"))) line.weight = std::max(*w, 0.0);
    if (const auto c = e.get(key(prefix, "StrokeColor"))) line.color = im.swatch_ref(*c);
    if (const auto t = finite_num(e, key(prefix, "StrokeTint"))) line.tint = values::tint_of(*t);
    if (const auto k = e.get(key(prefix, "StrokeType"))) line.kind = names::stroke_type_in(*k);
    return line;
}

doc::Table Importer::table(const El& element) {
    const std::uint64_t id = take_id();
    const auto rows = element.find_all("Row");
    const auto columns = element.find_all("Column");
    doc::Table t = doc::Table::new_(id, rows.size(), columns.size(), 0, 0, 0.0);
    // The counts are read back from the built table, because the cell checks and the cell index
    // below must agree with its real size.
    const std::size_t row_count = t.rows.size();
    const std::size_t col_count = t.columns.size();

    if (element.get("TableDirection") == "RightToLeftDirection") t.options.direction = doc::TextDirection::RightToLeft;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const El& r = *rows[i];
        doc::Row& row = t.rows[i];
        // Only an explicit "false" fixes the height. A row without the property may grow from its
        // minimum height.
        if (r.prop("AutoGrow") == "false") {
            row.mode = doc::RowHeightMode::Exactly;
            row.height = finite_num(r, "SingleRowHeight").value_or(12.0);
        } else {
            row.mode = doc::RowHeightMode::AtLeast;
            row.height = finite_num(r, "MinimumHeight").value_or(3.0);
        }
    }
    // A missing width is 72, and a narrower one is raised to 3, so 1.5 becomes 3. Row heights have
    // no such floor.
    for (std::size_t j = 0; j < columns.size(); ++j)
        t.columns[j].width = std::max(finite_num(*columns[j], "SingleColumnWidth").value_or(72.0), 3.0);

    // Head and foot rows only when at least one body row is left between them.
    const double h = std::max(finite_num(element, "HeaderRowCount").value_or(0.0), 0.0);
    const double f = std::max(finite_num(element, "FooterRowCount").value_or(0.0), 0.0);
    const auto R = static_cast<double>(row_count);
    // The sums stay in doubles so that a huge count fails this test before any cast. With 5 rows,
    // 2 head and 1 foot, rows 0 and 1 become Header and row 4 Footer; with 4 head and 1 foot, 5 <
    // 5 is false and no row is marked. An empty table fails too, so R - 1 is never negative below.
    if (h + f < R) {
        const auto head = static_cast<std::size_t>(std::min(h, R - 1));
        const auto foot = static_cast<std::size_t>(std::min(f, R - 1 - static_cast<double>(head)));
        for (std::size_t i = 0; i < head; ++i) t.rows[i].kind = doc::RowKind::Header;
        for (std::size_t i = 0; i < foot; ++i) t.rows[row_count - 1 - i].kind = doc::RowKind::Footer;
    }

    // The table's border is read from the top border's attributes alone.
    t.options.border = cell_stroke(*this, element, "TopBorder", doc::CellStroke::default_());
    if (const auto v = finite_num(element, "SpaceBefore")) t.options.spaceBefore = *v;
    if (const auto v = finite_num(element, "SpaceAfter")) t.options.spaceAfter = *v;
    // Anything but "RepeatOnce", a missing attribute included, repeats the rows.
    t.options.repeatHeader = element.get("HeaderBehavior") != "RepeatOnce";
    t.options.repeatFooter = element.get("FooterBehavior") != "RepeatOnce";

    for (const std::string_view k : {"Row", "Column"}) {
        const auto first = count_of(element, key("Start", key(k, "FillCount")));
        // A first count that is absent or 0 means no alternation, and the table keeps its default
        // for that direction.
        if (!first || *first == 0) continue;
        doc::AltFills a;
        a.first = *first;
        const auto color = [&](std::string_view name) {
            const auto ref = element.get(name);
            return ref ? swatch_ref(*ref) : std::string("[None]");
        };
        // A tint that is missing, not finite or negative counts as full, 1; 20 gives 0.2.
        const auto tint = [&](std::string_view name) {
            const auto v = finite_num(element, name);
            return v && *v >= 0 ? values::tint_of(*v) : 1.0f;
        };
        a.firstColor = color(key("Start", key(k, "FillColor")));
        a.firstTint = tint(key("Start", key(k, "FillTint")));
        a.next = count_of(element, key("End", key(k, "FillCount"))).value_or(1);
        a.nextColor = color(key("End", key(k, "FillColor")));
        a.nextTint = tint(key("End", key(k, "FillTint")));
        // The names end in the plural, "SkipFirstAlternatingFillRows" or
        // "SkipFirstAlternatingFillColumns".
        a.skipFirst = count_of(element, key("SkipFirstAlternatingFill", key(k, "s"))).value_or(0);
        a.skipLast = count_of(element, key("SkipLastAlternatingFill", key(k, "s"))).value_or(0);
        (k == "Row" ? t.options.altRows : t.options.altCols) = std::move(a);
    }

    static const names::StylePair BASIC_TABLE{"[Basic Table]", "$ID/[Basic Table]"};
    static const names::StylePair NO_CELL_STYLE{"[None]", "$ID/[None]"};
    t.style = style_of(element, "AppliedTableStyle", "TableStyle/", BASIC_TABLE, "[Basic Table]", "[No table style]");

    std::vector<doc::CellRange> merges;
    // Neighbouring cells mostly draw the same edges: a look equal to the last one read shares it.
    doc::Cow<doc::CellLook> last_look;
    for (const El* c : element.find_all("Cell")) {
        const auto slot = cell_slot(c->get("Name").value_or(""));
        // This bound check is what keeps the index into t.cells valid. A cell whose name is
        // missing, malformed or outside the table is dropped.
        if (!slot || slot->first >= col_count || slot->second >= row_count) continue;
        const auto [col, row] = *slot;
        doc::Cell cell = doc::Cell::default_();
        // Raised only while the cell's own story is read, so the next cell starts from the same
        // depth.
        ++story_depth;
        cell.text = story(*c, doc::StoryId{0});
        --story_depth;
        cell.style = style_of(*c, "AppliedCellStyle", "CellStyle/", NO_CELL_STYLE, "[None]", "[None]");
        if (const auto fill = c->get("FillColor")) cell.fill = swatch_ref(*fill);
        // A negative tint is skipped here, which leaves the cell's default; tint_of would have
        // turned it into 1.
        if (const auto v = finite_num(*c, "FillTint"); v && *v >= 0) cell.fillTint = values::tint_of(*v);
        const SideNumbers insets = cell_insets_in(*c);
        for (std::size_t k = 0; k < 4; ++k)
            if (insets[k]) cell.insets[k] = *insets[k];
        const std::string_view vj = c->get("VerticalJustification").value_or("");
        cell.vj = vj == "CenterAlign"    ? doc::VerticalJustification::Center
                  : vj == "BottomAlign"  ? doc::VerticalJustification::Bottom
                  : vj == "JustifyAlign" ? doc::VerticalJustification::Justify
                                         : doc::VerticalJustification::Top;
        // The order must match the sides in look.strokes and look.borderOverrides, as one index
        // serves all three.
        static constexpr std::string_view EDGES[4] = {"TopEdge", "LeftEdge", "BottomEdge", "RightEdge"};
        cell.edit_look([&](doc::CellLook& look) {
            for (std::size_t k = 0; k < 4; ++k) {
                look.strokes[k] = cell_stroke(*this, *c, EDGES[k], look.strokes[k]);
                const auto priority = finite_num(*c, key(EDGES[k], "StrokePriority"));
                // A missing or zero priority clears the override for that edge.
                look.borderOverrides[k] = priority && *priority > 0;
            }
        });
        // Only the last look is kept for comparison: edges A, A, B, B end with two looks, while A,
        // B, A end with three.
        if (cell.look == last_look) cell.look = last_look;
        else last_look = cell.look;
        const std::uint32_t row_span = whole_count(finite_num(*c, "RowSpan").value_or(1.0));
        const std::uint32_t col_span = whole_count(finite_num(*c, "ColumnSpan").value_or(1.0));
        // Cells lie row by row: with 4 columns, column 1 of row 2 is at 2 * 4 + 1 = 9. A later
        // cell with the same name replaces the earlier one.
        t.cells[row * col_count + col] = std::move(cell);
        // The range ends are inclusive and cut to the table: a span of 3 from row 1 of 3 rows ends
        // at min(2, 3) = 2. The sum is made in 64 bits so that a huge span cannot wrap.
        if (row_span >= 2 || col_span >= 2)
            merges.push_back({row, col, std::min<std::uint64_t>(row_count - 1, std::uint64_t{row} + row_span - 1),
                              std::min<std::uint64_t>(col_count - 1, std::uint64_t{col} + col_span - 1)});
    }
    // Merging waits until the cells are in place, since a later assignment to t.cells would
    // overwrite what a merge had done. Its result is ignored, so the import goes on whatever it
    // is.
    for (const doc::CellRange& range : merges) (void)t.merge(range);
    return t;
}

}  // namespace brivane::idml::import_
