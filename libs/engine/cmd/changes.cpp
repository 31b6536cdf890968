/*
 * Keeps tracked insertions and deletions as marks on the character format of story runs, and
 * settles them by accepting or rejecting. Accepting removes the text marked Deleted and unmarks
 * the Inserted text; rejecting does the reverse. `one` settles the run at a given offset, while
 * `all` hands each story that has marks to `resolve`. Offsets are byte positions that move when
 * text is removed, so removals run from the end of the text towards its start, and a text
 * selection is limited to the new text afterwards. The commands make their changes inside
 * `session.edit`.
 */
#include "engine/cmd/changes.h"

#include <algorithm>
#include <optional>
#include <ranges>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/story.h"
#include "engine/cmd/families.h"
#include "engine/cmd/text.h"
#include "engine/session.h"

namespace brivane::engine::cmd::changes {

// Turns a deletion of [start, end) into marks, except that text which is itself a tracked
// insertion is really removed. Returns the end of what is left of the range. In "abcdef" with "cd"
// marked Inserted, deleting 1 to 5 removes "cd", marks "be" as Deleted and returns 3. An empty or
// reversed range changes nothing and returns `start`.
std::size_t mark_deleted(doc::Story& story, std::size_t start, std::size_t end) {
    if (start >= end) return start;
    // Collected first, because deleting text changes the runs that this loop walks.
    std::vector<std::pair<std::size_t, std::size_t>> inserted;
    for (const doc::RunSpan run : story.runs()) {
        if (run.format->over->change != doc::ChangeMark::Inserted) continue;
        // Cuts the run to the requested range, so that an insertion reaching beyond it loses only
        // the part inside.
        const std::size_t s = std::max(run.start, start);
        const std::size_t e = std::min(run.end, end);
        if (s < e) inserted.emplace_back(s, e);
    }
    // Last range first: a removal moves only the text behind it, so the offsets still to be used
    // stay right.
    for (const auto& [s, e] : std::views::reverse(inserted)) {
        story.delete_(s, e);
        end -= e - s;
    }
    // Nothing is left to mark when the whole range was inserted text.
    if (start < end)
        story.format_chars(start, end, [](doc::CharFormat& f) { f.over.mut().change = doc::ChangeMark::Deleted; });
    return end;
}

namespace {

bool is_change(const std::optional<doc::ChangeMark>& mark) {
    // An unset mark equals neither value, so unmarked text gives false.
    return mark == doc::ChangeMark::Inserted || mark == doc::ChangeMark::Deleted;
}

void unmark(doc::CharFormat& f) {
    // `mut()` is called only when there is a mark to take away, so formats without one are not
    // touched.
    if (f.over->change) f.over.mut().change.reset();
}

// The text selection keeps its offsets within the text it addresses.
void keep_selection(const doc::Document& d, doc::Selection& sel) {
    if (!sel.text) return;
    const doc::Story* text = d.text_story(sel.text->story, sel.text->cell);
    if (!text) return;
    sel.text->anchor = text::limit_offset(text->text, sel.text->anchor);
    sel.text->focus = text::limit_offset(text->text, sel.text->focus);
}

EngineResult<json::Value> track(Session& session, const json::Value& params) {
    const DocState* s = session.active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    const json::Value* on = member(params, "on");
    // Only a real boolean sets the state; a missing `on` or one of another type flips the current
    // setting.
    const bool value = on && on->is_boolean() ? on->get<bool>() : !s->doc->settings->trackChanges;
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        d.settings.mut().trackChanges = value;
        json::Value out = json::Value::object();
        out["on"] = value;
        return out;
    });
}

EngineResult<json::Value> list(Session& session, const json::Value&) {
    const DocState* s = session.active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    json::Value out = json::Value::array();
    for (const auto& [id, story] : s->doc->stories)
        for (const doc::RunSpan run : story->runs()) {
            const std::optional<doc::ChangeMark>& mark = run.format->over->change;
            if (!is_change(mark)) continue;
            json::Value entry = json::Value::object();
            entry["story"] = id.value;
            // This offset can be passed as `start` to `changes.accept` or `changes.reject`, as
            // long as no edit has moved the text in between.
            entry["start"] = run.start;
            entry["end"] = run.end;
            entry["kind"] = mark == doc::ChangeMark::Inserted ? "inserted" : "deleted";
            entry["text"] = story->text.substr(run.start, run.end - run.start);
            out.push_back(std::move(entry));
        }
    return out;
}

EngineResult<json::Value> accept(Session& session, const json::Value& params) { return one(session, params, true); }
EngineResult<json::Value> reject(Session& session, const json::Value& params) { return one(session, params, false); }

EngineResult<json::Value> all(Session& session, const json::Value& params, bool accept) {
    // Without `story` every story is settled. An id that no story has is no error here: the answer
    // is 0 changes.
    const std::optional<std::uint64_t> only = id_param(params, "story");
    return session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> {
        std::size_t count = 0;
        // The ids are copied out so that `d.stories` is not being walked while `story_mut` is
        // called.
        std::vector<doc::StoryId> ids;
        for (const auto& [id, story] : d.stories)
            if (!only || id.value == *only) ids.push_back(id);
        for (const doc::StoryId id : ids) {
            const doc::Story& seen = *d.story(id);
            // A story without marks is left shared: resolving it would change nothing.
            bool marked = false;
            for (const doc::RunSpan run : seen.runs()) marked = marked || run.format->over->change.has_value();
            if (marked) count += resolve(*d.story_mut(id), accept);
        }
        // Done after the loop, because the limits come from the final texts.
        keep_selection(d, sel);
        json::Value out = json::Value::object();
        out["changes"] = count;
        return out;
    });
}

EngineResult<json::Value> accept_all(Session& session, const json::Value& params) { return all(session, params, true); }
EngineResult<json::Value> reject_all(Session& session, const json::Value& params) {
    return all(session, params, false);
}

}  // namespace

std::vector<doc::ByteRange> ranges(const doc::Story& story, doc::ChangeMark mark) {
    std::vector<doc::ByteRange> out;
    for (const doc::RunSpan run : story.runs())
        if (run.format->over->change == mark) out.push_back({run.start, run.end});
    // From the end of the text to its start, so that a caller can delete them one by one: with
    // marks at 2 to 4 and 8 to 9, removing 8 to 9 first leaves 2 to 4 valid.
    std::ranges::reverse(out);
    return out;
}

// Settles every change of the story and returns how many marked runs it had. Given "oldnew" with
// "old" Deleted and "new" Inserted, accepting leaves "new", rejecting leaves "old", and both
// return 2.
std::size_t resolve(doc::Story& story, bool accept) {
    std::size_t count = 0;
    // Counted before the removal, which takes some of the marked runs away.
    for (const doc::RunSpan run : story.runs())
        if (is_change(run.format->over->change)) ++count;
    for (const doc::ByteRange& r : ranges(story, accept ? doc::ChangeMark::Deleted : doc::ChangeMark::Inserted))
        story.delete_(r.start, r.end);
    // The marks still present belong to text that stays. The length is read after the removals, so
    // the range fits the shortened text.
    story.format_chars(0, story.text.size(), unmark);
    return count;
}

// Settles only the run that holds `start`, so a change split into several runs by its formatting
// takes one call for each.
EngineResult<json::Value> one(Session& session, const json::Value& params, bool accept) {
    const std::string_view cmd = accept ? "changes.accept" : "changes.reject";
    const std::optional<std::uint64_t> id = id_param(params, "story");
    if (!id) return std::unexpected(bad(cmd, "`story` required"));
    const std::optional<std::uint64_t> start = id_param(params, "start");
    if (!start) return std::unexpected(bad(cmd, "`start` required"));
    return session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> {
        if (!d.story(doc::StoryId{*id})) return std::unexpected(bad(cmd, "no such story"));
        std::optional<doc::RunSpan> hit;
        // The end is exclusive: a run from 5 to 8 is found by 5, 6 or 7, but not by 8.
        for (const doc::RunSpan run : d.story(doc::StoryId{*id})->runs())
            if (run.start <= *start && *start < run.end) {
                hit = run;
                break;
            }
        if (!hit || !is_change(hit->format->over->change)) return std::unexpected(bad(cmd, "no change there"));
        // The text is removed when a deletion is accepted (true == true) or an insertion is
        // rejected (false == false). In the two mixed cases it stays and only loses its mark.
        const bool goes = (hit->format->over->change == doc::ChangeMark::Deleted) == accept;
        // Copied before the story is edited; after that the runs are no longer the ones found
        // above, and `hit->format` should not be read.
        const std::size_t s = hit->start;
        const std::size_t e = hit->end;
        doc::Story& story = *d.story_mut(doc::StoryId{*id});
        if (goes) story.delete_(s, e);
        else story.format_chars(s, e, unmark);
        // Only a selection in this story's own text can be left past its end; one in a table cell
        // addresses the cell's text, which this edit does not change.
        if (sel.text && sel.text->story == story.id && !sel.text->cell) {
            sel.text->anchor = text::limit_offset(story.text, sel.text->anchor);
            sel.text->focus = text::limit_offset(story.text, sel.text->focus);
        }
        json::Value out = json::Value::object();
        // The run's offsets as they were before the edit, also when its text has been removed.
        out["start"] = s;
        out["end"] = e;
        return out;
    });
}

// An open document is enough for these rows, since the parameters and not the selection name the
// text. `changes.list` only reads, so it sets neither `logged` nor `edits`.
Rows specs() {
    return {
        {.id = "changes.track",
         .label = "Track Changes",
         .menu = {"Type", "Track Changes"},
         .params = "{on?: bool (default: toggle)}",
         .enabled = has_doc,
         .run = track,
         .logged = true,
         .edits = true},
        {.id = "changes.list",
         .label = "Changes",
         .params = "{} → [{story, start, end, kind: inserted|deleted, text}]",
         .enabled = has_doc,
         .run = list},
        {.id = "changes.accept",
         .label = "Accept Change",
         .params = "{story: id, start: index} — the change at that position",
         .enabled = has_doc,
         .run = accept,
         .logged = true,
         .edits = true},
        {.id = "changes.reject",
         .label = "Reject Change",
         .params = "{story: id, start: index} — the change at that position",
         .enabled = has_doc,
         .run = reject,
         .logged = true,
         .edits = true},
        {.id = "changes.acceptAll",
         .label = "Accept All Changes",
         .menu = {"Type", "Track Changes"},
         .params = "{story?: id} — deleted text goes, added text stays",
         .enabled = has_doc,
         .run = accept_all,
         .logged = true,
         .edits = true},
        {.id = "changes.rejectAll",
         .label = "Reject All Changes",
         .menu = {"Type", "Track Changes"},
         .params = "{story?: id} — added text goes, deleted text comes back",
         .enabled = has_doc,
         .run = reject_all,
         .logged = true,
         .edits = true},
    };
}

}  // namespace brivane::engine::cmd::changes
