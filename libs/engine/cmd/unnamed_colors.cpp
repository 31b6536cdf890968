// Unnamed colours: a colour applied to objects is stored as a hidden swatch (or reuses a
// process colour swatch of equal value), and Add to Swatches lists such colours, one under a
// new name carried through the groups and the items that use it, or all at once.

#include <algorithm>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "color/swatch.h"
#include "doc/document.h"
#include "doc/item/item.h"
#include "engine/cmd/spec.h"
#include "engine/cmd/style.h"
#include "engine/cmd/style_handlers.h"
#include "engine/session.h"

namespace brivane::engine::cmd::style {

namespace {

constexpr std::string_view APPLY_COLOR = "object.color";
constexpr std::string_view ADD_TO_SWATCHES = "swatch.addToSwatches";

// Whether the item or a member of its group content paints with the swatch `name`.
bool paints_with(const doc::Item& item, std::string_view name) {
    bool found = false;
    item.walk([&](const doc::Item& i) { found = found || i.fill.swatch == name || i.stroke.swatch == name; });
    return found;
}

// Gives every item of the spreads the swatch's new name; spreads and items that do not name the
// swatch are left shared.
void rename_on_spreads(doc::SpreadList& spreads, std::string_view from, std::string_view to) {
    for (std::size_t s = 0; s < spreads.size(); ++s) {
        const doc::Shared<doc::Spread>& spread = spreads[s];
        if (!spread || std::ranges::none_of(
                           spread->items, [&](const doc::Shared<doc::Item>& i) { return i && paints_with(*i, from); }))
            continue;
        for (doc::Shared<doc::Item>& item : doc::make_mut(spreads.mut(s)).items)
            if (item && paints_with(*item, from)) rename_in(doc::make_mut(item), from, to);
    }
}

}  // namespace

Result apply_color(Session& session, const json::Value& params) {
    const json::Value* given = member(params, "color");
    if (!given) return std::unexpected(bad(APPLY_COLOR, "missing or bad color"));
    const auto colour = read_color(*given, "color");
    // Components outside their scale are refused there: a colour far outside would be drawn
    // clamped and named as some other colour.
    if (!colour) return std::unexpected(bad(APPLY_COLOR, colour.error()));
    const bool stroke = str_param(params, "target") == "stroke";
    auto ids = targets(session, params);
    if (!ids) return std::unexpected(ids.error());

    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        // Any process colour of equal value serves, listed, locked or unnamed alike.
        const auto reused = std::ranges::find_if(d.swatches, [&](const color::Swatch& s) {
            const auto* c = s.value.get<color::SwatchValue::Color>();
            return c && c->color_type == color::ColorType::Process && c->color == *colour;
        });
        std::string name;
        if (reused != d.swatches.end()) {
            name = reused->name;
        } else {
            name = unique_swatch_name(d, value_name(*colour));
            d.swatches.push_back(
                {name, color::SwatchValue::Color{*colour, color::ColorType::Process}, false, false, true});
        }
        for (const doc::ItemId id : *ids) {
            doc::Item* item = d.item_mut(id);
            if (!item) continue;
            if (stroke) {
                item->stroke.swatch = name;
                item->stroke.tint = 1.0f;
            } else {
                item->fill.swatch = name;
                item->fill.tint = 1.0f;
            }
        }
        json::Value out = json::Value::object();
        out["swatch"] = std::move(name);
        return out;
    });
}

Result add_to_swatches(Session& session, const json::Value& params) {
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    std::string from;
    if (auto s = str_param(params, "swatch")) {
        from = std::move(*s);
    } else {
        if (state->selection.items.empty())
            return std::unexpected(bad(ADD_TO_SWATCHES, "select an object or give `swatch`"));
        const doc::Item* item = state->doc->item(state->selection.items.front());
        if (!item) return std::unexpected(bad(ADD_TO_SWATCHES, "no such item"));
        from = str_param(params, "target") == "stroke" ? item->stroke.swatch : item->fill.swatch;
    }
    const auto to = str_param(params, "name");

    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        const auto found = std::ranges::find(d.swatches, from, &color::Swatch::name);
        if (found == d.swatches.end()) return std::unexpected(bad(ADD_TO_SWATCHES, said("no swatch `{}`", from)));
        if (found->locked) return std::unexpected(bad(ADD_TO_SWATCHES, "special swatches are already listed"));
        const auto at = static_cast<std::size_t>(found - d.swatches.begin());
        d.swatches.mut()[at].hidden = false;
        json::Value out = json::Value::object();
        if (!to || *to == from) {
            out["name"] = from;
            return out;
        }
        if (std::ranges::find(d.swatches, *to, &color::Swatch::name) != d.swatches.end())
            return std::unexpected(bad(ADD_TO_SWATCHES, said("a swatch named `{}` exists", *to)));
        color::Swatch& swatch = d.swatches.mut()[at];
        swatch.name = *to;
        swatch.named = true;
        for (doc::ColorGroup& g : d.colorGroups.mut()) std::ranges::replace(g.swatches, from, *to);
        // Fills and strokes of items follow; text, styles, cells, gap colours and tints do not.
        rename_on_spreads(d.spreads, from, *to);
        rename_on_spreads(d.parents, from, *to);
        out["name"] = *to;
        return out;
    });
}

Result add_unnamed(Session& session, const json::Value&) {
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        std::uint64_t added = 0;
        for (color::Swatch& s : d.swatches.mut()) {
            if (!s.hidden) continue;
            s.hidden = false;
            ++added;
        }
        json::Value out = json::Value::object();
        out["added"] = added;
        return out;
    });
}

}  // namespace brivane::engine::cmd::style
