// The edit and selection commands: undo and redo, setting and toggling the selection, select
// all, deselect all and clear; copy, cut, duplicate and the paste rows (pasting itself is in
// paste.cpp); and the clipboard document and text fragment.

#include "engine/cmd/edit.h"

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "doc/item/item.h"
#include "doc/story.h"
#include "engine/cmd/families.h"
#include "engine/cmd/object.h"
#include "engine/cmd/text.h"
#include "json/utf8.h"
#include "engine/session.h"

namespace brivane::engine::cmd::edit {

// The clip is a whole document cut down to the copied items, not a bare list of them, so settings,
// layers and the stories and assets the copies need travel along. The live document is only read.
// An empty selection still gives a clip, one without items; only a missing document is an error.
EngineResult<doc::Document> clip_doc(const Session& session) {
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    doc::Document clip = state->doc->clone();
    std::vector<doc::Shared<doc::Item>> copies;
    // One pass finds every selected item, however many there are.
    const object::Locations found(*state->doc, state->selection.items);
    // Copies follow the order of selection, not the order on the spread. An id that no longer
    // leads to an item is passed over without an error.
    for (const doc::ItemId id : state->selection.items)
        if (const doc::ItemLocation* at = found.find(id))
            if (const doc::Item* item = object::item_at(*state->doc, *at))
                copies.push_back(std::make_shared<doc::Item>(*item));
    // Spreads are emptied but not removed, so up to the swap below a spread's index means the same
    // in the clip as in the document.
    for (std::size_t i = 0; i < clip.spreads.size(); ++i) doc::make_mut(clip.spreads.mut(i)).items.clear();
    std::set<doc::AssetId> assets;
    std::set<doc::ItemId> frames;
    for (const auto& copy : copies)
        copy->walk([&](const doc::Item& item) {
            // These two sets decide what survives the pruning further down: assets shown by a
            // copied graphic, and ids of copied items that hold text. They must be filled before
            // the copies are moved into the clip.
            if (const doc::Graphic* g = item.content.graphic()) assets.insert(g->asset);
            if (item.content.text()) frames.insert(item.id);
        });
    // The spread copied from goes first, so that a paste in place knows the pages the copies
    // stood on (the spread of the first selected item; the first spread for a parent's items).
    if (!state->selection.items.empty())
        if (const doc::ItemLocation* at = found.find(state->selection.items.front());
            at && at->spread.kind == doc::SpreadRef::Kind::Doc && at->spread.index > 0 &&
            at->spread.index < clip.spreads.size()) {
            const std::size_t k = at->spread.index;
            // Both spreads are held before either slot is written; otherwise filling slot 0 would
            // lose the old first spread. With k = 3, spreads A B C D become D B C A, so those
            // between keep their index.
            const doc::Shared<doc::Spread> first = clip.spreads[0], source = clip.spreads[k];
            clip.spreads.mut(0) = source;
            clip.spreads.mut(k) = first;
        }
    // Every copy lands on slot 0, even when the selection spans several spreads or a parent.
    if (!clip.spreads.empty()) doc::make_mut(clip.spreads.mut(0)).items = std::move(copies);
    // Parents stay in the clip without their items; a selected parent item is already among the
    // copies.
    for (std::size_t i = 0; i < clip.parents.size(); ++i) doc::make_mut(clip.parents.mut(i)).items.clear();
    // A story stays when at least one of its frames was copied. One with no frames at all goes
    // too, since none_of is true for an empty list.
    clip.stories.erase_if([&](const auto& entry) {
        return std::ranges::none_of(entry.second->frames, [&](doc::ItemId f) { return frames.contains(f); });
    });
    // The first function picks the stories with a frame left behind, so those already complete are
    // not touched. If a story runs through frames 4, 7 and 9 and only 7 was copied, its list
    // becomes just 7, while its text stays whole.
    clip.stories.update_if(
        [&](const doc::Shared<doc::Story>& story) {
            return std::ranges::any_of(story->frames, [&](doc::ItemId f) { return !frames.contains(f); });
        },
        [&](doc::Shared<doc::Story>& story) {
            doc::make_mut(story).frames.erase_if([&](doc::ItemId f) { return !frames.contains(f); });
        });
    // Runs on the ids gathered from graphics above, so any other kind of use of an asset would
    // have to be added to that walk to keep it here.
    clip.assets.erase_if([&](const auto& entry) { return !assets.contains(entry.first); });
    clip.hyperlinks.clear();
    clip.bookmarks.clear();
    return clip;
}

// There are three outcomes: an error without a document, nullopt when no range of text is
// selected, and otherwise the plain text. On nullopt nothing has been stored, and copy and cut
// take that as the sign to go on with the selected items.
EngineResult<std::optional<std::string>> copy_text(Session& session) {
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    const auto& t = state->selection.text;
    if (!t || t->anchor == t->focus) return std::nullopt;
    const doc::Story* story = state->doc->text_story(t->story, t->cell);
    if (!story) return std::nullopt;
    // The stored offsets are first limited to the text as it is now. A selection made backwards
    // has its anchor after its focus, so the smaller offset is passed first: anchor 9 and focus 4
    // extract 4 to 9.
    const std::size_t a = text::limit_offset(story->text, t->anchor);
    const std::size_t b = text::limit_offset(story->text, t->focus);
    auto fragment = std::make_shared<const doc::Story>(story->extract(std::min(a, b), std::max(a, b)));
    // The plain text must be taken before the fragment is moved into the clipboard. It is kept
    // there beside the formatted fragment as well as returned.
    std::string text = plain(fragment->text.str());
    session.text_clipboard = TextClipboard{std::move(fragment), text};
    return text;
}

// Works by code point but copies the original bytes, so a malformed sequence passes through as it
// was and is not replaced. U+E000 to U+E1FF are dropped and a line separator, U+2028, becomes a
// newline: "a", U+E001, U+2028, "b" gives "a", newline, "b". The loop has no step of its own;
// decoding moves `i` forward.
std::string plain(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        const char32_t c = json::utf8::next_or_replacement(text, i);
        if (c >= 0xE000 && c <= 0xE1FF) continue;
        if (c == 0x2028) out += '\n';
        else out.append(text.substr(start, i - start));
    }
    return out;
}

// Works on a copy and removes one mark per round, the earliest of the three kinds. Each deletion
// shifts the offsets after it, so the search starts afresh every time and ends when no mark is
// found.
doc::Story strip_objects(const doc::Story& story) {
    doc::Story out = story;
    for (;;) {
        // npos is the largest value, so a kind of mark that is absent never wins the min, and npos
        // is left only when all three are absent.
        std::size_t at = std::string::npos;
        for (const char32_t mark : {doc::TABLE_MARK, doc::FOOTNOTE_MARK, doc::XREF_MARK})
            at = std::min(at, out.text.find(doc::mark_text(mark)));
        if (at == std::string::npos) return out;
        // The table mark's length serves for whichever mark was found, which relies on all three
        // taking the same number of bytes.
        out.delete_(at, at + doc::mark_text(doc::TABLE_MARK).size());
    }
}

// Like the other checks below, this returns the reason a command is unavailable, and nullopt means
// it can run. A bare caret, with anchor equal to focus, does not count as selected text, but
// selected items alone are enough.
std::optional<std::string> has_selection_or_text(const Session& s) {
    const DocState* d = s.active_state();
    if (!d) return "no document open";
    const auto& t = d->selection.text;
    if ((t && t->anchor != t->focus) || !d->selection.items.empty()) return std::nullopt;
    return "nothing selected";
}

// Copied text counts only while there is a text selection or caret to receive it; copied objects
// count in either case.
std::optional<std::string> has_clip(const Session& s) {
    const DocState* d = s.active_state();
    if (!d) return "no document open";
    if (s.clipboard || (s.text_clipboard && d->selection.text)) return std::nullopt;
    return "clipboard is empty";
}

// With a caret in text, paste is offered even when both clipboards here are empty, because the
// text can arrive in the command's `text` parameter.
std::optional<std::string> has_clip_or_text(const Session& s) {
    const DocState* d = s.active_state();
    if (!d) return "no document open";
    if (d->selection.text) return std::nullopt;
    return has_clip(s);
}

std::optional<std::string> can_undo(const Session& s) {
    const DocState* d = s.active_state();
    if (!d || d->history.undo.empty()) return "nothing to undo";
    return std::nullopt;
}

std::optional<std::string> can_redo(const Session& s) {
    const DocState* d = s.active_state();
    if (!d || d->history.redo.empty()) return "nothing to redo";
    return std::nullopt;
}

namespace {

// Everything but the items: no content, points, text, cells or key object.
void clear_parts(doc::Selection& sel) {
    // `items` is left to the caller: select_all has just filled it, while deselect_all and clear
    // empty it themselves.
    sel.content = false;
    sel.anchors.clear();
    sel.text.reset();
    sel.cells.reset();
    sel.key.reset();
}

}  // namespace

// Clears whatever in a selection refers to items or stories that `d` does not have, and leaves the
// rest selected.
void drop_missing(doc::Selection& sel, const doc::Document& d) {
    object::drop_missing(d, sel.items);
    std::erase_if(sel.anchors, [&](const doc::PathPointRef& p) { return !d.item(p.item); });
    if (sel.key && !d.item(*sel.key)) sel.key.reset();
    if (sel.text && !d.story(sel.text->story)) sel.text.reset();
    // Losing the frame does not end the text selection, whose offsets belong to the story; only
    // the reference to the frame is dropped. The story check comes first, so this line sees text
    // only if its story exists.
    if (sel.text && sel.text->frame && !d.item(*sel.text->frame)) sel.text->frame.reset();
    if (sel.cells && !d.story(sel.cells->story)) sel.cells.reset();
}

namespace {

// Undo and redo are one exchange with the lists swapped: the newest entry of one list becomes the
// current state, and the state it replaces goes to the other under the same label. Entries hold a
// document and a selection, so nothing is computed in reverse.
EngineResult<json::Value> step_back(Session& session, bool redo) {
    auto state = session.doc_mut();
    if (!state) return std::unexpected(state.error());
    DocState& s = **state;
    auto& from = redo ? s.history.redo : s.history.undo;
    auto& to = redo ? s.history.undo : s.history.redo;
    if (from.empty())
        return std::unexpected(bad(redo ? "edit.redo" : "edit.undo", redo ? "nothing to redo" : "nothing to undo"));
    // Moved out before pop_back, which destroys the element in the list.
    HistoryEntry entry = std::move(from.back());
    from.pop_back();
    // The current selection and document must be saved before they are overwritten below. Undoing
    // "Move" puts the moved state on the redo list as "Move", which is what a later redo brings
    // back.
    HistoryEntry back{entry.label, s.selection, s.doc};
    if (redo) back.seq = ++s.history.pushed;  // added to the undo list like any new entry
    to.push_back(std::move(back));
    s.doc = std::move(entry.doc);
    s.selection = entry.selection.get();
    s.bump();
    json::Value out = json::Value::object();
    out[redo ? "redone" : "undone"] = entry.label;
    return out;
}

EngineResult<json::Value> undo(Session& session, const json::Value&) { return step_back(session, false); }
EngineResult<json::Value> redo(Session& session, const json::Value&) { return step_back(session, true); }

// With items 3 and 5 selected and ids 5 and 8 given, `add` results in 3, 5, 8 and a plain set in
// 5, 8. Missing or malformed `ids` count as an empty list, so a plain set then deselects all items
// while `add` leaves them as they are.
EngineResult<json::Value> selection_set(Session& session, const json::Value& params) {
    auto state = session.doc_mut();
    if (!state) return std::unexpected(state.error());
    DocState& s = **state;
    std::vector<doc::ItemId> kept;
    if (params.is_object())
        if (auto ids = params.find("ids"); ids != params.end() && ids->is_array())
            for (const std::uint64_t n : index_list(*ids))
                if (s.doc->item(doc::ItemId{n})) kept.emplace_back(n);
    doc::Selection& sel = s.selection;
    if (bool_or(params, "add", false)) {
        for (doc::ItemId id : kept)
            if (std::ranges::find(sel.items, id) == sel.items.end()) sel.items.push_back(id);
    } else {
        sel.items = std::move(kept);
        // `content` is read only when replacing; adding keeps the present content flag, path
        // points and key object.
        sel.content = bool_or(params, "content", false);
        sel.anchors.clear();
        sel.key.reset();
    }
    // Selecting objects ends any text or cell selection, in both cases.
    sel.text.reset();
    sel.cells.reset();
    s.bump();
    return json::Value(nullptr);
}

EngineResult<json::Value> selection_toggle(Session& session, const json::Value& params) {
    auto state = session.doc_mut();
    if (!state) return std::unexpected(state.error());
    const auto id = id_param(params, "id");
    if (!id) return std::unexpected(bad("selection.toggle", "missing id"));
    DocState& s = **state;
    doc::Selection& sel = s.selection;
    sel.text.reset();
    sel.cells.reset();
    // A newly selected item goes to the back. Order matters to clip_doc, which takes the front
    // item's spread as the one copied from.
    if (auto it = std::ranges::find(sel.items, doc::ItemId{*id}); it != sel.items.end()) sel.items.erase(it);
    else sel.items.emplace_back(*id);
    s.bump();
    return json::Value(nullptr);
}

EngineResult<json::Value> select_all(Session& session, const json::Value& params) {
    auto state = session.doc_mut();
    if (!state) return std::unexpected(state.error());
    DocState& s = **state;
    const doc::Document& d = *s.doc;
    doc::Selection& sel = s.selection;
    // Inside text the command stays there and selects the whole text of the story or table cell,
    // leaving `items` alone. If that text cannot be found, the selection shrinks to 0 to 0.
    if (sel.text) {
        const doc::Story* story = d.text_story(sel.text->story, sel.text->cell);
        sel.text->anchor = 0;
        sel.text->focus = story ? story->text.size() : 0;
    } else {
        // The spread a person sees (the interface names it), else every spread shown: a Delete
        // after Select All must not reach pages out of sight.
        std::vector<const doc::Spread*> shown;
        if (const std::optional<doc::SpreadRef> ref = spread_param(params, "spread")) {
            const doc::Spread* spread = d.spread(*ref);
            // Returns before the selection is touched, so an unknown spread leaves it unchanged.
            if (!spread) return std::unexpected(bad("edit.selectAll", "no such spread"));
            shown.push_back(spread);
        } else {
            for (const auto& spread : s.show_parents ? d.parents : d.spreads) shown.push_back(spread.get());
        }
        std::vector<doc::ItemId> ids;
        for (const doc::Spread* spread : shown)
            for (const auto& item : spread->items) {
                if (item->locked || item->hidden) continue;
                auto layer = std::ranges::find_if(d.layers, [&](const doc::Layer& l) { return l.id == item->layer; });
                // An item whose layer is not in the document's list is still selected; only a
                // layer that is found can rule it out, by being invisible or locked.
                if (layer != d.layers.end() && (!layer->visible || layer->locked)) continue;
                ids.push_back(item->id);
            }
        sel.items = std::move(ids);
        clear_parts(sel);
    }
    s.bump();
    return json::Value(nullptr);
}

EngineResult<json::Value> deselect_all(Session& session, const json::Value&) {
    auto state = session.doc_mut();
    if (!state) return std::unexpected(state.error());
    DocState& s = **state;
    s.selection.items.clear();
    clear_parts(s.selection);
    s.bump();
    return json::Value(nullptr);
}

// Explicit `ids` win over a text selection; without them, selected text is deleted and selected
// items are left alone.
EngineResult<json::Value> clear(Session& session, const json::Value& params) {
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    if (state->selection.text && !(params.is_object() && params.contains("ids")))
        return text::delete_selection(session, state->doc->settings->trackChanges);
    // Targets are settled before the edit begins, so a failure here changes nothing.
    auto ids = targets(session, params);
    if (!ids) return std::unexpected(ids.error());
    return session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> {
        // The result is discarded, so an id that cannot be removed does not stop the others.
        // `deleted` below is the number of targets.
        for (doc::ItemId id : *ids) (void)d.remove_item(id);
        sel.items.clear();
        clear_parts(sel);
        json::Value out = json::Value::object();
        out["deleted"] = ids->size();
        return out;
    });
}

// Selected text comes before selected items: when a range is copied, the object clipboard is left
// as it was.
EngineResult<json::Value> copy(Session& session, const json::Value&) {
    auto text = copy_text(session);
    if (!text) return std::unexpected(text.error());
    if (*text) return json::Value{{"text", **text}};
    auto clip = clip_doc(session);
    if (!clip) return std::unexpected(clip.error());
    session.clipboard = std::make_shared<const doc::Document>(std::move(*clip));
    // Dropping the older text keeps a later paste at a caret from bringing back a fragment copied
    // before these objects.
    session.text_clipboard.reset();
    return json::Value(nullptr);
}

EngineResult<json::Value> cut(Session& session, const json::Value& params) {
    auto text = copy_text(session);
    if (!text) return std::unexpected(text.error());
    if (*text) {
        // active_state is not checked for null here because copy_text has just returned text,
        // which it does only with a document open.
        auto deleted = text::delete_selection(session, session.active_state()->doc->settings->trackChanges);
        if (!deleted) return std::unexpected(deleted.error());
        return json::Value{{"text", **text}};
    }
    auto clip = clip_doc(session);
    if (!clip) return std::unexpected(clip.error());
    // The clipboard is filled before edit.clear runs, since afterwards the selected items would be
    // gone.
    session.clipboard = std::make_shared<const doc::Document>(std::move(*clip));
    return session.execute("edit.clear", params);
}

EngineResult<json::Value> paste_without_formatting(Session& session, const json::Value& params) {
    return paste_text(session, str_param(params, "text"), false);
}

EngineResult<json::Value> paste(Session& session, const json::Value& params) {
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    // Comes before the clipboard check because pasting at a caret does not need copied objects.
    // The last argument is the one difference from paste_without_formatting, which passes false.
    if (state->selection.text) return paste_text(session, str_param(params, "text"), true);
    if (!session.clipboard) return std::unexpected(bad("edit.paste", "clipboard is empty"));
    const json::Value* in_place = member(params, "inPlace");
    // Only a JSON true counts; a number or a string in `inPlace` is treated as false and does not
    // raise an error.
    const bool same_place = in_place && in_place->is_boolean() && in_place->get<bool>();
    const std::optional<doc::SpreadRef> named = spread_param(params, "spread");
    const doc::SpreadRef spread = named.value_or(doc::SpreadRef::doc(0));
    // In place on a named spread: where the copies stood relative to their page.
    geom::Vec2 shift{12.0, 12.0};
    // There are three cases: an ordinary paste moves the copies by 12, 12; in place without a
    // spread keeps the copied coordinates; in place on a named spread gets its shift from
    // page_shift, which is why clip_doc puts the source spread first.
    if (same_place) shift = named ? page_shift(*session.clipboard, *state->doc, spread) : geom::Vec2{0.0, 0.0};
    // Pasting in place ignores `at`, which would otherwise compete with the original position.
    return paste_objects(session, spread, same_place ? std::nullopt : point_param(params, "at"), shift);
}

EngineResult<json::Value> paste_into_row(Session& session, const json::Value& params) {
    return paste_into(session, params);
}

EngineResult<json::Value> paste_in_place(Session& session, const json::Value& params) {
    // The parameters are built anew, so only `spread` is passed on and an `at` or `text` given by
    // the caller has no effect.
    json::Value inner{{"inPlace", true}};
    if (const json::Value* spread = member(params, "spread")) inner["spread"] = *spread;
    return session.execute("edit.paste", inner);
}

EngineResult<json::Value> duplicate(Session& session, const json::Value&) {
    if (!session.active_state()) return std::unexpected(EngineError::no_document());
    // Duplicating is a move that leaves the original, by the same 12, 12 as an ordinary paste, and
    // goes past the clipboard so that what was copied earlier stays there.
    return session.execute("transform.move", json::Value{{"dx", 12.0}, {"dy", 12.0}, {"copy", true}});
}

}  // namespace

// The ids are also used in code: cut runs "edit.clear" and paste_in_place runs "edit.paste", so
// renaming either row means changing its caller. `edits` marks the rows that change document
// content; undo, redo, copy and the selection commands are logged without it.
Rows specs() {
    return {
        {.shortcut = "Cmd+Z",
         .id = "edit.undo",
         .label = "Undo",
         .menu = {"Edit"},
         .params = "{}",
         .enabled = can_undo,
         .run = undo,
         .logged = true},
        {.shortcut = "Cmd+Shift+Z",
         .id = "edit.redo",
         .label = "Redo",
         .menu = {"Edit"},
         .params = "{}",
         .enabled = can_redo,
         .run = redo,
         .logged = true},
        {.id = "selection.set",
         .label = "Select",
         .params = "{ids: [id], add?: bool, content?: bool}",
         .enabled = has_doc,
         .run = selection_set,
         .logged = true},
        {.id = "selection.toggle",
         .label = "Toggle Selection",
         .params = "{id: id}",
         .enabled = has_doc,
         .run = selection_toggle,
         .logged = true},
        {.shortcut = "Cmd+A",
         .id = "edit.selectAll",
         .label = "Select All",
         .menu = {"Edit"},
         .params = "{spread?: n|{kind,index} (the spread in view; without it every spread shown)} — all items on "
                   "the active spreads, or all text in the story",
         .enabled = has_doc,
         .run = select_all,
         .logged = true},
        {.shortcut = "Cmd+Shift+A",
         .id = "edit.deselectAll",
         .label = "Deselect All",
         .menu = {"Edit"},
         .params = "{}",
         .enabled = has_doc,
         .run = deselect_all,
         .logged = true},
        {.shortcut = "Delete",
         .id = "edit.clear",
         .label = "Clear",
         .menu = {"Edit"},
         .params = "{ids?} — delete selected items (or the selected text)",
         .enabled = has_doc,
         .run = clear,
         .logged = true,
         .edits = true},
        {.shortcut = "Cmd+C",
         .id = "edit.copy",
         .label = "Copy",
         .menu = {"Edit"},
         .params = "{} → {text} when text is selected (with formatting, footnotes, markers)",
         .enabled = has_selection_or_text,
         .run = copy,
         .logged = true},
        {.shortcut = "Cmd+X",
         .id = "edit.cut",
         .label = "Cut",
         .menu = {"Edit"},
         .params = "{}",
         .enabled = has_selection_or_text,
         .run = cut,
         .logged = true,
         .edits = true},
        {.shortcut = "Cmd+Shift+V",
         .id = "edit.pasteWithoutFormatting",
         .label = "Paste without Formatting",
         .menu = {"Edit"},
         .params = "{text?: text} — plain text at the insertion point, in the format there",
         .enabled = has_text,
         .run = paste_without_formatting,
         .logged = true,
         .edits = true},
        {.shortcut = "Cmd+V",
         .id = "edit.paste",
         .label = "Paste",
         .menu = {"Edit"},
         .params = "{inPlace?: bool, text?: text (the system clipboard's text; pasted unless it is what was copied "
                   "here), spread?: n|{kind,index}, at?: [x, y] (the middle of the pasted objects on `spread`)}",
         .enabled = has_clip_or_text,
         .run = paste,
         .logged = true,
         .edits = true},
        {.shortcut = "Cmd+Alt+V",
         .id = "edit.pasteInto",
         .label = "Paste Into",
         .menu = {"Edit"},
         .params = "{id?: id} — the copied objects become the content of the selected frame (or `id`), clipped by it",
         .enabled = has_clip,
         .run = paste_into_row,
         .logged = true,
         .edits = true},
        {.shortcut = "Cmd+Alt+Shift+V",
         .id = "edit.pasteInPlace",
         .label = "Paste in Place",
         .menu = {"Edit"},
         .params = "{spread?: n|{kind,index} (the spread in view: the copies stand where they stood on their "
                   "pages; without it the first spread, at the copied coordinates)}",
         .enabled = has_clip,
         .run = paste_in_place,
         .logged = true,
         .edits = true},
        {.shortcut = "Cmd+Alt+Shift+D",
         .id = "edit.duplicate",
         .label = "Duplicate",
         .menu = {"Edit"},
         .params = "{}",
         .enabled = has_selection,
         .run = duplicate,
         .logged = true,
         .edits = true},
    };
}

}  // namespace brivane::engine::cmd::edit
