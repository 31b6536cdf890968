// The layers of placed PDFs: listing those of one frame with what shows, and storing on frames
// the names of the layers to hide (an empty list keeps the file's own settings).

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "engine/cmd/families.h"
#include "engine/session.h"
#include "images/images.h"
#include "render/pdf_layers.h"

namespace brivane::engine::cmd::pdflayers {

namespace {

// The bytes of the PDF an item shows: a graphic frame whose asset exists and begins "%PDF".
const doc::Asset* placed_pdf(const doc::Document& d, const doc::Item& item) {
    const doc::Graphic* g = item.content.graphic();
    if (!g) return nullptr;
    auto found = d.assets.find(g->asset);
    if (found == d.assets.end() || !found->second) return nullptr;
    return images::mime(found->second->data()) == "application/pdf" ? found->second.get() : nullptr;
}

}  // namespace

EngineResult<json::Value> pdf_layers(Session& session, const json::Value& params) {
    constexpr std::string_view id = "object.pdfLayers";
    const DocState* state = session.active_state();
    std::optional<doc::ItemId> which;
    if (auto n = id_param(params, "id")) {
        which = doc::ItemId{*n};
    } else if (state) {
        // The selected item, else the frame of the caret, as the other object commands take.
        if (const std::vector<doc::ItemId> chosen = selected_or_caret_frame(*state); !chosen.empty())
            which = chosen.front();
    }
    if (!which) return std::unexpected(bad(id, "no selection"));
    const doc::Item* item = state ? state->doc->item(*which) : nullptr;
    const doc::Asset* asset = item ? placed_pdf(*state->doc, *item) : nullptr;
    if (!asset) return std::unexpected(bad(id, "not a placed PDF"));

    const std::vector<std::string>& hidden = item->pdfHiddenLayers;
    json::Value out = json::Value::array();
    for (auto& [name, on] : render::pdf_layers::pdf_layers(asset->data())) {
        const bool visible = hidden.empty() ? on : std::find(hidden.begin(), hidden.end(), name) == hidden.end();
        out.push_back({{"default", on}, {"name", std::move(name)}, {"visible", visible}});
    }
    return out;
}

EngineResult<json::Value> layer_options(Session& session, const json::Value& params) {
    constexpr std::string_view id = "object.layerOptions";
    auto listed = frame_targets(session, params);
    if (!listed) return std::unexpected(listed.error());
    std::vector<std::string> hidden;
    if (const json::Value* names = member(params, "hidden"); names && names->is_array()) {
        for (const json::Value& v : *names)
            if (v.is_string()) hidden.push_back(v.get<std::string>());
    }
    const DocState* state = session.active_state();
    const bool any = state && std::ranges::any_of(*listed, [&](doc::ItemId t) {
                         const doc::Item* item = state->doc->item(t);
                         return item && placed_pdf(*state->doc, *item);
                     });
    if (!any) return std::unexpected(bad(id, "select a placed PDF"));
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        for (const doc::ItemId t : *listed)
            if (doc::Item* item = d.item_mut(t)) item->pdfHiddenLayers = hidden;
        return json::Value{{"hidden", hidden}};
    });
}

}  // namespace brivane::engine::cmd::pdflayers
