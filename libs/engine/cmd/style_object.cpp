// Object styles by command: a style made from the first selected item and the parameters, and
// a style's fields copied onto items, with its paragraph style given to the stories of text
// frames.

#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "engine/cmd/spec.h"
#include "engine/cmd/style_handlers.h"
#include "engine/session.h"

namespace brivane::engine::cmd::style {

namespace {

constexpr std::string_view APPLY_OBJECT = "style.object.apply";

// The fill, the stroke and a text frame's options of the item; nothing else of it.
void capture(const doc::Item& item, doc::ObjectStyle& style) {
    style.fill = item.fill;
    style.stroke = item.stroke;
    if (const doc::TextFrame* frame = item.content.text()) style.textFrame = frame->options;
}

}  // namespace

Result create_object(Session& session, const json::Value& params) {
    doc::ObjectStyle style;
    style.name = str_param(params, "name").value_or("Object Style 1");
    // Only an explicit false turns the capture off.
    const json::Value* from = member(params, "fromSelection");
    if (!(from && from->is_boolean() && !from->get<bool>())) {
        const DocState* state = session.active_state();
        if (!state) return std::unexpected(EngineError::no_document());
        if (!state->selection.items.empty())
            if (const doc::Item* item = state->doc->item(state->selection.items.front())) capture(*item, style);
    }
    if (auto fill = str_param(params, "fill")) style.fill = doc::Fill::of_swatch(std::move(*fill));
    if (auto paragraph = str_param(params, "paragraphStyle")) style.paragraphStyle = std::move(*paragraph);

    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        const doc::Styles& current = *d.styles;
        style.name =
            doc::Styles::unique_name(style.name, [&](std::string_view n) { return current.find_object(n) != nullptr; });
        json::Value out = json::Value::object();
        out["name"] = style.name;
        d.styles_mut().object.push_back(style);
        return out;
    });
}

Result apply_object(Session& session, const json::Value& params) {
    const auto name = str_param(params, "name");
    if (!name) return std::unexpected(bad(APPLY_OBJECT, "missing name"));
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    const doc::ObjectStyle* found = state->doc->styles->find_object(*name);
    if (!found) return std::unexpected(bad(APPLY_OBJECT, said("no object style `{}`", *name)));
    const doc::ObjectStyle style = *found;
    auto ids = targets(session, params);
    if (!ids) return std::unexpected(ids.error());

    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        std::vector<doc::StoryId> stories;
        for (const doc::ItemId id : *ids) {
            doc::Item* item = d.item_mut(id);
            if (!item) continue;
            item->objectStyle = style.name;
            if (style.fill) item->fill = *style.fill;
            if (style.stroke) item->stroke = *style.stroke;
            if (doc::TextFrame* frame = item->content.text()) {
                if (style.textFrame) frame->options = *style.textFrame;
                stories.push_back(frame->story);
            }
        }
        if (style.paragraphStyle) {
            // A story reached through two frames of its thread is restyled twice.
            for (const doc::StoryId id : stories) {
                const auto story = d.stories.find(id);
                if (story == d.stories.end() || !story->second) continue;
                doc::Story& text = doc::make_mut(d.stories[id]);
                text.format_paras(0, text.text.size(), [&](doc::ParaFormat& p) { p.style = *style.paragraphStyle; });
            }
        }
        return json::Value(nullptr);
    });
}

}  // namespace brivane::engine::cmd::style
