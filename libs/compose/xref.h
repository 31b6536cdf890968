#pragma once
// Cross-reference texts. The k-th U+E00C mark of a story stands for the k-th entry of its
// `xrefs`, which names a text anchor and a format; the mark shows the format expanded with the
// anchor's values. Page numbers come from `XrefIndex`, a map from anchor to the page its mark
// lands on, built from compositions by the composition cache. Without an index, or for an
// anchor it lacks, the page number shows "?"; a reference to an anchor that no longer exists
// shows "??".

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "compose/vars.h"
#include "doc/xref.h"

namespace brivane::doc {
struct Document;
struct Story;
}  // namespace brivane::doc

namespace brivane::compose {

struct XrefIndex {
    // Anchor id → (page index in the document's page sequence, that page's name).
    std::map<std::uint64_t, std::pair<std::size_t, std::string>> pages;

    // Stories holding cross-references are composed here directly without an index; every other
    // story through `compositions`.
    static XrefIndex build(const doc::Document& document, const Compositions& compositions);
};

namespace xref {

// The definition of the named format: the first of the document's formats with that name, else
// the whole paragraph ("<fullPara />").
std::string_view definition(const doc::Document& document, std::string_view format);

// The display text of one cross-reference.
std::string xref_text(const doc::Document& document, const doc::CrossRef& ref, const XrefIndex* index);

// The texts of the cross-reference marks in [start, end) of `story`, by mark offset.
std::map<std::size_t, std::string> texts_in(const doc::Document& document, const doc::Story& story,
                                            std::size_t start, std::size_t end, const XrefIndex* index);

}  // namespace xref

}  // namespace brivane::compose
