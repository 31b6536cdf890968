#pragma once
// Cross-reference destinations (`TextAnchor`) and sources (`CrossRef`) in a story's text: the
// k-th anchor mark stands for the k-th entry of the story's `anchors`, the k-th
// cross-reference mark for the k-th entry of its `xrefs`.

#include <cstdint>
#include <string>

#include "json/fields.h"

namespace brivane::doc {

struct TextAnchor {
    // The story the anchor was made in above the low 24 bits, a counter below; 0 names no
    // anchor.
    uint64_t id = 0;
    std::string name;

    static constexpr auto json_fields() {
        using namespace json::opt;
        return json::fields<TextAnchor>("TextAnchor", BV_FIELD(TextAnchor, id, required),
                                        BV_FIELD(TextAnchor, name, required));
    }

    bool operator==(const TextAnchor&) const = default;
};

struct CrossRef {
    uint64_t target = 0;  // the id of a TextAnchor; 0 matches none
    std::string format;   // the name of a cross-reference format

    static constexpr auto json_fields() {
        using namespace json::opt;
        return json::fields<CrossRef>("CrossRef", BV_FIELD(CrossRef, target, required),
                                      BV_FIELD(CrossRef, format, required));
    }

    bool operator==(const CrossRef&) const = default;
};

}  // namespace brivane::doc
