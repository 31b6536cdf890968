/*
 * Writes the logical structure of a tagged PDF and the reverse lookup from marked content to its
 * element. Object numbers are reserved before the objects are written, because parents and
 * children name each other. `write_structure` walks the elements through the recursive
 * `write_element`, which also fills `parents`; only after that walk can the parent tree, the top
 * element and the root be written.
 */
#include "pdf/writer/structure.h"

#include <map>

#include "pdf/writer/document.h"

namespace brivane::pdf::writer {

namespace {

// Writes `e` under `parent` as object `ref`, its children first reserved in turn.
void write_element(Document& doc, const StructElement& e, Ref ref, Ref parent,
                   const std::map<std::uint32_t, std::size_t>& page_index,
                   std::vector<std::map<std::uint32_t, Ref>>& parents) {
    Dict d{{"Type", name("StructElem")}, {"S", name(e.role)}, {"P", parent}};
    if (e.title) d.set("T", text(*e.title));
    if (e.lang) d.set("Lang", text(*e.lang));
    if (e.alt) d.set("Alt", text(*e.alt));
    if (e.actual) d.set("ActualText", text(*e.actual));
    Array k;
    std::size_t next_child = 0;
    auto put_children_to = [&](std::size_t position) {
        // Children must be sorted by `position`, since the loop stops at the first one that lies
        // further on. With two kids and a child at position 1, /K becomes kid 0, child, kid 1.
        for (; next_child < e.children.size() && e.children[next_child].position <= position; ++next_child) {
            const Ref child = doc.reserve();
            write_element(doc, e.children[next_child], child, ref, page_index, parents);
            k.push_back(child);
        }
    };
    for (std::size_t i = 0; i < e.kids.size(); ++i) {
        put_children_to(i);
        const MarkedId& m = e.kids[i];
        Dict mcr{{"Type", name("MCR")}, {"Pg", m.page}};
        if (m.form) mcr.set("Stm", *m.form);
        mcr.set("MCID", static_cast<std::int64_t>(m.mcid));
        k.push_back(std::move(mcr));
        // Content on a page not in `pages` keeps its reference in /K but gets no parent entry. If
        // an identifier occurs twice on a page, the first element keeps it.
        if (const auto at = page_index.find(m.page.num); at != page_index.end())
            parents[at->second].emplace(m.mcid, ref);
    }
    // Places the children left over, those positioned at or past the end of `kids`.
    put_children_to(SIZE_MAX);
    if (!e.kids.empty()) d.set("Pg", e.kids.front().page);
    d.set("K", std::move(k));
    doc.put(ref, d);
}

}  // namespace

void write_structure(Document& doc, std::span<const StructElement> elements, std::span<const Ref> pages) {
    const Ref root = doc.reserve();
    // One /Document element under the root holds the elements: readers expect a single top.
    const Ref top = doc.reserve();
    std::map<std::uint32_t, std::size_t> page_index;  // page object number to its index
    for (std::size_t i = 0; i < pages.size(); ++i) page_index.emplace(pages[i].num, i);
    // Per page, by identifier: the element that holds it.
    std::vector<std::map<std::uint32_t, Ref>> parents(pages.size());

    Array kids;
    for (const auto& e : elements) {
        const Ref ref = doc.reserve();
        kids.push_back(ref);
        write_element(doc, e, ref, top, page_index, parents);
    }

    Array nums;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        Array row;
        // The row is indexed by identifier, so gaps are filled with null: 0 and 2 give [ref null
        // ref]. The map's ascending order makes the padding work.
        for (const auto& [mcid, ref] : parents[i]) {
            while (row.size() < mcid) row.push_back(Null{});
            row.push_back(ref);
        }
        // Number tree keys must ascend, as the page index does. A page without marked content
        // still gets an empty row.
        nums.push_back(static_cast<std::int64_t>(i));
        nums.push_back(doc.add(row));
    }
    doc.put(top, Dict{{"Type", name("StructElem")}, {"S", name("Document")}, {"P", root}, {"K", std::move(kids)}});
    doc.put(root, Dict{{"Type", name("StructTreeRoot")},
                       {"K", top},
                       {"ParentTree", Dict{{"Nums", std::move(nums)}}},
                       {"ParentTreeNextKey", static_cast<std::int64_t>(pages.size())}});
    doc.set_catalog("StructTreeRoot", root);
    doc.set_catalog("MarkInfo", Dict{{"Marked", true}});
}

}  // namespace brivane::pdf::writer
