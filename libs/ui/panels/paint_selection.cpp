/*
 * Reads the active document's selection for the paint panels and keeps two switches, stroke or
 * fill and text or frame, in `kit::memory()`. The summary comes from `sel_info` first; only when
 * that has nothing is it built from the first selected item. The text switch matters only together
 * with the selection, which `paints_text` combines. Item, document and swatch results are bare
 * pointers into the document and do not keep it alive.
 */
#include "ui/panels/paint_selection.h"

#include "color/swatch.h"
#include "doc/document.h"
#include "doc/item/item.h"
#include "engine/cmd/spec.h"
#include "engine/session.h"
#include "ui/app.h"
#include "ui/kit/memory.h"

namespace brivane::ui::panels {

const doc::Document* active_document(const BrivaneApp& app) {
    const engine::DocState* state = app.session.active_state();
    return state && state->doc ? state->doc.get() : nullptr;
}

const doc::Item* first_selected_item(const BrivaneApp& app) {
    const engine::DocState* state = app.session.active_state();
    // The empty test has to come before `front()`, which is undefined on an empty list.
    if (!state || !state->doc || state->selection.items.empty()) return nullptr;
    return state->doc->item(state->selection.items.front());
}

const doc::Item* first_target_item(const BrivaneApp& app) {
    const engine::DocState* state = app.session.active_state();
    if (!state || !state->doc) return nullptr;
    const std::vector<doc::ItemId> targets = engine::cmd::selected_or_caret_frame(*state);
    return targets.empty() ? nullptr : state->doc->item(targets.front());
}

const color::Swatch* find_swatch(const doc::Document& document, std::string_view name) {
    for (const color::Swatch& s : document.swatches)
        if (s.name == name) return &s;
    return nullptr;
}

// Fields not assigned here keep the defaults of `SelInfo`. Corner 0 stands for all the corners, so
// an item whose corners differ shows only that one.
SelInfo item_paint_info(const doc::Item& item) {
    SelInfo info;
    info.count = 1;
    info.fill = item.fill.swatch;
    info.stroke = item.stroke.swatch;
    info.stroke_type = std::string(doc::to_string(item.stroke.type.kind()));
    info.stroke_weight = item.stroke.weight;
    info.stroke_align = item.stroke.align;
    info.opacity = item.opacity;
    info.drop_shadow = item.effects.dropShadow.on;
    info.corner_shape = item.corners.corners[0].shape;
    info.corner_size = item.corners.corners[0].size;
    info.locked = item.locked;
    return info;
}

std::optional<SelInfo> paint_sel_info(const BrivaneApp& app) {
    if (std::optional<SelInfo> shared = sel_info(app)) return shared;
    const doc::Item* item = first_selected_item(app);
    if (!item) return std::nullopt;
    return item_paint_info(*item);
}

namespace {

// Getter and setter share one key function per switch, so both reach the same entry.
kit::MemoryKey stroke_target_key() { return kit::text_key({"proxy_stroke_front"}); }
kit::MemoryKey text_chosen_key() { return kit::text_key({"proxy_text"}); }

}  // namespace

bool stroke_is_target() { return kit::memory().get_or<bool>(stroke_target_key(), false); }

void set_stroke_target(bool stroke) { kit::memory().set(stroke_target_key(), stroke); }

bool text_is_chosen() { return kit::memory().get_or<bool>(text_chosen_key(), false); }

void set_text_chosen(bool text) { kit::memory().set(text_chosen_key(), text); }

bool paints_text(const BrivaneApp& app) {
    const engine::DocState* state = app.session.active_state();
    if (!state) return false;
    // A text selection decides at once, whatever the switch says. Without one, the switch must be
    // on and the first selected item must hold text: a rectangle selected ahead of a text frame
    // gives false.
    if (state->selection.text) return true;
    if (!text_is_chosen()) return false;
    const doc::Item* item = first_selected_item(app);
    return item && item->content.text();
}

}  // namespace brivane::ui::panels
