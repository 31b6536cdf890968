// The `note` family: editorial notes, a reviewer's author and text anchored by a mark in a
// story's own text. A note is addressed by (story, id): ids are unique only within a story.

#include <algorithm>
#include <memory>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/endnotes.h"
#include "doc/story.h"
#include "engine/cmd/families.h"
#include "engine/session.h"

namespace brivane::engine::cmd::editorial {

namespace {

using Result = EngineResult<json::Value>;

// The mark's bytes in the text.
std::string_view mark() { return doc::mark_text(doc::EDITORIAL_MARK); }

struct Target {
    doc::StoryId story;
    std::uint64_t id = 0;
};

// "story" then "id", each a non-negative integer; the errors name the module.
EngineResult<Target> target(const json::Value& params) {
    const auto story = id_param(params, "story");
    if (!story) return std::unexpected(bad("note", "`story` required"));
    const auto id = id_param(params, "id");
    if (!id) return std::unexpected(bad("note", "`id` required"));
    return Target{doc::StoryId{*story}, *id};
}

// The byte offset of the mark of the story's first note with this id, or none (no such note,
// or fewer marks than the note's place in the list).
std::optional<std::size_t> anchor(const doc::Story& story, std::uint64_t id) {
    const auto entry = std::ranges::find_if(story.editorial, [&](const auto& n) { return n && n->id == id; });
    if (entry == story.editorial.end()) return std::nullopt;
    std::size_t k = static_cast<std::size_t>(entry - story.editorial.begin());
    for (std::size_t at = story.text.find(mark()); at != std::string::npos; at = story.text.find(mark(), at + 3)) {
        if (k-- == 0) return at;
    }
    return std::nullopt;
}

EngineError no_story(std::string_view id) { return bad(id, "no such story"); }
EngineError no_note(std::string_view id, std::uint64_t note) { return bad(id, said("no note {}", note)); }

Result make(Session& session, const json::Value& params) {
    constexpr std::string_view ID = "note.new";
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    if (!state->selection.text)
        return std::unexpected(EngineError::unavailable(std::string(ID), "no text insertion point"));
    const doc::TextSel sel = *state->selection.text;
    // A note's mark goes in the story's own text: a caret in a cell or a footnote has its
    // offsets in another text.
    if (sel.cell) return std::unexpected(bad(ID, "notes go in story text"));
    const std::string text = str_param(params, "text").value_or(std::string());
    const std::string author = str_param(params, "author").value_or(std::string());
    return session.edit([&](doc::Document& d, doc::Selection& selection) -> Result {
        doc::Story* story = d.story_mut(sel.story);
        if (!story) return std::unexpected(no_story(ID));
        const std::size_t p = story->snap(std::max(sel.anchor, sel.focus));
        story->insert(p, mark());
        if (story->editorial.empty())
            return std::unexpected(EngineError::internal(std::string(ID), "no note was made"));
        // The new entry stands at the number of marks before it; in a story read with fewer
        // notes than marks, at the end of the list.
        const std::size_t k = std::min(story->marks_before(doc::EDITORIAL_MARK, p), story->editorial.size() - 1);
        doc::EditorialNote& note = doc::make_mut(story->editorial.mut(k));
        note.text = text;
        note.author = author;
        selection.text->anchor = selection.text->focus = p + mark().size();
        return json::Value{{"story", sel.story.value}, {"id", note.id}};
    });
}

Result edit(Session& session, const json::Value& params) {
    constexpr std::string_view ID = "note.edit";
    const auto t = target(params);
    if (!t) return std::unexpected(t.error());
    const std::optional<std::string> text = str_param(params, "text");
    const std::optional<std::string> author = str_param(params, "author");
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        const doc::Story* view = d.story(t->story);
        if (!view) return std::unexpected(no_story(ID));
        const auto found = std::ranges::find_if(view->editorial, [&](const auto& n) { return n && n->id == t->id; });
        if (found == view->editorial.end()) return std::unexpected(no_note(ID, t->id));
        doc::Story& story = *d.story_mut(t->story);
        doc::EditorialNote& note =
            doc::make_mut(story.editorial.mut(static_cast<std::size_t>(found - view->editorial.begin())));
        if (text) note.text = *text;
        if (author) note.author = *author;
        ++story.rev;
        return json::Value();
    });
}

// The mark of note (story, id), for the rows that take it out of the text.
template <class F>
Result at_mark(Session& session, std::string_view id, const json::Value& params, F&& change) {
    const auto t = target(params);
    if (!t) return std::unexpected(t.error());
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        const doc::Story* view = d.story(t->story);
        if (!view) return std::unexpected(no_story(id));
        const std::optional<std::size_t> at = anchor(*view, t->id);
        if (!at) return std::unexpected(no_note(id, t->id));
        change(*d.story_mut(t->story), *at);
        return json::Value();
    });
}

Result remove(Session& session, const json::Value& params) {
    return at_mark(session, "note.delete", params,
                   [](doc::Story& story, std::size_t at) { story.delete_(at, at + mark().size()); });
}

Result convert(Session& session, const json::Value& params) {
    return at_mark(session, "note.convertToText", params, [](doc::Story& story, std::size_t at) {
        const std::size_t k = story.marks_before(doc::EDITORIAL_MARK, at);
        const std::string text = k < story.editorial.size() && story.editorial[k] ? story.editorial[k]->text : "";
        story.replace(at, at + mark().size(), text);
    });
}

Result list(Session& session, const json::Value&) {
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    json::Value out = json::Value::array();
    for (const auto& [id, story] : state->doc->stories) {
        if (!story) continue;
        std::size_t k = 0;
        for (std::size_t at = story->text.find(mark()); at != std::string::npos && k < story->editorial.size();
             at = story->text.find(mark(), at + 3), ++k) {
            const auto& note = story->editorial[k];
            if (!note) continue;
            out.push_back(
                {{"story", id.value}, {"id", note->id}, {"at", at}, {"author", note->author}, {"text", note->text}});
        }
    }
    return out;
}

}  // namespace

Rows specs() {
    return {
        {.id = "note.new",
         .label = "New Note",
         .menu = {"Type", "Notes"},
         .params = "{text: text, author?: text} — at the insertion point → {story, id}",
         .enabled = has_text,
         .run = make,
         .logged = true,
         .edits = true},
        {.id = "note.edit",
         .label = "Edit Note",
         .params = "{story: id, id: id, text?: text, author?: text}",
         .enabled = has_doc,
         .run = edit,
         .logged = true,
         .edits = true},
        {.id = "note.delete",
         .label = "Delete Note",
         .menu = {"Type", "Notes"},
         .params = "{story: id, id: id}",
         .enabled = has_doc,
         .run = remove,
         .logged = true,
         .edits = true},
        {.id = "note.convertToText",
         .label = "Convert Note to Text",
         .menu = {"Type", "Notes"},
         .params = "{story: id, id: id} — the note's text replaces its anchor",
         .enabled = has_doc,
         .run = convert,
         .logged = true,
         .edits = true},
        {.id = "note.list",
         .label = "Notes",
         .params = "{} → [{story, id, at, author, text}] in story order",
         .enabled = has_doc,
         .run = list},
    };
}

}  // namespace brivane::engine::cmd::editorial
