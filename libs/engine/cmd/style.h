#pragma once
// What other command families use of the style commands: renaming a paragraph or character
// style everywhere its name is a reference, a swatch's new name on a page item, and colours
// read from command parameters and named by their value.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "doc/document.h"
#include "engine/error.h"

namespace brivane::doc {
struct Item;
}

namespace brivane::engine::cmd::style {

enum class Kind : unsigned char { Paragraph, Character };

// Rewrites every reference to the style `from` of that kind into `to`: the styles' own names and
// their based-on (and, for paragraph styles, next-style) links, object styles' paragraph style,
// and the paragraphs or runs of every story's own text, of its table cells (tables in cells
// too) and of its footnotes; endnotes and editorial notes are not visited. Every text visited
// raises its revision, changed or not. The new name is taken as given; never fails.
void rename_style(doc::Document& document, Kind kind, std::string_view from, std::string_view to);

// Gives the item's fill and stroke swatch the name `to` where they name `from`, and the same to
// every member of its group content at every depth (each made the item's own copy first). The
// stroke's gap swatch keeps its name.
void rename_in(doc::Item& item, std::string_view from, std::string_view to);

// A colour from a command's parameter `key`: "#rrggbb" (and the other forms of
// `Color::from_hex`); [r, g, b] with each component a fraction when at most 1, else on the scale
// 0…255 (further elements not read); {c, m, y, k} likewise with 0…100. Each component is worked
// in double and rounded to single precision once. Or why not, naming the parameter and its
// component: another form, a missing or non-numeric component ("`color.c` must be a number"),
// or one outside its scale ("`color[0]` must be between 0 and 255").
std::expected<color::Color, Said> read_color(const json::Value& value, std::string_view key);

// The name a colour has by its value: "C={} M={} Y={} K={}" in whole percent for CMYK, else
// "R={} G={} B={}" of its display RGB in whole steps of 255 (halves away from zero).
std::string value_name(const color::Color& colour);

// A gradient in command units: {swatch: name, kind: "radial" or "linear" (every other kind),
// stops: [{location: percent to one decimal, color: "#rrggbb" of the display RGB, opacity and
// midpoint: whole percent}]}; a number that is not finite is written as null.
json::Value gradient_json(std::string_view name, const color::Gradient& gradient);

}  // namespace brivane::engine::cmd::style
