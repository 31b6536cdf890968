#pragma once
// The clipboard document: a trimmed copy of the active document with the selected items on its
// first spread and only the stories and assets they need. Copying and snippets share it.

#include <optional>
#include <string>

#include "doc/document.h"
#include "engine/error.h"

namespace brivane::engine {
class Session;
}

namespace brivane::engine::cmd::edit {

// Builds the clipboard document from the active document and its selection; stores nothing.
// `NoDocument` without an active document.
EngineResult<doc::Document> clip_doc(const Session& session);

// "nothing to undo" / "nothing to redo" (also without a document).
std::optional<std::string> can_undo(const Session& session);
std::optional<std::string> can_redo(const Session& session);

}  // namespace brivane::engine::cmd::edit
