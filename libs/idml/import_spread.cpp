// Spreads and parent spreads of IDML: their pages in the model's spread coordinates, their
// items, and the parent items each page overrides.

#include <cmath>
#include <unordered_set>

#include "doc/shared.h"
#include "idml/import.h"
#include "idml/import_values.h"

namespace brivane::idml::import_ {

namespace {

using values::finite_num;

// A page of the spread with its rectangle in IDML spread coordinates.
struct PageBox {
    // Borrowed from the parsed tree, which has to outlive the box: spread reads the page's
    // attributes through it again after all boxes are measured.
    const El* element;
    double x0, y0, x1, y1;
};

// Maps the top left and bottom right corners through the page's transform. With bounds 0 0 792 612
// and transform 1 0 0 1 -612 -396 the box runs from (-612, -396) to (0, 396), a page left of the
// spine.
PageBox page_box(const El& page, double default_width, double default_height) {
    std::vector<double> b = numbers_in(page.get("GeometricBounds").value_or(""));
    // The order is top, left, bottom, right, so the default height comes before the default width.
    if (b.size() != 4) b = {0, 0, default_height, default_width};
    const double top = b[0], left = b[1], bottom = b[2], right = b[3];
    geom::Affine m;
    if (const std::vector<double> t = numbers_in(page.get("ItemTransform").value_or("")); t.size() == 6)
        m = geom::Affine(t[0], t[1], t[2], t[3], t[4], t[5]);
    const auto map = [&](double x, double y) {
        return std::pair{m.m[0] * x + m.m[2] * y + m.m[4], m.m[1] * x + m.m[3] * y + m.m[5]};
    };
    auto [ax, ay] = map(left, top);
    auto [bx, by] = map(right, bottom);
    // A flip or quarter turn swaps the corners, hence min and max on each axis. The check below
    // also tests the differences, because two finite edges near the ends of the double range can
    // still give an infinite width.
    PageBox box{&page, std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
    // A rectangle that does not stay finite is the document page at the origin.
    if (!std::isfinite(box.x0) || !std::isfinite(box.y0) || !std::isfinite(box.x1) || !std::isfinite(box.y1) ||
        !std::isfinite(box.x1 - box.x0) || !std::isfinite(box.y1 - box.y0))
        box = {&page, 0, 0, default_width, default_height};
    return box;
}

// The part of `name` before (`before`) or after its first "-"; the whole name without one.
std::string name_part(std::string_view name, bool before) {
    // "B-Two-Up" splits into "B" and "Two-Up"; only the first dash counts.
    const std::size_t dash = name.find('-');
    if (dash == std::string_view::npos) return std::string(name);
    return std::string(before ? name.substr(0, dash) : name.substr(dash + 1));
}

}  // namespace

// Relies on importer state filled earlier: settings, margin_pref, parent_ids, the parents read so
// far and the spreads already stored. The index i means the same page in boxes and in s.pages, so
// neither list may be filtered or reordered alone.
doc::Spread Importer::spread(const El& element, doc::SpreadId id, bool parent) {
    doc::Spread s;
    s.id = id;
    s.allowShuffle = element.get("AllowPageShuffle") != "false";

    // Page rectangles, then the translation that puts the leftmost and topmost edges at 0.
    std::vector<PageBox> boxes;
    for (const El* child : element.elements())
        if (child->local() == "Page") boxes.push_back(page_box(*child, settings.pageWidth, settings.pageHeight));
    double min_x = 0, min_y = 0;
    // The first box seeds both minimums. Starting from 0 would leave a gap when every page lies at
    // positive coordinates: lefts of 100 and 712 must give 100. Without pages both stay 0 and the
    // translation does nothing.
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        min_x = i == 0 ? boxes[i].x0 : std::min(min_x, boxes[i].x0);
        min_y = i == 0 ? boxes[i].y0 : std::min(min_y, boxes[i].y0);
    }
    // Items get the same shift as the pages, so they keep their place on them. With a minimum of
    // (-612, -396) everything moves by (612, 396), and the right page of a pair starts at x 612.
    const geom::Affine translation(1, 0, 0, 1, -min_x, -min_y);

    // Page indices run through the whole document. With 3 pages in the stored spreads, this
    // spread's pages get 3, 4 and so on, so each spread has to be stored before the next one is
    // read.
    std::size_t pages_before = 0;
    for (const doc::Spread& d : spreads) pages_before += d.pages.size();
    const bool show_parent_items = element.get("ShowMasterItems") != "false";
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const PageBox& box = boxes[i];
        const El& pe = *box.element;
        doc::Page p;
        p.id = doc::PageId{take_id()};
        if (!parent)
            if (const auto self = pe.get("Self")) page_indices[std::string(*self)] = pages_before + i;
        // The page's own preference wins as a whole: a side missing from it becomes 36 and is not
        // looked up in margin_pref, which serves only pages without the element.
        if (const El* m = values::first_child(pe, "MarginPreference")) {
            p.margins = {finite_num(*m, "Top").value_or(36), finite_num(*m, "Bottom").value_or(36),
                         finite_num(*m, "Left").value_or(36), finite_num(*m, "Right").value_or(36)};
            const auto count = m->num("ColumnCount");
            p.columns = {count ? whole_count(*count) : 1u, finite_num(*m, "ColumnGutter").value_or(12), std::nullopt};
        } else if (margin_pref) {
            p.margins = {margin_pref->top, margin_pref->bottom, margin_pref->left, margin_pref->right};
            p.columns = {margin_pref->columns, margin_pref->gutter, std::nullopt};
        } else {
            p.margins = {36, 36, 36, 36};
            p.columns = {1, 12, std::nullopt};
        }
        // Judged in the untranslated coordinates, where the spine is at x 0: a left page ends
        // there and a right page reaches past it. The small tolerance keeps a left edge that
        // rounding pushed just above 0 on the left side.
        p.side = !settings.facingPages ? doc::PageSide::Single
                 : box.x1 > 0.000001   ? doc::PageSide::Right
                                       : doc::PageSide::Left;
        // Only document pages take their parent here. For a parent spread the same attribute
        // becomes basedOn further down, and an unknown id leaves the page without a parent.
        if (const auto applied = pe.get("AppliedMaster"))
            if (const auto it = parent_ids.find(std::string(*applied)); it != parent_ids.end() && !parent)
                p.parent = it->second;
        p.width = box.x1 - box.x0;
        p.height = box.y1 - box.y0;
        p.x = box.x0 - min_x;
        p.showParentItems = show_parent_items;
        s.pages.push_back(std::move(p));
    }

    // Items, in element order.
    for (const El* child : element.elements())
        if (auto item = this->item(*child, translation))
            s.items.push_back(doc::make_shared_part<doc::Item>(std::move(*item)));

    // Overridden parent items: ids of items that exist on the parent spreads imported so far.
    std::unordered_set<std::uint64_t> parent_items;
    for (const doc::Spread& ps : parents)
        for (const doc::Shared<doc::Item>& top : ps.items)
            top->walk([&](const doc::Item& i) { parent_items.insert(i.id.value); });
    // Runs after the items so that s.pages is complete. A word of the list that names no known
    // item, or an item that is on no parent spread, is dropped.
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        values::each_word(boxes[i].element->get("OverrideList").value_or(""), [&](std::string_view w) {
            if (const auto it = item_ids.find(std::string(w));
                it != item_ids.end() && parent_items.contains(it->second.value))
                s.pages[i].overridden.push_back(it->second);
        });
    }

    if (parent) {
        const auto name = element.get("Name");
        doc::ParentInfo info;
        if (const auto prefix = element.get("NamePrefix")) info.prefix = std::string(*prefix);
        else info.prefix = name ? name_part(*name, true) : std::string("A");
        if (const auto base = element.get("BaseName")) info.name = std::string(*base);
        else info.name = name ? name_part(*name, false) : std::string("Parent");
        // The first page speaks for the whole parent spread. The comparison with id keeps a parent
        // from being based on itself.
        if (!boxes.empty())
            if (const auto applied = boxes.front().element->get("AppliedMaster"))
                if (const auto it = parent_ids.find(std::string(*applied)); it != parent_ids.end() && it->second != id)
                    info.basedOn = it->second;
        s.parent = std::move(info);
    }
    return s;
}

}  // namespace brivane::idml::import_
