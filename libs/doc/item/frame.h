#pragma once
// Text-frame options: columns and gutter, insets, vertical justification, the first-baseline
// rule, text wrap, auto-sizing, a column rule, a baseline grid of the frame's own and type on a
// path. Composition interprets them; here are the record, its JSON form and the frame's text
// area and column boxes.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "doc/item/wrap.h"
#include "geom/primitives.h"
#include "json/fields.h"

namespace brivane::doc {

enum class ColumnsKind : std::uint8_t { FixedNumber, FixedWidth, FlexibleWidth };
BV_ENUM_NAMES(ColumnsKind, "fixedNumber", "fixedWidth", "flexibleWidth");

// Vertical placement of the lines of a column (also used by table cells and cell styles).
enum class VerticalJustification : std::uint8_t { Top, Center, Bottom, Justify };
BV_ENUM_NAMES(VerticalJustification, "top", "center", "bottom", "justify");

// The measure of a column's first line that places its baseline (also used by the footnote
// options).
enum class FirstBaseline : std::uint8_t { Ascent, CapHeight, Leading, XHeight, Fixed };
BV_ENUM_NAMES(FirstBaseline, "ascent", "capHeight", "leading", "xHeight", "fixed");

enum class AutoSize : std::uint8_t { Off, HeightOnly, WidthOnly, HeightAndWidth, HeightAndWidthProportionally };
BV_ENUM_NAMES(AutoSize, "off", "heightOnly", "widthOnly", "heightAndWidth", "heightAndWidthProportionally");

std::string_view to_string(VerticalJustification v);
std::string_view to_string(FirstBaseline v);

struct TextFrameOptions {
    std::uint32_t columns = 1;  // 0 counts as one column
    ColumnsKind columnsKind = ColumnsKind::FixedNumber;
    double gutter = 12.0;
    double columnWidth = 0.0;  // the width of every column under "fixedWidth"
    bool balanceColumns = false;
    std::array<double, 4> inset{0.0, 0.0, 0.0, 0.0};  // top, left, bottom, right
    VerticalJustification verticalJustification = VerticalJustification::Top;
    double vjParagraphSpacingLimit = 0.0;
    FirstBaseline firstBaseline = FirstBaseline::Ascent;
    double firstBaselineMin = 0.0;
    bool ignoreWrap = false;
    AutoSize autoSize = AutoSize::Off;
    std::uint8_t autoSizeRef = 1;  // the grid point that stays put when auto-sizing
    bool columnRule = false;
    double columnRuleWeight = 1.0;
    std::string columnRuleColor = "[Black]";
    std::optional<std::array<double, 2>> baselineGrid;  // start, increment
    std::optional<PathType> path;                       // set: type on the frame's outline

    TextFrameOptions() = default;
    // Defined in frame.cpp, compiled once (see Item).
    TextFrameOptions(const TextFrameOptions&);
    TextFrameOptions(TextFrameOptions&&) noexcept;
    TextFrameOptions& operator=(const TextFrameOptions&);
    TextFrameOptions& operator=(TextFrameOptions&&) noexcept;
    ~TextFrameOptions();

    static TextFrameOptions default_() { return TextFrameOptions{}; }

    // The frame's outline box less the insets; where insets cross, zero width (height) at the
    // left (top) inset edge.
    geom::Rect text_area(const geom::Rect& frame_box) const;
    // The column boxes of a text area: under "fixedWidth" with a width above 0, columns of that
    // width from the area's left edge, `gutter` apart; otherwise the equal split
    // (page::column_rects). Never more than page::MAX_COLUMNS boxes.
    std::vector<geom::Rect> column_rects(const geom::Rect& text_area) const;

    static constexpr auto json_fields() {
        using namespace json::opt;
        using S = TextFrameOptions;
        return json::fields<S>(
            "TextFrameOptions", BV_FIELD(S, columns), BV_FIELD(S, columnsKind), BV_FIELD(S, gutter),
            BV_FIELD(S, columnWidth), BV_FIELD(S, balanceColumns), BV_FIELD(S, inset),
            BV_FIELD(S, verticalJustification), BV_FIELD(S, vjParagraphSpacingLimit), BV_FIELD(S, firstBaseline),
            BV_FIELD(S, firstBaselineMin), BV_FIELD(S, ignoreWrap), BV_FIELD(S, autoSize), BV_FIELD(S, autoSizeRef),
            BV_FIELD(S, columnRule), BV_FIELD(S, columnRuleWeight), BV_FIELD(S, columnRuleColor),
            json::field_via<json::TupleCodec>("baselineGrid", &S::baselineGrid, skip_absent),
            BV_FIELD(S, path, skip_absent));
    }
    bool operator==(const TextFrameOptions&) const = default;
};

}  // namespace brivane::doc

namespace brivane::json {

// Compiled once, in doc/item/frame.cpp.
extern template struct Codec<doc::TextFrameOptions>;

}  // namespace brivane::json
