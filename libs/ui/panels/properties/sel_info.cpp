/*
 * Condenses a set of items into one `SelInfo` and remembers it between reads. `sel_info` and
 * `frame_info` differ only in which items they choose; both go through `summary_of`, which
 * compares a key of everything the result depends on and calls `summarize` when a new value is
 * needed. `summarize` itself keeps no state: it unites the bounds of all the items and takes the
 * other values from the first one.
 */
#include "ui/panels/properties/sel_info.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/edit.h"
#include "doc/item/item.h"
#include "doc/page.h"
#include "doc/selection.h"
#include "engine/cmd/spec.h"
#include "engine/session.h"
#include "json/record.h"
#include "ui/app.h"
#include "ui/panels/memo.h"

namespace brivane::ui::panels {

namespace sel_info_parts {

// What the summary depends on. The selection moves no version, so it is compared by value; the
// stroke preference changes the bounds.
struct Key {
    std::uint64_t uid = 0;
    std::uint64_t version = 0;
    const doc::Document* doc = nullptr;
    // Held as a copy, so a later change of the selection can be told from the remembered one,
    // including a change of order, which may change the first item.
    std::vector<doc::ItemId> items;
    bool include_stroke = false;
    bool operator==(const Key&) const = default;
};

using Summary = std::optional<SelInfo>;

struct KindRow {
    std::string_view kind;
    bool is_text, is_image;
};

KindRow kind_of(const doc::Item& item) {
    // Content is tested before shape, so an oval that holds an image is "<image>" and only a frame
    // with none of these contents is named by its outline.
    if (item.content.text()) return {"<text frame>", true, false};
    if (item.content.graphic()) return {"<image>", false, true};
    if (item.content.group()) return {"<group>", false, false};
    switch (item.shape) {
        case doc::Shape::Rectangle: return {"<rectangle>", false, false};
        case doc::Shape::Oval: return {"<ellipse>", false, false};
        case doc::Shape::Polygon: return {"<polygon>", false, false};
        case doc::Shape::GraphicLine: return {"<line>", false, false};
        // Both leave the switch for the "<path>" below. They are listed instead of using a
        // default, so a compiler can warn when a new shape is added.
        case doc::Shape::Path:
        case doc::Shape::Group: break;
    }
    return {"<path>", false, false};
}

// The first spread, document spreads before parent spreads, whose items hold `id`.
const doc::Spread* spread_of(const doc::Document& d, doc::ItemId id) {
    // `find_in` needs somewhere to write the route to the item; only its yes or no is used here.
    std::vector<std::size_t> path;
    for (const auto* list : {&d.spreads, &d.parents})
        for (const doc::Shared<doc::Spread>& s : *list)
            if (doc::edit::find_in(s->items, id, path)) return s.get();
    return nullptr;
}

}  // namespace sel_info_parts

std::string stroke_type_name(const doc::StrokeType& type) {
    const json::Value v = json::to_value(type);
    if (v.is_string()) return v.get<std::string>();
    if (v.is_object())
        if (auto k = v.find("kind"); k != v.end() && k->is_string()) return k->get<std::string>();
    return "solid";
}

std::optional<SelInfo> summarize(const doc::Document& d, const doc::Selection& selection, bool include_stroke) {
    using namespace sel_info_parts;
    if (selection.items.empty()) return std::nullopt;
    geom::Rect u;
    bool first = true;
    for (const doc::ItemId id : selection.items) {
        const doc::Item* item = d.item(id);
        // One identifier that does not resolve drops the whole summary, not just that item, so
        // `count` and `bounds` never describe different sets.
        if (!item) return std::nullopt;
        const geom::Rect b = include_stroke ? item->visible_bounds() : item->bounds();
        // The first item sets the rectangle, so the starting value of `u` never enters the union.
        // Items spanning x 10 to 40 and 30 to 90 give 10 to 90.
        if (first) u = b;
        else u = {std::min(u.x0, b.x0), std::min(u.y0, b.y0), std::max(u.x1, b.x1), std::max(u.y1, b.y1)};
        first = false;
    }
    // The list is not empty and the loop has resolved every identifier in it, so this lookup gives
    // an item.
    const doc::Item& item = *d.item(selection.items.front());
    const doc::Spread* spread = spread_of(d, item.id);
    // An item can resolve by its identifier and still be in no spread's tree; without a spread
    // there is no zero to measure from.
    if (!spread) return std::nullopt;
    // Positions read from the rulers' zero, the top-left corner of the spread's pages, as
    // `transform.set` takes them: a spread-wide item shows where the ruler puts it.
    const double offset = spread->pages.empty() ? 0.0 : spread->bounds().x0;

    SelInfo s;
    const KindRow k = kind_of(item);
    s.kind = k.kind;
    s.is_text = k.is_text;
    s.is_image = k.is_image;
    if (const doc::TextFrame* tf = item.content.text()) s.text_columns = tf->options.columns;
    // Clamped before the cast, so that a huge count cannot wrap round to a small one.
    s.count = static_cast<unsigned>(std::min<std::size_t>(selection.items.size(), UINT32_MAX));
    s.bounds = {u.x0 - offset, u.y0, u.x1 - offset, u.y1};
    s.fill = item.fill.swatch;
    s.stroke = item.stroke.swatch;
    s.stroke_type = stroke_type_name(item.stroke.type);
    s.stroke_weight = item.stroke.weight;
    s.stroke_align = item.stroke.align;
    s.opacity = static_cast<double>(item.opacity);
    s.drop_shadow = item.effects.dropShadow.on;
    // The first corner stands for all four, even when the others differ.
    s.corner_shape = item.corners.corners[0].shape;
    s.corner_size = item.corners.corners[0].size;
    s.wrap_mode = json::name_at(json_names(doc::WrapMode{}), static_cast<std::size_t>(item.wrap.mode));
    if (s.wrap_mode.empty()) s.wrap_mode = "none";
    s.wrap_invert = item.wrap.invert;
    s.locked = item.locked;
    return s;
}

namespace sel_info_parts {

// The memoised summary of `items` (the selection's, or the object commands' targets) in slot `name`.
template <class Items>
const Summary& summary_of(const BrivaneApp& app, std::string_view name, Items&& items) {
    // The name is part of the slot, so the two summaries are remembered apart and do not replace
    // each other.
    const kit::MemoryKey slot = kit::text_key({"panels", name});
    const engine::Session& session = app.session;
    return detail::once_a_frame<Key, Summary>(
        slot,
        [&] {
            const engine::DocState* state = session.active_state();
            if (!state) return Key{};
            // `items` is called here and again in the builder below, and both must give the same
            // list for the same state, or the key would not match the value stored under it.
            return Key{state->uid, state->version, state->doc.get(), items(*state),
                       session.prefs.dimensionsIncludeStroke};
        },
        [&]() -> Summary {
            const engine::DocState* state = session.active_state();
            if (!state || !state->doc) return std::nullopt;
            doc::Selection chosen;
            chosen.items = items(*state);
            return summarize(*state->doc, chosen, session.prefs.dimensionsIncludeStroke);
        });
}

}  // namespace sel_info_parts

std::optional<SelInfo> sel_info(const BrivaneApp& app) {
    return sel_info_parts::summary_of(app, "sel_info", [](const engine::DocState& s) { return s.selection.items; });
}

std::optional<SelInfo> frame_info(const BrivaneApp& app) {
    return sel_info_parts::summary_of(app, "frame_info", [](const engine::DocState& s) {
        // With a caret in a text frame and no item selected, this still gives the frame, where
        // `sel_info` gives nothing.
        return engine::cmd::selected_or_caret_frame(s);
    });
}

}  // namespace brivane::ui::panels
