#pragma once
// The structure tree of a tagged PDF: /StructTreeRoot over one /Document element holding the
// elements in order, a
// /ParentTree keyed by each page's /StructParents (a page's index in the file, which the
// caller writes on every page), and /MarkInfo<</Marked true>> in the catalog. Each element's
// children are marked-content references (one drawn inside a form XObject names the form) and
// elements of its own (a table's rows and cells, a note or a figure inside a paragraph), each
// standing at its place among the marked content.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pdf/writer/object.h"
#include "pdf/writer/surface.h"

namespace brivane::pdf::writer {

class Document;

struct StructElement {
    std::string role;                  // "P", "H1" ... "H6", "BlockQuote", "Figure", "Table", "TR", "TH", "TD", "Note"
    std::optional<std::string> title;  // /T
    std::optional<std::string> alt;    // /Alt
    std::vector<MarkedId> kids;
    // /ActualText: the element's text in reading order, for readers that take the text from the
    // structure (screen readers, extraction by structure) where the content's order is visual.
    std::optional<std::string> actual = std::nullopt;
    std::optional<std::string> lang = std::nullopt;  // /Lang: a language other than its parent's
    // Elements inside this one, each after the first `position` of `kids`.
    std::vector<StructElement> children = {};
    std::size_t position = 0;
    bool operator==(const StructElement&) const = default;
};

// Writes the tree and sets the catalog's /StructTreeRoot and /MarkInfo. `pages` are the file's
// pages in order; page i carries /StructParents i.
void write_structure(Document& doc, std::span<const StructElement> elements, std::span<const Ref> pages);

}  // namespace brivane::pdf::writer
