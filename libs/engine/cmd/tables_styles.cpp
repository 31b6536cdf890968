// Cell and table styles: creating, editing (the cells and tables using a style follow) and
// applying them.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/styles/styles.h"
#include "doc/styles/table_styles.h"
#include "engine/cmd/tables.h"
#include "engine/prefixed.h"
#include "json/record.h"

namespace brivane::engine::cmd::table {
namespace {

// Keeps named cell and table styles in the document's style lists and writes their settings into
// cells and tables. The create and edit commands read parameters through `cell_style_fields` or
// `table_style_fields`, which change only what the parameters give. Creating adds a style under a
// unique name and touches no table. Editing changes the stored style first and then, within the
// same `session.edit`, uses `restyle` to write it again into the tables that use it. Applying
// works on one target through `edit_table`, with a copy of the style taken beforehand.
std::optional<double> finite_number(const json::Value& v) {
    if (!v.is_number()) return std::nullopt;
    const double d = v.get<double>();
    return std::isfinite(d) ? std::optional(d) : std::nullopt;
}

// The cast keeps the low 32 bits, so 4294967297 becomes 1. The commands that read `altRows` counts
// through this call `alt_counts_error` on them first.
std::optional<std::uint32_t> low32(const json::Value& params, std::string_view key) {
    const auto n = id_param(params, key);
    return n ? std::optional(static_cast<std::uint32_t>(*n)) : std::nullopt;
}

std::vector<std::string> names_of(const auto& list) {
    std::vector<std::string> names;
    for (const auto& s : list) names.push_back(s.name);
    return names;
}

// Every story of the document taken for writing, its revision raised, with `change` run on
// each table it anchors that `uses` names.
template <class Uses, class Change>
void restyle(doc::Document& d, Uses&& uses, Change&& change) {
    // The ids are gathered first so that no iteration over `d.stories` is under way while
    // `story_mut` takes a story for writing.
    std::vector<doc::StoryId> ids;
    for (const auto& [id, story] : d.stories) ids.push_back(id);
    for (doc::StoryId id : ids) {
        doc::Story* story = d.story_mut(id);
        if (!story) continue;
        // Tables are tested through read access, and just the matching ones are then taken with
        // `table_mut`, again outside the loop over the map.
        std::vector<std::uint64_t> tables;
        for (const auto& [tid, table] : story->tables)
            if (table && uses(*table)) tables.push_back(tid);
        for (std::uint64_t tid : tables)
            if (doc::Table* table = story->table_mut(tid)) change(*table);
        ++story->rev;
    }
}

}  // namespace

// Builds a complete stroke, not a change to an existing one: members left out take the defaults of
// `doc::CellStroke`. Passing a weight alone to a style that has a coloured stroke therefore resets
// the colour as well. A value that is not an object gives no stroke, and the callers then keep the
// one they have.
std::optional<doc::CellStroke> stroke_param(const json::Value* value) {
    if (!value || !value->is_object()) return std::nullopt;
    doc::CellStroke s;
    // A negative weight becomes 0, and the tint below is held between 0 and 1, so 1.5 is stored as
    // 1.
    if (auto w = number_param(*value, "weight")) s.weight = std::max(*w, 0.0);
    if (auto c = str_param(*value, "color")) s.color = std::move(*c);
    if (auto t = number_param(*value, "tint")) s.tint = static_cast<float>(std::clamp(*t, 0.0, 1.0));
    return s;
}

// Serves both creating and editing: a parameter left out keeps the value already in `style`, be it
// a default, one copied from the selection or the stored one. Parameters that are not an object
// change nothing and still succeed.
EngineResult<void> cell_style_fields(doc::CellStyle& style, const json::Value& params, std::string_view command) {
    if (!params.is_object()) return {};
    if (auto fill = str_param(params, "fill")) style.fill = std::move(*fill);
    if (auto tint = number_param(params, "tint")) style.fillTint = static_cast<float>(std::clamp(*tint, 0.0, 1.0));
    if (const json::Value* v = member(params, "insets")) {
        // One number sets all four sides. An array must have exactly four entries, of which
        // negative or non-numeric ones count as 0: [4, -2, "x", 3] gives 4, 0, 0, 3. Other shapes
        // leave the insets as they were.
        if (auto n = finite_number(*v)) {
            const double e = std::max(*n, 0.0);
            style.insets = doc::Sides{e, e, e, e};
        } else if (v->is_array() && v->size() == 4) {
            doc::Sides s{};
            for (std::size_t i = 0; i < 4; ++i) s[i] = std::max(finite_number((*v)[i]).value_or(0.0), 0.0);
            style.insets = s;
        }
    }
    if (const json::Value* v = member(params, "vj")) {
        // The one parameter whose bad value fails the call. Fill, tint and insets are already
        // written to `style` by then.
        auto vj = json::from_value<doc::VerticalJustification>(*v);
        if (!vj) return std::unexpected(bad(command, said("vj: {}", vj.error().message())));
        style.vj = *vj;
    }
    if (auto stroke = stroke_param(member(params, "stroke"))) style.stroke = std::move(*stroke);
    if (auto p = str_param(params, "paragraphStyle")) style.paragraphStyle = std::move(*p);
    return {};
}

void table_style_fields(doc::TableStyle& style, const json::Value& params) {
    if (!params.is_object()) return;
    const auto region = [&](std::string_view key, std::optional<std::string>& field) {
        // Three cases: no value keeps the field, a string sets it, and a value of another type
        // clears it, so a region can be taken back out of a style.
        if (const json::Value* v = member(params, key)) field = v->is_string() ? std::optional(v->get<std::string>()) : std::nullopt;
    };
    region("header", style.header);
    region("body", style.body);
    region("footer", style.footer);
    region("leftColumn", style.leftColumn);
    region("rightColumn", style.rightColumn);
    if (auto border = stroke_param(member(params, "border"))) style.border = std::move(*border);
    if (const json::Value* v = member(params, "altRows"); v && v->is_object()) {
        // Alternating fills are replaced as a whole, starting from fresh values and not from
        // `style.altRows`. An edit that passes only `nextColor` therefore also resets the counts,
        // the tints and `firstColor`. An `altRows` that is not an object is ignored.
        doc::AltFills a;
        a.firstColor = "[None]";
        a.firstTint = 1.0f;
        const auto tint = [&](std::string_view key, float& out) {
            if (auto t = number_param(*v, key)) out = static_cast<float>(std::clamp(*t, 0.0, 1.0));
        };
        if (auto n = low32(*v, "first")) a.first = *n;
        if (auto s = str_param(*v, "firstColor")) a.firstColor = std::move(*s);
        tint("firstTint", a.firstTint);
        if (auto n = low32(*v, "next")) a.next = *n;
        if (auto s = str_param(*v, "nextColor")) a.nextColor = std::move(*s);
        tint("nextTint", a.nextTint);
        if (auto n = low32(*v, "skipFirst")) a.skipFirst = *n;
        if (auto n = low32(*v, "skipLast")) a.skipLast = *n;
        style.altRows = a;
    }
    if (auto n = number_param(params, "spaceBefore")) style.spaceBefore = *n;
    if (auto n = number_param(params, "spaceAfter")) style.spaceAfter = *n;
}

// Writes the current definitions of the named styles into the cells that refer to them by name.
// Cells with other styles in the same table are left alone, and so are cells whose style name has
// no definition.
void reapply_cell_styles(doc::Document& d, const std::vector<std::string>& names) {
    // A copy, so that the definitions stay put while `restyle` takes parts of the same document
    // for writing.
    const std::vector<doc::CellStyle> styles = d.styles->cell;
    const auto named = [&](const doc::Cell& c) { return std::ranges::find(names, c.style) != names.end(); };
    restyle(
        d, [&](const doc::Table& t) { return std::ranges::any_of(t.cells, named); },
        [&](doc::Table& t) {
            for (doc::Cell& cell : t.cells)
                if (named(cell))
                    if (auto s = std::ranges::find(styles, cell.style, &doc::CellStyle::name); s != styles.end())
                        s->apply_to(cell);
        });
}

// The style is assembled in layers: defaults, then the look of the selected cell if
// `fromSelection` is true, then the explicit parameters, which win over both. Only the last step,
// naming and storing, is an edit.
EngineResult<json::Value> cell_style_create(Session& session, const json::Value& params) {
    constexpr std::string_view NAME = "style.cell.create";
    const std::string wanted = str_param(params, "name").value_or("Cell Style 1");
    doc::CellStyle style;
    if (const json::Value* from = member(params, "fromSelection"); from && *from == true) {
        auto t = target(session, params, NAME);
        if (!t) return std::unexpected(t.error());
        const doc::Story* story = session.active_state()->doc->story(t->story);
        const doc::Table* held = nullptr;
        if (story)
            if (const auto found = story->tables.find(t->table); found != story->tables.end()) held = found->second.get();
        if (!held) return std::unexpected(bad(NAME, "no cell"));
        const doc::Table& table = *held;
        const std::size_t at = t->range.r0 * table.columns.size() + t->range.c0;
        // Row and column are checked on their own because the flat index alone can hit the wrong
        // cell: with 4 columns, row 0 and column 5 give index 5, which is row 1, column 1.
        if (t->range.r0 >= table.rows.size() || t->range.c0 >= table.columns.size() || at >= table.cells.size())
            return std::unexpected(bad(NAME, "no cell"));
        const doc::Cell& cell = table.cells[at];
        style.fill = cell.fill;
        style.fillTint = cell.fillTint;
        style.insets = cell.insets;
        style.vj = cell.vj;
        // A cell has several strokes but a style just one, so the first stands for all.
        style.stroke = cell.strokes()[0];
        if (!cell.text->paras.empty()) style.paragraphStyle = cell.text->paras.front().style;
    }
    if (auto set = cell_style_fields(style, params, NAME); !set) return std::unexpected(set.error());
    auto done = session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        doc::Styles& styles = d.styles_mut();
        // The name is settled inside the edit, against the list it is about to join. It can differ
        // from the one asked for, which is why it is returned.
        style.name = doc::Styles::unique_name(names_of(styles.cell), wanted);
        styles.cell.push_back(style);
        return json::Value{{"name", style.name}};
    });
    return tints_said(std::move(done), params, {"tint", "stroke.tint"});
}

// `name` only finds the style; it is not among the fields that `cell_style_fields` reads, so a
// style cannot be renamed this way.
EngineResult<json::Value> cell_style_edit(Session& session, const json::Value& params) {
    constexpr std::string_view NAME = "style.cell.edit";
    const std::optional<std::string> name = str_param(params, "name");
    if (!name) return std::unexpected(bad(NAME, "missing name"));
    auto done = session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        doc::Styles& styles = d.styles_mut();
        const auto it = std::ranges::find(styles.cell, *name, &doc::CellStyle::name);
        if (it == styles.cell.end()) return std::unexpected(bad(NAME, said("no cell style `{}`", *name)));
        if (auto set = cell_style_fields(*it, params, NAME); !set) return std::unexpected(set.error());
        // Has to follow the change to the stored style, because the definitions are read from the
        // document at this point.
        reapply_cell_styles(d, {*name});
        return json::Value();
    });
    return tints_said(std::move(done), params, {"tint", "stroke.tint"});
}

EngineResult<json::Value> cell_style_apply(Session& session, const json::Value& params) {
    constexpr std::string_view NAME = "style.cell.apply";
    const std::optional<std::string> name = str_param(params, "name");
    if (!name) return std::unexpected(bad(NAME, "missing name"));
    const DocState* s = session.active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    const doc::CellStyle* found = s->doc->styles->find_cell(*name);
    if (!found) return std::unexpected(bad(NAME, said("no cell style `{}`", *name)));
    // `found` points into the document that the edit below changes, so the style is copied first.
    const doc::CellStyle style = *found;
    auto t = target(session, params, NAME);
    if (!t) return std::unexpected(t.error());
    return edit_table(session, NAME, *t, [&](doc::Table& table, const TableTarget& tt) -> std::expected<json::Value, std::string> {
        const std::size_t cols = table.columns.size();
        const std::vector<doc::Slot> owners = table.owners();
        std::uint64_t count = 0;
        for (std::size_t r = tt.range.r0; r <= tt.range.r1; ++r)
            for (std::size_t c = tt.range.c0; c <= tt.range.c1; ++c) {
                const std::size_t i = r * cols + c;
                // Without the column test, a column past the edge would index into the next row. A
                // slot owned by another one is skipped, so a merged cell is styled and counted
                // once, at its owning slot: a range of 2 by 2 whose first row is one merged cell
                // gives a count of 3.
                if (c >= cols || i >= owners.size() || i >= table.cells.size() || owners[i] != doc::Slot{r, c}) continue;
                style.apply_to(table.cells[i]);
                ++count;
            }
        return json::Value{{"cells", count}};
    });
}

EngineResult<json::Value> table_style_create(Session& session, const json::Value& params) {
    const std::string wanted = str_param(params, "name").value_or("Table Style 1");
    // Checked before anything is built or stored, so refused counts never open an edit.
    if (auto refused = alt_counts_error(member(params, "altRows")))
        return std::unexpected(bad("style.table.create", prefixed(said("`altRows`: "), *refused)));
    doc::TableStyle style;
    table_style_fields(style, params);
    auto done = session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        doc::Styles& styles = d.styles_mut();
        style.name = doc::Styles::unique_name(names_of(styles.table), wanted);
        styles.table.push_back(style);
        return json::Value{{"name", style.name}};
    });
    return tints_said(std::move(done), params, {"border.tint", "altRows.firstTint", "altRows.nextTint"});
}

// Like the cell style edit, this finds the style by name and leaves the name unchanged. Tables are
// matched by their own style name, and each match gets the whole style applied again, not just the
// changed fields.
EngineResult<json::Value> table_style_edit(Session& session, const json::Value& params) {
    constexpr std::string_view NAME = "style.table.edit";
    const std::optional<std::string> name = str_param(params, "name");
    if (!name) return std::unexpected(bad(NAME, "missing name"));
    if (auto refused = alt_counts_error(member(params, "altRows")))
        return std::unexpected(bad(NAME, prefixed(said("`altRows`: "), *refused)));
    auto done = session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        doc::Styles& styles = d.styles_mut();
        const auto it = std::ranges::find(styles.table, *name, &doc::TableStyle::name);
        if (it == styles.table.end()) return std::unexpected(bad(NAME, said("no table style `{}`", *name)));
        table_style_fields(*it, params);
        const doc::TableStyle style = *it;
        // The regions of a table style are held as names, so `apply_to` is given the cell styles
        // along with the table. Both copies are taken after the fields are set and before
        // `restyle` begins writing to the document.
        const std::vector<doc::CellStyle> cells = styles.cell;
        restyle(
            d, [&](const doc::Table& t) { return t.style == *name; },
            [&](doc::Table& t) { style.apply_to(t, cells); });
        return json::Value();
    });
    return tints_said(std::move(done), params, {"border.tint", "altRows.firstTint", "altRows.nextTint"});
}

EngineResult<json::Value> table_style_apply(Session& session, const json::Value& params) {
    constexpr std::string_view NAME = "style.table.apply";
    const std::optional<std::string> name = str_param(params, "name");
    if (!name) return std::unexpected(bad(NAME, "missing name"));
    const DocState* s = session.active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    const doc::TableStyle* found = s->doc->styles->find_table(*name);
    if (!found) return std::unexpected(bad(NAME, said("no table style `{}`", *name)));
    const doc::TableStyle style = *found;
    const std::vector<doc::CellStyle> cells = s->doc->styles->cell;
    auto t = target(session, params, NAME);
    if (!t) return std::unexpected(t.error());
    // The range in the target is not used: a table style covers the whole table, whichever cells
    // are selected.
    return edit_table(session, NAME, *t, [&](doc::Table& table, const TableTarget&) -> std::expected<json::Value, std::string> {
        style.apply_to(table, cells);
        return json::Value();
    });
}

}  // namespace brivane::engine::cmd::table
