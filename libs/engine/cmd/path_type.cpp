// Type on a path: turning an empty path, line or shape into a frame whose text runs along its
// outline, and changing or removing that text's placement.

#include <algorithm>
#include <string>

#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/story.h"
#include "engine/cmd/families.h"
#include "engine/session.h"
#include "json/record.h"
#include "json/utf8.h"

namespace brivane::engine::cmd::path_type {

namespace {

// Puts text on the outline of an object that has no content yet, and later adjusts or removes that
// placement. on_path makes a new story and gives the object a text frame carrying the path
// settings; path_options looks for an object that already holds such a frame and edits those
// settings or empties the object again. Both read their parameters first, so that a bad alignment
// is refused before the edit starts, and do all document work in the session.edit callback. The
// story and the frame name each other, and both sides of that link change in the same edit.
constexpr std::string_view ON_PATH = "type.onPath";
constexpr std::string_view OPTIONS = "type.pathOptions";

EngineError no_such_item(doc::ItemId id) { return EngineError::from(doc::DocError(doc::DocError::NoSuchItem{id})); }

// A negative start is taken as 0: -5 gives 0, while 12 stays 12.
double start_of(double value) { return std::max(value, 0.0); }

}  // namespace

// A missing align gives an empty optional, not an error, so on_path can fall back to the baseline
// while path_options leaves the alignment as it is. An unreadable one fails under the caller's
// command id.
EngineResult<std::optional<doc::PathAlign>> align_param(const json::Value& params, std::string_view id) {
    const json::Value* v = member(params, "align");
    if (!v) return std::nullopt;
    auto read = json::from_value<doc::PathAlign>(*v);
    if (!read) return std::unexpected(bad(id, said("align: {}", read.error().message())));
    return *read;
}

EngineResult<json::Value> on_path(Session& session, const json::Value& params) {
    const auto id = id_param(params, "id");
    if (!id) return std::unexpected(bad(ON_PATH, "missing id"));
    const std::string text = str_param(params, "text").value_or("");
    if (!json::utf8::valid(text)) return std::unexpected(bad(ON_PATH, "text is not valid UTF-8"));
    doc::PathType path;
    path.start = start_of(number_param(params, "start").value_or(0.0));
    path.flip = bool_or(params, "flip", false);
    auto align = align_param(params, ON_PATH);
    if (!align) return std::unexpected(align.error());
    path.align = align->value_or(doc::PathAlign::Baseline);
    const doc::ItemId target{*id};

    return session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> {
        const doc::Item* item = d.item(target);
        if (!item) return std::unexpected(no_such_item(target));
        // Text gets its own message; the next check turns away any other content, such as a group.
        if (item->content.text()) return std::unexpected(bad(ON_PATH, "the object already holds text"));
        if (!std::holds_alternative<doc::Content::Unassigned>(item->content.value))
            return std::unexpected(bad(ON_PATH, "type goes on empty paths, lines and shapes"));
        // nextId holds the last identifier given out, so it is raised before use: at 41, the story
        // becomes 42.
        d.nextId += 1;
        const doc::StoryId story{d.nextId};
        doc::Story made = doc::Story::with_text(story, text, doc::ParaFormat::default_());
        made.frames = {target};
        d.stories[story] = std::make_shared<doc::Story>(std::move(made));
        doc::TextFrameOptions options = doc::TextFrameOptions::default_();
        options.path = path;
        d.item_mut(target)->content = doc::Content(doc::TextFrame{story, std::move(options)});
        sel = doc::Selection{};
        // The insertion point goes after the last byte of the text, at 3 for "abc", and the object
        // selection is dropped.
        sel.text = doc::TextSel{.story = story, .anchor = text.size(), .focus = text.size(), .frame = target, .cell = std::nullopt};
        return json::Value{{"story", story.value}};
    });
}

EngineResult<json::Value> path_options(Session& session, const json::Value& params) {
    const DocState* state = session.active_state();
    std::optional<doc::ItemId> target;
    if (auto id = id_param(params, "id")) target = doc::ItemId{*id};
    else {
        if (!state) return std::unexpected(EngineError::no_document());
        // Without an id, the first selected object is the target; failing that, the first frame of
        // the story holding the insertion point.
        if (!state->selection.items.empty()) target = state->selection.items.front();
        else if (const auto& t = state->selection.text) {
            const doc::Story* story = state->doc->story(t->story);
            if (story && !story->frames.empty()) target = story->frames.front();
        }
        if (!target) return std::unexpected(bad(OPTIONS, "select type on a path"));
    }
    auto align = align_param(params, OPTIONS);
    if (!align) return std::unexpected(align.error());
    const json::Value* del = member(params, "delete");
    const bool remove = del && del->is_boolean() && del->get<bool>();
    const std::optional<double> start = number_param(params, "start");
    const json::Value* flip = member(params, "flip");

    return session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> {
        doc::Item* item = d.item_mut(*target);
        if (!item) return std::unexpected(no_such_item(*target));
        doc::TextFrame* frame = item->content.text();
        if (!frame || !frame->options.path) return std::unexpected(bad(OPTIONS, "not type on a path"));
        if (remove) {
            // The identifier is copied out first because `frame` points into the content replaced
            // on the next line.
            const doc::StoryId story = frame->story;
            item->content = doc::Content();
            // The story keeps its other frames; it goes only with its last one.
            if (doc::Story* s = d.story_mut(story)) {
                s->frames.erase(*target);
                if (s->frames.empty()) d.stories.erase(story);
            }
            // The insertion point may lie in the story just erased, so it goes too.
            sel.text.reset();
            return json::Value{{"deleted", true}};
        }
        doc::PathType& path = *frame->options.path;
        if (start) path.start = start_of(*start);
        if (flip && flip->is_boolean()) path.flip = flip->get<bool>();
        if (*align) path.align = **align;
        // The answer gives the settings now in force, so a start of -5 comes back as 0.
        return json::Value{{"start", path.start}, {"flip", path.flip}, {"align", json::to_value(path.align)}};
    });
}

}  // namespace brivane::engine::cmd::path_type
