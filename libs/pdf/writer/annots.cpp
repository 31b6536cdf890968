/*
 * Turns links and outline items into PDF dictionaries. A link becomes one dictionary returned to
 * the caller and writes nothing, while the outline is written straight into the document, one
 * object per item plus a root. The outline is built by recursion, each level tied together by
 * references that are reserved before any object of that level is written.
 */
#include "pdf/writer/annots.h"

#include "pdf/writer/document.h"

namespace brivane::pdf::writer {

namespace {

Array dest_array(const Destination& d) { return Array{d.page, name("XYZ"), 0, d.height, Null{}}; }

// The number of items below `items`, all open.
std::int64_t open_count(const std::vector<OutlineItem>& items) {
    // Two items, the first with three leaf children, give (1 + 3) + (1 + 0) = 5.
    std::int64_t n = 0;
    for (const auto& i : items) n += 1 + open_count(i.children);
    return n;
}

// Writes `items` as the children of `parent`; their first and last reference.
std::pair<Ref, Ref> write_items(Document& doc, const std::vector<OutlineItem>& items, Ref parent) {
    std::vector<Ref> refs;
    refs.reserve(items.size());
    // All siblings get their numbers first, because /Next names an item that is not written yet
    // and children name their parent.
    for (std::size_t i = 0; i < items.size(); ++i) refs.push_back(doc.reserve());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const OutlineItem& item = items[i];
        Dict d{{"Title", text(item.title)}, {"Parent", parent}};
        if (i > 0) d.set("Prev", refs[i - 1]);
        if (i + 1 < items.size()) d.set("Next", refs[i + 1]);
        if (!item.children.empty()) {
            const auto [first, last] = write_items(doc, item.children, refs[i]);
            d.set("First", first);
            d.set("Last", last);
            d.set("Count", open_count(item.children));
        }
        d.set("Dest", dest_array(item.dest));
        doc.put(refs[i], d);
    }
    // Needs at least one item; both callers test for empty lists.
    return {refs.front(), refs.back()};
}

}  // namespace

Dict link_annotation(const LinkAnnotation& link, double height, bool print_flag) {
    // Subtracting from the height swaps the y values: on a page 842 high, y 100 to 120 becomes 722
    // to 742, still lower edge first.
    Dict d{{"Type", name("Annot")},
           {"Subtype", name("Link")},
           {"Rect", rect_array(link.x0, height - link.y1, link.x1, height - link.y0)},
           {"Border", Array{0, 0, 0}}};
    if (print_flag) d.set("F", 4);
    if (!link.contents.empty()) d.set("Contents", text(link.contents));
    if (const auto* uri = std::get_if<std::string>(&link.target))
        d.set("A", Dict{{"Type", name("Action")}, {"S", name("URI")}, {"URI", literal(*uri)}});
    else d.set("Dest", dest_array(std::get<Destination>(link.target)));
    return d;
}

Ref write_outline(Document& doc, const std::vector<OutlineItem>& items) {
    const Ref root = doc.reserve();
    Dict d{{"Type", name("Outlines")}};
    if (!items.empty()) {
        const auto [first, last] = write_items(doc, items, root);
        d.set("First", first);
        d.set("Last", last);
        d.set("Count", open_count(items));
    }
    doc.put(root, d);
    return root;
}

}  // namespace brivane::pdf::writer
