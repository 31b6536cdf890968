// Footnote commands. A footnote is an entry of its story's `notes`, referenced by the k-th
// footnote mark of the story's text; a caret in a footnote's text carries the footnote address
// (`doc::CellAddr::footnote`). Every change runs inside `Session::edit`.

#include "engine/cmd/notes.h"

#include <string>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/notes.h"
#include "doc/story.h"
#include "engine/cmd/families.h"
#include "engine/cmd/text.h"
#include "engine/session.h"
#include "json/record.h"
#include "json/utf8.h"

namespace brivane::engine::cmd::notes {

namespace {

// Each constant serves twice, as a row's id in specs() and as the command named in that handler's
// refusals, so the two stay equal.
constexpr std::string_view INSERT = "footnote.insert";
constexpr std::string_view OPTIONS = "footnote.options";
constexpr std::string_view SET_TEXT = "footnote.setText";
constexpr std::string_view DELETE = "footnote.delete";
constexpr std::string_view GO_TO = "footnote.goToReference";

EngineError no_such_story(doc::StoryId story) {
    return EngineError::from(doc::DocError(doc::DocError::NoSuchStory{story}));
}

// The "text" parameter, verbatim; refused when a caller built it from bytes that are not UTF-8.
EngineResult<std::string> note_text(const json::Value& params, std::string_view id) {
    // An absent text counts as empty: an insert then makes a footnote without text, and a set-text
    // clears the one it names.
    std::string text = str_param(params, "text").value_or("");
    // Both callers run this before they open their edit, so a refused text touches no document.
    if (!json::utf8::valid(text)) return std::unexpected(bad(id, "text is not valid UTF-8"));
    return text;
}

// "story" and "id" of the set-text and delete commands.
EngineResult<std::pair<doc::StoryId, std::uint64_t>> story_and_id(const json::Value& params, std::string_view cmd) {
    // Tests presence alone; whether the story and the footnote exist is found out inside the edit.
    // A call lacking both is told about the story, which is read first.
    const auto story = id_param(params, "story");
    if (!story) return std::unexpected(bad(cmd, "missing story"));
    const auto id = id_param(params, "id");
    if (!id) return std::unexpected(bad(cmd, "missing id"));
    return std::pair{doc::StoryId{*story}, *id};
}

EngineResult<json::Value> insert(Session& session, const json::Value& params) {
    auto typed = note_text(params, INSERT);
    if (!typed) return std::unexpected(std::move(typed.error()));
    return session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> {
        // The offsets below are taken as positions in the story's own text and t.cell isn't looked
        // at; in_story_text is the condition that rules out a caret in a cell or another footnote.
        if (!sel.text) return std::unexpected(bad(INSERT, "no insertion point"));
        doc::TextSel& t = *sel.text;
        doc::Story* story = d.story_mut(t.story);
        if (!story) return std::unexpected(no_such_story(t.story));
        // The focus lies before the anchor in a selection made backwards, hence min and max:
        // anchor 9 and focus 4 give start 4 and end 9.
        const std::size_t start = text::limit_offset(story->text, std::min(t.anchor, t.focus));
        const std::size_t end = text::limit_offset(story->text, std::max(t.anchor, t.focus));
        // A selection is replaced by the reference. Deleting first is sound because the removed
        // text begins at `start`, so `start` still marks the place for the insertion.
        if (start < end) story->delete_(start, end);
        doc::ParaFormat format;
        format.style = d.footnoteOptions->paraStyle;
        const std::uint64_t id = story->insert_note(start, *typed, format);
        // `t` refers into the edit's selection, so these writes move the caret itself: into the
        // new footnote, behind its text. The offset is a byte count, as size() of the UTF-8 string
        // gives it.
        t.cell = doc::CellAddr::footnote(id);
        t.anchor = t.focus = typed->size();
        json::Value out = json::Value::object();
        out["story"] = t.story.value;
        out["id"] = id;
        return out;
    });
}

EngineResult<json::Value> list(Session& session, const json::Value& params) {
    const DocState* s = session.active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    // Without a story parameter the footnotes of all stories are listed; an id no story has yields
    // an empty array, not an error.
    const auto filter = id_param(params, "story");
    json::Value out = json::Value::array();
    for (const auto& [id, story] : s->doc->stories) {
        if (filter && id.value != *filter) continue;
        for (std::size_t k = 0; k < story->notes.size(); ++k) {
            const doc::Footnote& note = *story->notes[k];
            json::Value entry = json::Value::object();
            entry["story"] = id.value;
            entry["id"] = note.id;
            // Counts from 0 within its own story, and starts again for the next one.
            entry["index"] = k;
            // A note whose reference can't be located is still listed, with a null anchor.
            const auto anchor = story->note_anchor(note.id);
            entry["anchor"] = anchor ? json::Value(*anchor) : json::Value(nullptr);
            entry["text"] = note.text.text;
            out.push_back(std::move(entry));
        }
    }
    return out;
}

EngineResult<json::Value> set_text(Session& session, const json::Value& params) {
    const auto target = story_and_id(params, SET_TEXT);
    // Parameters are settled before the edit opens; the lookups that need the document follow
    // inside it.
    if (!target) return std::unexpected(target.error());
    auto text = note_text(params, SET_TEXT);
    if (!text) return std::unexpected(std::move(text.error()));
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        doc::Story* story = d.story_mut(target->first);
        if (!story) return std::unexpected(no_such_story(target->first));
        doc::Footnote* note = story->note_mut(target->second);
        if (!note) return std::unexpected(bad(SET_TEXT, said("no footnote {}", target->second)));
        // Replaces the whole range from 0 to the current size in place, so the note keeps its id
        // and its reference mark isn't touched.
        note->text.replace(0, note->text.text.size(), *text);
        return json::Value(nullptr);
    });
}

EngineResult<json::Value> delete_(Session& session, const json::Value& params) {
    const auto target = story_and_id(params, DELETE);
    if (!target) return std::unexpected(target.error());
    const doc::StoryId story_id = target->first;
    const std::uint64_t id = target->second;
    return session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> {
        doc::Story* story = d.story_mut(story_id);
        if (!story) return std::unexpected(no_such_story(story_id));
        // The footnote is looked up through its mark, since the mark's byte position is what the
        // deletion needs.
        const auto pos = story->note_anchor(id);
        if (!pos) return std::unexpected(bad(DELETE, said("no footnote {}", id)));
        // The mark takes three bytes of the text, the same width go_to_reference steps over. With
        // the mark at 10, bytes 10 to 12 go.
        story->delete_(*pos, *pos + 3);
        // A caret inside the deleted footnote would address a note that no longer exists. It
        // returns to the story's own text, at the spot the mark held.
        if (sel.text && sel.text->story == story_id && sel.text->cell == doc::CellAddr::footnote(id)) {
            sel.text->cell.reset();
            sel.text->frame.reset();
            sel.text->anchor = sel.text->focus = *pos;
        }
        return json::Value(nullptr);
    });
}

// Changes the selection only: no edit, no undo step.
EngineResult<json::Value> go_to_reference(Session& session, const json::Value&) {
    DocState* s = session.active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    if (!s->selection.text) return std::unexpected(bad(GO_TO, "no caret"));
    doc::TextSel& t = *s->selection.text;
    // A caret in a table cell has a cell address too, so is_footnote() has to be asked as well.
    if (!t.cell || !t.cell->is_footnote()) return std::unexpected(bad(GO_TO, "not in footnote text"));
    const doc::Story* story = s->doc->story(t.story);
    // For a footnote address, `row` carries the footnote's id. It must be read before the cell is
    // reset below.
    const auto pos = story ? story->note_anchor(t.cell->row) : std::nullopt;
    if (!pos) return std::unexpected(bad(GO_TO, "footnote not found"));
    t.cell.reset();
    // Behind the three bytes of the mark: a mark at 10 puts the caret at 13.
    t.anchor = t.focus = *pos + 3;
    // Called directly, because no Session::edit surrounds this change.
    s->bump();
    json::Value out = json::Value::object();
    out["story"] = t.story.value;
    out["pos"] = *pos + 3;
    return out;
}

// The options as JSON, merged with the parameters and read back by the document's own reader;
// the document changes only when the options read differ from the current ones.
EngineResult<json::Value> options(Session& session, const json::Value& params) {
    const DocState* s = session.active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    // Kept as a value of its own, to serve as the base of the merge and as the yardstick for
    // whether anything changed.
    const doc::FootnoteOptions current = s->doc->footnoteOptions;
    if (!params.is_object() || params.empty()) return json::to_value(current);
    json::Value merged = json::to_value(current);
    // Laying the parameters over the full current options means a caller may send one field; the
    // others keep their values when the result is read back.
    merge(merged, params);
    auto read = json::from_value<doc::FootnoteOptions>(merged);
    if (!read) return std::unexpected(bad(OPTIONS, read.error().message()));
    // Made before the edit, which moves `*read` into the document and leaves nothing to convert
    // afterwards.
    json::Value answer = json::to_value(*read);
    // Parameters that repeat the current values end here, without opening an edit.
    if (*read == current) return answer;
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        d.footnoteOptions = std::move(*read);
        return answer;
    });
}

}  // namespace

// An empty optional means the command is available; a string is the reason it isn't. Each test
// guards the next, as the selection can be read only once a document is known to be open.
std::optional<std::string> in_story_text(const Session& session) {
    const DocState* s = session.active_state();
    if (!s) return "no document open";
    if (!s->selection.text) return "no text insertion point";
    if (s->selection.text->cell) return "footnotes can't be inserted in table cells or other footnotes";
    if (s->doc->endnoteStory == s->selection.text->story) return "the endnote frame lists the endnotes";
    return std::nullopt;
}

std::optional<std::string> in_note(const Session& session) {
    const DocState* s = session.active_state();
    if (!s) return "no document open";
    if (!s->selection.text) return "no text insertion point";
    if (!s->selection.text->cell || !s->selection.text->cell->is_footnote())
        return "the insertion point is not in footnote text";
    return std::nullopt;
}

// Recurses only where both sides hold an object. Patching {"rule": {"on": true, "width": 1}} with
// {"rule": {"width": 2}} leaves `on` alone, while {"rule": null} puts null in place of the whole
// rule.
void merge(json::Value& target, const json::Value& patch) {
    if (!target.is_object() || !patch.is_object()) {
        target = patch;
        return;
    }
    for (auto it = patch.begin(); it != patch.end(); ++it) {
        const auto found = target.find(it.key());
        if (found != target.end() && found->is_object() && it->is_object()) merge(*found, *it);
        else target[it.key()] = *it;
    }
}

// The flags follow what a handler does: the list row carries neither `logged` nor `edits`, and the
// go-to row is logged but not marked as an edit, since it moves the caret and leaves the document
// alone.
Rows specs() {
    return {
        {.id = INSERT,
         .label = "Insert Footnote",
         .menu = {"Type"},
         .params = "{text?: text} — a footnote reference at the insertion point; the caret moves into the new "
                   "footnote's text",
         .enabled = in_story_text,
         .run = insert,
         .logged = true,
         .edits = true},
        {.id = OPTIONS,
         .label = "Document Footnote Options…",
         .menu = {"Type"},
         .params = "{style?: arabic|upperRoman|lowerRoman|upperLetters|lowerLetters|symbols, startAt?: "
                   "0–4294967295 (whole), restart?: never|page|spread|section, prefix?: text, suffix?: text, "
                   "affixIn?: none|reference|text|both, refPosition?: superscript|subscript|normal|otSuperscript, "
                   "refCharStyle?: name, paraStyle?: name, separator?: text, spaceBefore?: number, spaceBetween?: "
                   "number, firstBaseline?: ascent|capHeight|leading|xHeight|fixed, firstBaselineMin?: number, "
                   "spanColumns?: bool, rule?: {on, weight, color, tint, width, offset, leftIndent}} → the options (no "
                   "params: just read them)",
         .enabled = has_doc,
         .run = options,
         .logged = true,
         .edits = true},
        {.id = "footnote.list",
         .label = "Footnotes",
         .params = "{story?: id} → [{story, id, index, anchor, text}] in story order",
         .enabled = has_doc,
         .run = list},
        {.id = SET_TEXT,
         .label = "Set Footnote Text",
         .params = "{story: id, id: id, text: text} — replaces the footnote's text",
         .enabled = has_doc,
         .run = set_text,
         .logged = true,
         .edits = true},
        {.id = DELETE,
         .label = "Delete Footnote",
         .params = "{story: id, id: id} — deletes the reference (and so the footnote)",
         .enabled = has_doc,
         .run = delete_,
         .logged = true,
         .edits = true},
        {.id = GO_TO,
         .label = "Go to Footnote Reference",
         .menu = {"Type"},
         .params = "{} — from footnote text, puts the caret after the footnote's reference",
         .enabled = in_note,
         .run = go_to_reference,
         .logged = true},
    };
}

}  // namespace brivane::engine::cmd::notes
