#pragma once
// The formatting at the text selection, as every text panel, bar and dialog reads it: the
// engine's "type.selectionAttrs" answer, asked at most once a frame and again only when the
// active document, its version or its selection changes. Panels call this, never the command.
//
// Bad input: no document, an engine error or a selection without text gives nothing (the panels
// show their empty state); nothing reaches the status text.

#include <memory>
#include <string_view>

#include "json/value.h"

namespace brivane::engine {
class Session;
}

namespace brivane::ui::panels {

// {"story", "paragraphStyle", "characterStyle", "para", "chars", "paraOverrides",
// "charOverrides"} at the start of the first text target; null when there is none.
std::shared_ptr<const json::Value> text_attrs(engine::Session& session);

// The text of `key` under `group` ("chars", "para") of the attributes, or the empty text when
// absent or not a string.
std::string_view attr_text(const json::Value* attrs, std::string_view group, std::string_view key);

}  // namespace brivane::ui::panels
