// Endnote commands. An endnote is an entry of its story's `endnotes`, referenced by the k-th
// endnote mark of the story's text. All endnotes show, numbered through the document, in the
// endnote story, which the edit frame rebuilds after every edit: these commands change the
// endnotes inside the stories, the endnote options and, once, the frame that shows the story,
// and never write the endnote story's text.

#include "engine/cmd/endnotes.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/endnotes.h"
#include "doc/notes.h"
#include "doc/page.h"
#include "doc/story.h"
#include "engine/cmd/families.h"
#include "engine/session.h"
#include "json/record.h"
#include "json/utf8.h"

namespace brivane::engine::cmd::endnotes {

namespace {

constexpr std::string_view INSERT = "endnote.insert";
constexpr std::string_view EDIT = "endnote.edit";
constexpr std::string_view DELETE = "endnote.delete";
constexpr std::string_view OPTIONS = "endnote.options";
constexpr std::string_view GO_TO_TEXT = "endnote.goToText";
constexpr std::string_view GO_TO_REFERENCE = "endnote.goToReference";
constexpr std::string_view ENDNOTE_MARK_UTF8 = "\xEE\x80\x8F";  // U+E00F

EngineResult<std::string> note_text(const json::Value& params, std::string_view id) {
    std::string text = str_param(params, "text").value_or("");
    if (!json::utf8::valid(text)) return std::unexpected(bad(id, "text is not valid UTF-8"));
    return text;
}

// The story and endnote ids of the edit and delete commands, reported under "endnote".
EngineResult<std::pair<doc::StoryId, std::uint64_t>> target(const json::Value& params) {
    const auto story = id_param(params, "story");
    if (!story) return std::unexpected(bad("endnote", "`story` required"));
    const auto id = id_param(params, "id");
    if (!id) return std::unexpected(bad("endnote", "`id` required"));
    return std::pair{doc::StoryId{*story}, *id};
}

doc::ParaFormat note_format(const doc::Document& d) {
    doc::ParaFormat format;
    format.style = d.endnoteOptions->paraStyle;
    return format;
}

// The page with document index `index` and the index of the spread holding it.
std::optional<std::pair<std::size_t, const doc::Page*>> page_at(const doc::Document& d, std::uint64_t index) {
    std::uint64_t seen = 0;
    for (std::size_t i = 0; i < d.spreads.size(); ++i) {
        const auto& pages = d.spreads[i]->pages;
        if (index < seen + pages.size()) return std::pair{i, &pages[index - seen]};
        seen += pages.size();
    }
    return std::nullopt;
}

// Adds a page after the last one (with its parent) and, in its margins on the top layer, the
// frame of a new endnote story, which becomes the document's endnote story. Gives the frame.
EngineResult<doc::ItemId> make_endnote_frame(doc::Document& d) {
    std::uint64_t pages = 0;
    for (const auto& spread : d.spreads) pages += spread->pages.size();
    const std::uint64_t last = pages == 0 ? 0 : pages - 1;
    std::optional<doc::SpreadId> parent;
    if (const auto at = page_at(d, last)) parent = at->second->parent;
    if (auto added = d.insert_pages(last, 1, parent); !added) return std::unexpected(EngineError(added.error()));
    const auto at = page_at(d, last + 1);
    if (!at) return std::unexpected(bad(INSERT, "page insert failed"));
    const doc::Page& page = *at->second;
    const bool left = page.side == doc::PageSide::Left;
    geom::Rect rect;
    rect.x0 = page.x + (left ? page.margins.outside : page.margins.inside);
    rect.x1 = page.x + page.width - (left ? page.margins.inside : page.margins.outside);
    rect.y0 = page.margins.top;
    rect.y1 = page.height - page.margins.bottom;
    rect.x1 = std::max(rect.x1, rect.x0);
    rect.y1 = std::max(rect.y1, rect.y0);
    const doc::LayerId layer = d.layers.empty() ? doc::LayerId{} : d.layers.front().id;
    auto made = d.add_text_frame(doc::SpreadRef::doc(at->first), rect, layer, "", doc::ParaFormat{});
    if (!made) return std::unexpected(EngineError(made.error()));
    d.endnoteStory = made->second;
    return made->first;
}

// Puts the caret at the end of the text of endnote `id` of `story` in the endnote frame; false
// when the endnote story does not show it.
bool caret_in_note(const doc::Document& d, doc::Selection& sel, doc::StoryId story, std::uint64_t id) {
    const doc::Story* shown = d.endnoteStory ? d.story(*d.endnoteStory) : nullptr;
    if (!shown) return false;
    for (const doc::EndnotePlace& place : d.endnote_places()) {
        if (place.story != story || place.id != id) continue;
        doc::TextSel& t = *sel.text;
        t.story = *d.endnoteStory;
        t.cell.reset();
        t.frame = shown->frames.empty() ? std::nullopt : std::optional(shown->frames.front());
        t.anchor = t.focus = place.end;
        sel.items.clear();
        return true;
    }
    return false;
}

EngineResult<json::Value> insert(Session& session, const json::Value& params) {
    const DocState* s = session.active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    if (!s->selection.text) return std::unexpected(bad(INSERT, "place the insertion point in text"));
    if (s->selection.text->cell)
        return std::unexpected(bad(INSERT, "endnotes go in story text, not tables or footnotes"));
    if (s->doc->endnoteStory == s->selection.text->story)
        return std::unexpected(bad(INSERT, "the endnote frame lists the endnotes"));
    auto text = note_text(params, INSERT);
    if (!text) return std::unexpected(std::move(text.error()));
    auto done = session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> {
        doc::TextSel& t = *sel.text;
        json::Value frame(nullptr);
        if (!d.endnoteStory) {
            auto made = make_endnote_frame(d);
            if (!made) return std::unexpected(std::move(made.error()));
            frame = made->value;
        }
        doc::Story* story = d.story_mut(t.story);
        if (!story) return std::unexpected(bad(INSERT, "no such story"));
        // The mark goes where the story puts it (the end of the selection, on a character
        // boundary inside the text), and the caret just after it.
        const std::size_t pos = story->snap(std::max(t.anchor, t.focus));
        const std::uint64_t id = story->insert_endnote(pos, *text, note_format(d));
        json::Value out = json::Value::object();
        out["story"] = t.story.value;
        out["id"] = id;
        out["frame"] = std::move(frame);
        // The caret goes to the end of the new note's text in the endnote frame, as it goes into
        // a new footnote, so that what is typed next is the note.
        const doc::StoryId source = t.story;
        d.sync_endnote_story();
        if (!caret_in_note(d, sel, source, id)) t.anchor = t.focus = pos + 3;
        return out;
    });
    if (done) session.set_tool("type");
    return done;
}

EngineResult<json::Value> edit(Session& session, const json::Value& params) {
    const auto which = target(params);
    if (!which) return std::unexpected(which.error());
    auto text = note_text(params, EDIT);
    if (!text) return std::unexpected(std::move(text.error()));
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        doc::Story* story = d.story_mut(which->first);
        if (!story) return std::unexpected(bad(EDIT, "no such story"));
        doc::Footnote* note = story->endnote_mut(which->second);
        if (!note) return std::unexpected(bad(EDIT, said("no endnote {}", which->second)));
        note->text = doc::Story::with_text(doc::StoryId{}, *text, note_format(d));
        return json::Value(nullptr);
    });
}

// The offset of the k-th endnote mark of the story's text (its k-th endnote's reference), or npos.
std::size_t reference_of(const doc::Story& story, std::size_t k) {
    std::size_t pos = story.text.find(ENDNOTE_MARK_UTF8);
    for (; pos != std::string::npos && k > 0; --k) pos = story.text.find(ENDNOTE_MARK_UTF8, pos + 3);
    return pos;
}

EngineResult<json::Value> delete_(Session& session, const json::Value& params) {
    const auto which = target(params);
    if (!which) return std::unexpected(which.error());
    const doc::StoryId story_id = which->first;
    const std::uint64_t id = which->second;
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        const doc::Story* read = d.story(story_id);
        if (!read) return std::unexpected(bad(DELETE, "no such story"));
        const auto entry = std::ranges::find_if(read->endnotes, [&](const auto& n) { return n->id == id; });
        if (entry == read->endnotes.end()) return std::unexpected(bad(DELETE, said("no endnote {}", id)));
        const std::size_t pos = reference_of(*read, static_cast<std::size_t>(entry - read->endnotes.begin()));
        if (pos == std::string::npos)
            return std::unexpected(bad(DELETE, said("endnote {} has no reference in the text", id)));
        d.story_mut(story_id)->delete_(pos, pos + 3);
        return json::Value(nullptr);
    });
}

EngineResult<json::Value> list(Session& session, const json::Value&) {
    const DocState* s = session.active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    const doc::Document& d = *s->doc;
    const std::vector<const doc::Story*> order = d.endnote_order();
    std::uint64_t all = 0;
    for (const doc::Story* story : order) all += story->endnotes.size();
    struct Entry {
        std::uint64_t number;
        json::Value value;
    };
    std::vector<Entry> entries;
    for (const auto& [id, story] : d.stories) {
        if (story->endnotes.empty()) continue;
        std::uint64_t before = 0;
        bool found = false;
        for (const doc::Story* other : order) {
            if (other == story.get()) {
                found = true;
                break;
            }
            before += other->endnotes.size();
        }
        const std::uint64_t first = d.endnoteOptions->startAt + (found ? before : all);
        for (std::size_t k = 0; k < story->endnotes.size(); ++k) {
            const doc::Footnote& note = *story->endnotes[k];
            json::Value v = json::Value::object();
            v["story"] = id.value;
            v["id"] = note.id;
            v["number"] = first + k;
            v["text"] = note.text.text;
            entries.push_back({first + k, std::move(v)});
        }
    }
    std::ranges::stable_sort(entries, {}, &Entry::number);
    json::Value out = json::Value::array();
    for (Entry& e : entries) out.push_back(std::move(e.value));
    return out;
}

// Unlike the footnote options: an unknown key is refused before any value is looked at, a
// given member replaces the current one whole, and the answer is the merged object as given.
EngineResult<json::Value> options(Session& session, const json::Value& params) {
    const DocState* s = session.active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    const json::Value current = json::to_value(s->doc->endnoteOptions);
    if (!params.is_object() || params.empty()) return current;
    json::Value merged = current;
    for (auto it = params.begin(); it != params.end(); ++it) {
        if (!current.contains(it.key())) return std::unexpected(bad(OPTIONS, said("unknown option {}", it.key())));
        merged[it.key()] = *it;
    }
    auto read = json::from_value<doc::EndnoteOptions>(merged);
    if (!read) return std::unexpected(bad(OPTIONS, read.error().message()));
    if (merged == current) return merged;
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        d.endnoteOptions = std::move(*read);
        return merged;
    });
}

// The endnote whose reference the caret touches in story text: the mark just before the caret,
// else the one just after it.
std::optional<std::uint64_t> endnote_at_caret(const doc::Story& story, std::size_t caret) {
    const std::string text = story.text.str();
    std::optional<std::size_t> mark;
    if (caret >= 3 && caret <= text.size() && text.compare(caret - 3, 3, ENDNOTE_MARK_UTF8) == 0) mark = caret - 3;
    else if (caret + 3 <= text.size() && text.compare(caret, 3, ENDNOTE_MARK_UTF8) == 0) mark = caret;
    if (!mark) return std::nullopt;
    const std::size_t k = story.endnotes_before(*mark);
    if (k >= story.endnotes.size()) return std::nullopt;
    return story.endnotes[k]->id;
}

std::optional<std::string> at_reference(const Session& session) {
    const DocState* s = session.active_state();
    if (!s) return "no document open";
    if (!s->selection.text || s->selection.text->cell) return "no text insertion point";
    const doc::Story* story = s->doc->story(s->selection.text->story);
    if (!story || !endnote_at_caret(*story, s->selection.text->focus))
        return "the insertion point is not at an endnote reference";
    return std::nullopt;
}

// The endnote whose text in the endnote frame holds the caret.
const doc::EndnotePlace* place_at_caret(const std::vector<doc::EndnotePlace>& places, std::size_t caret) {
    for (const doc::EndnotePlace& p : places)
        if (p.start <= caret && caret <= p.end) return &p;
    return nullptr;
}

std::optional<std::string> in_endnote(const Session& session) {
    const DocState* s = session.active_state();
    if (!s) return "no document open";
    if (!s->selection.text || s->selection.text->cell || s->doc->endnoteStory != s->selection.text->story)
        return "the insertion point is not in endnote text";
    if (!place_at_caret(s->doc->endnote_places(), s->selection.text->focus))
        return "the insertion point is not in endnote text";
    return std::nullopt;
}

// Selection only, as the footnotes' road back: no edit, no undo step.
EngineResult<json::Value> go_to_text(Session& session, const json::Value&) {
    if (auto why = at_reference(session)) return std::unexpected(bad(GO_TO_TEXT, *why));
    DocState* s = session.active_state();
    const doc::StoryId story = s->selection.text->story;
    const std::uint64_t id = *endnote_at_caret(*s->doc->story(story), s->selection.text->focus);
    if (!caret_in_note(*s->doc, s->selection, story, id))
        return std::unexpected(bad(GO_TO_TEXT, "the endnote frame does not show this endnote"));
    s->bump();
    session.set_tool("type");
    return json::Value{{"story", s->selection.text->story.value}, {"pos", s->selection.text->focus}};
}

EngineResult<json::Value> go_to_reference(Session& session, const json::Value&) {
    if (auto why = in_endnote(session)) return std::unexpected(bad(GO_TO_REFERENCE, *why));
    DocState* s = session.active_state();
    const std::vector<doc::EndnotePlace> places = s->doc->endnote_places();
    const doc::EndnotePlace& place = *place_at_caret(places, s->selection.text->focus);
    const doc::Story* story = s->doc->story(place.story);
    if (!story) return std::unexpected(bad(GO_TO_REFERENCE, "no such story"));
    const auto entry = std::ranges::find_if(story->endnotes, [&](const auto& n) { return n->id == place.id; });
    const std::size_t pos = reference_of(*story, static_cast<std::size_t>(entry - story->endnotes.begin()));
    if (entry == story->endnotes.end() || pos == std::string::npos)
        return std::unexpected(bad(GO_TO_REFERENCE, said("endnote {} has no reference in the text", place.id)));
    doc::TextSel& t = *s->selection.text;
    t.story = place.story;
    t.frame = story->frames.empty() ? std::nullopt : std::optional(story->frames.front());
    t.anchor = t.focus = pos + 3;
    s->bump();
    return json::Value{{"story", place.story.value}, {"pos", pos + 3}};
}

}  // namespace

std::uint64_t count(const doc::Document& d) {
    std::uint64_t n = 0;
    for (const auto& [id, story] : d.stories)
        if (story && id != d.endnoteStory) n += story->endnotes.size();
    return n;
}

bool frame_for_new_notes(const doc::Document& before, doc::Document& d) {
    if (d.endnoteStory || count(d) <= count(before)) return false;
    // Made on a copy: a page that cannot be added leaves the edit as it was.
    doc::Document trial = d;
    if (!make_endnote_frame(trial)) return false;
    d = std::move(trial);
    return true;
}

Rows specs() {
    return {
        {.id = INSERT,
         .label = "Insert Endnote",
         .menu = {"Type"},
         .params = "{text?: text} — a reference at the insertion point; the first one makes the endnote frame on a "
                   "new last page → {story, id, frame}",
         .enabled = has_text,
         .run = insert,
         .logged = true,
         .edits = true},
        {.id = EDIT,
         .label = "Edit Endnote",
         .params = "{story: id, id: id, text: text}",
         .enabled = has_doc,
         .run = edit,
         .logged = true,
         .edits = true},
        {.id = DELETE,
         .label = "Delete Endnote",
         .params = "{story: id, id: id} — removes the reference and its text",
         .enabled = has_doc,
         .run = delete_,
         .logged = true,
         .edits = true},
        {.id = "endnote.list",
         .label = "Endnotes",
         .params = "{} → [{story, id, number, text}] in numbering order",
         .enabled = has_doc,
         .run = list},
        {.id = OPTIONS,
         .label = "Document Endnote Options…",
         .menu = {"Type"},
         .params = "{style?: arabic|upperRoman|lowerRoman|upperLetters|lowerLetters, startAt?: 0–4294967295 (whole), "
                   "prefix?: text, suffix?: text, heading?: text, headingStyle?: name, paraStyle?: name, separator?: "
                   "text} → the options",
         .enabled = has_doc,
         .run = options,
         .logged = true,
         .edits = true},
        {.id = GO_TO_TEXT,
         .label = "Go to Endnote Text",
         .menu = {"Type"},
         .params = "{} — from an endnote reference, puts the caret at the end of its text in the endnote frame",
         .enabled = at_reference,
         .run = go_to_text,
         .logged = true},
        {.id = GO_TO_REFERENCE,
         .label = "Go to Endnote Reference",
         .menu = {"Type"},
         .params = "{} — from endnote text in the endnote frame, puts the caret after the endnote's reference",
         .enabled = in_endnote,
         .run = go_to_reference,
         .logged = true},
    };
}

}  // namespace brivane::engine::cmd::endnotes
