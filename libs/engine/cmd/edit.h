#pragma once
// The clipboard document: a trimmed copy of the active document with the selected items on its
// first spread (the spread they were copied from, moved to the front) and only the stories and
// assets they need. Copying and snippets share it.

#include <optional>
#include <string>
#include <string_view>

#include "doc/document.h"
#include "doc/story.h"
#include "engine/error.h"
#include "json/value.h"

namespace brivane::engine {
class Session;
}

namespace brivane::engine::cmd::edit {

// Builds the clipboard document from the active document and its selection; stores nothing.
// `NoDocument` without an active document.
EngineResult<doc::Document> clip_doc(const Session& session);

// With a non-empty text range in the active document, stores its fragment and plain text in the
// session's text clipboard and gives the plain text; otherwise none and nothing changes.
// `NoDocument` without an active document.
EngineResult<std::optional<std::string>> copy_text(Session& session);

// The plain text of a story text: mark characters (U+E000 to U+E1FF) dropped, forced line
// breaks turned into "\n".
std::string plain(std::string_view text);

// A copy of `story` without its table anchors, footnote references and cross-reference marks
// (and what they stand for); text anchors and anchored objects stay.
doc::Story strip_objects(const doc::Story& story);

// Leaves out of `sel` what `d` does not hold: items, path points, the key object, and text or
// cells in stories that are gone (after an undo took back the step that made them, say).
void drop_missing(doc::Selection& sel, const doc::Document& d);

// "nothing to undo" / "nothing to redo" (also without a document). / "nothing to redo" (also without a document).
std::optional<std::string> can_undo(const Session& session);
std::optional<std::string> can_redo(const Session& session);
// A text range or selected items, else "nothing selected".
std::optional<std::string> has_selection_or_text(const Session& session);
// Copied objects, or copied text with a text selection, else "clipboard is empty".
std::optional<std::string> has_clip(const Session& session);
// A text selection (a caret will do), else as `has_clip`.
std::optional<std::string> has_clip_or_text(const Session& session);

// ---- pasting (paste.cpp)

// Copies of the clipboard document's first-spread items on top of `spread`, selected: with `at`,
// the middle of their bounds at that point of the spread, else moved by `shift` from where they
// were copied: {"ids": [new ids]}.
EngineResult<json::Value> paste_objects(Session& session, doc::SpreadRef spread, std::optional<geom::Point> at,
                                        geom::Vec2 shift);
// The move that keeps the clipboard's items where they stood relative to their page when they go
// onto `spread` of `target`: the clipboard document's first spread is the one copied from; the
// page under the copies' middle answers to the target's page of the same side (else of the same
// place in the spread, else its last). Nothing between spreads of the same pages.
geom::Vec2 page_shift(const doc::Document& clip, const doc::Document& target, doc::SpreadRef spread);
// `edit.pasteInto`: the copied objects become the content of one frame: {"id", "items"}.
EngineResult<json::Value> paste_into(Session& session, const json::Value& params);
// At the insertion point: the copied objects anchored (with `objects`), the copied formatted
// fragment, or plain text through `text.insert`. `text` is the system clipboard's text.
EngineResult<json::Value> paste_text(Session& session, std::optional<std::string> text, bool objects);

}  // namespace brivane::engine::cmd::edit
