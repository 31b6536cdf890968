#pragma once
// The object selection condensed into one small record that the panels and bars read many times
// a frame: what the first item is, how many are selected, where they are (page-relative), and the
// appearance values of the first item. A pure read of the current snapshot; nothing usable
// selected (no document, an empty selection, an identifier that no longer resolves, an item in
// no spread) gives no record, which callers treat as an empty selection.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "doc/appearance.h"
#include "geom/corners.h"
#include "geom/primitives.h"

namespace brivane::doc {
struct Document;
struct Selection;
}
namespace brivane::ui {
class BrivaneApp;
}

namespace brivane::ui::panels {

struct SelInfo {
    std::string_view kind;  // "<text frame>", "<image>", "<group>", "<rectangle>", "<ellipse>", …
    bool is_text = false;
    bool is_image = false;
    std::optional<std::uint32_t> text_columns;  // text frames only
    unsigned count = 0;
    geom::Rect bounds;  // union, from the rulers' zero (the top-left corner of the spread's pages)
    std::string fill;
    std::string stroke;
    std::string stroke_type = "solid";
    double stroke_weight = 0;
    doc::StrokeAlign stroke_align{};  // Center
    double opacity = 1;
    bool drop_shadow = false;
    geom::corners::CornerShape corner_shape{};  // none
    double corner_size = 0;
    std::string_view wrap_mode = "none";  // "none", "boundingBox", "contour", "jumpObject", "jumpToNextColumn"
    bool wrap_invert = false;
    bool locked = false;
};

// The summary of the active document's selection, built at most once a frame (as `text_attrs`)
// and again only when the document, its version, the selected items or the stroke preference
// change.
std::optional<SelInfo> sel_info(const BrivaneApp& app);

// The summary of what the object commands act on: the selected items, else the frame that holds
// the caret or text selection (the Transform fields and Text Wrap read it in text mode).
std::optional<SelInfo> frame_info(const BrivaneApp& app);

// The summary of `selection` in `document`: bounds with the stroke when `include_stroke`.
std::optional<SelInfo> summarize(const doc::Document& document, const doc::Selection& selection, bool include_stroke);

// The kind name of a stroke type: its JSON form when a string, else that form's string member
// "kind"; "solid" otherwise.
std::string stroke_type_name(const doc::StrokeType& type);

}  // namespace brivane::ui::panels
