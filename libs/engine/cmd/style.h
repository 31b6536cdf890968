#pragma once
// What other command families use of the style commands: renaming a paragraph or character
// style everywhere its name is a reference, and a swatch's new name on a page item.

#include <string_view>

#include "doc/document.h"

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

}  // namespace brivane::engine::cmd::style
