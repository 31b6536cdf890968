// The story commands: a whole story addressed by its id rather than by the text selection.

#include <algorithm>
#include <memory>

#include <nlohmann/json.hpp>

#include "compose/cache.h"
#include "compose/composed.h"
#include "compose/story.h"
#include "doc/attrs/para_enums.h"
#include "doc/document.h"
#include "doc/story.h"
#include "engine/cmd/text.h"
#include "engine/session.h"
#include "json/record.h"
#include "json/utf8.h"

namespace brivane::engine::cmd::text {

namespace {

// Built from a `doc::DocError` and not with `bad`, so that an unknown story is reported in the
// same form as the errors `set_story_text` hands back from the document.
EngineError story_not_found(doc::StoryId story) {
    return EngineError::from(doc::DocError(doc::DocError::NoSuchStory{story}));
}

// A selection in the story's own text keeps its offsets within the changed text.
void keep_selection(doc::Selection& sel, const doc::Story& story) {
    // Offsets of a selection in a table cell count within the cell's text, so limiting them by the
    // story's own text would move them wrongly. Selections in other stories are unaffected by the
    // change.
    if (!sel.text || sel.text->cell || sel.text->story != story.id) return;
    sel.text->anchor = limit_offset(story.text, sel.text->anchor);
    sel.text->focus = limit_offset(story.text, sel.text->focus);
}

}  // namespace

// Joins two sources: the summary comes from the document's data, while `overset` and `lines` exist
// only once the story has been composed.
EngineResult<json::Value> story_get(Session& session, const json::Value& params) {
    const std::optional<doc::StoryId> id = story_of(session, params);
    if (!id) return std::unexpected(bad("story.get", "no story"));
    const DocState* s = session.active_state();
    std::optional<json::Value> summary = s->doc->story_summary(*id);
    // An id that names no story fails as the other story commands do.
    if (!summary) return std::unexpected(story_not_found(*id));
    // Without a session cache, or when it has no shared one, the story is composed on the spot and
    // the result is dropped after this call.
    const compose::Cache* cache = session.cache ? session.cache->shared_cache() : nullptr;
    const std::shared_ptr<const compose::ComposedStory> composed =
        cache ? cache->get(*s->doc, *id)
              : std::make_shared<const compose::ComposedStory>(compose::compose_story(*s->doc, *id));
    // Counts the lines over all the frames the story runs through: frames of 30 and 12 lines give
    // 42.
    std::size_t lines = 0;
    for (const compose::FrameText& frame : composed->frames) lines += frame.lines.size();
    (*summary)["overset"] = composed->overset ? json::Value(*composed->overset) : json::Value(nullptr);
    (*summary)["lines"] = lines;
    return std::move(*summary);
}

EngineResult<json::Value> story_set_direction(Session& session, const json::Value& params) {
    constexpr std::string_view CMD = "story.setDirection";
    const std::optional<doc::StoryId> id = story_of(session, params);
    if (!id) return std::unexpected(bad(CMD, "no story"));
    const json::Value* value = member(params, "direction");
    if (!value) return std::unexpected(bad(CMD, "missing direction"));
    // Parsed ahead of the edit, so a value that is no direction is refused with the parser's own
    // message before the document is touched.
    auto direction = json::from_value<doc::TextDirection>(*value);
    if (!direction) return std::unexpected(bad(CMD, direction.error().message()));
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        doc::Story* story = d.story_mut(*id);
        if (!story) return std::unexpected(story_not_found(*id));
        story->direction = *direction;
        ++story->rev;  // composed again even when the direction stays
        return json::Value(nullptr);
    });
}

EngineResult<json::Value> story_set_text(Session& session, const json::Value& params) {
    constexpr std::string_view CMD = "story.setText";
    const std::optional<std::uint64_t> id = id_param(params, "story");
    if (!id) return std::unexpected(bad(CMD, "missing story"));
    // A request without `text` empties the story; it is not refused.
    const std::string text = str_param(params, "text").value_or("");
    if (!json::utf8::valid(text)) return std::unexpected(bad(CMD, "text is not valid UTF-8"));
    return session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> {
        if (auto set = d.set_story_text(doc::StoryId{*id}, text); !set) return std::unexpected(EngineError::from(set.error()));
        // Has to follow the change, because the offsets are limited by the new text. The story can
        // be dereferenced, as setting its text has just succeeded.
        keep_selection(sel, *d.story(doc::StoryId{*id}));
        return json::Value(nullptr);
    });
}

EngineResult<json::Value> story_replace_range(Session& session, const json::Value& params) {
    constexpr std::string_view CMD = "story.replaceRange";
    const std::optional<std::uint64_t> id = id_param(params, "story");
    if (!id) return std::unexpected(bad(CMD, "missing story"));
    const std::uint64_t start = id_param(params, "start").value_or(0);
    // A missing end equals the start, which makes the request an insertion: `start` 5 alone
    // inserts at byte 5, and with neither given the text goes in at the beginning.
    const std::uint64_t end = id_param(params, "end").value_or(start);
    const std::string text = str_param(params, "text").value_or("");
    if (!json::utf8::valid(text)) return std::unexpected(bad(CMD, "text is not valid UTF-8"));
    return session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> {
        doc::Story* story = d.story_mut(doc::StoryId{*id});
        if (!story) return std::unexpected(story_not_found(doc::StoryId{*id}));
        // Both ends on character boundaries before the change, so that an insertion lands where
        // the deletion began.
        const std::size_t s = limit_offset(story->text, start);
        // An end before the start collapses to an empty range. In a text long enough, start 8 and
        // end 3 give 8 and 8, so nothing is deleted and the text is inserted at 8.
        const std::size_t e = std::max(s, limit_offset(story->text, end));
        story->replace(s, e, text);
        keep_selection(sel, *story);
        json::Value out = json::Value::object();
        // The new length in bytes, the unit that `start` and `end` use too; a character such as é
        // counts as 2.
        out["length"] = story->text.size();
        return out;
    });
}

}  // namespace brivane::engine::cmd::text
