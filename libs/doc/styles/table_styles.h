#pragma once
// Cell and table styles. Unlike text styles they are not resolved while text is composed:
// applying one copies the fields it sets into the cell or table and records its name there
// (the built-in "[None]" and "[Basic Table]" as the empty name), and the cell or table keeps
// that formatting until a style is applied again. A field left unset leaves the target alone.
//
// JSON: an object keyed as the fields (unknown keys skipped, no key required, null under an
// optional key reads as unset) or an array of the fields in order, which may end early. Only
// "name" and the fields that are set are written.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "doc/attrs/para_attrs.h"
#include "doc/table.h"
#include "json/fields.h"

namespace brivane::doc {

inline constexpr std::string_view NO_CELL_STYLE = "[None]";
inline constexpr std::string_view BASIC_TABLE = "[Basic Table]";

struct CellStyle {
    std::string name;
    std::optional<std::string> fill;  // swatch name
    std::optional<float> fillTint;    // 1.0 = full strength
    std::optional<Sides> insets;      // top, left, bottom, right, in points
    std::optional<VerticalJustification> vj;
    std::optional<CellStroke> stroke;            // given to all four edges
    std::optional<std::string> paragraphStyle;  // given to every paragraph of the cell's text

    static constexpr auto json_fields() {
        using namespace json::opt;
        using S = CellStyle;
        return json::fields<S>("CellStyle", BV_FIELD(S, name), BV_FIELD(S, fill, skip_absent),
                               BV_FIELD(S, fillTint, skip_absent),
                               BV_FIELD(S, insets, skip_absent),
                               BV_FIELD(S, vj, skip_absent), BV_FIELD(S, stroke, skip_absent),
                               BV_FIELD(S, paragraphStyle, skip_absent));
    }

    // Writes the fields this style sets into `cell`, then records the style's name there. A set
    // stroke replaces all four edges whatever the cell's border overrides hold; a set paragraph
    // style renames every paragraph of the cell's story (keeping their own overrides) and raises
    // that story's revision by one.
    void apply_to(Cell& cell) const;

    bool operator==(const CellStyle&) const = default;
};

struct TableStyle {
    std::string name;
    // Cell styles by region, looked up by name when the style is applied.
    std::optional<std::string> header;
    std::optional<std::string> body;
    std::optional<std::string> footer;
    std::optional<std::string> leftColumn;   // the reading-order first column of body rows
    std::optional<std::string> rightColumn;  // the reading-order last column of body rows
    std::optional<CellStroke> border;
    std::optional<AltFills> altRows;
    std::optional<double> spaceBefore;
    std::optional<double> spaceAfter;

    static constexpr auto json_fields() {
        using namespace json::opt;
        using S = TableStyle;
        return json::fields<S>("TableStyle", BV_FIELD(S, name), BV_FIELD(S, header, skip_absent),
                               BV_FIELD(S, body, skip_absent), BV_FIELD(S, footer, skip_absent),
                               BV_FIELD(S, leftColumn, skip_absent), BV_FIELD(S, rightColumn, skip_absent),
                               BV_FIELD(S, border, skip_absent), BV_FIELD(S, altRows, skip_absent),
                               BV_FIELD(S, spaceBefore, skip_absent), BV_FIELD(S, spaceAfter, skip_absent));
    }

    // Writes the options this style sets into `table`, then gives every slot of the cell grid
    // the first style of `cells` named by its region (covered slots by their own row and
    // column; a slot whose region is unset or names no style, or that lies beyond the grid, is
    // left alone), then records the style's name. Right to left, the left-column style goes to
    // the last column and the right-column style to the first.
    void apply_to(Table& table, std::span<const CellStyle> cells) const;

    // The region name of the slot at column `col` of a row of `kind` in a table of `columns`
    // columns and direction `direction`, or null when the slot takes no style.
    const std::string* region(RowKind kind, TextDirection direction, std::size_t col, std::size_t columns) const;

    bool operator==(const TableStyle&) const = default;
};

}  // namespace brivane::doc

namespace brivane::json {

// Compiled once, in doc/styles/table_styles.cpp.
extern template struct Codec<doc::CellStyle>;
extern template struct Codec<doc::TableStyle>;

}  // namespace brivane::json
