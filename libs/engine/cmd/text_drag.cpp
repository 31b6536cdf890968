// Ending a press in text: a drag that started in the selected text drops it at the point.

#include <algorithm>

#include <nlohmann/json.hpp>

#include "doc/story.h"
#include "engine/cmd/text_common.h"
#include "engine/session.h"

namespace brivane::engine::cmd::text {

// Finishes a press that left text_dragging set, and answers null when none did. Without movement
// it counts as a click: the selection is dropped and place sets the caret. With movement the
// selected range is moved or copied to the point, within the same story and cell only, and the
// inserted piece becomes the new selection.
EngineResult<json::Value> release(Session& session, const json::Value& params) {
    const bool pending = session.text_dragging;
    // Cleared before any check, so a release that fails still ends the press.
    session.text_dragging = false;
    if (!pending) return json::Value(nullptr);
    const std::optional<std::uint64_t> frame = id_param(params, "frame");
    if (!frame) return std::unexpected(bad("text.release", "missing frame"));
    const geom::Point point = point_param(params, "point").value_or(geom::Point(0, 0));
    const bool moved =
        params.is_object() && params.contains("moved") && params["moved"].is_boolean() && params["moved"].get<bool>();

    if (!moved) {
        DocState* s = session.active_state();
        if (!s) return std::unexpected(EngineError::no_document());
        s->selection.text.reset();
        json::Value click = json::Value::object();
        click["frame"] = *frame;
        click["point"] = json::Value::array({point.x, point.y});
        return place(session, click, false);
    }

    const bool copy = bool_or(params, "copy", false);
    const DocState* s = session.active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    if (!s->selection.text) return json::Value(nullptr);
    const doc::TextSel t = *s->selection.text;
    const std::optional<TextHit> hit = hit_byte(session, doc::ItemId{*frame}, point.x, point.y);
    if (!hit || hit->story != t.story || hit->cell != t.cell) return json::Value(nullptr);
    if (const doc::Story* story = s->doc->text_story(t.story, t.cell)) {
        const auto [lo, hi] = limited_range(text_of(*story), t);
        const std::size_t at = limit_offset(text_of(*story), hit->pos);
        // A move into its own range changes nothing, while a copy may land there. The end is not
        // part of the range: dropping at `hi` goes through and puts the text back where it was.
        if (!copy && lo <= at && at < hi) return json::Value(nullptr);
    }

    return session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> {
        doc::Story* story = d.text_story_mut(t.story, t.cell);
        if (!story) return std::unexpected(no_such_story(t.story));
        const auto [lo, hi] = limited_range(text_of(*story), t);
        std::size_t at = limit_offset(text_of(*story), hit->pos);
        // Taken before the deletion below, which removes this range from the story.
        const doc::Story piece = story->extract(lo, hi);
        const std::size_t length = text_of(piece).size();
        if (!copy) {
            story->delete_(lo, hi);
            // Deleting shifts later text left. With lo 5, hi 9 and a drop at 12, `at` becomes 12 -
            // min(7, 4) = 8.
            if (at > lo) at -= std::min(at - lo, hi - lo);
        }
        const std::size_t end = story->insert_story(at, piece);
        sel.text =
            doc::TextSel{.story = t.story, .anchor = at, .focus = end, .frame = doc::ItemId{*frame}, .cell = t.cell};
        json::Value out = json::Value::object();
        // The length is reported under this key for a copy as well.
        out["moved"] = length;
        out["at"] = at;
        return out;
    });
}

Rows drag_rows() {
    return {
        {.id = "text.release",
         .label = "Release",
         .params = "{frame: id, point: [x,y], moved: bool, copy?: bool} — ends a press in text: a drag that started "
                   "in the selected text moves (copy: duplicates) it to the point; a click places the caret",
         .enabled = has_doc,
         .run = release,
         .logged = true,
         .edits = true},
    };
}

}  // namespace brivane::engine::cmd::text
