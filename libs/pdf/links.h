#pragma once
// The document's interactive references as PDF navigation: link annotations for hyperlinks,
// buttons and cross-references (`annotations`, one sheet at a time), the rectangles a
// hyperlink source covers on a spread (`source_rects`), and the outline of the bookmarks
// (`outline`, `outline_node`). Text rectangles come from the same compositions the text is
// drawn from, so a link covers exactly its glyphs. Nothing here fails: whatever cannot be
// resolved is left out.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "geom/primitives.h"

namespace brivane::compose {
class Cache;
}
namespace brivane::doc {
struct Document;
struct HyperlinkSource;
struct Bookmark;
}  // namespace brivane::doc

namespace brivane::pdf {
struct Sheet;
struct PdfOptions;
}

namespace brivane::pdf::links {

// A URI action's text.
struct Uri {
    std::string text;
    bool operator==(const Uri&) const = default;
};
// The top left corner of a PDF page of the file, by its index.
struct Dest {
    std::size_t page = 0;
    bool operator==(const Dest&) const = default;
};

struct Annotation {
    // From the top left corner of the sheet's media box, y down.
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::variant<Uri, Dest> target;
    std::string contents;
    bool operator==(const Annotation&) const = default;
};

struct OutlineNode {
    std::string title;
    Dest dest;
    std::vector<OutlineNode> children;
    bool operator==(const OutlineNode&) const = default;
};

// The PDF page showing document page `page`: the first sheet of its spread whose trim holds
// the page's horizontal centre; none when no sheet does or the page is beyond the document.
std::optional<std::size_t> pdf_page(const doc::Document& document, std::span<const Sheet> sheets, std::uint64_t page);

// The link annotations of sheet `sheet` (below sheets.size()): hyperlinks in the document's
// order, then buttons (the topmost first, a group before its members), then cross-references
// by story.
std::vector<Annotation> annotations(const doc::Document& document, const compose::Cache& cache,
                                    std::span<const Sheet> sheets, std::size_t sheet);

// The rectangles (spread coordinates) a hyperlink source covers on document spread `spread`:
// one per line for text, one for an item, none off that spread.
std::vector<geom::Rect> source_rects(const doc::Document& document, const compose::Cache& cache,
                                     const doc::HyperlinkSource& source, std::size_t spread);

// The outline of the bookmarks; none without bookmarks. A bookmark whose page no sheet shows is
// left out with its children.
std::optional<std::vector<OutlineNode>> outline(const doc::Document& document, std::span<const Sheet> sheets);
std::optional<OutlineNode> outline_node(const doc::Document& document, std::span<const Sheet> sheets,
                                        const doc::Bookmark& bookmark);
// One range of the file's page labels: from PDF page `sheet` on, each page is named `prefix`
// followed by its number in `style` (PDF's 'D', 'R', 'r', 'A' or 'a'; none: the prefix alone),
// counting from `start`.
struct LabelRange {
    std::size_t sheet = 0;
    std::optional<char> style;
    std::string prefix;
    std::uint32_t start = 1;
    bool operator==(const LabelRange&) const = default;
};

// The page labels that name every sheet of an export of `options` as the document names its
// pages (its sections' numbering and prefixes); a name PDF's numbering cannot say (leading
// zeros, symbols, a spread's names joined) is its page's prefix alone.
std::vector<LabelRange> page_labels(const doc::Document& document, const PdfOptions& options,
                                    std::span<const Sheet> sheets);

}  // namespace brivane::pdf::links
