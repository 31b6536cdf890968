#pragma once
// The Paragraph Style Options sections of entry lists: "Drop Caps and Nested Styles" (the nested
// styles, then the nested line styles) and "GREP Style". Each list is edited on a working copy
// of what the field or the resolved style holds; the key is written, whole, only when a row
// changed, a row was removed or an entry was added.

#include <span>
#include <string>

#include "json/value.h"

namespace brivane::ui::dialogs::pso {

struct Context;

void nested_lists(Context& c);
void grep_list(Context& c);

enum class ListKind { Nested, NestedLine, Grep };

// The entry "New …" adds, with the document's second character style name (the empty text when
// it has fewer than two).
json::Value new_entry(ListKind kind, std::span<const std::string> char_styles);

}  // namespace brivane::ui::dialogs::pso
