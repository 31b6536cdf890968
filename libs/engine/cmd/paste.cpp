// Pasting the engine's clipboard: objects onto the first spread, objects into a frame, and text
// (anchored objects, the formatted fragment or plain text) at the insertion point.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "doc/anchored.h"
#include "doc/item/item.h"
#include "doc/story.h"
#include "engine/cmd/anchored.h"
#include "engine/cmd/edit.h"
#include "engine/cmd/object.h"
#include "engine/cmd/spec.h"
#include "engine/cmd/text.h"
#include "engine/session.h"

namespace brivane::engine::cmd::edit {

namespace {

// The identifiers of the items on the clipboard document's first spread, in their order there.
std::vector<doc::ItemId> clip_items(const doc::Document& clip) {
    std::vector<doc::ItemId> ids;
    if (!clip.spreads.empty())
        for (const auto& item : clip.spreads.front()->items) ids.push_back(item->id);
    return ids;
}

EngineError no_such_story(doc::StoryId story) {
    return EngineError::from(doc::DocError(doc::DocError::NoSuchStory{story}));
}

// The selected range of `t` in `text`, smaller end first, both on character starts.
std::pair<std::size_t, std::size_t> range_in(const doc::StoryText& text, const doc::TextSel& t) {
    const std::size_t a = text::limit_offset(text, t.anchor);
    const std::size_t b = text::limit_offset(text, t.focus);
    return {std::min(a, b), std::max(a, b)};
}

bool finite(const geom::Rect& r) {
    return std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) && std::isfinite(r.y1);
}

// The union of the items' bounds, leaving out a bound that is not a number; none without one.
template <class Items, class Bounds>
std::optional<geom::Rect> joint_bounds(const Items& items, Bounds bounds_of) {
    std::optional<geom::Rect> all;
    for (const auto& item : items) {
        const geom::Rect b = bounds_of(item);
        if (!finite(b)) continue;
        all = all ? geom::Rect{std::min(all->x0, b.x0), std::min(all->y0, b.y0), std::max(all->x1, b.x1),
                               std::max(all->y1, b.y1)}
                  : b;
    }
    return all;
}

// `text` with "\r\n" and then every lone "\r" turned into "\n".
std::string unix_lines(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') out += text[i];
        else {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        }
    }
    return out;
}

// `text` with every "\r\n" turned into "\n", as a text copied here reads back from the system.
std::string crlf_to_lf(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

EngineResult<json::Value> insert_plain(Session& session, std::string_view text) {
    return session.execute("text.insert", json::Value{{"raw", true}, {"text", unix_lines(text)}});
}

// Copies of the clipboard's first-spread items anchored inline at the insertion point. Each copy
// takes fresh identifiers from the document, bringing its stories and assets, so pasting again
// never repeats an identifier.
EngineResult<json::Value> paste_anchored(Session& session, const DocPtr& clip) {
    return session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> {
        doc::TextSel& t = *sel.text;
        doc::Story* target = d.story_mut(t.story);
        if (!target) return std::unexpected(no_such_story(t.story));
        std::size_t pos = 0;
        {
            doc::Story& story = *target;
            const auto [lo, hi] = range_in(story.text, t);
            story.delete_(lo, hi);
            pos = lo;
        }
        object::StoryTable stories;
        std::vector<doc::Item> items;
        for (const auto& source : clip->spreads.front()->items) {
            doc::Item copy = *source;
            object::renumber(d, *clip, copy, stories);
            items.push_back(std::move(copy));
        }
        const std::size_t count = items.size();
        auto end = anchored::anchor_items(d, t.story, pos, std::move(items), doc::AnchorPosition{});
        if (!end) return std::unexpected(EngineError::from(end.error()));
        pos = *end;
        t.anchor = t.focus = pos;
        return json::Value{{"anchored", count}, {"pos", pos}};
    });
}

EngineResult<json::Value> paste_formatted(Session& session, const doc::Story& stored) {
    return session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> {
        doc::TextSel& t = *sel.text;
        // No table, footnote or cross-reference enters a cell or a note.
        const doc::Story fragment = t.cell ? strip_objects(stored) : stored;
        doc::Story* story = d.text_story_mut(t.story, t.cell);
        if (!story) return std::unexpected(no_such_story(t.story));
        const auto [lo, hi] = range_in(story->text, t);
        story->delete_(lo, hi);
        const std::size_t end = story->insert_story(lo, fragment);
        t.anchor = t.focus = end;
        return json::Value{{"formatted", true}, {"pos", end}};
    });
}

std::optional<geom::Rect> clip_bounds(const doc::Document& clip) {
    if (clip.spreads.empty()) return std::nullopt;
    return joint_bounds(clip.spreads.front()->items, [](const auto& item) { return item->bounds(); });
}

}  // namespace

geom::Vec2 page_shift(const doc::Document& clip, const doc::Document& target, doc::SpreadRef spread) {
    const doc::Spread* to = target.spread(spread);
    const std::optional<geom::Rect> all = clip_bounds(clip);
    if (!to || to->pages.empty() || clip.spreads.empty() || clip.spreads.front()->pages.empty() || !all)
        return {0.0, 0.0};
    const doc::Spread& from = *clip.spreads.front();
    const std::size_t k = from.page_at_x((all->x0 + all->x1) / 2).value_or(0);
    const doc::Page& page = from.pages[k];
    const auto same_side = std::ranges::find_if(to->pages, [&](const doc::Page& p) { return p.side == page.side; });
    const doc::Page& onto = same_side != to->pages.end() ? *same_side : to->pages[std::min(k, to->pages.size() - 1)];
    return {onto.x - page.x, 0.0};
}

EngineResult<json::Value> paste_objects(Session& session, doc::SpreadRef spread, std::optional<geom::Point> at,
                                        geom::Vec2 shift) {
    const DocPtr clip = session.clipboard;
    if (!clip) return std::unexpected(bad("edit.paste", "clipboard is empty"));
    const std::vector<doc::ItemId> ids = clip_items(*clip);
    if (at)
        if (const std::optional<geom::Rect> all = clip_bounds(*clip))
            shift = {at->x - (all->x0 + all->x1) / 2, at->y - (all->y0 + all->y1) / 2};
    return session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> {
        if (!d.spread(spread)) return std::unexpected(bad("edit.paste", "no such spread"));
        auto made = object::duplicate_from(d, *clip, ids, spread, shift);
        if (!made) return std::unexpected(made.error());
        // A pasted frame's endnotes are shown, as a pasted reference's are.
        sel = doc::Selection{};
        sel.items = *made;
        json::Value list = json::Value::array();
        for (doc::ItemId id : *made) list.push_back(id.value);
        return json::Value{{"ids", std::move(list)}};
    });
}

EngineResult<json::Value> paste_into(Session& session, const json::Value& params) {
    const DocPtr clip = session.clipboard;
    const auto no_objects = [] { return std::unexpected(bad("edit.pasteInto", "the clipboard holds no objects")); };
    if (!clip) return no_objects();
    std::optional<doc::ItemId> target;
    if (auto id = id_param(params, "id")) target = doc::ItemId{*id};
    else {
        const DocState* state = session.active_state();
        if (!state) return std::unexpected(EngineError::no_document());
        if (state->selection.items.size() != 1)
            return std::unexpected(bad("edit.pasteInto", "select one frame to paste into"));
        target = state->selection.items.front();
    }
    const std::vector<doc::ItemId> ids = clip_items(*clip);
    if (ids.empty()) return no_objects();
    return session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> {
        const auto at = d.find(*target);
        const doc::Item* frame = at ? object::item_at(d, *at) : nullptr;
        if (!frame) return std::unexpected(EngineError::from(doc::DocError(doc::DocError::NoSuchItem{*target})));
        if ((frame->shape == doc::Shape::Group && frame->content.group()) || frame->content.text())
            return std::unexpected(
                bad("edit.pasteInto", "paste into a graphic or empty frame (not a group or text frame)"));
        // Drawn inside the frame, each object must land where it was copied from.
        const auto inverse = (d.parent_xf(*at) * frame->xf).inverse();
        if (!inverse) return std::unexpected(bad("edit.pasteInto", "the object's transform can't be inverted"));
        const geom::Rect box = frame->bounds();
        auto made = object::duplicate_from(d, *clip, ids, at->spread, {0.0, 0.0});
        if (!made) return std::unexpected(made.error());
        std::vector<doc::Item> taken;
        for (doc::ItemId id : *made) {
            auto item = object::remove_item_keep_story(d, id);
            if (!item) return std::unexpected(item.error());
            taken.push_back(std::move(*item));
        }
        const std::optional<geom::Rect> all = joint_bounds(taken, [](const doc::Item& item) { return item.bounds(); });
        geom::Vec2 shift{0.0, 0.0};
        if (all && finite(box)) {
            const double w = std::min(all->x1, box.x1) - std::max(all->x0, box.x0);
            const double h = std::min(all->y1, box.y1) - std::max(all->y0, box.y0);
            if (!(w > 0.0 && h > 0.0))
                shift = {(box.x0 + box.x1) / 2 - (all->x0 + all->x1) / 2, (box.y0 + box.y1) / 2 - (all->y0 + all->y1) / 2};
        }
        doc::Content::Group group;
        for (doc::Item& item : taken) {
            item.xf = *inverse * geom::Affine::translate(shift) * item.xf;
            if (!object::finite_item(item))
                return std::unexpected(bad("edit.pasteInto", "the object's transform can't be inverted"));
            group.items.push_back(std::make_shared<doc::Item>(std::move(item)));
        }
        const std::size_t n = group.items.size();
        // Earlier pasted objects are dropped as removing them would: a text frame among them
        // leaves its story's thread (a story left without frames goes), so that no story names a
        // frame that is gone.
        if (const doc::Content::Group* held = d.item(*target)->content.group()) {
            std::vector<doc::ItemId> earlier;
            for (const auto& member : held->items) earlier.push_back(member->id);
            for (const doc::ItemId id : earlier)
                if (auto removed = d.remove_item(id); !removed) return std::unexpected(EngineError::from(removed.error()));
        }
        d.item_mut(*target)->content = doc::Content(std::move(group));
        sel = doc::Selection{};
        sel.items = {*target};
        return json::Value{{"id", target->value}, {"items", n}};
    });
}

EngineResult<json::Value> paste_text(Session& session, std::optional<std::string> text, bool objects) {
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    if (!state->selection.text) return std::unexpected(bad("edit.paste", "no insertion point"));
    const bool targeted = state->selection.text->cell.has_value();
    const auto empty = [] { return std::unexpected(bad("edit.paste", "clipboard is empty")); };
    const std::optional<TextClipboard> copied = session.text_clipboard;
    if (!objects) {
        if (text) return insert_plain(session, *text);
        if (copied) return insert_plain(session, copied->text);
        return empty();
    }
    const DocPtr clip = session.clipboard;
    const bool objects_at_caret =
        !copied && !targeted && clip && !clip->spreads.empty() && !clip->spreads.front()->items.empty();
    // Copied objects go into the text as anchored objects, which hold no text frame at any depth
    // (a frame's story would name a frame that no spread holds).
    const auto anchorable = [](const auto& item) { return anchored::check_item(*item); };
    if (objects_at_caret && std::ranges::all_of(clip->spreads.front()->items, anchorable))
        return paste_anchored(session, clip);
    if (!copied) {
        if (text) return insert_plain(session, *text);
        if (objects_at_caret)
            return std::unexpected(
                bad("edit.paste", "a text frame can't be anchored in text; paste it outside the text"));
        return empty();
    }
    if (text && crlf_to_lf(*text) != copied->text) return insert_plain(session, *text);
    return paste_formatted(session, *copied->story);
}

}  // namespace brivane::engine::cmd::edit
