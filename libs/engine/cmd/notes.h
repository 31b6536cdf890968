#pragma once
// Footnote commands: inserting a footnote at the caret, listing, rewriting and deleting
// footnotes, going back from a footnote's text to its reference, and the document's footnote
// options. The rows come from `notes::specs()` (families.h).

#include <optional>
#include <string>

#include "json/value.h"

namespace brivane::engine {
class Session;
}

namespace brivane::engine::cmd::notes {

// Availability: a caret or text selection in a story's own text, outside the endnote story
// (whose text every edit rebuilds, so a footnote put there would vanish).
std::optional<std::string> in_story_text(const Session& session);
// Availability: a caret or text selection in the text of a footnote.
std::optional<std::string> in_note(const Session& session);

// A deep merge: members of two objects merge key by key (ascending), a nested object into a
// nested object; anything else replaces the target's value, a null included.
void merge(json::Value& target, const json::Value& patch);

}  // namespace brivane::engine::cmd::notes
