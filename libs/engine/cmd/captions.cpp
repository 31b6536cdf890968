#include "engine/cmd/captions.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "engine/cmd/layout.h"
#include "engine/cmd/lengths.h"
#include "engine/cmd/spec.h"
#include "engine/session.h"

namespace brivane::engine::cmd::captions {

namespace {

constexpr std::string_view ID = "object.caption";
constexpr double SIDE_WIDTH = 144.0;

// An item found with the transform of the groups that hold it.
struct Found {
    const doc::Item* item = nullptr;
    geom::Affine groups;
};

// Depth-first search of a spread's items for `id`, carrying the groups' transform.
bool search(const std::vector<doc::Shared<doc::Item>>& items, doc::ItemId id, const geom::Affine& outer,
            Found& out) {
    for (const doc::Shared<doc::Item>& it : items) {
        if (it->id == id) {
            out = {it.get(), outer};
            return true;
        }
        if (const doc::Content::Group* g = it->content.group())
            if (search(g->items, id, outer * it->xf, out)) return true;
    }
    return false;
}

// The item with this id: the spread `near` first (a caption's source usually shares its
// spread), then the whole document, spreads before parent spreads. Item ids are unique in a
// document, so the first place that holds the id is the only one.
std::optional<Found> locate(const doc::Document& d, const doc::Spread* near, doc::ItemId id) {
    Found out;
    if (near && search(near->items, id, {}, out)) return out;
    const auto at = d.find(id);
    if (!at) return std::nullopt;
    const doc::Spread* s = d.spread(at->spread);
    if (!s || !search(s->items, id, {}, out)) return std::nullopt;
    return out;
}

// Calls `visit` on every item of the list, each before the members of its group.
template <class F>
void each_item(const std::vector<doc::Shared<doc::Item>>& items, F& visit) {
    for (const doc::Shared<doc::Item>& it : items) it->walk(visit);
}

}  // namespace

std::string fill(const doc::Document& d, const doc::Item& item, const geom::Affine& groups, std::string_view tpl) {
    return doc::fill_caption(tpl, item.caption_source(d.assets, groups));
}

bool refresh_live(doc::Document& d) {
    std::vector<std::pair<doc::StoryId, std::string>> noted;
    for (const doc::Shared<doc::Spread>& spread : d.spreads) {
        auto visit = [&](const doc::Item& item) {
            if (!item.liveCaption) return;
            const doc::TextFrame* frame = item.content.text();
            if (!frame) return;
            const auto source = locate(d, spread.get(), item.liveCaption->source);
            if (!source) return;
            std::string text = fill(d, *source->item, source->groups, item.liveCaption->template_);
            const auto story = d.stories.find(frame->story);
            if (story == d.stories.end() || !story->second || story->second->text == text) return;
            noted.emplace_back(frame->story, std::move(text));
        };
        each_item(spread->items, visit);
    }
    for (auto& [id, text] : noted) {
        doc::Story* story = d.story_mut(id);
        story->replace(0, story->text.size(), text);
    }
    return !noted.empty();
}

EngineResult<json::Value> caption(Session& session, const json::Value& params) {
    auto listed = targets(session, params);
    if (!listed) return std::unexpected(listed.error());
    const std::string tpl = str_param(params, "text").value_or("{name}");
    const std::string position = str_param(params, "position").value_or("below");
    if (position != "below" && position != "above" && position != "left" && position != "right")
        return std::unexpected(bad(ID, said("unknown position `{}`", position)));
    const double offset = number_param(params, "offset").value_or(0.0);
    const double height = std::max(number_param(params, "height").value_or(24.0), 1.0);
    const bool live = bool_or(params, "live", false);
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    const std::optional<std::string> style = str_param(params, "style");
    if (style && std::ranges::none_of(state->doc->styles->paragraph,
                                      [&](const doc::ParagraphStyle& p) { return p.name == *style; }))
        return std::unexpected(bad(ID, said("no paragraph style `{}`", *style)));
    const doc::LayerId layer = state->active_layer.value_or(
        state->doc->layers.empty() ? doc::LayerId{} : state->doc->layers.front().id);

    return session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> {
        doc::ParaFormat format;
        format.style = style.value_or(d.styles->defaultParagraph);
        std::vector<doc::ItemId> made;
        std::vector<doc::ItemId> over;  // frames a caption lies over
        for (const doc::ItemId id : *listed) {
            const auto at = d.find(id);
            if (!at) continue;
            const geom::Affine groups = d.parent_xf(*at);
            const doc::Item& item = *d.item(id);
            const geom::Affine full = groups * item.xf;
            const geom::Rect path = item.path.bounds().value_or(geom::Rect{});
            geom::Rect box = geom::Rect::from_point(full.apply({path.x0, path.y0}));
            for (const geom::Point corner : {geom::Point{path.x1, path.y0}, geom::Point{path.x1, path.y1},
                                             geom::Point{path.x0, path.y1}})
                box = box.union_pt(full.apply(corner));
            std::string text = fill(d, item, groups, tpl);
            const auto wrap = item.wrap;  // `item` does not outlive the caption's insertion
            geom::Rect rect;
            if (position == "below") rect = {box.x0, box.y1 + offset, box.x1, box.y1 + offset + height};
            else if (position == "above") rect = {box.x0, box.y0 - offset - height, box.x1, box.y0 - offset};
            else if (position == "left") rect = {box.x0 - offset - SIDE_WIDTH, box.y0, box.x0 - offset, box.y1};
            else rect = {box.x1 + offset, box.y0, box.x1 + offset + SIDE_WIDTH, box.y1};
            // Offsets and items each within the geometry bound may still add up past it.
            if (!(std::abs(rect.x0) <= GEOMETRY_LIMIT && std::abs(rect.x1) <= GEOMETRY_LIMIT &&
                  std::abs(rect.y0) <= GEOMETRY_LIMIT && std::abs(rect.y1) <= GEOMETRY_LIMIT))
                return std::unexpected(bad(ID, "a caption there would lie beyond the pasteboard"));
            // A caption stays beside its picture; over another frame there, the answer says so. A
            // text frame whose text keeps clear of the caption's wrap (the picture's, taken below)
            // is not covered: that is the body column the picture stands in.
            if (at->spread.kind == doc::SpreadRef::Kind::Doc && !at->path.empty())
                for (const doc::ItemId under : layout::frames_under(d, at->spread.index, rect)) {
                    if (under == d.spreads[at->spread.index]->items[at->path.front()]->id) continue;
                    const doc::Item* other = d.item(under);
                    const doc::TextFrame* text = other ? other->content.text() : nullptr;
                    if (text && wrap.mode != doc::WrapMode::None && !text->options.ignoreWrap) continue;
                    over.push_back(under);
                }
            auto frame = d.add_text_frame(at->spread, rect, layer, text, format);
            if (!frame) return std::unexpected(EngineError(frame.error()));
            if (live) d.item_mut(frame->first)->liveCaption = doc::LiveCaption{id, tpl};
            // The caption takes its picture's text wrap, so that body text keeps clear of both;
            // its own text is not pushed away by the picture's wrap it lies in.
            if (wrap.mode != doc::WrapMode::None) {
                doc::Item& made_item = *d.item_mut(frame->first);
                made_item.wrap = wrap;
                if (doc::TextFrame* tf = made_item.content.text()) tf->options.ignoreWrap = true;
            }
            made.push_back(frame->first);
        }
        if (made.empty()) return std::unexpected(bad(ID, "nothing to caption"));
        sel = doc::Selection{};
        sel.items = made;
        json::Value ids = json::Value::array();
        for (const doc::ItemId id : made) ids.push_back(id.value);
        json::Value out{{"ids", std::move(ids)}};
        if (!over.empty()) {
            json::Value list = json::Value::array();
            for (const doc::ItemId id : over) list.push_back(id.value);
            out["over"] = std::move(list);
            out["warnings"] = json::Value::array({"a caption lies over another frame: move one of them"});
        }
        return out;
    });
}

}  // namespace brivane::engine::cmd::captions
