#pragma once
// Link annotations and the document outline as PDF objects. A link's rectangle comes measured
// from the page's top left with y down, as the exports measure; it is written in page space
// (y up). Links are inline dictionaries of the page's /Annots: /Subtype/Link, no border, a URI
// action or an XYZ destination at the page's top left. The outline is written all open.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "pdf/writer/object.h"

namespace brivane::pdf::writer {

class Document;

// The top left corner of a page: /Dest[page/XYZ 0 height null].
struct Destination {
    Ref page;
    float height = 0;  // the page's height in points
    bool operator==(const Destination&) const = default;
};

struct LinkAnnotation {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;           // from the page's top left, y down
    std::variant<std::string, Destination> target;  // a URI, or a place in the file
    std::string contents;
    bool operator==(const LinkAnnotation&) const = default;
};

// The annotation dictionary of a link on a page `height` points tall. With `print_flag` (PDF/A)
// it carries /F 4.
Dict link_annotation(const LinkAnnotation& link, double height, bool print_flag);

struct OutlineItem {
    std::string title;
    Destination dest;
    std::vector<OutlineItem> children;
};

// Writes the outline's objects and gives the /Outlines dictionary's reference.
Ref write_outline(Document& doc, const std::vector<OutlineItem>& items);

}  // namespace brivane::pdf::writer
