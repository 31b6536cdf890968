#pragma once
// Cross-reference and text-anchor commands. The rows come from `xref::specs()` (families.h).

#include <optional>
#include <string>

namespace brivane::engine {
class Session;
}

namespace brivane::engine::cmd::xref {

// Availability of "xref.insert" and "anchor.create": a caret or text selection in a story's own
// text, outside the endnote story (whose text every edit rebuilds).
std::optional<std::string> in_story_text(const Session& session);

}  // namespace brivane::engine::cmd::xref
