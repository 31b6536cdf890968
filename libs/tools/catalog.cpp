/*
 * Holds the tool table as compile-time data and answers lookups by scanning it from the top.
 * Nothing changes at run time, so there is no set-up and no order of calls to keep.
 */
#include "tools/catalog.h"

#include <array>

#include <nlohmann/json.hpp>

namespace brivane::tools {

namespace {

// Each row gives id, label, icon, shortcut, in the order of ToolInfo's fields. The array size must
// follow the number of rows: too small does not compile, while too large leaves blank rows at the
// end that catalog() would hand out. Row order also settles shared keys: "B" stands on two rows,
// and the earlier one, contentCollector, is what the key lookup returns.
constexpr std::array<ToolInfo, 37> ROWS{{
    {"selection", "Selection Tool", "tool-selection", "V"},
    {"directSelection", "Direct Selection Tool", "tool-direct", "A"},
    {"page", "Page Tool", "tool-page", "Shift+P"},
    {"gap", "Gap Tool", "tool-gap", "U"},
    {"contentCollector", "Content Collector Tool", "tool-collector", "B"},
    {"contentPlacer", "Content Placer Tool", "tool-placer", "B"},
    {"type", "Type Tool", "tool-type", "T"},
    {"typeOnPath", "Type on a Path Tool", "tool-type-path", "Shift+T"},
    {"verticalType", "Vertical Type Tool", "tool-type-vertical", std::nullopt},
    {"verticalTypeOnPath", "Vertical Type on a Path Tool", "tool-type-path", std::nullopt},
    {"line", "Line Tool", "tool-line", "\\"},
    {"pen", "Pen Tool", "tool-pen", "P"},
    {"addAnchor", "Add Anchor Point Tool", "tool-pen-add", "="},
    {"deleteAnchor", "Delete Anchor Point Tool", "tool-pen-delete", "-"},
    {"convertDirection", "Convert Direction Point Tool", "tool-anchor", "Shift+C"},
    {"pencil", "Pencil Tool", "tool-pencil", "N"},
    {"smooth", "Smooth Tool", "tool-smooth", std::nullopt},
    {"erase", "Erase Tool", "tool-erase", std::nullopt},
    {"rectangleFrame", "Rectangle Frame Tool", "tool-rect-frame", "F"},
    {"ellipseFrame", "Ellipse Frame Tool", "tool-ellipse-frame", std::nullopt},
    {"polygonFrame", "Polygon Frame Tool", "tool-polygon-frame", std::nullopt},
    {"rectangle", "Rectangle Tool", "tool-rect", "M"},
    {"ellipse", "Ellipse Tool", "tool-ellipse", "L"},
    {"polygon", "Polygon Tool", "tool-polygon", std::nullopt},
    {"scissors", "Scissors Tool", "tool-scissors", "C"},
    {"freeTransform", "Free Transform Tool", "tool-free-transform", "E"},
    {"rotate", "Rotate Tool", "tool-rotate", "R"},
    {"scale", "Scale Tool", "tool-scale", "S"},
    {"shear", "Shear Tool", "tool-shear", "O"},
    {"gradientSwatch", "Gradient Swatch Tool", "tool-gradient", "G"},
    {"gradientFeather", "Gradient Feather Tool", "tool-gradient-feather", "Shift+G"},
    {"note", "Note Tool", "tool-note", std::nullopt},
    {"colorTheme", "Color Theme Tool", "tool-color-theme", "Shift+I"},
    {"eyedropper", "Eyedropper Tool", "tool-eyedropper", "I"},
    {"measure", "Measure Tool", "tool-measure", "K"},
    {"hand", "Hand Tool", "tool-hand", "H"},
    {"zoom", "Zoom Tool", "tool-zoom", "Z"},
}};

}  // namespace

json::Value ToolInfo::to_value() const {
    json::Value v = json::Value::object();
    v["icon"] = icon;
    v["id"] = id;
    v["label"] = label;
    // The null is written out so that the key is present in every row's object.
    v["shortcut"] = shortcut ? json::Value(*shortcut) : json::Value(nullptr);
    return v;
}

// The span views static storage, so callers may keep it for the life of the program.
std::span<const ToolInfo> catalog() { return ROWS; }

// Returns a copy of the row, but its string views still point at literals, so it may outlive the
// call.
std::optional<ToolInfo> tool_info(std::string_view id) {
    for (const ToolInfo& row : ROWS)
        if (row.id == id) return row;
    return std::nullopt;
}

std::optional<std::string_view> tool_for_shortcut(std::string_view key) {
    // Rows without a shortcut are skipped before the comparison, so an empty key finds nothing.
    // Modifiers are part of the text: "P" gives pen and "Shift+P" gives page.
    for (const ToolInfo& row : ROWS)
        if (row.shortcut && *row.shortcut == key) return row.id;
    return std::nullopt;
}

}  // namespace brivane::tools
