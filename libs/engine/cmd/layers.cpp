// Layer commands: making, changing, reordering, deleting and merging a document's layers,
// hiding or locking all but one, the active layer and selecting what lies on a layer.
//
// Only top-level items count as a layer's objects: group members keep their own `layer`, which
// these commands neither read nor change. `layer.activate` and `layer.selectItems` change the
// open document's state, not the document, so they make no undo step.

#include <algorithm>
#include <array>
#include <iterator>
#include <unordered_set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "engine/cmd/layout_rows.h"
#include "engine/session.h"

namespace brivane::engine::cmd::layout {

namespace {

// Each command id is written once here, so a row and the errors its handler reports cannot drift
// apart.
constexpr std::string_view LAYER_MOVE = "layer.move";
constexpr std::string_view LAYER_SELECT = "layer.selectItems";
constexpr std::string_view LAYER_NEW = "layer.new";
constexpr std::string_view LAYER_SET = "layer.set";
constexpr std::string_view LAYER_DELETE = "layer.delete";
constexpr std::string_view LAYER_MERGE = "layer.merge";
constexpr std::string_view LAYER_UNUSED = "layer.deleteUnused";
constexpr std::string_view LAYER_OTHERS = "layer.others";
constexpr std::string_view LAYER_ACTIVATE = "layer.activate";

constexpr std::string_view NO_SUCH_LAYER = "no such layer";

// The colours new layers take in turn.
constexpr std::array<doc::Rgb8, 16> PALETTE{{
    {43, 155, 255},   // Light Blue
    {255, 0, 0},      // Red
    {79, 255, 79},    // Green
    {0, 0, 255},      // Blue
    {255, 255, 79},   // Yellow
    {255, 79, 255},   // Magenta
    {0, 255, 255},    // Cyan
    {128, 128, 128},  // Gray
    {0, 0, 0},        // Black
    {255, 102, 0},    // Orange
    {0, 84, 0},       // Dark Green
    {0, 153, 153},    // Teal
    {204, 153, 102},  // Tan
    {153, 51, 0},     // Brown
    {153, 51, 255},   // Violet
    {255, 153, 0},    // Gold
}};

// "id" as a layer identifier; missing or ill-typed reads as 0, which names no layer.
doc::LayerId layer_param(const json::Value& params, std::string_view key) {
    // Identifiers made by layer_new come from a counter that is raised before use, which leaves 0
    // free as "no layer". Handlers can therefore skip a separate test for a missing id and let the
    // lookup fail.
    return doc::LayerId{id_param(params, key).value_or(0)};
}

// Keeps "not given" apart from false: layer_set leaves a field alone for none but clears it for
// false. Values such as 1 or "true" are not booleans and count as not given.
std::optional<bool> flag(const json::Value& params, std::string_view key) {
    const json::Value* v = member(params, key);
    if (!v || !v->is_boolean()) return std::nullopt;
    return v->get<bool>();
}

// Reads through a const document, so asking does not call mut() on the layer list.
bool has_layer(const doc::Document& d, doc::LayerId id) {
    return std::ranges::find(d.layers, id, &doc::Layer::id) != d.layers.end();
}

// The pointer leads into the document's own layer list, so it must not be kept across an insertion
// or removal. The list is first searched read-only, and mut() is called just when the layer
// exists.
doc::Layer* find_layer(doc::Document& d, doc::LayerId id) {
    if (!has_layer(d, id)) return nullptr;
    return &*std::ranges::find(d.layers.mut(), id, &doc::Layer::id);
}


// The document spreads, then the parent spreads.
template <class F>
void each_spread_list(doc::Document& d, F&& f) {
    // The lists are handed over as mutable, so a callback can take them as const to look or by
    // plain reference to change them. Parent spreads must be covered too, or their items would go
    // on naming layers that a command has deleted.
    f(d.spreads);
    f(d.parents);
}

// [r, g, b] of three integers 0..255; anything else is none.
std::optional<doc::Rgb8> color_param(const json::Value& params) {
    const json::Value* v = member(params, "color");
    // Callers cannot tell a malformed colour from a missing one: in layer_set both leave the
    // colour as it was, while the other fields are still applied.
    if (!v || !v->is_array() || v->size() != 3) return std::nullopt;
    std::array<std::uint8_t, 3> c{};
    for (std::size_t i = 0; i < 3; ++i) {
        const json::Value& e = (*v)[i];
        // The library stores parsed non-negative integers as unsigned, and is_number_integer is
        // true for those as well, so this test comes first. The signed branch takes negative
        // numbers and values built from signed integers: -1 is refused there. 255.0 is a
        // floating-point number and falls through to none.
        if (e.is_number_unsigned()) {
            const auto n = e.get<std::uint64_t>();
            if (n > 255) return std::nullopt;
            c[i] = static_cast<std::uint8_t>(n);
        } else if (e.is_number_integer()) {
            const auto n = e.get<std::int64_t>();
            if (n < 0 || n > 255) return std::nullopt;
            c[i] = static_cast<std::uint8_t>(n);
        } else {
            return std::nullopt;
        }
    }
    return doc::Rgb8{c[0], c[1], c[2]};
}

// ---- handlers

EngineResult<json::Value> layer_new(Session& session, const json::Value& params) {
    const std::optional<std::string> name = str_param(params, "name");
    // Declared outside the edit because the identifier is needed again once the edit has
    // succeeded.
    doc::LayerId made;
    auto done = session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        const std::size_t before = d.layers.size();
        doc::Layer layer;
        made = doc::LayerId{++d.nextId};
        layer.id = made;
        // The count is taken before the insertion, so a document with two layers gets "Layer 3".
        layer.name = name ? *name : fmt::format("Layer {}", before + 1);
        // The choice follows the current number of layers: with 16 of them the index is 16 % 16 =
        // 0, and the next layer starts again with the first colour.
        layer.color = PALETTE[before % PALETTE.size()];
        // Index 0 is the frontmost layer, so a new layer goes in front of the others.
        d.layers.mut().insert(d.layers.mut().begin(), std::move(layer));
        return json::Value{{"id", made.value}};
    });
    if (!done) return done;
    // The active layer belongs to the open document's state and not to the document, so it is set
    // outside the edit, and only after success: a failed edit must not leave it naming a layer
    // that was not made.
    if (DocState* state = session.active_state()) state->active_layer = made;
    return done;
}

EngineResult<json::Value> layer_set(Session& session, const json::Value& params) {
    const doc::LayerId id = layer_param(params, "id");
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        doc::Layer* layer = find_layer(d, id);
        // Tested before the first field is written, so an unknown layer changes nothing. After
        // that each parameter stands alone, and those missing or of the wrong type leave their
        // field untouched.
        if (!layer) return std::unexpected(bad(LAYER_SET, std::string(NO_SUCH_LAYER)));
        if (auto name = str_param(params, "name")) layer->name = std::move(*name);
        if (auto v = flag(params, "visible")) layer->visible = *v;
        if (auto v = flag(params, "locked")) layer->locked = *v;
        if (auto v = flag(params, "printable")) layer->printable = *v;
        if (auto c = color_param(params)) layer->color = *c;
        return json::Value(nullptr);
    });
}

EngineResult<json::Value> layer_move(Session& session, const json::Value& params) {
    const doc::LayerId id = layer_param(params, "id");
    // A missing "to" reads as 0 and brings the layer to the front.
    const std::uint64_t to = id_param(params, "to").value_or(0);
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        auto& layers = d.layers.mut();
        auto it = std::ranges::find(layers, id, &doc::Layer::id);
        if (it == layers.end()) return std::unexpected(bad(LAYER_MOVE, std::string(NO_SUCH_LAYER)));
        // The layer is taken out of the list before erase, which would destroy it and make the
        // iterator invalid.
        doc::Layer layer = std::move(*it);
        layers.erase(it);
        // The target index counts in the list without the moved layer. Moving A to 2 in A B C D
        // first leaves B C D, then gives B C A D. A "to" of 99 is cut to the size, 3, and puts the
        // layer last. The cut comes before the cast, since a huge unsigned value could turn
        // negative as a signed offset.
        const auto at = static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(to, d.layers.size()));
        d.layers.mut().insert(d.layers.mut().begin() + at, std::move(layer));
        return json::Value(nullptr);
    });
}

EngineResult<json::Value> layer_delete(Session& session, const json::Value& params) {
    const doc::LayerId id = layer_param(params, "id");
    return session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> {
        // Other code relies on at least one layer, so the last one cannot be deleted, whatever the
        // id.
        if (d.layers.size() < 2)
            return std::unexpected(bad(LAYER_DELETE, "a document needs at least one layer"));
        // Identifiers are gathered first and the items removed afterwards, because removing an
        // item while the loops run over the same lists could invalidate them.
        std::vector<doc::ItemId> doomed;
        each_spread_list(d, [&](const doc::SpreadList& list) {
            for (const doc::Shared<doc::Spread>& spread : list)
                for (const doc::Shared<doc::Item>& item : spread->items)
                    if (item->layer == id) doomed.push_back(item->id);
        });
        // A removal that fails (a story the frame names is missing) leaves that item in place.
        for (doc::ItemId item : doomed) (void)d.remove_item(item);
        std::erase_if(d.layers.mut(), [&](const doc::Layer& l) { return l.id == id; });
        // The selection may name items that have just been removed, so it is emptied as a whole.
        sel = doc::Selection{};
        return json::Value(nullptr);
    });
}

EngineResult<json::Value> layer_merge(Session& session, const json::Value& params) {
    const json::Value* list = member(params, "ids");
    std::vector<doc::LayerId> ids;
    // A missing "ids" gives an empty list, which is enough as long as "into" is there: such a call
    // merges nothing and answers 0.
    for (std::uint64_t n : list ? index_list(*list) : std::vector<std::uint64_t>{}) ids.push_back(doc::LayerId{n});
    std::optional<doc::LayerId> into;
    // With ids 4, 7, 9 and no "into", 4 is the target and the objects of 7 and 9 move to it. An
    // explicit "into" need not be among the ids.
    if (auto n = id_param(params, "into")) into = doc::LayerId{*n};
    else if (!ids.empty()) into = ids.front();
    if (!into) return std::unexpected(bad(LAYER_MERGE, "no layers"));
    const doc::LayerId target = *into;

    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        // The target and all ids are checked before anything changes, so one unknown layer refuses
        // the whole merge.
        if (!has_layer(d, target) || !std::ranges::all_of(ids, [&](doc::LayerId l) { return has_layer(d, l); }))
            return std::unexpected(bad(LAYER_MERGE, std::string(NO_SUCH_LAYER)));
        std::vector<doc::LayerId> merged;
        // The target is left out here; otherwise the erase below would delete the very layer that
        // receives the objects.
        std::ranges::copy_if(ids, std::back_inserter(merged), [&](doc::LayerId l) { return l != target; });
        const auto is_merged = [&](doc::LayerId l) { return std::ranges::find(merged, l) != merged.end(); };
        each_spread_list(d, [&](doc::SpreadList& spreads) {
            for (std::size_t i = 0; i < spreads.size(); ++i) {
                // Only spreads that hold an item to move are copied, and in them only those items.
                if (std::ranges::none_of(spreads[i]->items, [&](const auto& item) { return is_merged(item->layer); }))
                    continue;
                // Spread and item are each shared on their own, so both go through make_mut before
                // the write; changing an item in place would show through to its other holders.
                for (doc::Shared<doc::Item>& item : doc::make_mut(spreads.mut(i)).items)
                    if (is_merged(item->layer)) doc::make_mut(item).layer = target;
            }
        });
        // Comes after the items have moved, so no top-level item is left naming a deleted layer.
        // The target keeps its place in the order and its own settings.
        std::erase_if(d.layers.mut(), [&](const doc::Layer& l) { return is_merged(l.id); });
        return json::Value{{"merged", merged.size()}};
    });
}

EngineResult<json::Value> layer_delete_unused(Session& session, const json::Value&) {
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        // An item counts whether or not it is locked or hidden, and items on parent spreads count
        // too, so a layer used just there stays.
        std::unordered_set<doc::LayerId> used;
        each_spread_list(d, [&](const doc::SpreadList& list) {
            for (const doc::Shared<doc::Spread>& spread : list)
                for (const doc::Shared<doc::Item>& item : spread->items) used.insert(item->layer);
        });
        const std::size_t before = d.layers.size();
        // Objects alone are not enough, because they may name layers the document lacks: with
        // layers 1 and 2 and a single item on layer 9, removing what is unused would leave no
        // layer at all.
        const bool keeps_one = std::ranges::any_of(d.layers, [&](const doc::Layer& l) { return used.contains(l.id); });
        if (used.empty() || !keeps_one) {
            // Without objects, or when every object names a layer the document lacks, the first
            // layer stays: the rest of the system expects at least one.
            if (before > 1) d.layers.mut().resize(1);
        } else {
            std::erase_if(d.layers.mut(), [&](const doc::Layer& l) { return !used.contains(l.id); });
        }
        // Taken from the sizes, so both branches report alike: five layers before and three after
        // give 2.
        return json::Value{{"deleted", before - d.layers.size()}};
    });
}

// Serves four menu actions at once: hide, lock, show all and unlock all. Flags that are missing or
// not boolean count as false, and a call without any true flag changes no layer.
EngineResult<json::Value> layer_others(Session& session, const json::Value& params) {
    const doc::LayerId id = layer_param(params, "id");
    const bool show = flag(params, "show").value_or(false);
    const bool unlock = flag(params, "unlock").value_or(false);
    const bool hide = flag(params, "hide").value_or(false);
    const bool lock = flag(params, "lock").value_or(false);
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        for (doc::Layer& layer : d.layers.mut()) {
            // Show and unlock come before the test for `id` because they apply to every layer;
            // hide and lock then act on the rest. With show and hide both set for layer 3, all
            // become visible and then all but 3 are hidden, so 3 is visible even if it was hidden
            // before. Hide alone does not reveal it.
            if (show) layer.visible = true;
            if (unlock) layer.locked = false;
            // An id that matches no layer, such as the 0 of a missing one, exempts none: hide then
            // hides every layer. Show all and unlock all work without an id.
            if (layer.id == id) continue;
            if (hide) layer.visible = false;
            if (lock) layer.locked = true;
        }
        return json::Value(nullptr);
    });
}

EngineResult<json::Value> layer_activate(Session& session, const json::Value& params) {
    DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    const doc::LayerId id = layer_param(params, "id");
    // The state would accept any identifier, so the check here keeps it from being pointed at a
    // layer the document does not have.
    if (!has_layer(*state->doc, id)) return std::unexpected(bad(LAYER_ACTIVATE, std::string(NO_SUCH_LAYER)));
    state->active_layer = id;
    state->bump();
    return json::Value(nullptr);
}

EngineResult<json::Value> layer_select_items(Session& session, const json::Value& params) {
    DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    const doc::LayerId id = layer_param(params, "id");
    doc::Selection sel;
    // Goes through the document spreads alone, not the parents. Locked items are skipped, and a
    // layer that is unknown or has nothing to select gives an empty selection, not an error.
    for (const doc::Shared<doc::Spread>& spread : state->doc->spreads)
        for (const doc::Shared<doc::Item>& item : spread->items)
            if (item->layer == id && !item->locked) sel.items.push_back(item->id);
    // Replaces the former selection as a whole, a text selection included.
    state->selection = std::move(sel);
    state->bump();
    return json::Value(nullptr);
}

}  // namespace

// `edits` is set on the rows whose handlers go through session.edit. Selecting and activating
// change the state alone and leave it out; a new row should follow what its handler does.
Rows layer_rows() {
    return {
        {.id = LAYER_MOVE,
         .label = "Move Layer",
         .params = "{id: id, to: index (0 = top/frontmost)}",
         .enabled = has_doc,
         .run = layer_move,
         .logged = true,
         .edits = true},
        {.id = LAYER_SELECT,
         .label = "Select All on Layer",
         .params = "{id: id}",
         .enabled = has_doc,
         .run = layer_select_items,
         .logged = true},
        {.id = LAYER_NEW,
         .label = "New Layer…",
         .params = "{name?: text}",
         .enabled = has_doc,
         .run = layer_new,
         .logged = true,
         .edits = true},
        {.id = LAYER_SET,
         .label = "Layer Options…",
         .params = "{id: id, name?: text, visible?: bool, locked?: bool, printable?: bool, color?: [r,g,b]}",
         .enabled = has_doc,
         .run = layer_set,
         .logged = true,
         .edits = true},
        {.id = LAYER_DELETE,
         .label = "Delete Layer",
         .params = "{id: id}",
         .enabled = has_doc,
         .run = layer_delete,
         .logged = true,
         .edits = true},
        {.id = LAYER_MERGE,
         .label = "Merge Layers",
         .params = "{ids: [layer ids], into?: id (a layer; default: the first)} — their objects move to `into`, the "
                   "other layers are deleted",
         .enabled = has_doc,
         .run = layer_merge,
         .logged = true,
         .edits = true},
        {.id = LAYER_UNUSED,
         .label = "Delete Unused Layers",
         .params = "{} — layers without objects (one layer always stays)",
         .enabled = has_doc,
         .run = layer_delete_unused,
         .logged = true,
         .edits = true},
        {.id = LAYER_OTHERS,
         .label = "Hide/Lock Others",
         .params = "{id: id, hide?: bool, lock?: bool, show?: true (Show All Layers), unlock?: true (Unlock All "
                   "Layers)} — Hide Others / Lock Others act on every layer but `id`",
         .enabled = has_doc,
         .run = layer_others,
         .logged = true,
         .edits = true},
        {.id = LAYER_ACTIVATE,
         .label = "Set Active Layer",
         .params = "{id: id}",
         .enabled = has_doc,
         .run = layer_activate,
         .logged = true},
    };
}

}  // namespace brivane::engine::cmd::layout
