#pragma once
// `Selection`: what the user has selected in one open document (whole items or their content,
// single path points, a range of text, a rectangle of table cells, the key object). The engine
// keeps one per open document, copies it into every undo step and sends it to the interface
// and to automation clients as a JSON value (compact, keys by name). It is never read from
// JSON nor stored in a file; a selection is a plain value and shares nothing with the document.
//
// `CellAddr` also names a text target inside a story: a cell of a table anchored in it, or,
// with `table` equal to FOOTNOTE_TABLE, the footnote whose id is `row`.

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "doc/ids.h"
#include "doc/table.h"
#include "json/fields.h"
#include "json/value.h"

namespace brivane::doc {

// The `table` of a `CellAddr` that addresses a footnote of the story instead of a table cell:
// `row` holds the footnote's id and `col` is 0. Written as the integer 18446744073709551615.
inline constexpr uint64_t FOOTNOTE_TABLE = std::numeric_limits<uint64_t>::max();

// One table cell by table id and grid slot, or a footnote (see FOOTNOTE_TABLE).
struct CellAddr {
    uint64_t table = 0;
    uint64_t row = 0;
    uint64_t col = 0;

    // The address of the footnote with this id.
    static constexpr CellAddr footnote(uint64_t note_id) { return {FOOTNOTE_TABLE, note_id, 0}; }
    constexpr bool is_footnote() const { return table == FOOTNOTE_TABLE; }

    static constexpr auto json_fields() {
        return json::fields<CellAddr>("CellAddr", BV_FIELD(CellAddr, table), BV_FIELD(CellAddr, row),
                                      BV_FIELD(CellAddr, col));
    }
    bool operator==(const CellAddr&) const = default;
};

// A text selection or insertion point (`anchor` equal to `focus`). Positions are byte offsets in
// the story's text, or in the text addressed by `cell`.
struct TextSel {
    StoryId story;
    uint64_t anchor = 0;  // where the selection started
    uint64_t focus = 0;   // the other end, where the caret stands
    std::optional<ItemId> frame;
    std::optional<CellAddr> cell;

    static constexpr auto json_fields() {
        using namespace json::opt;
        return json::fields<TextSel>("TextSel", BV_FIELD(TextSel, story), BV_FIELD(TextSel, anchor),
                                     BV_FIELD(TextSel, focus), BV_FIELD(TextSel, frame, skip_absent),
                                     BV_FIELD(TextSel, cell, skip_absent));
    }
    bool operator==(const TextSel&) const = default;
};

// A rectangle of cells of the table `table` anchored in `story`.
struct TableSel {
    StoryId story;
    uint64_t table = 0;
    CellRange range;

    static constexpr auto json_fields() {
        return json::fields<TableSel>("TableSel", BV_FIELD(TableSel, story), BV_FIELD(TableSel, table),
                                      BV_FIELD(TableSel, range));
    }
    bool operator==(const TableSel&) const = default;
};

// A selected path point: anchor `anchor` of subpath `subpath` of the path of `item`. Written as
// the array [item, subpath, anchor].
struct PathPointRef {
    ItemId item;
    uint64_t subpath = 0;
    uint64_t anchor = 0;
    bool operator==(const PathPointRef&) const = default;
};

struct Selection {
    std::vector<ItemId> items;
    bool content = false;  // the content of the selected frames rather than the frames
    std::vector<PathPointRef> anchors;
    std::optional<TextSel> text;
    std::optional<TableSel> cells;
    std::optional<ItemId> key;  // the key object for aligning

    // A full, independent copy.
    Selection clone() const { return *this; }

    static constexpr auto json_fields() {
        using namespace json::opt;
        return json::fields<Selection>("Selection", BV_FIELD(Selection, items), BV_FIELD(Selection, content),
                                       BV_FIELD(Selection, anchors, skip_empty),
                                       BV_FIELD(Selection, text, skip_absent),
                                       BV_FIELD(Selection, cells, skip_absent), BV_FIELD(Selection, key, skip_absent));
    }
    bool operator==(const Selection&) const = default;
};

}  // namespace brivane::doc

namespace brivane::json {

template <>
struct Codec<doc::PathPointRef> {
    static Status read(const Value& v, doc::PathPointRef& out, ReadMode m);
    static void write(const doc::PathPointRef& p, Sink& s);
};

}  // namespace brivane::json

namespace brivane::json {

// Compiled once, in doc/selection.cpp.
extern template struct Codec<doc::CellAddr>;
extern template struct Codec<doc::TextSel>;
extern template struct Codec<doc::TableSel>;
extern template struct Codec<doc::Selection>;

}  // namespace brivane::json
