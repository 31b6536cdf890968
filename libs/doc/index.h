#pragma once
// Index references in a story's text: the k-th index mark stands for the k-th `IndexRef` of
// the story's `indexRefs`.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "json/fields.h"
#include "json/value.h"

namespace brivane::doc {

// What an index reference covers. JSON: {"type": kind} with "value" for the kinds that carry
// one ("nextParagraphs" a count, "see" and "seeAlso" a topic), in either order; or [kind, value].
struct IndexRange {
    enum class Kind : uint8_t { CurrentPage, ToEndOfStory, NextParagraphs, SuppressPageRange, See, SeeAlso };

    Kind kind = Kind::CurrentPage;
    uint32_t paragraphs = 0;  // NextParagraphs
    std::string topic;        // See, SeeAlso

    static IndexRange current_page() { return {}; }
    static IndexRange next_paragraphs(uint32_t n) { return {Kind::NextParagraphs, n, {}}; }
    static IndexRange see(std::string t) { return {Kind::See, 0, std::move(t)}; }
    static IndexRange see_also(std::string t) { return {Kind::SeeAlso, 0, std::move(t)}; }

    // Only the value of the kind counts.
    friend bool operator==(const IndexRange& a, const IndexRange& b);
};

struct IndexRef {
    std::vector<std::string> topics;  // outermost level first
    std::vector<std::string> sort;    // sort text per level; empty entries sort by the topic
    IndexRange range;

    static constexpr auto json_fields() {
        using namespace json::opt;
        return json::fields<IndexRef>("IndexRef", BV_FIELD(IndexRef, topics, required),
                                      BV_FIELD(IndexRef, sort, skip_empty), BV_FIELD(IndexRef, range));
    }

    bool operator==(const IndexRef&) const = default;
};

}  // namespace brivane::doc

namespace brivane::json {

class Sink;

template <>
struct Codec<doc::IndexRange> {
    static Status read(const Value& v, doc::IndexRange& out, ReadMode m);
    static void write(const doc::IndexRange& r, Sink& s);
};

}  // namespace brivane::json
