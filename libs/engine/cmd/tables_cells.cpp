// The table commands over cells: fill, tint, insets, vertical justification, text and edge
// strokes of a range of cells, and graphic cells, which show an image asset fitted into the
// cell instead of their text.

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/resources.h"
#include "doc/shared.h"
#include "engine/cmd/file.h"
#include "engine/cmd/lengths.h"
#include "engine/cmd/tables.h"
#include "json/utf8.h"
#include "render/placed.h"

namespace brivane::engine::cmd::table {
namespace {

// Each command resolves its table and range with `target`, reads and checks its parameters, and
// only then changes the document, through `edit_table` or, when an asset has to be added too,
// through `session.edit`. Cells lie row after row in one flat list, so the edits reach them
// through `slot`, and a merged cell is worked on through the slot that owns it. Strokes are laid
// over the edge's present stroke by `parse_stroke`, and `tints_said` adds a warning afterwards for
// a tint that was clamped.
constexpr std::string_view OUT_OF_RANGE = "result out of range";

using Change = std::expected<json::Value, std::string>;

// None for a non-number and also for an infinite or NaN value, so callers can compare and clamp
// the result without another check.
std::optional<double> cells_finite_number(const json::Value& v) {
    if (!v.is_number()) return std::nullopt;
    const double d = v.get<double>();
    return std::isfinite(d) ? std::optional(d) : std::nullopt;
}

// What the file writer accepts: a finite weight and dash pattern.
bool finite(const doc::CellStroke& s) {
    if (!std::isfinite(s.weight)) return false;
    if (const auto* dashed = s.kind.get<doc::StrokeType::Dashed>())
        return std::ranges::all_of(dashed->pattern, [](double v) { return std::isfinite(v); });
    return true;
}

// The cell at slot (r, c), or null past the cells a table holds.
doc::Cell* slot(doc::Table& t, std::size_t r, std::size_t c) {
    // The column is tested on its own because an index past the row's end would land in the next
    // row: with 3 columns, (0, 3) gives index 3, which is the cell at (1, 0).
    const std::size_t i = r * t.columns.size() + c;
    return c < t.columns.size() && i < t.cells.size() ? &t.cells[i] : nullptr;
}

// "insets": n for all four, or [top, left, bottom, right] (a non-number counting as 0); each at
// least 0. Anything else gives none.
std::optional<doc::Edges<double>> insets_param(const json::Value& params) {
    const json::Value* v = member(params, "insets");
    if (!v) return std::nullopt;
    if (const auto n = cells_finite_number(*v)) {
        const double e = std::max(*n, 0.0);
        return doc::Edges<double>{e, e, e, e};
    }
    if (!v->is_array() || v->size() != 4) return std::nullopt;
    doc::Edges<double> out{};
    // For example [4, "x", -2, 6] gives top 4, left 0, bottom 0, right 6.
    for (std::size_t i = 0; i < 4; ++i) out[i] = std::max(cells_finite_number((*v)[i]).value_or(0.0), 0.0);
    return out;
}

// The match is exact, case included. None means an unknown name, which `set_cell` refuses rather
// than ignoring.
std::optional<doc::VerticalJustification> vj_named(std::string_view name) {
    using V = doc::VerticalJustification;
    if (name == "top") return V::Top;
    if (name == "center") return V::Center;
    if (name == "bottom") return V::Bottom;
    if (name == "justify") return V::Justify;
    return std::nullopt;
}

// The order is the index order of the `Edges` values here: 0 top, 1 left, 2 bottom, 3 right.
// `set_cell` uses one index for this list, its outer flags and the strokes, so the three must stay
// in step.
constexpr std::array<std::string_view, 4> EDGE_NAMES{"top", "left", "bottom", "right"};

}  // namespace

// Lays the given keys over `base`: an absent key keeps the base value, an unknown type keeps the
// base kind, and a value that is no object or is empty changes nothing. A huge weight can still
// make the dash pattern infinite, so callers check the result.
doc::CellStroke parse_stroke(const json::Value& value, doc::CellStroke base) {
    if (!value.is_object() || value.empty()) return base;
    if (const auto w = number_param(value, "weight")) base.weight = std::max(*w, 0.0);
    if (auto color = str_param(value, "color")) base.color = std::move(*color);
    if (const auto tint = number_param(value, "tint")) base.tint = static_cast<float>(std::clamp(*tint, 0.0, 1.0));
    if (const auto type = str_param(value, "type")) {
        if (*type == "solid") {
            base.kind = doc::StrokeType::Solid{};
        } else if (*type == "dashed") {
            // The weight was set above, so the dashes follow the new one. Weight 2 gives dashes of
            // 6 and gaps of 4; below weight 1 the pattern stays at 3 and 2, so a hairline or a
            // zero weight does not shrink it to nothing.
            const double w = std::max(base.weight, 1.0);
            base.kind = doc::StrokeType::Dashed{{3.0 * w, 2.0 * w}};
        } else if (*type == "dotted") {
            base.kind = doc::StrokeType::Dotted{};
        }
    }
    return base;
}

// Tints are clamped silently while they are read, so the answer has to report it here. The bounds
// must match those clamps, 0 to 1. A failed result passes through unchanged, as it has no answer
// to hold a warning.
EngineResult<json::Value> tints_said(EngineResult<json::Value> done, const json::Value& params,
                                     std::initializer_list<std::string_view> keys) {
    if (done)
        for (std::string_view key : keys) put_warning(*done, clamp_warning(key, params, 0.0, 1.0));
    return done;
}

EngineResult<json::Value> set_cell(Session& session, const json::Value& params) {
    constexpr std::string_view NAME = "table.setCell";
    auto t = target(session, params, NAME);
    if (!t) return std::unexpected(t.error());

    const std::optional<std::string> fill = str_param(params, "fill");
    std::optional<float> tint;
    if (const auto n = number_param(params, "tint")) tint = static_cast<float>(std::clamp(*n, 0.0, 1.0));
    const std::optional<doc::Edges<double>> insets = insets_param(params);
    // `vj` wins, and the long key is read only when `vj` gives no string. An unknown name is
    // refused here, before the edit starts.
    std::optional<std::string> vj_text = str_param(params, "vj");
    if (!vj_text) vj_text = str_param(params, "verticalJustification");
    std::optional<doc::VerticalJustification> vj;
    if (vj_text) {
        vj = vj_named(*vj_text);
        if (!vj) return std::unexpected(bad(NAME, said("unknown vj `{}`", *vj_text)));
    }
    const std::optional<std::string> text = str_param(params, "text");
    if (text && !json::utf8::valid(*text)) return std::unexpected(bad(NAME, "text is not valid UTF-8"));
    const json::Value* stroke = member(params, "stroke");
    // `edges` is read from inside the stroke object, not from the top-level parameters, and means
    // all four edges when absent.
    const std::string edges =
        stroke && stroke->is_object() ? str_param(*stroke, "edges").value_or("all") : std::string("all");

    auto done = edit_table(session, NAME, *t, [&](doc::Table& table, const TableTarget& tt) -> Change {
        const doc::CellRange& g = tt.range;
        const std::size_t cols = table.columns.size();
        // One entry for each slot, naming the slot of the cell that covers it. It can be read once
        // for the whole loop, because nothing below changes a span.
        const std::vector<doc::Slot> owners = table.owners();
        for (std::size_t r = g.r0; r <= g.r1; ++r) {
            for (std::size_t c = g.c0; c <= g.c1; ++c) {
                const std::size_t i = r * cols + c;
                doc::Cell* cell = slot(table, r, c);
                // Slots covered by a merged cell are skipped, so the look and text go only to the
                // slot that owns it. A merged cell whose owner lies outside the range is left
                // alone.
                if (!cell || i >= owners.size() || owners[i] != doc::Slot{r, c}) continue;
                if (fill) cell->fill = *fill;
                if (tint) cell->fillTint = *tint;
                if (insets) cell->insets = *insets;
                if (vj) cell->vj = *vj;
                if (text) cell->text.mut().replace(0, cell->text->text.size(), *text);
                if (!stroke) continue;
                // An edge is outer when it lies on the border of the range, counted from the far
                // side of a merged cell. In a range of rows 1 to 2, a cell at row 1 with rowSpan 2
                // ends at 1 + 2 - 1 = 2, so its bottom is outer. A span of 0 counts as 1.
                const std::array<bool, 4> outer{r == g.r0, c == g.c0,
                                                r + std::max<std::uint32_t>(cell->rowSpan, 1) - 1 == g.r1,
                                                c + std::max<std::uint32_t>(cell->colSpan, 1) - 1 == g.c1};
                doc::Edges<doc::CellStroke> strokes = cell->strokes();
                for (std::size_t e = 0; e < 4; ++e) {
                    const bool takes = edges == "all" || edges == EDGE_NAMES[e] || (edges == "outer" && outer[e]) ||
                                       (edges == "inner" && !outer[e]);
                    if (!takes) continue;
                    strokes[e] = parse_stroke(*stroke, strokes[e]);
                    // A finite weight is not enough: 1e308 passes, but its dash length of 3e308 is
                    // past the largest double.
                    if (!finite(strokes[e])) return std::unexpected(std::string(OUT_OF_RANGE));
                }
                cell->edit_look([&](doc::CellLook& look) { look.strokes = strokes; });
            }
        }
        if (!stroke) return json::Value();
        // The neighbours below and to the right draw the same line on their shared edges.
        if (edges == "all" || edges == "outer" || edges == "bottom")
            for (std::size_t c = g.c0; c <= g.c1; ++c)
                if (doc::Cell* below = slot(table, g.r1 + 1, c); below && g.r1 + 1 < table.rows.size())
                    if (const doc::Cell* above = slot(table, g.r1, c)) {
                        const doc::CellStroke line = above->strokes()[2];
                        below->edit_look([&](doc::CellLook& look) { look.strokes[0] = line; });
                    }
        if (edges == "all" || edges == "outer" || edges == "right")
            for (std::size_t r = g.r0; r <= g.r1; ++r)
                if (doc::Cell* right = slot(table, r, g.c1 + 1))
                    if (const doc::Cell* left = slot(table, r, g.c1)) {
                        // Index 3 is the right edge of the cell on the left, and it becomes index
                        // 1, the left edge, of its neighbour. At the last column `slot` gives
                        // null, so nothing is copied.
                        const doc::CellStroke line = left->strokes()[3];
                        right->edit_look([&](doc::CellLook& look) { look.strokes[1] = line; });
                    }
        return json::Value();
    });
    return tints_said(std::move(done), params, {"tint", "stroke.tint"});
}

EngineResult<json::Value> place_graphic(Session& session, const json::Value& params) {
    constexpr std::string_view NAME = "table.placeGraphic";
    auto t = target(session, params, NAME);
    if (!t) return std::unexpected(t.error());
    auto source = file::read_source(params);
    if (!source) return std::unexpected(source.error());
    // The size is read before the bytes are moved into shared storage below. A zero side is
    // refused because the scale divides by both sides.
    const auto size = render::image_size(source->bytes);
    if (!size || size->width == 0 || size->height == 0)
        return std::unexpected(bad(NAME, "unsupported or corrupt image"));
    const bool fill = str_param(params, "fit") == "fill";
    const doc::AssetBytes bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(source->bytes));

    return session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> {
        const doc::AssetId id = file::add_image_asset(d, *source, bytes, size->width, size->height);

        doc::Story* story = d.story_mut(t->story);
        if (!story) return std::unexpected(bad(NAME, "no story"));
        doc::Table* table = story->table_mut(t->table);
        if (!table) return std::unexpected(bad(NAME, "no table"));
        const std::size_t rows = table->rows.size(), cols = table->columns.size();
        const std::vector<doc::Slot> owners = table->owners();
        const std::size_t at = t->range.r0 * cols + t->range.c0;
        if (t->range.c0 >= cols || at >= owners.size()) return std::unexpected(bad(NAME, "no cell"));
        // The target slot may be covered by a merged cell; the graphic goes to the owner, and the
        // answer names the owner's row and column, not the ones asked for.
        const auto [row, col] = owners[at];
        doc::Cell* cell = row < rows ? slot(*table, row, col) : nullptr;
        if (!cell) return std::unexpected(bad(NAME, "no cell"));

        // The content box: the columns and rows the cell spans, less its insets.
        double width = 0.0, height = 0.0;
        for (std::size_t k = 0; k < std::max<std::uint32_t>(cell->colSpan, 1) && col + k < cols; ++k)
            width += table->columns[col + k].width;
        for (std::size_t k = 0; k < std::max<std::uint32_t>(cell->rowSpan, 1) && row + k < rows; ++k)
            height += table->rows[row + k].height;
        // Insets wider than the cell would make the box zero or negative and turn the scale with
        // it, so each side is at least 1.
        const double box_w = std::max(width - cell->insets[1] - cell->insets[3], 1.0);
        const double box_h = std::max(height - cell->insets[0] - cell->insets[2], 1.0);
        const double w = size->width, h = size->height;
        // The larger ratio covers the box, the smaller one fits inside it. A 200 by 200 image in a
        // 100 by 50 box gets 0.5 for fill, with dx 0 and dy -25, so it overhangs evenly above and
        // below; otherwise it gets 0.25, with dx 25 and dy 0.
        const double s = fill ? std::max(box_w / w, box_h / h) : std::min(box_w / w, box_h / h);
        const double dx = (box_w - s * w) / 2.0, dy = (box_h - s * h) / 2.0;
        // Widths passed through unclamped can add up past the largest number.
        if (!std::isfinite(box_w) || !std::isfinite(box_h) || !std::isfinite(s) || !std::isfinite(dx) ||
            !std::isfinite(dy))
            return std::unexpected(bad(NAME, std::string(OUT_OF_RANGE)));

        doc::Graphic graphic;
        graphic.asset = id;
        graphic.size = {w, h};
        graphic.xf = geom::Affine(s, 0.0, 0.0, s, dx, dy);
        graphic.autoFit = fill ? doc::Fitting::FillProportionally : doc::Fitting::FitProportionally;
        graphic.fitAlign = 4;
        cell->edit_look([&](doc::CellLook& look) { look.graphic = graphic; });
        clamp_selection(d, sel);
        json::Value out = json::Value::object();
        out["asset"] = id.value;
        out["col"] = col;
        out["row"] = row;
        return out;
    });
}

EngineResult<json::Value> text_cell(Session& session, const json::Value& params) {
    constexpr std::string_view NAME = "table.textCell";
    auto t = target(session, params, NAME);
    if (!t) return std::unexpected(t.error());
    return edit_table(session, NAME, *t, [&](doc::Table& table, const TableTarget& tt) -> Change {
        // Only the graphic is dropped; the cell's text is not touched here. Covered slots are
        // cleared too, as no owner is looked up.
        for (std::size_t r = tt.range.r0; r <= tt.range.r1; ++r)
            for (std::size_t c = tt.range.c0; c <= tt.range.c1; ++c)
                if (doc::Cell* cell = slot(table, r, c))
                    cell->edit_look([](doc::CellLook& look) { look.graphic.reset(); });
        return json::Value();
    });
}

}  // namespace brivane::engine::cmd::table
