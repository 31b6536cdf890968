// Linked stories: a copy of another story of the document that remembers its parent and the
// parent's revision at the last copy, so that it can tell it is out of date and be copied again.

#include <algorithm>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/anchored.h"
#include "doc/document.h"
#include "doc/notes.h"
#include "doc/story.h"
#include "doc/table.h"
#include "engine/cmd/families.h"
#include "engine/cmd/object.h"
#include "engine/session.h"

namespace brivane::engine::cmd::linked {

EngineError no_story(doc::StoryId id) { return bad("story.link", said("no story {}", id.value)); }

// Makes `child` a fresh copy of `parent`'s content, linked to the parent's current revision. The
// copy keeps its own id and frames. Its anchored objects, in its text, its table cells and its
// notes, take fresh identifiers, so that no item id is held twice in the document.
// Whether the story holds anchored objects in its text, its table cells or its notes.
bool has_objects(const doc::Story& story) {
    if (!story.objects.empty()) return true;
    for (const auto& [id, table] : story.tables)
        if (table)
            for (const doc::Cell& cell : table->cells)
                if (has_objects(cell.text)) return true;
    for (const auto& note : story.notes)
        if (note && has_objects(note->text)) return true;
    return false;
}

// Gives every anchored object in the story's text, table cells and notes fresh identifiers;
// only the parts that hold objects are made private, and nothing else changes.
void renumber_objects(doc::Document& d, doc::Story& story, object::StoryTable& stories) {
    for (std::size_t k = 0; k < story.objects.size(); ++k)
        if (story.objects[k]) object::renumber(d, d, doc::make_mut(story.objects.mut(k)).item, stories);
    story.tables.update_if(
        [](const doc::Shared<doc::Table>& table) {
            return table && std::ranges::any_of(table->cells, [](const doc::Cell& c) { return has_objects(c.text); });
        },
        [&](doc::Shared<doc::Table>& table) {
            for (doc::Cell& cell : doc::make_mut(table).cells)
                if (has_objects(cell.text)) renumber_objects(d, cell.text.mut(), stories);
        });
    for (std::size_t k = 0; k < story.notes.size(); ++k)
        if (story.notes[k] && has_objects(story.notes[k]->text))
            renumber_objects(d, doc::make_mut(story.notes.mut(k)).text, stories);
}

EngineResult<void> copy_into(doc::Document& d, doc::StoryId parent, doc::StoryId child) {
    const doc::Story* from = d.story(parent);
    if (!from) return std::unexpected(no_story(parent));
    if (!d.story(child)) return std::unexpected(no_story(child));
    // A whole copy of the parent (which may be the child itself) that keeps the child's own id,
    // frames and source of anchor ids.
    doc::Story copy = *from;
    const std::uint64_t parent_rev = from->rev;
    doc::Story& to = *d.story_mut(child);
    copy.id = to.id;
    copy.frames = std::move(to.frames);
    copy.anchorIds = std::move(to.anchorIds);
    const std::uint64_t rev = to.rev;
    to = std::move(copy);
    object::StoryTable stories;
    renumber_objects(d, to, stories);
    to.rev = rev + 1;
    to.link = doc::StoryLink{parent, parent_rev};
    return {};
}

bool out_of_date(const doc::Document& d, const doc::StoryLink& link) {
    const doc::Story* parent = d.story(link.first);
    return !parent || parent->rev != link.second;
}

EngineResult<json::Value> place_and_link(Session& session, const json::Value& params) {
    constexpr std::string_view ID = "story.placeAndLink";
    const auto parent = id_param(params, "story");
    if (!parent) return std::unexpected(bad(ID, "missing story"));
    const auto rect = rect_param(params, "rect");
    if (!rect) return std::unexpected(bad(ID, "missing rect"));
    const doc::SpreadRef spread = spread_param(params, "spread").value_or(doc::SpreadRef::doc(0));
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    const doc::LayerId layer =
        state->active_layer.value_or(state->doc->layers.empty() ? doc::LayerId{} : state->doc->layers.front().id);
    return session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> {
        const doc::StoryId from{*parent};
        if (!d.story(from)) return std::unexpected(bad(ID, said("no story {}", from.value)));
        auto made = d.add_text_frame(spread, *rect, layer, "", doc::ParaFormat{});
        if (!made) return std::unexpected(EngineError::from(made.error()));
        if (auto copied = copy_into(d, from, made->second); !copied) return std::unexpected(copied.error());
        sel = doc::Selection{};
        sel.items = {made->first};
        return json::Value{{"id", made->first.value}, {"story", made->second.value}};
    });
}

EngineResult<json::Value> links(Session& session, const json::Value&) {
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    json::Value out = json::Value::array();
    for (const auto& [id, story] : state->doc->stories) {
        if (!story || !story->link) continue;
        out.push_back({{"story", id.value},
                       {"parent", story->link->first.value},
                       {"outOfDate", out_of_date(*state->doc, *story->link)}});
    }
    return out;
}

EngineResult<json::Value> update_link(Session& session, const json::Value& params) {
    const auto only = id_param(params, "story");
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        std::vector<std::pair<doc::StoryId, doc::StoryId>> pairs;  // (child, parent)
        for (const auto& [id, story] : d.stories) {
            if (!story || !story->link) continue;
            if (only) {
                if (id.value == *only) pairs.emplace_back(id, story->link->first);
            } else if (d.story(story->link->first) && out_of_date(d, *story->link)) {
                pairs.emplace_back(id, story->link->first);
            }
        }
        for (const auto& [child, parent] : pairs)
            if (auto copied = copy_into(d, parent, child); !copied) return std::unexpected(copied.error());
        return json::Value{{"updated", pairs.size()}};
    });
}

EngineResult<json::Value> unlink(Session& session, const json::Value& params) {
    constexpr std::string_view ID = "story.unlink";
    const auto id = id_param(params, "story");
    if (!id) return std::unexpected(bad(ID, "missing story"));
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        doc::Story* story = d.story_mut(doc::StoryId{*id});
        if (!story) return std::unexpected(bad(ID, "no such story"));
        story->link.reset();
        return json::Value();
    });
}

Rows specs() {
    return {
        {.id = "story.placeAndLink",
         .label = "Place and Link",
         .menu = {"Edit"},
         .params = "{story: id (parent), rect: [x0,y0,x1,y1], spread?: n|{kind,index}} — a new frame whose story "
                   "copies the parent and stays linked → {id, story}",
         .enabled = has_doc,
         .run = place_and_link,
         .logged = true,
         .edits = true},
        {.id = "story.links",
         .label = "Linked Stories",
         .params = "{} → [{story, parent, outOfDate}]",
         .enabled = has_doc,
         .run = links},
        {.id = "story.updateLink",
         .label = "Update Link",
         .params = "{story?: id (default: every out-of-date linked story)} — the child takes the parent's current "
                   "content (its own edits are replaced)",
         .enabled = has_doc,
         .run = update_link,
         .logged = true,
         .edits = true},
        {.id = "story.unlink",
         .label = "Unlink",
         .params = "{story: id}",
         .enabled = has_doc,
         .run = unlink,
         .logged = true,
         .edits = true},
    };
}

}  // namespace brivane::engine::cmd::linked
