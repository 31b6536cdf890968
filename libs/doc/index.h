#pragma once
// The index: references in a story's text (the k-th index mark stands for the k-th `IndexRef`
// of the story's `indexRefs`) and the document's `IndexSpec`, which names the story that
// receives the generated index and sets its title, separators and layout.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "doc/ids.h"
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

// The index to generate. Every key may be absent and takes the default shown; all are written.
struct IndexSpec {
    StoryId story;  // the story holding the generated index; 0 while none has been generated
    std::string title = "Index";  // empty: no title paragraph
    bool sectionHeadings = true;  // a heading before each run of top-level topics with one initial
    bool runIn = false;           // second-level topics run on inside their topic's paragraph
    std::string followingTopic = "  ";       // after a topic, before its pages (or "See")
    std::string betweenPages = ", ";         // between page numbers or ranges
    std::string pageRange = "\xE2\x80\x93";  // inside a range: an en dash
    std::string betweenEntries = "; ";       // between run-in entries and cross-reference targets
    std::string beforeCrossRef = ". ";       // before "See" after pages, always before "See also"

    static constexpr auto json_fields() {
        using S = IndexSpec;
        return json::fields<S>("IndexSpec", BV_FIELD(S, story), BV_FIELD(S, title), BV_FIELD(S, sectionHeadings),
                               BV_FIELD(S, runIn), BV_FIELD(S, followingTopic), BV_FIELD(S, betweenPages),
                               BV_FIELD(S, pageRange), BV_FIELD(S, betweenEntries), BV_FIELD(S, beforeCrossRef));
    }

    bool operator==(const IndexSpec&) const = default;
};

// Building the index: a pure function of the index settings (`IndexSpec`), the references with the pages they
// cover and the page names. Topics are trimmed of white space; at most four levels are kept, so
// the tree `build` grows is at most four deep whatever the references hold.
namespace index {

// The first and last page index that a reference covers.
using PageSpan = std::pair<size_t, size_t>;

// One reference ready for the builder.
struct Resolved {
    IndexRef reference;
    std::optional<PageSpan> pages;  // none when the reference lies on no page
};

// One topic of the tree. `children` and the root are keyed by the sort key, U+0000 and the
// trimmed topic, so topics sort by their keys in byte order and equal keys show one text.
struct Node {
    std::string text;
    std::vector<PageSpan> pages;        // in the order the references came
    std::vector<std::string> see;       // "See" targets, repeats kept
    std::vector<std::string> see_also;  // "See also" targets, repeats kept
    std::map<std::string, Node> children;
};
using NodeMap = std::map<std::string, Node>;

// A page index to the page's displayed name.
using PageLabel = std::function<std::string(size_t)>;

// One paragraph of the index: its paragraph style name and its text.
using Paragraph = std::pair<std::string, std::string>;

// The index's paragraphs in order: the title, section headings and the entries. Topics sort and
// group by the collation of the language of tag `tag` (in French "évaporation" files under E,
// after "eau"), and the styles and the texts the index writes ("See", "Symbols") are in that
// language.
std::vector<Paragraph> build(const IndexSpec& spec, std::span<const Resolved> refs, const PageLabel& label,
                             std::string_view tag = "en-US");

// The name of the index's paragraph style for `english` ("Index Title", "Index Section Head",
// "Index Level {}" with `level`) in the language of tag `tag`.
std::string style_name(std::string_view tag, std::string_view english, unsigned level = 0);

// Trimmed, leading characters that are not alphanumeric dropped, lowered; when that leaves
// nothing, the whole text lowered.
std::string sort_key(std::string_view text);

// Finds or makes the node at each (key, display text) of a non-empty path; returns the last.
Node& descend(NodeMap& root, std::span<const std::pair<std::string, std::string>> path);

// Appends the paragraphs of `node` at `level` (1 to 4) and of its descendants.
void emit(const IndexSpec& spec, const Node& node, unsigned level, const PageLabel& label,
          std::vector<Paragraph>& out, std::string_view tag = "en-US");

// The entry's text: the topic, its page numbers and its cross-references.
std::string entry_text(const IndexSpec& spec, const Node& node, const PageLabel& label,
                       std::string_view tag = "en-US");

}  // namespace index

}  // namespace brivane::doc

namespace brivane::json {

class Sink;

template <>
struct Codec<doc::IndexRange> {
    static Status read(const Value& v, doc::IndexRange& out, ReadMode m);
    static void write(const doc::IndexRange& r, Sink& s);
};

}  // namespace brivane::json

namespace brivane::json {

// Compiled once, in doc/index.cpp.
extern template struct Codec<doc::IndexRef>;
extern template struct Codec<doc::IndexSpec>;

}  // namespace brivane::json
